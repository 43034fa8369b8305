/*
 * Drives zonal statistics in a temporary folder and compares the text they write, their error
 * codes, their console messages and the records they leave in the output file table. A statistic
 * is constructed, writes its header, takes repeated rounds of begin_step, add_cell and end_step,
 * and is then released, which writes the lines still waiting; the format cases therefore read the
 * file only after the release. Zone records, listed zones and weight grids count from 1, and
 * element 0 holds no zone or cell. A code splits into mode = code / 1000 and interval = code %
 * 1000, so 4024 is mode 4 with one line per 24 steps.
 */
#include "core/zonalstatistic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// Two zones, numbers 1 and 2, sharing the area 0.4 / 0.6.  Zone 1 has the
// cells (1,1) and (1,2), zone 2 the cells (2,1), (2,2) and (2,3).
zone_records two_zones() { return {{0, 0, 1, 1, 0}, {9, 9, 1, 0.4, 9}, {9, 9, 2, 0.6, 9}}; }

// Row and column count from 1 and also select the weight of the cell. The zone is passed on as
// given, so it has to be kept in line with the layout of two_zones() by hand.
struct cell {
    int row, col, zone;
    double value;
};

// The date goes to end_step, so a line over several steps bears the date of its last step: code
// 1002 fed with 1 and 2 January writes one line dated 2 January.
struct step {
    long year, month, day, hour;
    std::vector<cell> cells;
};

// Step 1: zone 1 holds 1 and 3 (mean 2), zone 2 holds 4, 5, 6 (mean 5), all 3.8.
const std::vector<cell> cells_a = {{1, 1, 1, 1}, {1, 2, 1, 3}, {2, 1, 2, 4}, {2, 2, 2, 5}, {2, 3, 2, 6}};
// Step 2: zone 1 holds 2 and 2, zone 2 has no cells.
const std::vector<cell> cells_b = {{1, 1, 1, 2}, {1, 2, 1, 2}};
// Step 2 with every cell: zone 1 mean 2, zone 2 mean 1, all 1.4.
const std::vector<cell> cells_c = {{1, 1, 1, 2}, {1, 2, 1, 2}, {2, 1, 2, 1}, {2, 2, 2, 1}, {2, 3, 2, 1}};

// Statistics made by the tests are locals, so they are gone before the table and the zones they
// were given pointers or references to.
class ZonalStatisticTest : public test::logged_test {
protected:
    output_file_table table;
    zone_records zones = two_zones();

    // Builds a statistic on the two zones. The list carries an unused element 0, hence its count
    // is size - 1, and the default {0} means no listed zones. Pass `error` to see the code of the
    // constructor; without it a refusal shows only through ok().
    std::unique_ptr<zonalstatistic> make(int code, int precision, std::vector<int> list = {0}, int* error = nullptr,
                                         double** weights = nullptr, int wrows = 0, int wcols = 0) {
        // Starts at -1, which is neither the 0 of success nor the 1 of a refusal, so a constructor
        // that leaves it unset is noticed.
        int e = -1;
        auto s = std::make_unique<zonalstatistic>(e, *log, &table, output_file_table::capacity, weights, wrows, wcols,
                                                  zones, 2, code, precision, "stat.txt", dir.path().string() + "/",
                                                  static_cast<int>(list.size()) - 1, list);
        if (error != nullptr) *error = e;
        return s;
    }

    // Feeds whole steps in the order the class needs: begin_step, the cells, end_step. The last
    // argument of add_cell stays 1.0, so differences in weighting come from the weight grid alone.
    // The lines may still be in the buffer afterwards.
    static void run(zonalstatistic& s, const std::vector<step>& steps) {
        for (const step& st : steps) {
            s.begin_step();
            for (const cell& c : st.cells) s.add_cell(c.row, c.col, c.zone, c.value, 1.0);
            s.end_step(st.year, st.month, st.day, st.hour);
        }
    }

    std::string file() const { return test::read_file(dir / "stat.txt"); }
};

struct file_case {
    const char* what;
    int code;
    int precision;
    std::vector<int> list;
    std::vector<step> steps;
    const char* expected;
};

