/*
 * Runs small models through chosen dates and checks which result files appear and what their cells
 * hold. A step fills the current grid, sets the date and asks for output; the digits of the grid's
 * write code, the date and the end of the run then decide what is written. Sums, extremes and the
 * count of steps live in the pool entry between calls, so the steps of a test build on each other
 * until the entry is released or replaced. The last test writes a month of output with one thread
 * and with four and compares the files.
 */
#include "core/result_grids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "core/modelobject.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr double nd = -9999;

class result_object : public modelobject {
public:
    // The output folder is put in front of the registered file names, which is why the fixture
    // passes it with a trailing slash.
    result_object(diagnostics_log& log, grid_pool* pool, const std::string& out_dir)
        : modelobject(log, "", true, false, "", out_dir, pool, nullptr, nullptr, nullptr) {
        set_name("result_test");
        ncols = 4;
        nrows = 3;
        first_row = 1;
        last_row = 3;
        cellsize = 1;
        nodata = nd;
        // Row 2 starts at column 2, row 3 ends at column 3.
        row_extent = {{0, 0}, {1, 4}, {2, 4}, {1, 3}};
    }
    // Lets a test move the end of the day through the member below; 0 leaves it at hour 24.
    double get_time_shift() const override { return shift; }
    double shift = 0;
};

struct date {
    int year, month, day, hour;
};

// A 3 x 4 model in a folder of its own: the reference grid in entry 1 (row 3,
// column 2 without data), the result grid in entry 2, output under "out/".
class ResultGridTest : public test::logged_test {
protected:
    grid_pool pool;
    std::unique_ptr<result_object> obj;
    matrix_2d zones, values;

    void SetUp() override {
        obj = std::make_unique<result_object>(*log, &pool, dir.path().string() + "/");
        // Has to be in place before a result grid is registered, since a code ending in 8 writes
        // during the registration itself.
        install_result_grid_output(pool);
        fs::create_directories(dir / "out");
        zones = obj->matrix(1, 3, 1, 4);
        values = obj->matrix(1, 3, 1, 4);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) zones[r][c] = 1;
        zones[3][2] = nd;
        // Code 0 keeps the reference grid from being written itself.
        obj->register_grid(1, "zones.grd", zones.rows(), nullptr, 0, "zones", 0, 1, 3);
    }

    void end_run_at(date d) { obj->set_end_of_period(d.year, d.month, d.day, d.hour); }

    void set_all(double v) {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) values[r][c] = v;
    }

    // The entry is given the rows of values, not a snapshot of them: what a test writes into
    // values later is what the next output sees.
    void register_result(int code, const std::string& name = "out/q.grd") {
        obj->register_grid(2, name, values.rows(), nullptr, 0, "q", code, 1, 3);
    }

    // Overwrites the entire grid with v. Tests that need single cells to differ set the cells and
    // the date by hand and call the output directly.
    void step(date d, double v, bool no_aggregate_files = false) {
        set_all(v);
        obj->set_date(d.year, d.month, d.day, d.hour);
        obj->write_result_grids(2, 1, no_aggregate_files);
    }

    // Daily steps at hour 24 from `from` to `to`, both included; the value of
    // a step is its day of the month.
    void daily(date from, date to) {
        using namespace std::chrono;
        // Counting in sys_days lets the calendar handle month ends and leap years. The casts are
        // needed because month and day are constructed from unsigned values.
        const sys_days first = year_month_day{year{from.year}, month{unsigned(from.month)}, day{unsigned(from.day)}};
        const sys_days last = year_month_day{year{to.year}, month{unsigned(to.month)}, day{unsigned(to.day)}};
        for (sys_days d = first; d <= last; d += days{1}) {
            const year_month_day ymd{d};
            step({int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), 24},
                 double(unsigned(ymd.day())));
        }
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(dir / "out")) names.push_back(f.path().filename().string());
        // A directory is listed in no particular order, while the expected names are in
        // alphabetical order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The cell values of an ASCII grid file, row 1 first.
    std::vector<double> cells(const std::string& name, const std::string& folder = "out") const {
        std::istringstream in(test::read_file(dir / folder / name));
        std::string line;
        // Skips the six header lines, so that the numbers behind them are the cells alone.
        for (int i = 0; i < 6; ++i) std::getline(in, line);
        std::vector<double> v;
        double x;
        while (in >> x) v.push_back(x);
        return v;
    }
};

