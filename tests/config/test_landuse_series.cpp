/*
 * Checks how a land use entry turns into a value for a day, a date or a cell: day numbers, fix
 * points shifted by altitude, interpolation across the turn of the year, stages per cell, monthly
 * series and the balance period. Entries are made by fix_point_entry; their phenology grids come
 * from cell_state and are only pointed to, so the cell_state has to live as long as the entry is
 * used. The last two tests compare ways of calling: parallel calls, and one cell_day asked many
 * times, must give exactly what separate calls give.
 */
#include "config/landuse_series.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "core/modelobject.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Puts the last element, shifted, in front, so that fix point n sits at index n and index 0 stands
// for the last one of the year before. Days {100, 200} with -366 become {-166, 100, 200}. The
// input must not be empty, as back() needs an element.
template <class T>
std::vector<T> wrapped(const std::vector<T>& v, T wrap_shift) {
    std::vector<T> w{v.back() + wrap_shift};
    w.insert(w.end(), v.begin(), v.end());
    return w;
}

// An entry with fix points `days`; every series holds `values`.
landuse_entry fix_point_entry(const std::vector<int>& days, const std::vector<double>& values, int method = 2,
                              std::vector<double> altdep = {}) {
    landuse_entry e;
    e.code = 42;
    e.method = method;
    e.fixPointCount = static_cast<int>(days.size());
    e.julDays = wrapped(days, -366);
    e.julDaysWork = e.julDays;
    if (altdep.empty()) altdep.assign(days.size(), 0.0);
    e.AltDep = wrapped(altdep, 0.0);
    const parameter_series s{wrapped(values, 0.0), false};
    // The same series serves several parameters. rsc is not among them, so a test that reads it
    // has to set it.
    e.LAI = e.RootDepth = e.Albedo = e.nFactor = s;
    e.ForcingThreshold = s;
    return e;
}

// One cell (row 1, column 1) of per-layer grids and stacks for layer 1.
class cell_state {
public:
    // Only [1][1] is used; index 0 just makes room. The raw pointer stays valid while this object
    // lives, because a growing vector moves the unique_ptr and not the array behind it.
    double** grid(double value) {
        auto& cells = cells_.emplace_back(std::make_unique<double[]>(2));
        cells[1] = value;
        auto& rows = rows_.emplace_back(std::make_unique<double*[]>(2));
        rows[1] = cells.get();
        return rows.get();
    }
    // The list is in stage order with level 0 first. The reference to the new table survives the
    // calls of grid, which add to the other two vectors.
    double*** stack(const std::vector<double>& levels) {
        auto& table = levels_.emplace_back(std::make_unique<double**[]>(levels.size()));
        for (std::size_t m = 0; m < levels.size(); ++m) table[m] = grid(levels[m]);
        return table.get();
    }

private:
    std::vector<std::unique_ptr<double[]>> cells_;
    std::vector<std::unique_ptr<double*[]>> rows_;
    std::vector<std::unique_ptr<double**[]>> levels_;
};

class LanduseSeries : public test::logged_test {
protected:
    cell_state cells;

    // At 400 m the fix points stay on their table days, so only a test that passes another
    // altitude sees a shift.
    double lai(const landuse_entry& e, int day, double altitude = 400) {
        return valueAtDay(*log, e, landuse_parameter::LAI, day, 1, 1, 1, altitude);
    }
};