// 24 hourly steps in which all five cells hold 1. Every zone mean and the total mean are then 1 in
// each step, which makes the daily sum 24 in all three columns.
std::vector<step> hourly_ones(long year, long month, long day) {
    std::vector<step> s;
    for (long h = 1; h <= 24; ++h) {
        std::vector<cell> cells = cells_a;
        for (cell& c : cells) c.value = 1;
        s.push_back({year, month, day, h, cells});
    }
    return s;
}

TEST_F(ZonalStatisticTest, FilesAreExactForEachModeAndInterval) {
    const std::string header_all =
        "YY\tMM\tDD\tHH\t\"1\"\t\"2\"\ttot_average\n"
        "tracer concentration for tracer 1 (x) _submodel:snow_model\n"
        "--\t--\t--\t--\t0.4000000\t0.6000000\t1.0000\n";
    const std::string header_total =
        "YY\tMM\tDD\tHH\ttot_average\n"
        "tracer concentration for tracer 1 (x) _submodel:snow_model\n"
        "--\t--\t--\t--\t1.0000\n";
    const file_case cases[] = {
        {"mode 2, every step", 2001, 2, {0},
         {{1990, 1, 1, 24, cells_a}, {1990, 1, 2, 24, cells_b}},
         "1990\t 1\t 1\t24\t2.00\t5.00\t3.80\n"
         "1990\t 1\t 2\t24\t2.00\t0.00\t2.00\n"},
        // (19 + 4) / 7 over all cells of both steps; the odd third step makes no line.
        {"mode 1, two steps", 1002, 3, {0},
         {{1990, 1, 1, 24, cells_a}, {1990, 1, 2, 24, cells_b}, {1990, 1, 3, 24, cells_a}},
         "1990\t 1\t 2\t24\t3.286\n"},
        // A sum over the day of hourly step means of 1 is 24.
        {"mode 4, a day of hours", 4024, 1, {0}, hourly_ones(2000, 2, 29),
         "2000\t 2\t29\t24\t24.0\t24.0\t24.0\n"},
        {"mode 6, listed zone 1, two steps", 6002, 1, {1, 1},
         {{1990, 1, 1, 24, cells_a}, {1990, 1, 2, 24, cells_c}},
         "1990\t 1\t 2\t24\t4.0\t5.2\n"},
        {"mode 5, listed zone 2, wide precision", 5001, 99, {1, 2},
         {{1990, 12, 31, 24, {{1, 1, 1, 1}, {1, 2, 1, 1}, {2, 1, 2, 1}, {2, 2, 2, 1}, {2, 3, 2, -1}}}},
         "1990\t12\t31\t24\t0.333333\t0.6\n"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh records for each case, so that nothing done to the zone table under one code can
        // reach the next.
        zones = two_zones();
        auto s = make(c.code, c.precision, c.list);
        ASSERT_TRUE(s->ok());
        s->write_header("tracer concentration for tracer 1 (x) ", "snow_model", nullptr, 0);
        run(*s, c.steps);
        s->release_statistic();
        // Modes 2 and 4 have a column for each zone, mode 1 only the total. Modes 5 and 6 show
        // just the listed zones, and their headers are put in place below. The total share stays
        // 1.0000 even when a single zone is listed.
        std::string header = c.code / 1000 == 2 || c.code / 1000 == 4 ? header_all : header_total;
        if (c.code == 6002) header = "YY\tMM\tDD\tHH\t\"1\"\ttot_average\n"
                                     "tracer concentration for tracer 1 (x) _submodel:snow_model\n"
                                     "--\t--\t--\t--\t0.4000000\t1.0000\n";
        if (c.code == 5001) header = "YY\tMM\tDD\tHH\t\"2\"\ttot_average\n"
                                     "tracer concentration for tracer 1 (x) _submodel:snow_model\n"
                                     "--\t--\t--\t--\t0.6000000\t1.0000\n";
        EXPECT_EQ(file(), header + c.expected);
    }
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

// A weight of 0 and a nodata weight differ: 0 takes the cell out of sum and divisor, while nodata,
// or a cell beyond the grid such as (2,3), counts as weight 1.
TEST_F(ZonalStatisticTest, WeightsCountWithinTheWeightGridAndAboveNodata) {
    // Weights 1 and 3 for the cells of zone 1; zone 2 lies outside the grid
    // except (2,1), whose weight is nodata.  All cells count with weight 1 there.
    std::vector<double> row1 = {0, 1, 3, 0}, row2 = {0, -9999, 0, 0};
    // The grid is reached through row pointers from index 1, so entry 0 is null and element 0 of
    // each row is padding.
    double* rows[] = {nullptr, row1.data(), row2.data()};
    auto s = make(2001, 4, {0}, nullptr, rows, 2, 2);
    s->write_header("t", "m", nullptr, 0);
    run(*s, {{2001, 3, 4, 5, cells_a}});
    s->release_statistic();
    // Zone 1: (1*1 + 3*3) / 4; zone 2: weight 0 at (2,2) counts 0, others 1: (4 + 6) / 2;
    // whole area (10 + 10) / (4 + 2).
    EXPECT_THAT(file(), HasSubstr("2001\t 3\t 4\t 5\t2.5000\t5.0000\t3.3333\n"));
}

// With all weights 0 the divisor is 0 as well. The values 5 and 7 must then vanish and 0.00 be
// printed, not the result of a division by zero.
TEST_F(ZonalStatisticTest, ContributionsWithoutWeightGiveNoValue) {
    std::vector<double> row1 = {0, 0, 0};
    double* rows[] = {nullptr, row1.data()};
    auto s = make(2001, 2, {0}, nullptr, rows, 1, 2);
    s->write_header("t", "m", nullptr, 0);
    run(*s, {{2001, 1, 1, 24, {{1, 1, 1, 5}, {1, 2, 1, 7}}}});
    s->release_statistic();
    EXPECT_THAT(file(), HasSubstr("2001\t 1\t 1\t24\t0.00\t0.00\t0.00\n"));
}

struct code_case {
    int code;
    int error;
    bool on;
};

// Three outcomes are told apart. Codes up to 1000 switch the statistic off without an error, so
// ok() holds although the mode is below 1. 1001 to 6999 are on if their last three digits are not
// 0. A mode above 6 or an interval of 0, as in 2000, is an error.
TEST_F(ZonalStatisticTest, CodesOutsideTheModesOrWithoutIntervalAreRefused) {
    const code_case cases[] = {
        {1000, 0, false}, {999, 0, false}, {-5, 0, false}, {0, 0, false},
        {1001, 0, true},  {6999, 0, true},
        {2000, 1, false}, {7001, 1, false}, {9024, 1, false}, {6000, 1, false},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.code);
        int error = -1;
        auto s = make(c.code, 2, {0}, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s->ok(), c.error == 0);
        EXPECT_EQ(s->mode() >= 1, c.on);
        if (!c.on) {
            // Nothing is written and the zone table is left alone.
            zones = two_zones();
            // -1 says that there is no output at all, as opposed to 0 for a full table and a
            // positive index for a filled record.
            EXPECT_EQ(s->write_header("t", "m", &table, output_file_table::capacity), -1);
            run(*s, {{1990, 1, 1, 24, cells_a}});
            s->release_statistic();
            EXPECT_FALSE(std::filesystem::exists(dir / "stat.txt"));
            // The 9 is the marker two_zones() puts into this field; it must survive the header,
            // the step and the release of a statistic that is off.
            EXPECT_EQ(zones[1][1], 9);
        }
    }
    EXPECT_THAT(console.str(), HasSubstr("wrong statistic code 7001 for "));
}

// The list is cut before its codes are looked up. {2, 1, 5} fits the two zones, so 5 is searched
// and refused; in {3, 1, 2, 5} the 5 is the third code, falls away and causes no error.
TEST_F(ZonalStatisticTest, AListedCodeWithoutZoneIsRefused) {
    int error = -1;
    auto s = make(5001, 2, {2, 1, 5}, &error);
    EXPECT_EQ(error, 1);
    EXPECT_THAT(console.str(), HasSubstr("there is a code in the output list which no zone exists for (5)"));

    // A longer list than there are zones is cut to the zone count.
    auto t = make(5001, 2, {3, 1, 2, 5}, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(t->list_count(), 2);
    EXPECT_EQ(t->list_zone(), (std::vector<int>{0, 1, 2}));
}

// Each count is checked against the vector it belongs to, since reading up to the count would run
// past the end: one record for zones 1 to 2, and two list elements for codes 1 to 3. The name has
// 1201 characters, one more than allowed.
TEST_F(ZonalStatisticTest, TablesShorterThanTheirCountsAndOverlongNamesAreRefused) {
    int error = -1;
    zone_records short_zones = {{0, 0, 1, 1, 0}};
    zonalstatistic a(error, *log, nullptr, 0, nullptr, 0, 0, short_zones, 2, 2001, 2, "s.txt", "", 0, {});
    EXPECT_EQ(error, 1);
    zonalstatistic b(error, *log, nullptr, 0, nullptr, 0, 0, zones, 2, 5001, 2, "s.txt", "", 3, {3, 1});
    EXPECT_EQ(error, 1);
    zonalstatistic c(error, *log, nullptr, 0, nullptr, 0, 0, zones, 2, 2001, 2, std::string(1201, 'x'), "", 0, {});
    EXPECT_EQ(error, 1);
    EXPECT_THAT(console.str(), HasSubstr("is longer than 1200 characters!"));
}

// Record 1 is taken, so the header must fill record 2 and return that index. The record then
// follows the life of the statistic: it points to the current values while the statistic works and
// is null again after the release.
TEST_F(ZonalStatisticTest, HeaderFillsTheFirstFreeRecordOfTheOutputFileTable) {
    table[1].in_use = true;
    auto s = make(2001, 2);
    EXPECT_EQ(s->write_header("title", "snow_model", &table, output_file_table::capacity), 2);
    const output_file_record& r = table[2];
    EXPECT_TRUE(r.in_use);
    EXPECT_EQ(r.file_name, (dir / "stat.txt").string());
    EXPECT_EQ(r.label, "title_submodel:snow_model");
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.interval, 1);
    EXPECT_EQ(r.column_count, 3);
    EXPECT_EQ(r.area_shares, (std::vector<double>{0.4, 0.6, 1.0}));
    EXPECT_EQ(r.zone_numbers[1], 2);
    run(*s, {{1990, 1, 1, 24, cells_a}});
    ASSERT_NE(r.current_values, nullptr);
    // The values count from 0 with the total after the zones, so index 2 is the whole area with 19
    // / 5 = 3.8.
    EXPECT_DOUBLE_EQ(r.current_values[2], 3.8);
    s->release_statistic();
    EXPECT_EQ(r.current_values, nullptr);  // no pointer into freed values

    // The last valid index is the capacity itself, because records count from 1.
    for (int i = 1; i <= output_file_table::capacity; ++i) table[i].in_use = true;
    auto full = make(2001, 2);
    EXPECT_EQ(full->write_header("t", "m", &table, output_file_table::capacity), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "stat.txt"));  // the file is written all the same
}