// Valid cells: row 1 all, row 2 columns 2-4, row 3 columns 1 and 3.
std::vector<double> on_valid(double v) { return {v, v, v, v, nd, v, v, v, v, nd, v, nd}; }

// One write code with the steps of a run, the end of that run and the complete list of files
// expected in the output folder.
struct names_case {
    const char* what;
    int code;
    std::vector<date> steps;
    date end;
    std::vector<std::string> expected;
};

TEST_F(ResultGridTest, WriteCodesWriteTheirFilesAtTheEndsOfTheirIntervals) {
    // Each decimal digit of a code steers one kind of output. The units digit is for the current
    // grid; the tens digit picks a sum (1 to 4) or mean (5 to 8) over the run, year, month or day;
    // the hundreds digit stands for the minimum (1), the maximum (2) or both (3). Date-stamped
    // names hold year, month, day and a three-digit hour. Names of interval files hold a two-digit
    // year and the month, with 00 for a whole year, as in q_0500.sum; daily ones put the day into
    // the extension, as in q_0506.01s.
    const names_case cases[] = {
        {"1: plain name, every call", 1, {{2005, 6, 1, 24}, {2005, 6, 2, 24}}, {2006, 1, 1, 24}, {"q.grd"}},
        {"2: date-stamped, a second name for the same hour, the counter starts again",
         2,
         {{2005, 6, 1, 24}, {2005, 6, 1, 24}, {2005, 6, 1, 24}, {2005, 6, 2, 24}},
         {2006, 1, 1, 24},
         {"q_20050601.024", "q_20050601.024_001", "q_20050601.024_002", "q_20050602.024"}},
        {"2 at the end of the run: also the plain name",
         2,
         {{2005, 6, 1, 24}},
         {2005, 6, 1, 24},
         {"q.grd", "q_20050601.024"}},
        {"3: once at the end", 3, {{2005, 6, 1, 24}, {2005, 6, 2, 24}}, {2005, 6, 2, 24}, {"q.grd"}},
        {"3 before the end: nothing", 3, {{2005, 6, 1, 24}}, {2005, 6, 2, 24}, {}},
        {"5: at hour 24 only",
         5,
         {{2005, 6, 1, 23}, {2005, 6, 1, 24}, {2005, 6, 2, 1}},
         {2006, 1, 1, 24},
         {"q_20050601.024"}},
        {"7: at the end of the year",
         7,
         {{2004, 12, 30, 24}, {2004, 12, 31, 24}, {2005, 1, 1, 24}},
         {2006, 1, 1, 24},
         {"q_20041231.024"}},
        {"10: whole-run sum", 10, {{2005, 6, 1, 24}, {2005, 6, 2, 24}}, {2005, 6, 2, 24}, {"q.sum"}},
        {"50: whole-run mean", 50, {{2005, 6, 2, 24}}, {2005, 6, 2, 24}, {"q.mit"}},
        {"20: yearly sum", 20, {{2005, 12, 31, 24}}, {2006, 1, 1, 24}, {"q_0500.sum"}},
        {"60: yearly mean", 60, {{2005, 12, 30, 24}, {2005, 12, 31, 24}}, {2006, 1, 1, 24}, {"q_0500.mit"}},
        {"40: daily sum", 40, {{2005, 6, 1, 12}, {2005, 6, 1, 24}}, {2006, 1, 1, 24}, {"q_0506.01s"}},
        {"80: daily mean", 80, {{2005, 6, 1, 24}}, {2006, 1, 1, 24}, {"q_0506.01m"}},
        {"90: summed, never written", 90, {{2005, 12, 31, 24}}, {2005, 12, 31, 24}, {}},
        {"300: minimum and maximum at the end only",
         300,
         {{2005, 6, 1, 24}, {2005, 6, 2, 24}},
         {2005, 6, 2, 24},
         {"q.max", "q.min"}},
        {"300 before the end: nothing", 300, {{2005, 6, 1, 24}}, {2005, 6, 2, 24}, {}},
        {"100 / 200: one of them", 100, {{2005, 6, 1, 24}}, {2005, 6, 1, 24}, {"q.min"}},
        {"200", 200, {{2005, 6, 1, 24}}, {2005, 6, 1, 24}, {"q.max"}},
        {"9: the grid itself never", 9, {{2005, 6, 1, 24}}, {2005, 6, 1, 24}, {}},
    };
    for (const names_case& c : cases) {
        SCOPED_TRACE(c.what);
        // files() lists the whole folder, so output left over from the previous case would be
        // counted as this one's.
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        pool[2] = grid_entry{};  // a fresh entry, without the stamp of the last case
        end_run_at(c.end);
        register_result(c.code);
        for (const date& d : c.steps) step(d, 1.0);
        EXPECT_THAT(files(), ElementsAreArray(c.expected));
    }
}

