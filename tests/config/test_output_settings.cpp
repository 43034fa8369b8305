#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Everything readOutputSettings gives back.
struct output_values {
    int control = -1, switch1 = -1, switch2 = -1;
    double min_to_int_end = -1;
    int meteo_count = -1;
    double latitude = 0, longitude = 0, meridian = 0, shift = 0;
    std::vector<std::string> names;
    int list_count = -1;
    std::vector<int> codes;
};

class OutputSettingsTest : public test::ConfigTest {
protected:
    output_values values;

    void read(defaultini& d) {
        d.readOutputSettings(d.control_file_name(), values.control, values.switch1, values.switch2,
                             values.min_to_int_end, values.meteo_count, values.latitude, values.longitude,
                             values.meridian, values.shift, values.names, values.list_count, values.codes);
    }
    int read_code(defaultini& d) {
        return test::thrown_code([&] { read(d); });
    }
};

const std::string coordinates = "[coordinates]\n47.5 latitude\n8.25 longitude\n15 meridian\n-1 shift\n";
const std::string meteo = "[meteo_data_count]\n2\n[meteo_names]\ntemperature  first\nprecipitation second\n";

std::string interval(const std::string& values_and_keys) { return "[output_interval]\n" + values_and_keys; }

TEST_F(OutputSettingsTest, FiveSectionsFillTheSettingsAndTheModelObjectPart) {
    defaultini& d = make("[model_time]\n1\n" +
                         interval("24  output control\n1 switch 1\n0 switch 2\n1440 min_to_int_end\n"
                                  "  DefaultOutputDirectory = out/\n"
                                  "\tWriteDoubleGrids = 1\n"
                                  "WriteAsciiGrids=1 WriteDoubleGrids = 0\n"
                                  "not a key line\n"
                                  "InitialStateDirectory =   states/ and more\n"
                                  "\n") +
                         "[output_list]\n3\n2 first\n5\n40\n" + coordinates + meteo);
    const std::string control_file = d.control_file_name();
    read(d);

    EXPECT_EQ(values.control, 24);
    EXPECT_EQ(values.switch1, 1);
    EXPECT_EQ(values.switch2, 0);
    EXPECT_EQ(values.min_to_int_end, 1440);
    EXPECT_TRUE(d.write_ascii_grids);
    EXPECT_TRUE(d.write_double_grids);  // one key per line: the later 0 is not seen
    EXPECT_EQ(d.initial_state_directory, "states/");
    EXPECT_EQ(d.default_output_directory, "out/");
    EXPECT_EQ(values.list_count, 3);
    EXPECT_THAT(values.codes, ElementsAre(0, 2, 5, 40));
    EXPECT_EQ(values.latitude, 47.5);
    EXPECT_EQ(values.longitude, 8.25);
    EXPECT_EQ(values.meridian, 15);
    EXPECT_EQ(values.shift, -1);
    EXPECT_EQ(values.meteo_count, 2);
    EXPECT_THAT(values.names, ElementsAre("", "temperature", "precipitation"));
    EXPECT_FALSE(d.control_file_is_open());
    EXPECT_EQ(d.control_file_name(), control_file);
}

struct clamp_case {
    const char* what;
    const char* values;
    int switch1, switch2;
    double min_to_int_end;
};

TEST_F(OutputSettingsTest, SwitchesAndMinutesAreClamped) {
    const clamp_case cases[] = {
        {"negative first switch becomes 1", "1\n-1\n1\n-60\n", 1, 1, 0},
        {"large switches", "1\n7\n2\n30\n", 1, 0, 30},
        {"second switch negative becomes 0", "1\n0\n-3\n0\n", 0, 0, 0},
    };
    for (const clamp_case& c : cases) {
        SCOPED_TRACE(c.what);
        defaultini& d = make(interval(c.values) + "\n[output_list]\n0\n" + coordinates + meteo);
        read(d);
        EXPECT_EQ(values.switch1, c.switch1);
        EXPECT_EQ(values.switch2, c.switch2);
        EXPECT_EQ(values.min_to_int_end, c.min_to_int_end);
    }
}

TEST_F(OutputSettingsTest, BlankLineOrEndOfFileEndsTheKeyLines) {
    // A key after the first blank line is never seen; neither is one of another section.
    defaultini& d = make(interval("1\n0\n0\n0\nWriteAsciiGrids = 1\n   \nDefaultOutputDirectory = late/\n") +
                         "[output_list]\n0\n" + coordinates + meteo);
    read(d);
    EXPECT_TRUE(d.write_ascii_grids);
    EXPECT_EQ(d.default_output_directory, "");

    defaultini& e = make("[output_list]\n0\n" + coordinates + meteo +
                         interval("1\n0\n0\n0\nWriteDoubleGrids = 1\nInitialStateDirectory = /abs/states"));
    read(e);
    EXPECT_TRUE(e.write_double_grids);
    EXPECT_EQ(e.initial_state_directory, "/abs/states");
}

