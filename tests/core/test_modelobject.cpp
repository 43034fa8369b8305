/*
 * Drives a model object through small control files and checks what it reads, what it reports and
 * which integer code it throws. The fixture writes the text to run.ini and opens it, after which
 * section searches and value reads share one stream position, so the order of calls in a test has
 * to follow the order of lines in its text. Failures surface as a thrown code plus text on the
 * console, and two tests also look at the diagnostics file. The later tests cover date keys, the
 * model log and the calls passed on to the grid pool.
 */
#include "core/modelobject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using test::thrown_code;

using ::testing::HasSubstr;
using ::testing::Not;

class test_object : public modelobject {
public:
    test_object(diagnostics_log& log, const std::string& control_file, grid_pool* pool)
        : modelobject(log, control_file, false, false, "", "", pool, nullptr, nullptr, nullptr) {
        // The exact messages checked below contain this name, as does the line that release()
        // logs.
        set_name("snow_model");
    }
};

// A control file and an object reading it, in a folder of its own.
class ModelObjectTest : public test::logged_test {
protected:
    // Declared before obj so that it is destroyed after it: the object is given a pointer to this
    // pool.
    grid_pool pool;
    std::unique_ptr<test_object> obj;

    // Each call overwrites run.ini and replaces obj, so a reference returned by an earlier call
    // dangles afterwards. The log and the console stay the same, which is why tests that compare
    // the whole console text empty it first.
    test_object& with_control_file(const std::string& text) {
        const auto path = dir.write("run.ini", text);
        obj = std::make_unique<test_object>(*log, path.string(), &pool);
        obj->open_control_file();
        return *obj;
    }
};

struct section_case {
    const char* text;
    bool found;
};

TEST_F(ModelObjectTest, SectionIsOnlyTheFirstWordOfALineInItsExactCase) {
    // As long as the longest line that read_value accepts, so that text appended to it starts just
    // where a reader cutting lines at 1200 characters would begin a new piece.
    const std::string long_prefix(1200, 'x');
    const section_case cases[] = {
        {"[snow_model]\n", true},
        {"   [snow_model]   comment\n", true},
        {"\t[snow_model]\r\n", true},               // CR is white space
        {"\n\n[other]\n1\n[snow_model]", true},      // last line without line end
        {"x [snow_model]\n", false},                 // second word of a line
        {"[Snow_Model]\n", false},                   // case matters
        {"[snow_model]x\n", false},
        {"[snow_model\n", false},
        {"\xEF\xBB\xBF[snow_model]\n", true},      // UTF-8 byte-order mark
        {"\xEF\xBB[snow_model]\n", false},         // not a whole mark
        {"\n\xEF\xBB\xBF[snow_model]\n", false},   // a mark counts only at the start
        {"", false},
    };
    for (const auto& c : cases) {
        test_object& o = with_control_file(c.text);
        EXPECT_EQ(o.find_section("[snow_model]", false), c.found ? 1 : 0) << '"' << c.text << '"';
    }
    // The tail of an over-long line is no line of its own.
    test_object& o = with_control_file(long_prefix + "[snow_model]\n");
    EXPECT_EQ(o.find_section("[snow_model]", false), 0);
    // The other side of the limit: a heading followed by 1200 characters of comment is still
    // found, and the whole line is skipped, so the next read gives 42 and not a piece of the
    // comment.
    test_object& o2 = with_control_file("[snow_model] " + long_prefix + "\n42\n");
    ASSERT_EQ(o2.find_section("[snow_model]", false), 1);
    int v = 0;
    o2.read_value(v, "value for ");
    EXPECT_EQ(v, 42);
}

TEST_F(ModelObjectTest, AByteOrderMarkIsNoPartOfTheFirstValue) {
    // The literal is split because a hex escape takes all hex digits that follow: "\xBF42" would
    // be read as one escape and swallow the value.
    test_object& o = with_control_file("\xEF\xBB\xBF" "42 first\n");
    int v = 0;
    o.read_value(v, "value for ");
    EXPECT_EQ(v, 42);
}