TEST_F(ResultGridTest, DateStampedNameKeepsTheFolderAndCutsTheBaseNameAtItsFirstDot) {
    end_run_at({2006, 1, 1, 24});
    fs::create_directories(dir / "out" / "sub.d");
    // The base name qgko.x.grd is cut at its first dot and leaves qgko, whereas the dot in the
    // folder sub.d stays. This differs from the layer suffix, which goes before the last dot.
    obj->register_grid(2, "out/sub.d/qgko.x.grd", values.rows(), nullptr, 0, "q", 2, 1, 3);
    step({2005, 6, 1, 24}, 1.0);
    obj->register_grid(3, "out/plain", values.rows(), nullptr, 0, "p", 2, 1, 3);
    // step() writes entry 2 alone, so entry 3 needs a call of its own.
    obj->set_date(2005, 6, 1, 24);
    obj->write_result_grids(3, 1, false);
    EXPECT_TRUE(fs::exists(dir / "out" / "sub.d" / "qgko_20050601.024"));
    EXPECT_TRUE(fs::exists(dir / "out" / "plain_20050601.024"));
}

TEST_F(ResultGridTest, MonthlyGridsOfARunEndingInMidMarchStopWithFebruary) {
    // Code 6 writes on the last day of a month. The end of the run on 15 March does not count as
    // one, so no grid appears for the unfinished month.
    register_result(6);
    end_run_at({2005, 3, 15, 24});
    daily({2005, 1, 1, 24}, {2005, 3, 15, 24});
    EXPECT_THAT(files(), ElementsAre("q_20050131.024", "q_20050228.024"));
    // The steps carry their day as value, so 28 shows that the grid is that of the last day of
    // February.
    EXPECT_EQ(cells("q_20050228.024")[0], 28);
}

TEST_F(ResultGridTest, FebruaryOfALeapYearEndsOnThe29th) {
    // Two digits at work: 30 asks for the monthly sum and 6 for the current grid at the end of the
    // month.
    register_result(36);
    end_run_at({2004, 3, 31, 24});
    daily({2004, 2, 1, 24}, {2004, 3, 1, 24});
    EXPECT_THAT(files(), ElementsAre("q_0402.sum", "q_20040229.024"));
    // 1 + 2 + ... + 29 on every valid cell; then March starts from 0.
    EXPECT_THAT(cells("q_0402.sum"), ElementsAreArray(on_valid(435)));
    // The run goes one day into March. A sum of 1 and a weight of 1 are that single day's, so both
    // were set back after February was written.
    EXPECT_EQ(pool[2].sum_data[1][1], 1);
    EXPECT_EQ(pool[2].weight, 1);
}

TEST_F(ResultGridTest, MonthlySumsAndMeansStartFromZeroEachMonth) {
    register_result(30);
    end_run_at({2006, 1, 1, 24});
    daily({2005, 1, 1, 24}, {2005, 2, 28, 24});
    EXPECT_THAT(files(), ElementsAre("q_0501.sum", "q_0502.sum"));
    // The days add up to 496 for January and 406 for February. Without a fresh start the second
    // file would hold 902.
    EXPECT_THAT(cells("q_0501.sum"), ElementsAreArray(on_valid(31 * 32 / 2)));
    EXPECT_THAT(cells("q_0502.sum"), ElementsAreArray(on_valid(28 * 29 / 2)));

    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    // Drops the sums gathered under code 30, so that the mean starts with an empty entry.
    pool.release_grid(2);
    register_result(70);
    // Hourly steps: the mean divides by the calls of the month.
    for (int d = 1; d <= 31; ++d)
        for (int h = 1; h <= 24; ++h) step({2005, 1, d, h}, h);
    // The first hour of February writes nothing, but shows below that the sum starts again with
    // this 100.
    step({2005, 2, 1, 1}, 100);
    EXPECT_THAT(files(), ElementsAre("q_0501.mit"));
    // The hours of a day add up to 300, so the month gives 31 * 300 = 9300 over 744 calls, which
    // is 12.5. Dividing by the 31 days would give 300.
    EXPECT_THAT(cells("q_0501.mit"), ElementsAreArray(on_valid(12.5)));
    EXPECT_EQ(pool[2].sum_data[1][1], 100);
}