TEST_F(OutputSettingsTest, OutputListCountsAndOrder) {
    const std::string head = interval("1\n0\n0\n0\n\n");
    defaultini& none = make(head + "[output_list]\n0\n" + coordinates + meteo);
    read(none);
    EXPECT_EQ(values.list_count, 0);
    EXPECT_TRUE(values.codes.empty());

    defaultini& negative = make(head + "[output_list]\n-2\n" + coordinates + meteo);
    read(negative);
    EXPECT_EQ(values.list_count, -2);
    EXPECT_TRUE(values.codes.empty());

    defaultini& one = make(head + "[output_list]\n1\n9\n" + coordinates + meteo);
    read(one);
    EXPECT_THAT(values.codes, ElementsAre(0, 9));

    for (const char* codes : {"3\n3\n5\n5\n", "2\n8\n4\n"}) {
        SCOPED_TRACE(codes);
        console.str("");
        defaultini& bad = make(head + "[output_list]\n" + codes + coordinates + meteo);
        EXPECT_EQ(read_code(bad), 97);
        EXPECT_THAT(console_text(),
                    HasSubstr("Error in control file: order of subbasin codes in output_list!\n"
                              "if output should be written for a specified set of subbasins,\n"
                              "(specified by a statcode of 5 for averaging in time or 6 for summing in time)\n"
                              "than the codes has to be arranged in ascendend order\n.look in [output_list]\n"));
    }
}

TEST_F(OutputSettingsTest, MeteoNamesWithCountZeroKeepTheOneElementArray) {
    defaultini& d = make(interval("1\n0\n0\n0\n\n") + "[output_list]\n0\n" + coordinates +
                         "[meteo_data_count]\n0\n[meteo_names]\n");
    read(d);
    EXPECT_EQ(values.meteo_count, 0);
    EXPECT_THAT(values.names, ElementsAre(""));
}

struct failure_case {
    const char* what;
    std::string control;
    const char* message;
    int code;
};

TEST_F(OutputSettingsTest, MissingSectionsAndValuesStopWith17) {
    const std::string head = interval("1\n0\n0\n0\n\n");
    const std::string list = "[output_list]\n0\n";
    const failure_case cases[] = {
        {"no output interval", list + coordinates + meteo, "error in control file, [output_interval]; (EOF)not found!",
         17},
        {"no output list", head + coordinates + meteo, "error in control file, [output_list]; (EOF)not found!", 17},
        {"no coordinates", head + list + meteo, "error in control file, [coordinates]; (EOF)not found!", 17},
        {"no meteo count", head + list + coordinates + "[meteo_names]\nt\n",
         "error in control file, [meteo_data_count]; (EOF)not found!", 17},
        {"no meteo names", head + list + coordinates + "[meteo_data_count]\n1\n",
         "error in control file, [meteo_names]; (EOF)not found!", 17},
        {"output control not a number", interval("daily\n") + list + coordinates + meteo,
         "error in control file, output control; not found!", 17},
        {"minutes missing", interval("1\n0\n0\n") + list + coordinates + meteo,
         "error in control file, min_to_int_end; not found!", 17},
        {"list count missing", head + "[output_list]\n" + coordinates + meteo,
         "error in control file, number of subbasins in output list; not found!", 17},
        {"a list code missing", head + "[output_list]\n2\n4\nfive\n" + coordinates + meteo,
         "error in control file, codes in output-list; not found!", 17},
        {"time shift missing", head + list + "[coordinates]\n47\n8\n15\n" + meteo,
         "error in control file, time shift of data time to lokal time; not found!", 17},
        {"meteo count negative", head + list + coordinates + "[meteo_data_count]\n-1\n[meteo_names]\n",
         "error in control file, number of meteorological variables; not found!", 17},
        {"a meteo name missing", head + list + coordinates + "[meteo_data_count]\n2\n[meteo_names]\nt\n",
         "error in control file, name of meteorological variable 2 for [meteo_names]; not found!", 17},
        {"a name taken from the next section", head + list + coordinates +
                                                   "[meteo_data_count]\n2\n[meteo_names]\nt\n[model_time]\n1\n",
         "name of meteorological variable 2 for [meteo_names]; not found!", 17},
        // Counts far beyond what the file holds end at its end, not in memory for them.
        {"list count beyond the file", head + "[output_list]\n2000000000\n4\n5\n" + coordinates + meteo,
         "error in control file, codes in output-list; not found!", 17},
        {"meteo count beyond the file", head + list + coordinates + "[meteo_data_count]\n2000000000\n[meteo_names]\nt\n",
         "error in control file, name of meteorological variable 2 for [meteo_names]; not found!", 17},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        console.str("");
        defaultini& d = make(c.control);
        EXPECT_EQ(read_code(d), c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
    }
}

TEST_F(OutputSettingsTest, FileThatCannotBeOpenedStopsWith28) {
    defaultini& d = make("");
    const std::string missing = (dir / "nowhere" / "run.ini.$$$").string();
    EXPECT_EQ(test::thrown_code([&] {
                  d.readOutputSettings(missing, values.control, values.switch1, values.switch2, values.min_to_int_end,
                                       values.meteo_count, values.latitude, values.longitude, values.meridian,
                                       values.shift, values.names, values.list_count, values.codes);
              }),
              28);
    EXPECT_THAT(console_text(), HasSubstr("Error opening " + missing));
}

}  // namespace
}  // namespace vandra