TEST_F(LanduseSeries, DayOfYearFollowsTheCalendar) {
    using namespace std::chrono;
    for (sys_days d = sys_days{1900y / January / 1}; d <= sys_days{2100y / December / 31}; d += days{1}) {
        const year_month_day ymd{d};
        const int expected = (d - sys_days{ymd.year() / January / 1}).count() + 1;
        ASSERT_EQ(dayOfYear(static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                            static_cast<int>(ymd.year())),
                  expected)
            << static_cast<int>(ymd.year()) << "-" << static_cast<unsigned>(ymd.month()) << "-"
            << static_cast<unsigned>(ymd.day());
    }
    EXPECT_EQ(dayOfYear(1, 13, 2001), 335);  // months above 12 count as 12
    // 334 + 32 = 366 is accepted although 2001 has 365 days; one day more, 367, is refused with
    // 150.
    EXPECT_EQ(dayOfYear(32, 12, 2001), 366);
    EXPECT_EQ(test::thrown_code([] { dayOfYear(33, 12, 2001); }), 150);
    EXPECT_EQ(test::thrown_code([] { dayOfYear(367, 1, 2000); }), 150);
    // Adding the days before December to this number would overflow, so it has to be refused and
    // not used in a sum that wraps round.
    EXPECT_EQ(test::thrown_code([] { dayOfYear(std::numeric_limits<std::int64_t>::max(), 12, 2000); }), 150);
}