TEST_F(ResultGridTest, TimeShiftMovesTheEndOfTheDay) {
    // The shift of 1.5 counts as 1, which moves the end of the day from hour 24 to hour 23. The
    // steps at 22 and 24 therefore write nothing.
    obj->shift = 1.5;  // whole hours count
    register_result(5);
    end_run_at({2006, 1, 1, 24});
    step({2005, 6, 1, 22}, 1);
    step({2005, 6, 1, 23}, 1);
    step({2005, 6, 1, 24}, 1);
    EXPECT_THAT(files(), ElementsAre("q_20050601.023"));
}

TEST_F(ResultGridTest, SkippedAggregateFilesCarryTheSumIntoTheNextInterval) {
    register_result(30);
    end_run_at({2006, 1, 1, 24});
    // The month ends here, but with the flag set its sum is neither written nor set back. The 5
    // stays in the entry, and February's file holds 5 + 7 = 12.
    step({2005, 1, 31, 24}, 5, true);
    EXPECT_THAT(files(), IsEmpty());
    step({2005, 2, 28, 24}, 7);
    EXPECT_THAT(files(), ElementsAre("q_0502.sum"));
    EXPECT_THAT(cells("q_0502.sum"), ElementsAreArray(on_valid(12)));
}

TEST_F(ResultGridTest, SkippedAggregateFilesStillWriteTheCurrentGrid) {
    // At the end of the run minimum, maximum and the plain grid are all due. The flag holds back
    // the first two and leaves the units digit alone.
    register_result(301);
    end_run_at({2005, 1, 31, 24});
    step({2005, 1, 31, 24}, 5, true);
    EXPECT_THAT(files(), ElementsAre("q.grd"));
}

TEST_F(ResultGridTest, MinimumAndMaximumOverTheRunOnValidCellsOnly) {
    register_result(300);
    end_run_at({2005, 6, 3, 24});
    step({2005, 6, 1, 24}, 4);
    set_all(2);
    // Row 1, column 1 takes the values 4, 9 and 3 over the three steps, giving 3 and 9. Column 2
    // takes 4, -9999 and 3, so its minimum is the nodata value itself and its maximum 4. The other
    // valid cells take 4, 2 and 3.
    values[1][1] = 9;
    values[1][2] = nd;  // a nodata value at a valid cell is a value like any other
    obj->set_date(2005, 6, 2, 24);
    obj->write_result_grids(2, 1, false);
    step({2005, 6, 3, 24}, 3);
    EXPECT_THAT(cells("q.min"), ElementsAre(3, nd, 2, 2, nd, 2, 2, 2, 2, nd, 2, nd));
    EXPECT_THAT(cells("q.max"), ElementsAre(9, 4, 4, 4, nd, 4, 4, 4, 4, nd, 4, nd));
}