TEST_F(ModelObjectTest, FoundSectionLeavesTheFileAtTheNextLineAndSearchRewinds) {
    // The 99 stands behind a heading on the same line. Reading 2 as the first value shows that the
    // search drops the rest of the heading line.
    test_object& o = with_control_file("[a]\n1\n[b] 99 not a value\n2 second\n3 third\n");
    int v = 0;
    std::string rest;
    ASSERT_EQ(o.find_section("[b]", true), 1);
    EXPECT_EQ(o.read_value(v, "first for ", rest), 1);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(rest, " second");
    o.read_value(v, "second for ", rest);
    EXPECT_EQ(v, 3);
    ASSERT_EQ(o.find_section("[a]", true), 1);  // behind the current position
    o.read_value(v, "a for ", rest);
    EXPECT_EQ(v, 1);
}

TEST_F(ModelObjectTest, MissingSectionReturnsZeroSilentlyOrReportsWith17) {
    test_object& o = with_control_file("[other]\n1\n");
    EXPECT_EQ(o.find_section("[snow_model]", false), 0);
    EXPECT_EQ(console.str(), "");
    // The first search has already run to the end of the file, so this one also shows that a
    // search can start again from there.
    EXPECT_EQ(thrown_code([&] { o.find_section("[snow_model]", true); }), 17);
    EXPECT_THAT(console.str(), HasSubstr("error in control file, [snow_model]; (EOF)not found!"));
    EXPECT_THAT(test::closed_diag_text(*log), HasSubstr("<line level=\"0\" description= \"error in control file, "
                                                        "[snow_model]; (EOF)not found!\"/>"));
    EXPECT_TRUE(test::validates_against_pi_diag(dir / "diag.xml"));
}

TEST_F(ModelObjectTest, ValuesAreReadLikeScanfWithCheckedConversion) {
    // A number ends at the first character that cannot continue it, and the remainder of the line
    // goes to rest with its leading blank. Each read uses up one line with content, so the reads
    // below must keep the order of these lines and the type that each one expects.
    test_object& o = with_control_file(
        "12.5 comment\n"
        "\n   \r\n  42 flow control\n"
        "1,5 decimal comma\n"
        "+7\n"
        "-3.5e2x\n"
        "12.5 as int\n"
        "3000000000 big\n"
        "dir/name.grd the file\r\n");
    double d = 0;
    int i = 0;
    long long ll = 0;
    std::string s, rest;
    o.read_value(d, "a for ", rest);
    EXPECT_EQ(d, 12.5);
    EXPECT_EQ(rest, " comment");
    o.read_value(i, "b for ", rest);  // blank lines skipped
    EXPECT_EQ(i, 42);
    EXPECT_EQ(rest, " flow control");
    o.read_value(d, "c for ", rest);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(rest, ",5 decimal comma");
    o.read_value(i, "d for ", rest);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(rest, "");
    o.read_value(d, "e for ", rest);
    EXPECT_EQ(d, -350.0);
    EXPECT_EQ(rest, "x");
    // Reading 12.5 into an int neither rounds nor fails: the conversion stops at the dot and
    // leaves ".5 as int" in rest.
    o.read_value(i, "f for ", rest);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(rest, ".5 as int");
    // Too large for a 32-bit int, whose maximum is 2147483647, but fine for a long long. The same
    // digits read into an int are an error in the next test.
    o.read_value(ll, "g for ", rest);
    EXPECT_EQ(ll, 3000000000LL);
    o.read_value(s, "h for ", rest);
    EXPECT_EQ(s, "dir/name.grd");
    EXPECT_EQ(rest, " the file");  // the CR of the line end is not part of the text
    EXPECT_EQ(console.str(), "");
}

struct bad_value_case {
    const char* text;
    const char* word;  // what the report shows as the next word
};

