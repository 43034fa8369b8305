/*
 * Runs routstatistic on real files in a temporary folder and compares the text it writes, line for
 * line where the layout matters. A test builds the object over the fixture's zone records and file
 * table, writes the header, feeds steps through discharge and then has the rows or the fit written
 * before it reads the file. The zone records are shared both ways: the statistic takes each step's
 * discharge from them, and write_fit puts a result back into them.
 */
#include "core/routstatistic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Two subbasins, numbers 3 and 7, with the header values 12.5 and 40.25.
zone_records subbasins() { return {{0, 0, 1, 1, 0}, {0, 0, 3, 0.5, 0}, {0, 0, 7, 0.5, 0}}; }
// Entry 0 gets no header column; entries 1 and 2 belong to subbasins 3 and 7. The constructor
// needs all three and reports error 1 for a shorter vector.
const std::vector<double> area_values = {0, 12.5, 40.25};

// A line end at the very end of the text gives no extra empty line, so the size of the result is
// the true number of lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Three sums per shift: index 0 and the subbasins at index 1 and 2. They hold no pairs, which
// write_fit prints as -9999.
fit_sums empty_sums() {
    fit_sums s;
    for (auto& shift : s) shift.assign(3, fit_sum{});
    return s;
}

class RoutStatisticTest : public test::logged_test {
protected:
    // Records are used from 1 to capacity, so the last one is table[capacity].
    output_file_table table;
    zone_records zones = subbasins();

    // The subbasin numbers in the list start at index 1, and the count passed on is the size less
    // one. So {0} selects nothing and every subbasin is written, while {1, 7} gives subbasin 7
    // alone.
    std::unique_ptr<routstatistic> make(int code, int precision, std::vector<int> list = {0}, int* error = nullptr,
                                        const std::vector<double>& areas = area_values) {
        // Starts at a value the tests never expect, so a 0 or 1 read later was set by the
        // constructor.
        int e = -1;
        auto s = std::make_unique<routstatistic>(e, *log, &table, output_file_table::capacity, nullptr, 0, 0, zones,
                                                 2, code, precision, "Q.txt", dir.path().string() + "/",
                                                 static_cast<int>(list.size()) - 1, list, areas);
        if (error != nullptr) *error = e;
        return s;
    }

    // The routing's part of a step: discharge per subbasin into the zone records.
    void discharge(routstatistic& s, double q1, double q2, long year, long month, long day, long hour) {
        // Between the two calls whole records are replaced: field 1 takes the discharge, while the
        // subbasin number in field 2 and the 0.5 in field 3 stay as subbasins() set them.
        s.begin_step();
        zones[1] = {1, q1, 3, 0.5, 1};
        zones[2] = {1, q2, 7, 0.5, 1};
        s.end_discharge_step(year, month, day, hour);
    }

    // Reads what is on disk at that moment, so a test first calls write_rows, release_statistic or
    // write_fit.
    std::string file() const { return test::read_file(dir / "Q.txt"); }
};

TEST_F(RoutStatisticTest, HeaderAndLinesHaveNoWholeAreaColumn) {
    auto s = make(2001, 4);
    s->write_header("Abfluss", "routing_model", nullptr, 0);
    discharge(*s, 1.5, 2.25, 1990, 1, 1, 24);
    discharge(*s, 0, 10, 1990, 1, 2, 24);
    s->write_rows();
    // The precision of 4 applies to the rows alone; the header values keep seven decimals.
    EXPECT_EQ(file(),
              "YY\tMM\tDD\tHH\t\"3\"\t\"7\"\n"
              "Abfluss_submodel:routing_model\n"
              "--\t--\t--\t--\t12.5000000\t40.2500000\n"
              "1990\t 1\t 1\t24\t1.5000\t2.2500\n"
              "1990\t 1\t 2\t24\t0.0000\t10.0000\n");
    EXPECT_EQ(s->observed_last_date(), (std::array<std::int64_t, 4>{1990, 1, 2, 24}));
}