TEST_F(ResultGridTest, CellsOutsideTheReferenceAreaHoldNodataInEveryAggregate) {
    // Sum and minimum in one code. After a single step both equal the value of that step, so one
    // expected grid serves for the two files.
    register_result(310);
    end_run_at({2005, 6, 1, 24});
    step({2005, 6, 1, 24}, 3);
    for (const char* name : {"q.sum", "q.min"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(cells(name), ElementsAreArray(on_valid(3)));
    }
}

TEST_F(ResultGridTest, RegionGridLimitsTheCellsOfModeOne) {
    matrix_2d regions = obj->matrix(1, 3, 1, 4);  // all 0: this instance
    // This cell belongs to another instance. In mode 1 it is left out of the aggregates and comes
    // out as nodata, although the reference grid has a value there.
    regions[1][4] = 1;
    obj->register_grid(3, "regions.grd", regions.rows(), nullptr, 0, "MPIRegions", 0, 1, 3);
    register_result(10);
    end_run_at({2005, 6, 1, 24});
    step({2005, 6, 1, 24}, 3);
    std::vector<double> expected = on_valid(3);
    // Index 3 is row 1, column 4, as the cells are listed row by row.
    expected[3] = nd;
    EXPECT_THAT(cells("q.sum"), ElementsAreArray(expected));

    // Without the release the 3 of the first step would still be in the sum.
    pool.release_grid(2);
    register_result(10);
    set_all(3);
    // The date is still the end of the run, so the sum is due again in this call.
    obj->write_result_grids(2, 0, false);  // mode 0: the reference grid alone decides
    EXPECT_THAT(cells("q.sum"), ElementsAreArray(on_valid(3)));
}

TEST_F(ResultGridTest, CodeEightWritesTheGridOnceAtItsRegistration) {
    end_run_at({2005, 1, 1, 24});  // registration comes before the first step
    // The values have to be set first, because the file is written inside the registration that
    // follows.
    set_all(2);
    register_result(8);
    EXPECT_THAT(files(), ElementsAre("q.grd.filled"));
    // The cells outside the valid area hold 2 as well: this output writes the grid as it is,
    // without masking it. The suffix .filled is added to the complete file name.
    EXPECT_THAT(cells("q.grd.filled"), ElementsAre(2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2));
}

TEST_F(ResultGridTest, ANewFileNameRenamesTheAggregatesButNotTheCurrentGrid) {
    end_run_at({2005, 6, 1, 24});
    register_result(11, "out/a.grd");
    // Registering the same entry again changes the name used for the sum to b.sum, while the
    // current grid goes on being written as a.grd.
    register_result(11, "out/b.grd");
    step({2005, 6, 1, 24}, 1);
    EXPECT_THAT(files(), ElementsAre("a.grd", "b.sum"));
}

TEST_F(ResultGridTest, NothingHappensForAnUnknownIndexAZeroCodeOrNoData) {
    end_run_at({2005, 6, 1, 24});
    obj->set_date(2005, 6, 1, 24);
    // These three indexes name no registered grid: entry 0 is empty and the other two belong to
    // none. The calls must return without touching a file.
    write_result_grids(*obj, 0, 1, false);
    write_result_grids(*obj, 1001, 1, false);
    write_result_grids(*obj, -3, 1, false);
    register_result(0);
    obj->write_result_grids(2, 1, false);
    // A weight of 0 shows that the call returned before it counted a step, not just that it wrote
    // no file.
    EXPECT_EQ(pool[2].weight, 0);
    obj->register_grid(3, "out/n.grd", nullptr, nullptr, 0, "n", 11, 1, 3);
    obj->write_result_grids(3, 1, false);
    EXPECT_EQ(pool[3].weight, 0);
    EXPECT_THAT(files(), IsEmpty());
}

TEST_F(ResultGridTest, StackedEntryTakesLevelOneWhileTheCopyIsOn) {
    matrix_3d stack = obj->three_d_matrix(0, 2, 1, 3, 4);
    // The value shows its position, as 23 for row 2, column 3, so a wrong level, row or column
    // would be noticed in the sum.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) stack[1][r][c] = 10 * r + c;
    // With zeros in the flat grid, the numbers in the file can have come from the stack alone.
    set_all(0);
    end_run_at({2005, 6, 1, 24});
    obj->register_grid(2, "out/q.grd", values.rows(), &stack, 2, "q", 10, 1, 3);
    obj->set_date(2005, 6, 1, 24);
    obj->write_result_grids(2, 1, false);
    EXPECT_THAT(cells("q.sum"), ElementsAre(11, 12, 13, 14, nd, 22, 23, 24, 31, nd, 33, nd));
    // The copy covers valid cells only: row 2 starts at column 2, so column 1 keeps its 0 although
    // the stack holds 21 there.
    EXPECT_EQ(values[2][1], 0);  // not a valid cell: left alone
}

// Vegetation grids of layer 2: the period runs where start >= 0 and stop <= 0.
class VegetationTest : public ResultGridTest {
protected:
    matrix_2d start, stop, duration;

    void SetUp() override {
        // Has to run first: it creates the object and registers the reference grid that the lines
        // below build on.
        ResultGridTest::SetUp();
        fs::create_directories(dir / "res");
        start = obj->matrix(1, 3, 1, 4);
        stop = obj->matrix(1, 3, 1, 4);
        duration = obj->matrix(1, 3, 1, 4);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) duration[r][c] = 2;
        start[1][2] = -1;  // not yet started
        stop[1][3] = 1;    // over
        // No days in the period for this cell. It still takes part in a period sum, but a mean
        // cannot be formed.
        duration[1][4] = 0;
        // The 2 at the end of the three names is the layer. It has to match the "_Layer_2" in the
        // file name of the result grid for the output to find them.
        obj->register_grid(3, "s.grd", start.rows(), nullptr, 0, "VegetationStart2", 0, 1, 3);
        obj->register_grid(4, "e.grd", stop.rows(), nullptr, 0, "VegetationStop2", 0, 1, 3);
        obj->register_grid(5, "d.grd", duration.rows(), nullptr, 0, "VegetationDuration2", 0, 1, 3);
        end_run_at({2006, 1, 1, 24});
    }
};