TEST_F(ModelObjectTest, UnreadableValueGivesTheNextLineReportThen17) {
    // Four ways to fail: no number at all, two signs where one is allowed, a number outside the
    // target's range, and blank lines up to the end of the file, where "(EOF)" takes the place of
    // the next word.
    const bad_value_case cases[] = {
        {"abc 1.0\n", "abc"},
        {"+-1\n", "+-1"},
        {"3000000000\n", "3000000000"},  // out of range for an int
        {"\n\n", "(EOF)"},
    };
    for (const auto& c : cases) {
        console.str("");
        test_object& o = with_control_file(c.text);
        // A start value that no case contains, so the check after the throw shows that a failed
        // read leaves its target untouched.
        int v = -1;
        EXPECT_EQ(thrown_code([&] { o.read_value(v, "time interval for "); }), 17) << c.text;
        EXPECT_EQ(v, -1) << c.text;
        EXPECT_EQ(console.str(), std::string("--> In .\n  Next line in Vandra control file: \n") + c.word +
                                     "\nerror in control file, time interval for ; snow_modelnot found!\n")
            << c.text;
    }
    // The report is a real entry of the diagnostics file too.
    test_object& o = with_control_file("abc\n");
    double d = 0;
    EXPECT_EQ(thrown_code([&] { o.read_value(d, "x for "); }), 17);
    const std::string xml = test::closed_diag_text(*log);
    EXPECT_THAT(xml, HasSubstr("description= \"abc\"/>"));
    EXPECT_TRUE(test::validates_against_pi_diag(dir / "diag.xml"));
}

TEST_F(ModelObjectTest, OverLongLineIsRefusedNamingTheSection) {
    // With its line end this line has 1201 characters before the line feed. It is accepted because
    // the carriage return does not count towards the limit. The line after it has 2 + 1300 = 1302
    // characters and is refused.
    const std::string ok_line = "5" + std::string(1199, ' ');  // exactly 1200 characters
    test_object& o = with_control_file("[snow_model]\n" + ok_line + "\r\n" + "6 " + std::string(1300, 'y') +
                                       "\n7\n");
    ASSERT_EQ(o.find_section("[snow_model]", true), 1);
    int v = 0;
    o.read_value(v, "first for ");
    EXPECT_EQ(v, 5);
    EXPECT_EQ(thrown_code([&] { o.read_value(v, "second for "); }), 17);
    EXPECT_EQ(v, 5);
    EXPECT_THAT(console.str(), HasSubstr("a line in [snow_model] is longer than 1200 characters!"));
}

TEST_F(ModelObjectTest, TwoValuesAndFallbackScans) {
    test_object& o = with_control_file("1 2.5 rest\nsoil.asc soil 0 writecode = 2\nsoil.asc soil fillcode = 1\n1 x\n");
    int a = 0;
    double b = 0;
    std::string rest;
    EXPECT_EQ(o.read_two_values(a, b, "pair for ", rest), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2.5);
    EXPECT_EQ(rest, " rest");

    std::string file, id;
    int fill = -1;
    // The result is the number of fields converted, as with scanf. All three fit here, and the
    // text behind the third goes to rest.
    EXPECT_EQ(o.scan_values(o.control_file(), rest, {&file, &id, &fill}), 3);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(rest, " writecode = 2");
    // A reader may go back and try a shorter form of the same line.
    const auto mark = o.control_file().tellg();
    // The third field meets "fillcode" where an int is wanted, so the scan stops after two. The
    // line is used up all the same, hence the mark taken before it.
    EXPECT_EQ(o.scan_values(o.control_file(), rest, {&file, &id, &fill}), 2);
    // The clear has to come before the seek, because seekg does nothing on a stream whose fail bit
    // is set.
    o.control_file().clear();
    o.control_file().seekg(mark);
    EXPECT_EQ(o.scan_values(o.control_file(), rest, {&file, &id}), 2);
    EXPECT_EQ(id, "soil");
    EXPECT_EQ(rest, " fillcode = 1");

    console.str("");
    // The last line, "1 x", has no second number. Unlike read_value, this call reports the error
    // without quoting the next line.
    EXPECT_EQ(thrown_code([&] { o.read_two_values(a, b, "pair for ", rest); }), 17);
    EXPECT_THAT(console.str(), Not(HasSubstr("Next line")));
    EXPECT_THAT(console.str(), HasSubstr("error in control file, pair for ; snow_modelnot found!"));
    // The failed pair has used up the last line, so nothing is left to scan: -1 means end of file,
    // as opposed to 0 for no field converted.
    EXPECT_EQ(o.scan_values(o.control_file(), rest, {&a}), -1);  // end of file
}

