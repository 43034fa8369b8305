/*
 * Runs tracer_ini_class on control files with a [substance_transport] section and checks the
 * tracer table, the tracer count and the error code it leaves behind. All the work happens in the
 * constructor, which receives error, count and table from the fixture; failures arrive as a code
 * and a log message, not as an exception the tests catch. Records are counted from 1, so a table
 * without tracers still has size 1. Tests write a section to a temporary file, read it, compare
 * the results and in most cases validate the closed diagnostics log last.
 */
#include "config/tracer_ini_class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/diagnostics_log.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// Keeps the three outputs of a reading as members, so a test can read several control files in a
// row and look at the latest result after each one.
class TracerIniTest : public test::logged_test {
protected:
    // Both start at -1, a value no test expects, so a reading that leaves them untouched shows up
    // as a failure.
    int error = -1;
    int count = -1;
    tracer_table table;

    // The settings object lives only for this call. What the tests look at later has to be in
    // error, count and table.
    void read(const std::string& control_file) {
        tracer_ini_class settings(error, *log, control_file, false, false, "", "", nullptr, nullptr, nullptr,
                                  nullptr, count, table);
    }
    // Each call writes the same run.ini again, so a loop over cases replaces the control file of
    // the case before.
    void read_section(const std::string& body) {
        read(dir.write("run.ini", "[substance_transport]\n" + body).string());
    }
    void expect_valid_diag_file() {
        // The check works on the closed log, so the tests that use it call it as their last step,
        // after all readings.
        EXPECT_TRUE(test::closed_diag_validates(*log));
    }
};

TEST_F(TracerIniTest, ReadsEveryItemOfTheFixtureSectionInAnyOrder) {
    read(VANDRA_TEST_DATA_DIR "/substance_transport.ini");
    // These checks are fatal because the code below takes references to records 1 to 3, which
    // would not exist after a failed reading.
    ASSERT_EQ(error, 0) << console.str();
    ASSERT_EQ(count, 3);
    // Three tracers give four elements, since position 0 is not a tracer.
    ASSERT_EQ(table.size(), 4u);

    const tracer_record& cl = table[1];
    EXPECT_EQ(cl.name, "chl");
    EXPECT_EQ(cl.radioactive, 0);
    // A tracer that does not decay keeps -9999 as its half time; only radioactive ones must give a
    // value.
    EXPECT_EQ(cl.half_time, -9999.0);
    EXPECT_EQ(cl.evaporating, 1);
    EXPECT_EQ(cl.min_conc, 0.0);
    EXPECT_EQ(cl.max_conc, 250.0);  // stored as read, not converted
    EXPECT_EQ(cl.soilini, 12.5);
    EXPECT_EQ(cl.gwini, 20.0);
    EXPECT_EQ(cl.statcode, 2001);
    EXPECT_EQ(cl.gridcode, 1);
    EXPECT_EQ(cl.path, "tracer_out/");
    EXPECT_EQ(cl.statext, "sta");
    EXPECT_EQ(cl.gridext, "asc");

    const tracer_record& h3 = table[2];
    EXPECT_EQ(h3.name, "tri");
    EXPECT_EQ(h3.radioactive, 1);
    EXPECT_EQ(h3.half_time, 4500.0);
    EXPECT_EQ(h3.evaporating, 0);
    EXPECT_EQ(h3.min_conc, 1e-9);
    EXPECT_EQ(h3.max_conc, 1e-3);
    EXPECT_EQ(h3.soilini, 0.25);
    EXPECT_EQ(h3.gwini, 0.5);
    EXPECT_EQ(h3.statcode, 4024);
    EXPECT_EQ(h3.gridcode, 21);
    EXPECT_EQ(h3.path, "/data/isotopes/");
    EXPECT_EQ(h3.statext, "stb");
    EXPECT_EQ(h3.gridext, "grd");

    // Kind words after the items, a max_conc without unit, negative values.
    const tracer_record& o18 = table[3];
    // The kind words may also come last on the line. With no unit after max_conc, the word that
    // follows has to be recognised as the next item and not as a wrong unit.
    EXPECT_EQ(o18.name, "o18");
    EXPECT_EQ(o18.radioactive, 0);
    EXPECT_EQ(o18.evaporating, 1);
    EXPECT_EQ(o18.max_conc, 0.9);
    EXPECT_EQ(o18.min_conc, -30.0);
    EXPECT_EQ(o18.soilini, -8.1);
    EXPECT_EQ(o18.gwini, -9.7);
    EXPECT_EQ(o18.statcode, 1000);
    EXPECT_EQ(o18.gridcode, 0);
    EXPECT_EQ(o18.path, "./");

    const std::string c = console.str();
    EXPECT_THAT(c, HasSubstr("reading parameters for tracer 1 ..."));
    EXPECT_THAT(c, HasSubstr("reading parameters for tracer 3 ..."));
    EXPECT_THAT(c, HasSubstr("done."));
    expect_valid_diag_file();
}