TEST_F(VegetationTest, PeriodSumOfTheLayerIsWrittenWhenDue) {
    register_result(1000, "res/et_Layer_2.grd");
    // Adds 3 to each cell whose period is running. Row 1, column 2 has not started and column 3 is
    // over, so both stay at 0.
    step({2005, 6, 1, 24}, 3);
    values[2][2] = nd;  // nodata values are not summed
    // Asks for the period file in the next call. The write puts the flag back to 0, so one request
    // gives one write.
    pool[2].vegetation_write_pending = 1;
    // No step() here, as it would overwrite the nodata cell set above. The other cells still hold
    // 3 and reach 6, while row 2, column 2 keeps the 3 of the first day.
    obj->set_date(2005, 6, 2, 24);
    obj->write_result_grids(2, 1, false);
    EXPECT_EQ(pool[2].vegetation_write_pending, 0);
    EXPECT_THAT(cells("et_Layer_2_0005_vegper.sum", "res"), ElementsAre(6, 0, 0, 6, nd, 3, 6, 6, 6, nd, 6, nd));

    // The step that carries out the reset ends at 0 and not at its own value of 1. Cells outside
    // the valid area stay nodata instead of becoming 0.
    pool[2].vegetation_reset_pending = 1;
    step({2005, 6, 3, 24}, 1);
    EXPECT_EQ(pool[2].vegetation_reset_pending, 0);
    EXPECT_EQ(pool[2].thousands_data[1][1], 0);
    EXPECT_EQ(pool[2].thousands_data[3][2], nd);
}

TEST_F(VegetationTest, PeriodMeanDividesByTheDuration) {
    register_result(2000, "res/et_Layer_2.grd");
    step({2005, 6, 1, 24}, 3);
    pool[2].vegetation_write_pending = 1;
    // The divisor is the duration grid and not the count of steps: (3 + 5) / 2 = 4. Cells whose
    // period is not running give 0 / 2 = 0.
    step({2005, 6, 2, 24}, 5);
    // A cell without a duration gets nodata instead of a division by zero.
    EXPECT_THAT(cells("et_Layer_2_0005_vegper.mit", "res"), ElementsAre(4, 0, 0, nd, nd, 4, 4, 4, 4, nd, 4, nd));
}

TEST_F(VegetationTest, LayerOneWithoutALayerInTheNameAndAMissingGridIsFatal) {
    // A file name without a layer part means layer 1. The fixture registers the vegetation grids
    // for layer 2 alone, so the first lookup fails with code 33.
    register_result(1000, "res/et.grd");
    EXPECT_EQ(test::thrown_code([&] { step({2005, 6, 1, 24}, 1); }), 33);
    EXPECT_THAT(test::closed_diag_text(*log), HasSubstr("VegetationStart1 not found in memory"));
}