TEST_F(ModelObjectTest, ErrorReportsCarryTheirCodes) {
    test_object& o = with_control_file("");
    struct error_case {
        std::function<void()> call;
        int code;
        std::string message;
    };
    // A write error names the full path and the reason of the failed write.
    const std::string out = (std::filesystem::current_path() / "out.grd").string();
    // In both write_error cases the thrown code is 18; the second argument appears just in the
    // message, as the 5 shows. errno is set inside the lambda, directly before the call, since
    // library calls in between could change it. With errno at 0 the message ends after the path.
    const error_case cases[] = {
        {[&] { o.key_not_found("a text", "b text "); }, 17, "error in control file, a text; b text not found!\n"},
        {[&] { errno = ENOSPC; o.write_error("out.grd", 18); }, 18,
         "write error out.grd ! (18) (" + out + ": No space left on device)\n"},
        {[&] { errno = 0; o.write_error("out.grd", 5); }, 18, "write error out.grd ! (5) (" + out + ")\n"},
        {[&] { o.read_error("in.grd", 19); }, 19, "read error in.grd ! (19)\n"},
    };
    for (const auto& c : cases) {
        console.str("");
        EXPECT_EQ(thrown_code(c.call), c.code);
        EXPECT_EQ(console.str(), c.message);
    }
}

TEST_F(ModelObjectTest, ControlFileThatCannotBeOpenedGives28) {
    test_object o(*log, (dir / "no" / "such.ini").string(), &pool);
    EXPECT_EQ(thrown_code([&] { o.open_control_file(); }), 28);
    EXPECT_THAT(console.str(), HasSubstr("error opening " + (dir / "no" / "such.ini").string()));
    // A name of 1201 characters gives the same code as a missing folder, and the object is left
    // without an open file.
    test_object too_long(*log, std::string(1201, 'n'), &pool);
    EXPECT_EQ(thrown_code([&] { too_long.open_control_file(); }), 28);
    EXPECT_FALSE(too_long.control_file_is_open());
    EXPECT_EQ(thrown_code([&] { o.close_control_file(); }), 0);  // not open: nothing to do
}

TEST_F(ModelObjectTest, NameLongerThanItsLimitIsRefused) {
    test_object& o = with_control_file("");
    EXPECT_EQ(thrown_code([&] { o.set_name(std::string(100, 'n')); }), 0);
    EXPECT_EQ(thrown_code([&] { o.set_name(std::string(101, 'n')); }), 17);
    // The refused name of 101 characters has not replaced the accepted one of 100.
    EXPECT_EQ(o.name(), std::string(100, 'n'));
}