// A count of 0 and a missing section both mean a run without tracers: no error, count 0 and a
// table of size 1. The text line after the 0 is not parsed, so its lack of items causes no
// failure.
TEST_F(TracerIniTest, NoTracersWithCountZeroOrWithoutTheSection) {
    read_section("0\nChloride this line is not read\n");
    EXPECT_EQ(error, 0) << console.str();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(table.size(), 1u);
    // The progress message appears once per tracer, so its absence shows that no tracer line was
    // started.
    EXPECT_THAT(console.str(), testing::Not(HasSubstr("reading parameters")));

    read(dir.write("other.ini", "[model_time]\n1984 1 1 24\n").string());
    EXPECT_EQ(error, 0) << console.str();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(table.size(), 1u);
    expect_valid_diag_file();
}

TEST_F(TracerIniTest, AMaxConcUnitIsOneOfFourOrNone) {
    // The empty string stands for a value without unit. In that case "soilini" follows the 7
    // directly and must be taken as the next key.
    const char* const accepted[] = {"mg/l", "g/l", "kg/kg", "Kg/Kg", ""};
    for (const char* unit : accepted) {
        read_section(std::string("1\nx non_radioactive evaporating min_conc = 0 max_conc = 7 ") + unit +
                     " soilini = 0 gwini = 0 statcode = 0 gridcode = 0 path = p statext = s gridext = g\n");
        // max_conc stays 7 whichever unit is given, because the unit is checked but the number is
        // not converted.
        EXPECT_EQ(error, 0) << unit << console.str();
        EXPECT_EQ(table.at(1).max_conc, 7.0) << unit;
    }
    // Without a unit the next item may directly follow, also a kind word.
    read_section("1\nx evaporating min_conc = 0 soilini = 0 gwini = 0 statcode = 0 gridcode = 0 path = p "
                 "statext = s gridext = g max_conc = 3 non_radioactive\n");
    EXPECT_EQ(error, 0) << console.str();
    EXPECT_EQ(table.at(1).max_conc, 3.0);
}

struct failure_case {
    const char* what;
    // A std::string and not a plain pointer, because the case with a path of 300 characters builds
    // its text at run time.
    std::string section;  // body after the header
    int code;
    std::string message;  // as the console shows it: no level prefix, a line end for the entry's end
};

// The console drops the level prefix and shows the end of an entry as a line end.
std::string console_form(std::string message) {
    // A search that may only match at position 0 works as a test for the prefix; 7 is the length
    // of "FATAL: ". Messages listed without the prefix pass through unchanged.
    if (message.rfind("FATAL: ", 0) == 0) message.erase(0, 7);
    const std::string end = "[end-entry]";
    // Turning the marker into a line end also pins where the message stops. "error reading soilini
    // for tracer 1" followed by a line end does not match the longer message that goes on with ":
    // no "soilini =" found!".
    if (const std::size_t at = message.find(end); at != std::string::npos) message.replace(at, end.size(), "\n");
    return message;
}

// A complete line; the cases replace or drop one item.
#define ITEMS " min_conc = 0 max_conc = 1 soilini = 0 gwini = 0 statcode = 2001 gridcode = 1 path = p statext = s gridext = g"