TEST_F(LanduseSeries, AltitudeCorrection) {
    const landuse_entry e = fix_point_entry({100, 200, 300, 340}, {1, 2, 3, 4}, 2, {0.025, -0.025, 0.0255, -0.0255});
    std::vector<int> c;
    // The -1 stands for no known start day. Each call fills c anew, whatever it held before.
    correctFixPoints(*log, e, -1, 400, c);
    EXPECT_THAT(c, ElementsAre(340 - 366, 100, 200, 300, 340));
    // 1000 m above the reference: +-25 days; 25.5 and -25.5 truncate toward zero.
    correctFixPoints(*log, e, -1, 1400, c);
    // The wrapped day follows the corrected last fix point, 340 - 25 = 315, and not the table day.
    // The last two days are now out of order.
    EXPECT_THAT(c, ElementsAre(315 - 366, 125, 175, 325, 315));
    EXPECT_EQ(findFixPoint(*log, e, 126, -1, 1400, c), 2);
    // Day 330 is past all four fix points, which gives their count plus one.
    EXPECT_EQ(findFixPoint(*log, e, 330, -1, 1400, c), 5);

    const landuse_entry late = fix_point_entry({100, 360}, {1, 2}, 2, {0, 0.025});
    EXPECT_EQ(test::thrown_code([&] { correctFixPoints(*log, late, -1, 1400, c); }), 152);
    EXPECT_THAT(console.str(), HasSubstr("altitude correction resulted in a Julian day of 385 for fix point 2 "
                                         "(JD should be between 1 and 366)"));
    // Has to stay before the call for the root depth: the console text keeps growing, and that
    // call adds the coordinates which this one must not write.
    EXPECT_EQ(test::thrown_code([&] { lai(late, 10, 1400); }), 152);
    EXPECT_THAT(console.str(), ::testing::Not(HasSubstr("Coordinates")));
    EXPECT_EQ(test::thrown_code([&] { valueAtDay(*log, late, landuse_parameter::RootDepth, 10, 2, 1, 1, 1400); }), 152);
    EXPECT_THAT(console.str(), HasSubstr("Coordinates: i=1, j=1\nLayer=2\nAltitude=1400m\nJulday=10\n"
                                         "Landuse Code=42\nTStart=-1"));
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(LanduseSeries, InterpolationWrapsOverTheYear) {
    const landuse_entry e = fix_point_entry({100, 200}, {1, 3});
    // From day -166 (value 3) to day 100 (value 1) are 266 days, of which 216 have passed: 3 - 2 *
    // 216 / 266 = 366 / 266.
    EXPECT_NEAR(lai(e, 50), 366.0 / 266.0, 1e-12);   // 1.376: from day 200 of the year before
    EXPECT_NEAR(lai(e, 300), 598.0 / 266.0, 1e-12);  // 2.248: toward day 100 of the next year
    EXPECT_DOUBLE_EQ(lai(e, 100), 1.0);
    EXPECT_DOUBLE_EQ(lai(e, 150), 2.0);
    EXPECT_DOUBLE_EQ(lai(e, 200), 3.0);
    EXPECT_NEAR(nFactorAtDay(e, 50), 366.0 / 266.0, 1e-12);
    EXPECT_NEAR(nFactorAtDay(e, 300), 598.0 / 266.0, 1e-12);
    EXPECT_DOUBLE_EQ(valueAtDate(*log, e, landuse_parameter::LAI, 30, 5, 2001, 1, 400, 1, 1), 2.0);  // day 150
}

TEST_F(LanduseSeries, DynamicStartOfTheVegetationPeriod) {
    for (int method : {3, 4, 6}) {
        SCOPED_TRACE(method);
        landuse_entry e = fix_point_entry({1, -1, 30, 366}, {1, 2, 3, 4}, method);
        e.phenoFixIndex = 2;
        // Start not known: the value stays at the fix point before it.
        EXPECT_DOUBLE_EQ(lai(e, 100), 1.0);
        EXPECT_DOUBLE_EQ(lai(e, 300), 1.0);
        // Started on day 120: the next fix point counts 30 days from then.
        e.phenology.startDay = {nullptr, cells.grid(120)};
        EXPECT_DOUBLE_EQ(lai(e, 120), 1.0);  // the start day itself still holds
        // Fix point 3 now lies on day 120 + 30 = 150, so day 130 is a third of the way from 2 to
        // 3.
        EXPECT_NEAR(lai(e, 130), 2.0 + 1.0 / 3.0, 1e-12);
        EXPECT_NEAR(lai(e, 200), 3.0 + 50.0 / 216.0, 1e-12);
        // Any negative start day means not started.
        e.phenology.startDay = {nullptr, cells.grid(-5)};
        EXPECT_DOUBLE_EQ(lai(e, 100), 1.0);
    }
    // The n-factor series runs on the fixed days; it holds before the dynamic fix point.
    const landuse_entry e = fix_point_entry({1, -1, 30, 366}, {1, 2, 3, 4}, 3);
    EXPECT_DOUBLE_EQ(nFactorAtDay(e, 100), 1.0);
}

TEST_F(LanduseSeries, PerCellStagesStayBetweenReachedStages) {
    landuse_entry e = fix_point_entry({1, 100, 150, 300}, {1, 2, 3, 4}, 6);
    // Levels 1 to 4 hold the day on which this cell reached each stage, 0 meaning not reached.
    // They take the place of the table days: by those, day 130 would give 2 + 30 / 50 = 2.6.
    e.phenology.startTimes = {nullptr, cells.stack({0, 1, 120, 150, 0})};
    EXPECT_NEAR(lai(e, 130), 2.0 + 1.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(lai(e, 200), 3.0);  // stage 4 not reached: stays at stage 3
    e.phenology.startTimes = {nullptr, cells.stack({0, 1, 120, 150, 300})};
    EXPECT_DOUBLE_EQ(lai(e, 320), 4.0);  // after the last stage: stays there
    e.phenology.startTimes = {nullptr, cells.stack({0, 0, 0, 0, 0})};
    EXPECT_DOUBLE_EQ(lai(e, 50), 4.0);  // nothing reached: the last stage of the year before

    // Method 5 moves by forcing toward a stage with a threshold.
    landuse_entry f = fix_point_entry({1, 100, 200, 366}, {1, 2, 3, 4}, 5);
    f.ForcingThreshold = parameter_series{{-1, -1, 200, -1, -1}, false};
    f.phenology.startTimes = {nullptr, cells.stack({50, 1, -1, 200, 366})};
    f.phenology.forcingSum = {nullptr, cells.grid(125)};
    // Progress counts in forcing units, with the 50 of level 0 as the starting sum: (125 - 50) /
    // (200 - 50) = 0.5.
    EXPECT_DOUBLE_EQ(lai(f, 60), 1.5);
    f.phenology.forcingSum = {nullptr, cells.grid(260)};
    // The share stops at 1; (260 - 50) / 150 would otherwise carry the value on to 2.4.
    EXPECT_DOUBLE_EQ(lai(f, 60), 2.0);

    // Balance period on the cell's stages: from stage 1 to stage 2.
    landuse_entry g = fix_point_entry({100, 200, 300}, {1, 2, 3}, 6);
    g.StartVegetationPeriodForBalance = 1;
    g.StopVegetationPeriodForBalance = 2;
    g.phenology.startTimes = {nullptr, cells.stack({0, 100, 200, 300})};
    // Day 150 lies between stage 1 (day 100) and stage 2 (day 200) and comes back itself; a day
    // outside that span gives -1.
    EXPECT_EQ(vegetationStartDay(*log, g, 150, 1, 1, 1, 400.0), 150);
    EXPECT_EQ(vegetationStartDay(*log, g, 250, 1, 1, 1, 400.0), -1);
    EXPECT_EQ(vegetationStartDay(*log, g, 50, 1, 1, 1, 400.0), -1);
    EXPECT_EQ(vegetationStopDay(*log, g, 200, 1, 1, 1, 400.0), 200);
    EXPECT_EQ(vegetationStopDay(*log, g, 201, 1, 1, 1, 400.0), -1);
}

TEST_F(LanduseSeries, BalancePeriodOnTheFixPoints) {
    landuse_entry e = fix_point_entry({100, 200, 300}, {1, 2, 3});
    // With 0 there is no such fix point and the result is 0, unlike -1, which says that the fix
    // point exists but the day does not match.
    e.StopVegetationPeriodForBalance = 0;
    EXPECT_EQ(vegetationStartDay(*log, e, 200, 1, 1, 1, 400.0), 0);  // no start fix point
    EXPECT_EQ(vegetationStopDay(*log, e, 300, 1, 1, 1, 400.0), 0);
    e.StartVegetationPeriodForBalance = 2;
    e.StopVegetationPeriodForBalance = 3;
    EXPECT_EQ(vegetationStartDay(*log, e, 200, 1, 1, 1, 400.0), 200);
    EXPECT_EQ(vegetationStartDay(*log, e, 199, 1, 1, 1, 400.0), -1);
    EXPECT_EQ(vegetationStartDay(*log, e, 300, 1, 1, 1, 400.0), -1);
    EXPECT_EQ(vegetationStopDay(*log, e, 300, 1, 1, 1, 400.0), 300);
    EXPECT_EQ(vegetationStopDay(*log, e, 299, 1, 1, 1, 400.0), -1);
    // Date forms; 19 July 2001 is day 200.
    EXPECT_EQ(vegetationStartDay(*log, e, 19, 7, 2001, 1, 400.0, 1, 1), 200);
    EXPECT_EQ(vegetationStopDay(*log, e, 27, 10, 2001, 1, 400.0, 1, 1), 300);
}

TEST_F(LanduseSeries, MonthlyValues) {
    landuse_entry e = fix_point_entry({100, 150, 200, 250}, {1, 2, 3, 4}, 1);
    // Months sit at 1 to 12. Index 0 repeats December and 13 repeats January, so a day near either
    // end of the year finds its neighbour without a special case.
    std::vector<double> v(14);
    for (int m = 1; m <= 12; ++m) v[m] = 10.0 * m;
    v[0] = v[12];
    v[13] = v[1];
    e.rsc = parameter_series{v, true};
    for (int m = 1; m <= 12; ++m) EXPECT_DOUBLE_EQ(monthlyValue(e, landuse_parameter::rsc, 15, m), 10.0 * m) << m;
    // Day 15 carries the month's own value. Day 20 is 5 days on, so February gets 5 of 31 parts:
    // 360 / 31 = 11.6.
    EXPECT_DOUBLE_EQ(monthlyValue(e, landuse_parameter::rsc, 20, 1), (10.0 * 26 + 20.0 * 5) / 31);
    EXPECT_DOUBLE_EQ(monthlyValue(e, landuse_parameter::rsc, 31, 12), (120.0 * 15 + 10.0 * 16) / 31);
    // Before day 15 in the frame of the month before, divided by this month's length.
    EXPECT_DOUBLE_EQ(monthlyValue(e, landuse_parameter::rsc, 1, 3), (20.0 * 18 + 30.0 * 13) / 31);
    EXPECT_DOUBLE_EQ(monthlyValue(e, landuse_parameter::rsc, 1, 1), (120.0 * 15 + 10.0 * 16) / 31);
    // Index 13 exists in the array, so the month has to be checked by itself; a bounds check would
    // let it through.
    EXPECT_EQ(test::thrown_code([&] { monthlyValue(e, landuse_parameter::rsc, 1, 13); }), 154);
    // A date takes February of its year.
    EXPECT_DOUBLE_EQ(valueAtDate(*log, e, landuse_parameter::rsc, 1, 3, 2004, 1, 400, 1, 1),
                     (20.0 * 17 + 30.0 * 14) / 31);
    EXPECT_DOUBLE_EQ(valueAtDate(*log, e, landuse_parameter::rsc, 1, 3, 2003, 1, 400, 1, 1),
                     (20.0 * 18 + 30.0 * 13) / 31);
    EXPECT_EQ(test::thrown_code([&] { valueAtDate(*log, e, landuse_parameter::rsc, 1, 0, 2003, 1, 400, 1, 1); }), 154);
    // A day of the year: day 0 counts as day 1, beyond 365 it wraps; negative days are refused.
    EXPECT_DOUBLE_EQ(valueAtDay(*log, e, landuse_parameter::rsc, 0, 1, 1, 1, 400),
                     monthlyValue(e, landuse_parameter::rsc, 1, 1));
    EXPECT_DOUBLE_EQ(valueAtDay(*log, e, landuse_parameter::rsc, 60, 1, 1, 1, 400),
                     monthlyValue(e, landuse_parameter::rsc, 1, 3));
    // 400 - 365 = 35, which is 4 February.
    EXPECT_DOUBLE_EQ(valueAtDay(*log, e, landuse_parameter::rsc, 400, 1, 1, 1, 400),
                     monthlyValue(e, landuse_parameter::rsc, 4, 2));
    EXPECT_EQ(test::thrown_code([&] { valueAtDay(*log, e, landuse_parameter::rsc, -3, 1, 1, 1, 400); }), 153);
    // The fix-point series of the old form interpolate by day.
    EXPECT_DOUBLE_EQ(lai(e, 175), 2.5);
}

TEST_F(LanduseSeries, ThreadsGiveTheSerialResults) {
    landuse_entry dyn = fix_point_entry({1, -1, 30, 200, 366}, {1, 2, 3, 4, 5}, 3, {0.01, 0, 0, 0.02, 0});
    dyn.phenoFixIndex = 2;
    dyn.phenology.startDay = {nullptr, cells.grid(110)};
    dyn.StartVegetationPeriodForBalance = 2;
    dyn.StopVegetationPeriodForBalance = 4;
    landuse_entry staged = fix_point_entry({1, 100, 150, 300}, {1, 2, 3, 4}, 6);
    staged.phenology.startTimes = {nullptr, cells.stack({0, 1, 120, 150, 0})};
    staged.StartVegetationPeriodForBalance = 1;
    staged.StopVegetationPeriodForBalance = 3;
    landuse_entry plain = fix_point_entry({60, 120, 250, 320}, {4, 1, 7, 2}, 2, {0.02, -0.01, 0.01, 0});
    plain.StartVegetationPeriodForBalance = 1;
    plain.StopVegetationPeriodForBalance = 3;
    const std::vector<const landuse_entry*> entries{&dyn, &staged, &plain};

    // Three entries, 366 days and eight altitudes from 200 m to 900 m; evaluate takes k apart in
    // that order, the entry changing fastest.
    constexpr int cases = 3 * 366 * 8;
    auto evaluate = [&](int k) {
        const landuse_entry& e = *entries[static_cast<std::size_t>(k % 3)];
        const int day = 1 + (k / 3) % 366;
        const double altitude = 200.0 + 100.0 * (k / (3 * 366));
        // Packs two results into one number: the leaf area values go up to 7, so they cannot hide
        // a difference of one start day, which counts 1000.
        return valueAtDay(*log, e, landuse_parameter::LAI, day, 1, 1, 1, altitude) +
               1000.0 * vegetationStartDay(*log, e, day, 1, 1, 1, altitude);
    };
    std::vector<double> serial(cases), parallel(cases);
    // The serial run comes first because an exception here simply fails the test, while one that
    // left the body of the parallel loop would end the program.
    for (int k = 0; k < cases; ++k) serial[static_cast<std::size_t>(k)] = evaluate(k);
#pragma omp parallel for schedule(dynamic, 7) num_threads(4)
    // Each k writes only its own element, so no lock is needed; the entries and the log are shared
    // by the threads.
    for (int k = 0; k < cases; ++k) parallel[static_cast<std::size_t>(k)] = evaluate(k);
    EXPECT_EQ(serial, parallel);
}

// What one evaluation gave: its value, or its code and the messages kept.
struct outcome {
    double value = 0;
    int code = 0;
    series_failure failure;
    bool operator==(const outcome& o) const {
        // A field added to series_failure has to be added here too, or a difference in it passes
        // unnoticed.
        const series_failure &a = failure, &b = o.failure;
        return value == o.value && code == o.code && a.fix_point_out_of_range == b.fix_point_out_of_range &&
               a.corrected_day == b.corrected_day && a.fix_point == b.fix_point && a.cell_named == b.cell_named &&
               a.row == b.row && a.column == b.column && a.layer == b.layer && a.altitude == b.altitude &&
               a.day_of_year == b.day_of_year && a.landuse_code == b.landuse_code && a.start_day == b.start_day;
    }
};

// Keeps either the value or the int thrown. The callable gets the failure record by reference, so
// what it wrote before the throw is kept as well. Other exceptions go through and fail the test.
template <class F>
outcome outcome_of(F&& evaluate) {
    outcome o;
    try {
        o.value = evaluate(o.failure);
    } catch (int code) {
        o.code = code;
    }
    return o;
}

// For one entry, day and altitude a single cell_day answers all questions in turn, and each answer
// must equal that of a separate call. What the object keeps between questions must therefore not
// change a later result.
TEST_F(LanduseSeries, OneCellDayGivesTheSeparateEvaluations) {
    landuse_entry dyn = fix_point_entry({1, -1, 30, 200, 366}, {1, 2, 3, 4, 5}, 3, {0.01, 0, 0, 0.02, 0});
    dyn.phenoFixIndex = 2;
    dyn.phenology.startDay = {nullptr, cells.grid(110)};
    dyn.StartVegetationPeriodForBalance = 2;
    dyn.StopVegetationPeriodForBalance = 4;
    landuse_entry staged = fix_point_entry({1, 100, 150, 300}, {1, 2, 3, 4}, 6);
    staged.phenology.startTimes = {nullptr, cells.stack({0, 1, 120, 150, 0})};
    staged.StartVegetationPeriodForBalance = 1;
    staged.StopVegetationPeriodForBalance = 3;
    landuse_entry plain = fix_point_entry({60, 120, 250, 320}, {4, 1, 7, 2}, 2, {0.02, -0.01, 0.01, 0});
    plain.StartVegetationPeriodForBalance = 1;
    plain.StopVegetationPeriodForBalance = 3;
    landuse_entry monthly = fix_point_entry({100, 150, 200, 250}, {1, 2, 3, 4}, 1, {0.01, 0.01, 0, 0});
    std::vector<double> v(14);
    for (int m = 1; m <= 12; ++m) v[static_cast<std::size_t>(m)] = 10.0 * m;
    v[0] = v[12];
    v[13] = v[1];
    monthly.rsc = parameter_series{v, true};
    monthly.StartVegetationPeriodForBalance = 2;
    monthly.StopVegetationPeriodForBalance = 4;
    // Fails the altitude correction above about 640 m, and the root depth names its cell.
    landuse_entry late = fix_point_entry({100, 360}, {1, 2}, 2, {0, 0.025});
    late.StartVegetationPeriodForBalance = 1;
    late.StopVegetationPeriodForBalance = 2;
    // fix_point_entry leaves rsc unset. The monthly entry is not in this list because it has its
    // own series.
    for (landuse_entry* x : {&dyn, &staged, &plain, &late}) x->rsc = x->LAI;
    const std::vector<const landuse_entry*> entries{&dyn, &staged, &plain, &monthly, &late};
    const std::vector<landuse_parameter> parameters{landuse_parameter::LAI, landuse_parameter::RootDepth,
                                                    landuse_parameter::rsc, landuse_parameter::Albedo};

    for (const landuse_entry* entry : entries) {
        const landuse_entry& e = *entry;
        for (double altitude : {-200.0, 400.0, 1400.0}) {
            for (int day = 1; day <= 366; ++day) {
                SCOPED_TRACE(testing::Message() << "method " << e.method << ", altitude " << altitude << ", day "
                                                << day);
                // Built outside outcome_of, so the constructor must not throw even where the
                // altitude correction fails; the failure belongs to the calls.
                cell_day one(e, day, 1, 1, 1, altitude);
                std::vector<outcome> together, apart;
                for (landuse_parameter p : parameters) {
                    together.push_back(outcome_of([&](series_failure& f) { return one.valueAtDay(f, p); }));
                    apart.push_back(outcome_of([&](series_failure& f) {
                        return valueAtDay(f, e, p, day, 1, 1, 1, altitude);
                    }));
                }
                // The date of that day in 2001, and the day after it (not the object's day).
                for (int offset : {0, 1}) {
                    // 2001 has 365 days, so anything beyond is taken as 31 December.
                    const int date = day + offset > 365 ? 365 : day + offset;
                    // Takes off whole months until the rest fits: 60 - 31 = 29 and 29 - 28 = 1, so
                    // day 60 is 1 March.
                    std::int64_t month = 1, dom = date;
                    while (dom > modelobject::days_in_month(2001, month))
                        dom -= modelobject::days_in_month(2001, month++);
                    for (landuse_parameter p : parameters) {
                        // With offset 1 the object must work out the day of the date given and not
                        // answer for the day it was built with.
                        together.push_back(outcome_of([&](series_failure& f) {
                            return one.valueAtDate(f, p, dom, month, 2001);
                        }));
                        apart.push_back(outcome_of([&](series_failure& f) {
                            return valueAtDate(f, e, p, dom, month, 2001, 1, altitude, 1, 1);
                        }));
                    }
                }
                together.push_back(outcome_of([&](series_failure& f) { return one.vegetationStartDay(f); }));
                apart.push_back(outcome_of([&](series_failure& f) {
                    return vegetationStartDay(f, e, day, 1, 1, 1, altitude);
                }));
                together.push_back(outcome_of([&](series_failure& f) { return one.vegetationStopDay(f); }));
                apart.push_back(outcome_of([&](series_failure& f) {
                    return vegetationStopDay(f, e, day, 1, 1, 1, altitude);
                }));
                ASSERT_EQ(together, apart);
            }
        }
    }
    // The failing entry did fail, with the cell named by the root depth only.
    cell_day high(late, 10, 2, 1, 1, 1400);
    series_failure lai_failure, depth_failure;
    // The leaf area index fails first, without naming the cell. The root depth must still name it,
    // although the same object has failed before.
    EXPECT_EQ(test::thrown_code([&] { high.valueAtDay(lai_failure, landuse_parameter::LAI); }), 152);
    EXPECT_EQ(test::thrown_code([&] { high.valueAtDay(depth_failure, landuse_parameter::RootDepth); }), 152);
    EXPECT_TRUE(lai_failure.fix_point_out_of_range && !lai_failure.cell_named);
    EXPECT_TRUE(depth_failure.fix_point_out_of_range && depth_failure.cell_named);
    EXPECT_EQ(depth_failure.layer, 2);
}

}  // namespace
}  // namespace vandra