TEST_F(ModelObjectTest, DateKeysFollowTheDateStrictly) {
    test_object& o = with_control_file("");
    struct key_case {
        std::int64_t y, m, d, h, key;
    };
    // The keys follow ((year * 12 + month) * 31 + day) * 250 + hour. For 1 January 2000 at hour 0
    // that is (24001 * 31 + 1) * 250 = 186008000. A day takes 250 keys, so hour 24 of 31 January
    // (186015524) stays below hour 0 of 1 February (186015750). Keys give an order; their
    // difference is no number of hours.
    const key_case cases[] = {
        {2000, 1, 1, 0, 186008000}, {2000, 1, 2, 0, 186008250}, {2000, 2, 1, 0, 186015750},
        {2000, 1, 31, 24, 186015524}, {2000, 12, 31, 24, 186100774}, {2001, 1, 1, 0, 186101000},
    };
    for (const auto& c : cases) {
        o.set_date(c.y, c.m, c.d, c.h);
        EXPECT_EQ(o.date_key(), c.key);
        EXPECT_EQ(o.year(), c.y);
        EXPECT_EQ(o.hour(), c.h);
    }
    // Every hour 0..24 of every day of two years, month ends included.
    std::int64_t previous = -1;
    // February runs to the 29th in both years, although 1999 has no such day: the key is plain
    // arithmetic on its arguments and has to grow there too. The month table cannot supply this,
    // as it holds 28.
    for (std::int64_t y = 1999; y <= 2000; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= (m == 2 ? 29 : o.month_days[m]); ++d)
                for (int h = 0; h <= 24; ++h) {
                    const std::int64_t k = modelobject::date_key_of(y, m, d, h);
                    ASSERT_GT(k, previous) << y << '-' << m << '-' << d << ' ' << h;
                    previous = k;
                }
    // Indexed by month number from 1, with a 0 in the unused first place.
    const std::array<int, 13> expected{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    EXPECT_EQ(o.month_days, expected);
}

TEST_F(ModelObjectTest, ModelLogAppendsATimeLineAndATextLine) {
    test_object& o = with_control_file("");
    o.write_model_log(0, "first");
    // Both calls end up in modell_0.log although their first arguments differ, and the second adds
    // to the file instead of replacing it.
    o.write_model_log(7, "second");
    std::istringstream in(test::read_file(dir / "modell_0.log"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 24u);  // "Www Mmm dd hh:mm:ss yyyy"
    EXPECT_EQ(lines[1], ": first");
    EXPECT_EQ(lines[3], ": second");
}

TEST_F(ModelObjectTest, RegistrationWritesCodeEightAtOnceThroughThePoolsOutput) {
    test_object& o = with_control_file("");
    o.ncols = 4;
    o.nrows = 3;
    struct call {
        modelobject* owner;
        int index, mode;
        bool no_aggregate_files;
    };
    std::vector<call> calls;
    // Stands in for the real output, so the test sees the calls that registration makes without a
    // file being written.
    pool.write_result_grids = [&](modelobject& owner, int index, int mode, bool no_agg) {
        calls.push_back({&owner, index, mode, no_agg});
    };
    matrix_2d data = o.matrix(1, 3, 1, 4);
    // The two codes differ in their last digit alone: 1238 ends in 8 and triggers one call during
    // registration, 1237 triggers none.
    o.register_grid(5, "out/a.grd", data.rows(), nullptr, 0, "a", 1238, 1, 3);
    o.register_grid(6, "out/b.grd", data.rows(), nullptr, 0, "b", 1237, 1, 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, &o);
    EXPECT_EQ(calls[0].index, 5);
    EXPECT_EQ(calls[0].mode, 1);
    EXPECT_FALSE(calls[0].no_aggregate_files);
    // Aggregates take the registering object's geometry.
    EXPECT_EQ(pool[5].sum_data.last_col(), 4);
    EXPECT_EQ(pool[5].sum_data.last_row(), 3);
    EXPECT_EQ(o.grid_index("b"), 6);
    EXPECT_EQ(o.find_grid("a", false), 5);
    o.release_grid(5);
    // With true, a name that is not in the pool gets a free entry. Entry 0 is handed out here, and
    // free_grid_index() then answers 1.
    EXPECT_EQ(o.find_grid("a", true), 0);
    EXPECT_EQ(o.free_grid_index(), 1);
}

TEST_F(ModelObjectTest, WithoutAPoolLookupsFailWithCode1) {
    test_object o(*log, "run.ini", nullptr);
    EXPECT_EQ(thrown_code([&] { o.find_grid("a", true); }), 1);
    EXPECT_THAT(console.str(), HasSubstr("no free grid found in memory(1)"));
}

TEST_F(ModelObjectTest, StatisticsAndInterpolationAreForwarded) {
    test_object& o = with_control_file("");
    o.reset_statistics(-9999);
    // The -9999 passed to the reset marks missing values, so the last number is not counted. The
    // squared deviations 1, 0 and 1 add up to 2, and divided by n - 1 = 2 they give a standard
    // deviation of 1; dividing by n would give about 0.82.
    for (double v : {1.0, 2.0, 3.0, -9999.0}) o.add_to_statistics(v, 1.0);
    const statistics_summary s = o.get_statistics();
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.mean, 2);
    EXPECT_EQ(s.standard_deviation, 1);
    // A quarter of the way from 0 to 10 gives the value a quarter of the way from 10 to 20.
    EXPECT_EQ(o.interpolate(0, 10, 10, 20, 2.5), 12.5);
}

TEST_F(ModelObjectTest, ReleaseLogsTheName) {
    test_object& o = with_control_file("");
    o.release();
    EXPECT_EQ(console.str(), "deleting module snow_model\n");
}

}  // namespace
}  // namespace vandra