// The file holds only the header until write_rows or the release appends the waiting lines. Later
// blocks must be added behind earlier ones, not replace them.
TEST_F(ZonalStatisticTest, LinesWaitInTheBufferUntilTheyAreWrittenInOneBlock) {
    auto s = make(2001, 1);
    s->write_header("t", "m", nullptr, 0);
    const std::string header = file();
    const std::string first = "1990\t 1\t 1\t24\t2.0\t5.0\t3.8\n";
    run(*s, {{1990, 1, 1, 24, cells_a}});
    EXPECT_EQ(file(), header);
    s->write_rows();
    EXPECT_EQ(file(), header + first);
    // The 56 bytes are the space reserved for a line, 3 columns * 8 + 32, not the 26 characters of
    // its text.
    EXPECT_THAT(console.str(), HasSubstr("write " + (dir / "stat.txt").string() + "(56 of 2097152 buffer-bytes)"));
    s->write_rows();  // nothing waits: no second block, no second report
    EXPECT_EQ(file(), header + first);
    // First and last occurrence are the same, so the report was printed exactly once.
    EXPECT_EQ(console.str().find("buffer-bytes"), console.str().rfind("buffer-bytes"));
    run(*s, {{1990, 1, 2, 24, cells_b}});
    s->release_statistic();
    EXPECT_EQ(file(), header + first + "1990\t 1\t 2\t24\t2.0\t0.0\t2.0\n");
}