TEST_F(ResultGridTest, StackFilesByUnitsDigit) {
    matrix_3d stack = obj->three_d_matrix(0, 2, 1, 3, 4);
    struct stack_case {
        int code;
        std::vector<date> steps;
        date end;
        std::vector<std::string> expected;
    };
    // Stacks follow the units digit much as grids do, with one difference: code 6 writes none,
    // even at the last hour of a month that also ends the run. Date-stamped names start with snow,
    // while the plain file keeps its full name snowlayers.stk.
    const stack_case cases[] = {
        {6, {{2005, 6, 30, 24}}, {2005, 6, 30, 24}, {}},
        {1, {{2005, 6, 1, 24}}, {2006, 1, 1, 24}, {"snowlayers.stk"}},
        {2, {{2005, 6, 1, 24}, {2005, 6, 1, 24}}, {2006, 1, 1, 24}, {"snow_20050601.024", "snow_20050601.024_001"}},
        {2, {{2005, 6, 1, 24}}, {2005, 6, 1, 24}, {"snow_20050601.024", "snowlayers.stk"}},
        {3, {{2005, 6, 1, 24}}, {2005, 6, 2, 24}, {}},
        {4, {{2005, 6, 1, 12}}, {2006, 1, 1, 24}, {}},
        {5, {{2005, 6, 1, 12}, {2005, 6, 1, 24}}, {2006, 1, 1, 24}, {"snow_20050601.024"}},
        {3, {{2005, 6, 2, 24}}, {2005, 6, 2, 24}, {"snowlayers.stk"}},
    };
    for (const stack_case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case starts with an empty folder, so the check after the loop sees the files of the
        // last case. That case has to be one that writes the plain file.
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        pool[2] = grid_entry{};  // a fresh entry, without the stamp of the last case
        end_run_at(c.end);
        obj->register_grid(2, "out/snowlayers.stk", values.rows(), &stack, 2, "snow", c.code, 1, 3);
        for (const date& d : c.steps) {
            obj->set_date(d.year, d.month, d.day, d.hour);
            write_result_stack(*obj, 2);
        }
        EXPECT_THAT(files(), ElementsAreArray(c.expected));
    }
    // The last case wrote the plain file, with the entry's level count.
    EXPECT_THAT(test::read_file(dir / "out" / "snowlayers.stk"), HasSubstr("numlevels\t2\n"));
}

TEST_F(ResultGridTest, StackAndGridOfOneEntryNeverShareADateStampedName) {
    matrix_3d stack = obj->three_d_matrix(0, 1, 1, 3, 4);
    end_run_at({2006, 1, 1, 24});
    // Grid and stack of this entry ask for the same stamped name at the same hour. They share one
    // counter, so the second writer gets _001 and does not overwrite the first.
    obj->register_grid(2, "out/q.grd", values.rows(), &stack, 1, "q", 2, 1, 3);
    obj->set_date(2005, 6, 1, 24);
    obj->write_result_grids(2, 1, false);
    write_result_stack(*obj, 2);
    EXPECT_THAT(files(), ElementsAre("q_20050601.024", "q_20050601.024_001"));
    // rfind with position 0 tests how the text begins: "ncols" opens the grid file and "stack"
    // opens the stack file, so the order of the two calls decides who gets the plain stamp.
    EXPECT_EQ(test::read_file(dir / "out" / "q_20050601.024").rfind("ncols", 0), 0u);
    EXPECT_EQ(test::read_file(dir / "out" / "q_20050601.024_001").rfind("stack", 0), 0u);
}

}  // namespace
}  // namespace vandra

namespace vandra {
namespace {

// A 40 x 37 model whose valid area has holes, ragged row extents and cells of
// another instance: every aggregate of a month of hourly steps, written with
// `threads` threads, as file name -> contents.
std::map<std::string, std::string> month_of_output(int threads) {
    // Folder, log and pool are local, so two runs share no state. The files are read into the map
    // before the folder goes out of scope.
    test::temp_dir dir;
    std::ostringstream console;
    diagnostics_log log((dir / "diag.xml").string(), 4, console);
    grid_pool pool;
    install_result_grid_output(pool);
    constexpr int rows = 40, cols = 37;
    result_object obj(log, &pool, dir.path().string() + "/");
    // Replaces the 3 x 4 geometry set by the constructor. It has to be done before the matrices
    // and aggregates are made.
    obj.nrows = rows;
    obj.ncols = cols;
    obj.last_row = rows;
    obj.row_extent.assign(rows + 1, {1, cols});
    // Varies both ends of the rows: row 1 covers columns 2 to 36, row 5 columns 1 to 35. Entry 0
    // is unused, as rows count from 1.
    for (int r = 1; r <= rows; ++r) obj.row_extent[static_cast<std::size_t>(r)] = {1 + r % 5, cols - r % 3};
    fs::create_directories(dir / "out");

    matrix_2d zones = obj.matrix(1, rows, 1, cols), regions = obj.matrix(1, rows, 1, cols);
    matrix_2d values = obj.matrix(1, rows, 1, cols), veg_start = obj.matrix(1, rows, 1, cols);
    matrix_2d veg_stop = obj.matrix(1, rows, 1, cols), veg_days = obj.matrix(1, rows, 1, cols);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) {
            // The different divisors spread the holes, the foreign cells and the idle vegetation
            // cells unevenly over the rows, so the rows differ in how much work they hold. The
            // first hole is at row 1, column 5, where 7 + 15 = 22.
            zones[r][c] = (r * 7 + c * 3) % 11 == 0 ? nd : 1;
            regions[r][c] = (r + c) % 13 == 0 ? 1 : 0;
            veg_start[r][c] = (r + 2 * c) % 4 == 0 ? -1 : 0;
            veg_stop[r][c] = 0;
            // Is 0 where r + c is a multiple of 6, so the period mean also meets cells without a
            // duration.
            veg_days[r][c] = (r + c) % 6;
        }
    obj.register_grid(1, "zones.grd", zones.rows(), nullptr, 0, "zones", 0, 1, rows);
    obj.register_grid(2, "regions.grd", regions.rows(), nullptr, 0, "MPIRegions", 0, 1, rows);
    obj.register_grid(3, "s.grd", veg_start.rows(), nullptr, 0, "VegetationStart1", 0, 1, rows);
    obj.register_grid(4, "e.grd", veg_stop.rows(), nullptr, 0, "VegetationStop1", 0, 1, rows);
    obj.register_grid(5, "d.grd", veg_days.rows(), nullptr, 0, "VegetationDuration1", 0, 1, rows);
    // Code 2375 asks for a vegetation-period mean, minimum and maximum, a monthly mean and a grid
    // per day. As out/q.grd names no layer, it uses the grids registered for layer 1.
    obj.register_grid(6, "out/q.grd", values.rows(), nullptr, 0, "q", 2375, 1, rows);
    // The thousands digit of 1044 collects a period sum too, but no write is requested for entry
    // 7, so no such file appears.
    obj.register_grid(7, "out/r.grd", values.rows(), nullptr, 0, "r", 1044, 1, rows);
    obj.set_end_of_period(2005, 1, 31, 24);