// With code 5002 two steps make one line, dated by the second: (2 + 4) / 2 = 3.00 on January 2.
TEST_F(RoutStatisticTest, IntervalsAverageAndListsSelectSubbasins) {
    auto s = make(5002, 2, {1, 7});
    s->write_header("Q", "routing_model", nullptr, 0);
    discharge(*s, 1, 2, 1990, 1, 1, 24);
    discharge(*s, 1, 4, 1990, 1, 2, 24);
    discharge(*s, 1, 8, 1990, 1, 3, 24);  // half an interval: no line
    // Releasing also writes the finished rows, so no write_rows call comes before it.
    s->release_statistic();
    EXPECT_EQ(file(),
              "YY\tMM\tDD\tHH\t\"7\"\n"
              "Q_submodel:routing_model\n"
              "--\t--\t--\t--\t40.2500000\n"
              "1990\t 1\t 2\t24\t3.00\n");
}

TEST_F(RoutStatisticTest, GoodnessOfFitBlockFromHandComputedSums) {
    auto s = make(2001, 4);
    s->write_header("Q", "routing_model", nullptr, 0);
    discharge(*s, 1, 2, 1990, 1, 1, 24);
    // Shift k is at index k + 10, so index 10 is shift 0 and index 9 is shift -1. In each sum,
    // field 0 is the number of pairs, and the last two fields are the sum and the sum of squares
    // of the observations, here 10 and 30.
    fit_sums lin = empty_sums(), lg = empty_sums();
    // Observed 1, 2, 3, 4 against simulated 2, 3, 4, 5: errors 1 each, so
    // R-square = 1 - (4/3) / (5/3) = 0.2, and no error variance.
    lin[10][1] = {4, 4, 4, 4, 10, 30};
    // Observed 1, 2, 3, 4 against 1, 3, 3, 5: errors 0, 1, 0, 1:
    // R-square = 1 - (2/3) / (5/3) = 0.6; error variance 1/3: 1 - 0.2 = 0.8.
    lin[10][2] = {4, 2, 2, 4, 10, 30};
    // Shift -1: two pairs only, so nothing to compare (as every empty shift).
    lin[9][1] = {2, 2, 2, 2, 3, 5};
    lg[10][1] = {4, 0, 0, 4, 10, 30};         // perfect
    // The spread is 36 - 12 * 12 / 4 = 0, and a ratio to it has no value, so -9999 is expected.
    lg[10][2] = {4, 2, 2, 4, 12, 36};         // observations without spread
    s->write_fit(lin, lg);

    const std::vector<std::string> all = lines_of(file());
    // Three header lines and the row of the one step, which write_fit brings out itself, then four
    // blocks of a separator and 21 shifts, and a closing separator: 93 lines.
    ASSERT_EQ(all.size(), 4u + 4 * 22 + 1);
    const std::vector<std::string> fit(all.begin() + 4, all.end());
    const std::string sep = "----------------------";
    std::vector<std::string> linear = {sep};
    for (int k = -10; k <= 10; ++k) {
        if (k == 0)
            linear.push_back("LIN. R-SQUARE\t0\t0.200\t0.600");
        else
            linear.push_back("lin. R-square\t" + std::to_string(k) + "\t-9999.000\t-9999.000");
    }
    EXPECT_EQ(std::vector<std::string>(fit.begin(), fit.begin() + 22), linear);
    EXPECT_EQ(fit[22], sep);
    EXPECT_EQ(fit[23], "log. R-square\t-10\t-9999.000\t-9999.000");
    EXPECT_EQ(fit[22 + 11], "LOG. R-SQUARE\t0\t1.000\t-9999.000");
    EXPECT_EQ(fit[44], sep);
    EXPECT_EQ(fit[44 + 11], "COEFF.VAR.LIN\t0\t1.000\t0.800");
    EXPECT_EQ(fit[44 + 21], "coeff.var.lin\t10\t-9999.000\t-9999.000");
    EXPECT_EQ(fit[66 + 11], "COEFF.VAR.LOG\t0\t1.000\t-9999.000");
    EXPECT_EQ(fit.back(), sep);

    // The coefficient of variation at shift 0 is kept in the zone records.
    EXPECT_EQ(zones[1][0], 1);
    EXPECT_DOUBLE_EQ(zones[1][1], 1.0);
    // The value comes from the linear sums; the logarithmic block has -9999 here for this
    // subbasin.
    EXPECT_DOUBLE_EQ(zones[2][1], 0.8);
}