// 31 is the quotient 31.98 cut down. The line that fills the buffer triggers the append within its
// own end_step, not the line after it.
TEST_F(ZonalStatisticTest, AFullBufferIsAppendedAtOnce) {
    // 8191 zones and the whole area: 2097152 / (8192 * 8 + 32) = 31 lines.
    constexpr int n = 8191;
    // One record more than zones, as record 0 is not a zone; the shares of 1 / n add up to the
    // whole area.
    zone_records many(n + 1, zone_record{0, 0, 0, 1.0 / n, 0});
    for (int z = 1; z <= n; ++z) many[static_cast<std::size_t>(z)][2] = z;
    int error = -1;
    zonalstatistic s(error, *log, nullptr, 0, nullptr, 0, 0, many, n, 2001, 0, "big.txt", dir.path().string() + "/",
                     0, {});
    ASSERT_EQ(error, 0);
    ASSERT_EQ(s.row_capacity(), 31);
    s.write_header("t", "m", nullptr, 0);
    const auto lines = [&] {
        const std::string text = test::read_file(dir / "big.txt");
        return std::count(text.begin(), text.end(), '\n');
    };
    for (int d = 1; d <= 31; ++d) {
        s.begin_step();
        s.add_cell(1, 1, 1, d, 1.0);
        s.end_step(1990, 1, d, 24);
        // After 30 lines the file still has just its 3 header lines; after the 31st it has 34. The
        // release then finds nothing waiting and must not add a line.
        if (d >= 30) {
            EXPECT_EQ(lines(), d == 30 ? 3 : 3 + 31) << d;
        }
    }
    s.release_statistic();
    EXPECT_EQ(lines(), 3 + 31);
}