// ITEMS is a string literal, so it joins the literals beside it when the file is compiled. It
// brings all the items except the kind words and the half time, which leaves a single defect in
// the cases that use it.
TEST_F(TracerIniTest, EveryFailureHasItsMessageAndCode) {
    // Code 17 is for the count, 58 for too many tracers, 59 for names that agree, and 56 for
    // errors in a tracer line. Chloride and chlorine both shorten to "chl" and so collide. With a
    // count of 2 and one line, tracer 2 finds no text and is reported as lacking its radioactivity
    // word, which is why that message also asks about the count.
    const failure_case cases[] = {
        {"ten tracers", "10\n", 58,
         "FATAL: not more than 9 tracer species are allowed at one time (they need a very lot of memory!)"},
        {"negative count", "-1\n", 17, "number of tracers in"},
        {"count unreadable", "many\n", 17, "number of tracers in"},
        {"names alike", "2\nChloride non_radioactive evaporating" ITEMS "\nchlorine non_radioactive evaporating" ITEMS
         "\n", 59,
         "FATAL: \n----------- ERROR in substance_transport ---------\n\nsubstance #2 and substance #1 have the "
         "same\nfirst 3 chars (lowercase) in its name (chl <-> chl)\n\n"
         "--------------------------------------------------\n"},
        {"no radioactivity word", "1\nx evaporating" ITEMS "\n", 56,
         "FATAL: error reading parameters for tracer 1:\n need a key word \"radioactive\" or "
         "\"non_radioactive\"\n(may be, the number of tracers (1) is wrong?\n"},
        {"no evaporation word", "1\nx radioactive half_time = 2 d" ITEMS "\n", 56,
         "need a key word \"evaporating\" or \"non_evaporating\""},
        {"count larger than the lines", "2\nx non_radioactive evaporating" ITEMS "\n", 56,
         "FATAL: error reading parameters for tracer 2:\n need a key word \"radioactive\" or "
         "\"non_radioactive\"\n(may be, the number of tracers (2) is wrong?\n"},
        {"no half time", "1\nx radioactive evaporating" ITEMS "\n", 56,
         "FATAL: error in tracer_info_table tracer 1: need a \"half_time = xxxx d\" sequence!"},
        {"half time without d", "1\nx radioactive half_time = 3 evaporating" ITEMS "\n", 56,
         "FATAL: error reading half_time for tracer 1: no \"d\" for measure found!"},
        {"half time zero", "1\nx radioactive half_time = 0 d evaporating" ITEMS "\n", 56,
         "FATAL: error in half_time for tracer 1: must be greater than 0!"},
        {"half time without =", "1\nx radioactive half_time 3 d evaporating" ITEMS "\n", 56,
         "FATAL: error reading half_time for tracer 1: no \"half_time =\" found!"},
        {"gwini missing", "1\nx non_radioactive evaporating min_conc = 0 max_conc = 1 soilini = 0 statcode = 1 "
         "gridcode = 1 path = p statext = s gridext = g\n", 56,
         "FATAL: error reading parameters for tracer 1:\nneed a key word \"gwini = xxxx\""},
        {"gridext missing", "1\nx non_radioactive evaporating min_conc = 0 max_conc = 1 soilini = 0 gwini = 0 "
         "statcode = 1 gridcode = 1 path = p statext = s\n", 56, "need a key word \"gridext = xxxx\""},
        {"soilini without =", "1\nx non_radioactive evaporating soilini 4 min_conc = 0 max_conc = 1 gwini = 0 "
         "statcode = 1 gridcode = 1 path = p statext = s gridext = g\n", 56,
         "FATAL: error reading soilini for tracer 1: no \"soilini =\" found!"},
        {"soilini not a number", "1\nx non_radioactive evaporating soilini = wet min_conc = 0 max_conc = 1 "
         "gwini = 0 statcode = 1 gridcode = 1 path = p statext = s gridext = g\n", 56,
         "FATAL: error reading soilini for tracer 1[end-entry]"},
        {"statcode not an integer", "1\nx non_radioactive evaporating statcode = x min_conc = 0 max_conc = 1 "
         "soilini = 0 gwini = 0 gridcode = 1 path = p statext = s gridext = g\n", 56,
         "FATAL: error reading statcode for tracer 1[end-entry]"},
        {"path without value", "1\nx non_radioactive evaporating min_conc = 0 max_conc = 1 soilini = 0 gwini = 0 "
         "statcode = 1 gridcode = 1 statext = s gridext = g path =\n", 56,
         "FATAL: error reading path for tracer 1[end-entry]"},
        {"path too long", "1\nx non_radioactive evaporating min_conc = 0 max_conc = 1 soilini = 0 gwini = 0 "
         "statcode = 1 gridcode = 1 statext = s gridext = g path = " + std::string(300, 'p') + "\n",
         56, "FATAL: error reading path for tracer 1[end-entry]"},
        {"wrong unit", "1\nx non_radioactive evaporating max_conc = 1 mol/l min_conc = 0 soilini = 0 gwini = 0 "
         "statcode = 1 gridcode = 1 path = p statext = s gridext = g\n", 56,
         "FATAL: error reading max_conc for tracer 1:\nwrong measure (only mg/l, g/l or kg/kg resp. no measure "
         "are allowed!)\nread here: mol/l"},
        {"value not finite", "1\nx non_radioactive evaporating soilini = nan min_conc = 0 max_conc = 1 gwini = 0 "
         "statcode = 1 gridcode = 1 path = p statext = s gridext = g\n", 56,
         "FATAL: error reading soilini for tracer 1[end-entry]"},
    };
    for (const failure_case& c : cases) {
        // Clearing the console ties the message check to the current case.
        console.str("");
        read_section(c.section);
        EXPECT_EQ(error, c.code) << c.what;
        EXPECT_THAT(console.str(), HasSubstr(console_form(c.message))) << c.what;
        // A failure leaves no partial result: even when tracer 1 was complete and tracer 2 failed,
        // the count is 0 and only position 0 remains in the table.
        EXPECT_EQ(count, 0) << c.what;
        EXPECT_EQ(table.size(), 1u) << c.what;
    }
    expect_valid_diag_file();
}

TEST_F(TracerIniTest, AControlFileThatCannotBeOpenedIs28) {
    // The directory itself does not exist, so opening fails whatever the rights of the user
    // running the test.
    read((dir / "missing" / "run.ini").string());
    EXPECT_EQ(error, 28);
    const std::string path = (dir / "missing" / "run.ini").string();
    // The message names the path twice, once as the file to open and once in front of the system's
    // error text.
    EXPECT_THAT(console.str(), HasSubstr("error opening " + path + " (" + path + ": No such file or directory)\n"));
}

}  // namespace
}  // namespace vandra