TEST_F(RoutStatisticTest, FitCoversTheListedSubbasinsOnlyAndChecksItsSums) {
    auto s = make(6001, 3, {1, 7});
    s->write_header("Q", "routing_model", nullptr, 0);
    fit_sums lin = empty_sums(), lg = empty_sums();
    lin[10][2] = {4, 4, 4, 4, 10, 30};
    s->write_fit(lin, lg);
    // The fit is printed with one decimal less than the rows: precision 3 gives 0.20, precision 4
    // gave 0.200.
    EXPECT_THAT(file(), HasSubstr("\nLIN. R-SQUARE\t0\t0.20\n"));

    auto t = make(2001, 3);
    fit_sums short_sums;
    for (auto& shift : short_sums) shift.assign(2, fit_sum{});  // subbasin 2 missing
    EXPECT_EQ(test::thrown_code([&] { t->write_fit(short_sums, lg); }), 18);
}

TEST_F(RoutStatisticTest, HeaderTakesTwoFreeRecordsWithinTheTable) {
    table[1].in_use = true;
    table[3].in_use = true;
    auto s = make(2001, 2);
    // The two records must be neighbours: record 2 is free but 3 is not, so 4 and 5 are taken and
    // the number of the first is returned.
    EXPECT_EQ(s->write_header("Q", "routing_model", &table, output_file_table::capacity), 4);
    EXPECT_FALSE(table[2].in_use);
    EXPECT_EQ(table[4].label, "Q_submodel:routing_model");
    EXPECT_EQ(table[4].column_count, 2);
    EXPECT_EQ(table[4].area_shares, (std::vector<double>{12.5, 40.25}));
    EXPECT_EQ(table[5].label, "observed Runoff");
    EXPECT_EQ(table[5].current_values, s->observed_values().data());
    s->release_statistic();
    // Once released, the table must not keep pointers to values that belong to the statistic.
    EXPECT_EQ(table[4].current_values, nullptr);
    EXPECT_EQ(table[5].current_values, nullptr);

    // Only the last record is free: no pair, nothing registered.
    for (int i = 1; i < output_file_table::capacity; ++i) table[i].in_use = true;
    table[output_file_table::capacity] = output_file_record{};
    auto t = make(2001, 2);
    // A pair starting at the last record would end beyond the table, so the answer is 0.
    EXPECT_EQ(t->write_header("Q", "routing_model", &table, output_file_table::capacity), 0);
    EXPECT_FALSE(table[output_file_table::capacity].in_use);
}

TEST_F(RoutStatisticTest, RefusedLikeTheZonalStatisticAndForShortAreaValues) {
    int error = -1;
    make(2000, 2, {0}, &error);
    EXPECT_EQ(error, 1);
    make(2001, 2, {0}, &error, {0, 1});
    EXPECT_EQ(error, 1);
    // Code 1000 is accepted but switched off: no error, -1 from write_header, and no file even
    // after write_fit.
    auto off = make(1000, 2, {0}, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(off->write_header("Q", "routing_model", &table, output_file_table::capacity), -1);
    off->write_fit(empty_sums(), empty_sums());
    EXPECT_FALSE(std::filesystem::exists(dir / "Q.txt"));
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

}  // namespace
}  // namespace vandra