// Nine columns need 9 * 8 + 32 = 104 bytes, and 2097152 / 104 = 20164.9 is cut to 20164. The 43690
// of the total alone corresponds to 48 bytes a line.
TEST_F(ZonalStatisticTest, WriteReportCadenceFollowsTheBufferSize) {
    zone_records eight(9, zone_record{0, 0, 0, 0.125, 0});
    for (int z = 1; z <= 8; ++z) eight[static_cast<std::size_t>(z)][2] = z;
    int error = -1;
    zonalstatistic nine_columns(error, *log, nullptr, 0, nullptr, 0, 0, eight, 8, 2001, 2, "a.txt", "", 0, {});
    EXPECT_EQ(nine_columns.row_capacity(), 20164);
    zonalstatistic total_only(error, *log, nullptr, 0, nullptr, 0, 0, eight, 8, 3001, 2, "b.txt", "", 0, {});
    EXPECT_EQ(total_only.row_capacity(), 43690);
}

// The constructor does not touch the folder, so error is 0 and the failure comes with the header.
// In the second half the header succeeds and the waiting line fails in release_statistic, which
// has to throw the same code 15.
TEST_F(ZonalStatisticTest, UnopenableFileIs15) {
    int error = -1;
    zonalstatistic s(error, *log, nullptr, 0, nullptr, 0, 0, zones, 2, 2001, 2, "stat.txt",
                     (dir / "missing" / "").string(), 0, {});
    ASSERT_EQ(error, 0);
    EXPECT_EQ(test::thrown_code([&] { s.write_header("t", "m", nullptr, 0); }), 15);
    const std::string path = (dir / "missing" / "stat.txt").string();
    EXPECT_THAT(console.str(), HasSubstr("error opening \n" + path + " (" + path + ": No such file or directory)"));

    // The folder goes away after the header: the block cannot be appended.
    std::filesystem::create_directories(dir / "gone");
    zonalstatistic t(error, *log, nullptr, 0, nullptr, 0, 0, zones, 2, 2001, 2, "stat.txt",
                     (dir / "gone" / "").string(), 0, {});
    t.write_header("t", "m", nullptr, 0);
    run(t, {{1990, 1, 1, 24, cells_a}});
    std::filesystem::remove_all(dir / "gone");
    EXPECT_EQ(test::thrown_code([&] { t.release_statistic(); }), 15);
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

// C linkage matches the handler type that sigaction takes. The body is empty because only the
// address of the function is compared.
extern "C" void test_handler(int) {}

TEST_F(ZonalStatisticTest, WritingGivesTheInterruptHandlerBack) {
    struct sigaction mine {}, before {}, after {};
    mine.sa_handler = test_handler;
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, &before);
    auto s = make(2001, 2);
    s->write_header("t", "m", nullptr, 0);
    run(*s, {{1990, 1, 1, 24, cells_a}});
    s->release_statistic();
    // Does two things at once: it puts back the handler from before the test and reads into
    // `after` the one that was active. If writing had left its own handler in place, `after` would
    // show it.
    sigaction(SIGINT, &before, &after);
    EXPECT_EQ(after.sa_handler, test_handler);
}

}  // namespace
}  // namespace vandra