    // The thread count is a setting of the whole process, so it is put back for the tests that
    // follow.
    const int threads_before = omp_get_max_threads();
    omp_set_num_threads(threads);
    for (int d = 1; d <= 31; ++d)
        for (int h = 1; h <= 24; ++h) {
            // The values depend on position and time alone, so both runs get the same input. Being
            // fractions, they would show a change in the order of summation.
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= cols; ++c) values[r][c] = std::sin(r * 0.37 + c * 0.11 + d * 1.3 + h * 0.7) * 10;
            obj.set_date(2005, 1, d, h);
            // Requests the period file at the end of days 10, 20 and 30. All three writes use one
            // name, so a single file remains; the resets come in the first hour of days 1, 11, 21
            // and 31.
            if (h == 24 && d % 10 == 0) pool[6].vegetation_write_pending = 1;
            if (h == 1 && d % 10 == 1) pool[6].vegetation_reset_pending = 1;
            obj.write_result_grids(6, 1, false);
            // The flag is set when the sum of day 3 is due. That file is missing, and its sum goes
            // into the file of day 4.
            obj.write_result_grids(7, 1, h == 24 && d == 3);
        }
    omp_set_num_threads(threads_before);

    std::map<std::string, std::string> written;
    for (const auto& f : fs::directory_iterator(dir / "out"))
        written[f.path().filename().string()] = test::read_file(f.path());
    return written;
}

TEST(ResultGridThreads, OneThreadAndFourWriteTheSameFiles) {
    const std::map<std::string, std::string> one = month_of_output(1);
    const std::map<std::string, std::string> four = month_of_output(4);
    // q: a date-stamped grid per day and the plain one at the end, the
    // monthly mean, minimum, maximum and the vegetation-period mean; r: the
    // plain grid and the daily sums but that of day 3.
    EXPECT_EQ(one.size(), 36u + 31u);
    EXPECT_EQ(one.count("q_0501.mit"), 1u);
    EXPECT_EQ(one.count("q.min"), 1u);
    EXPECT_EQ(one.count("r_0501.03s"), 0u);  // skipped by the flag
    EXPECT_EQ(one.count("r_0501.04s"), 1u);
    EXPECT_EQ(one.count("q_0005_vegper.mit"), 1u);
    // With equal counts, finding each name of the first run in the second is enough to show that
    // the two sets of names are the same.
    ASSERT_EQ(one.size(), four.size());
    for (const auto& [name, text] : one) {
        const auto other = four.find(name);
        ASSERT_NE(other, four.end()) << name;
        // Compares the text character by character, so even the last printed digit may not depend
        // on the thread count. EXPECT_TRUE keeps a failure from printing two whole files.
        EXPECT_TRUE(text == other->second) << name;
    }
}

}  // namespace
}  // namespace vandra
