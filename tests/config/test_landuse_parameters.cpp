/*
 * Drives the land use update of a defaultini on small grids and checks what it leaves in them:
 * parameters per layer, temperature means, phenology sums, vegetation counts and soil water after
 * a change of root depth. A test shapes table entries, hands them to build, writes the starting
 * state into the cells, calls step and reads the cells back. That order matters, since the state
 * belongs to the object that build returns and the update starts from it. Two tests repeat a run
 * with one and four threads and demand equal results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/config/data/pheno/phenology_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

constexpr double nd = -9999;

// Overwrites each value but keeps the length. With equal values at all fix points the
// interpolation gives the same number on any day, so a test need not care about its date.
void set_series(parameter_series& s, double value) { s.values.assign(s.values.size(), value); }

// A class whose parameters are the same all year: LAI 3, VCF 0.4, root depth 1.5.
landuse_entry steady_entry(int code = 1) {
    landuse_entry e = test::pheno_entry(code, landuse_method_variable_days, {100, 200, 300}, {1, 1, 1});
    set_series(e.LAI, 3);
    set_series(e.VCF, 0.4);
    set_series(e.RootDepth, 1.5);
    set_series(e.Albedo, 0.2);
    set_series(e.rs_evaporation, 150);
    return e;
}

// Method 3 with base temperature 5; the start is never reached.
landuse_entry forcing_entry(int code = 1) {
    landuse_entry e = test::pheno_entry(code, landuse_method_dynamic_1, {1, -1, 30, 366}, {1, 2, 3, 4});
    e.phenoFixIndex = 2;
    e.DP1_t1_dorm = 1;
    e.DP1_T_Bf = 5;
    // Far out of reach: a day at 18.4 degrees above the base adds 14.2 units, so the forcing sum
    // can be checked without the start setting in.
    e.FStar = 1.0e9;
    return e;
}

class LanduseParameters : public test::PhenologyFixture {
protected:
    // Soil grids S1..S4 and the root zone with its ratio, one value each.
    struct soil_state {
        double a, ra, s1, s2, s3, s4;
    };
    // Null until set_soil or a test fills it. As step passes on whatever is here, nulling one
    // element runs the update with that soil grid missing.
    std::array<double**, 4> soil{};

    // Puts new grids into d and into soil, so pointers taken from d earlier no longer show what
    // the update writes. Call it after build and before step.
    void set_soil(defaultini& d, const soil_state& s) {
        d.rootZoneGrid = grid(s.a);
        d.rootZoneRatioGrid = grid(s.ra);
        soil = {grid(s.s1), grid(s.s2), grid(s.s3), grid(s.s4)};
    }
    soil_state soil_now(const defaultini& d) const {
        return {d.rootZoneGrid[1][1], d.rootZoneRatioGrid[1][1], soil[0][1][1], soil[1][1][1], soil[2][1][1],
                soil[3][1][1]};
    }
    // The default of 1440 minutes makes one step a whole day; tests with hourly steps pass 60.
    void step(defaultini& d, std::int64_t h, std::int64_t day, std::int64_t month, std::int64_t year,
              double minutes = 1440) {
        d.updateLandUseParameters(h, day, month, year, minutes, {soil[0], soil[1], soil[2], soil[3]});
    }
    void set_temperature(double t) {
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) temperature()[r][c] = t;
        }
    }
};

// The cases fit a day that ends when hour * 60 + min_to_int_end is 1440: hour 24 with 0, hour 23
// with 60. Hour 24 with 60 gives 1500 and must not run the daily part.
TEST_F(LanduseParameters, DailyUpdateRunsWhenTheDayEnds) {
    struct trigger_case {
        double min_to_int_end;
        int hour;
        bool daily;
    };
    const std::vector<trigger_case> cases{
        {0, 24, true}, {0, 23, false}, {0, 12, false}, {60, 23, true}, {60, 24, false}};
    for (const trigger_case& k : cases) {
        SCOPED_TRACE(std::to_string(k.min_to_int_end) + " " + std::to_string(k.hour));
        defaultini& d = build({steady_entry()});
        d.min_to_int_end = k.min_to_int_end;
        d.set_log_interval(1);
        // The search for the log text starts here. The cases (0, 24) and (60, 24) share the same
        // text, so a search from the beginning could find in the last case what the first one
        // wrote.
        const std::size_t logged = console_text().size();
        step(d, k.hour, 10, 5, 2001, 60);
        EXPECT_EQ(at(defaultini::lp_leaf_area_index), k.daily ? 3.0 : 0.0);
        EXPECT_EQ(d.albedoGrid[1][1], k.daily ? 0.2 : 0.0);
        const std::string line = "actual parameters 10.5.2001 " + std::to_string(k.hour) + ". h";
        EXPECT_EQ(console_text().find(line, logged) != std::string::npos, k.daily);
    }
}

TEST_F(LanduseParameters, HourlyStepsMakeOneDailyMeanAtHourTwentyFour) {
    defaultini& d = build({forcing_entry()});
    set_temperature(12);
    for (int h = 1; h <= 23; ++h) step(d, h, 10, 5, 2001, 60);
    EXPECT_EQ(at(defaultini::lp_leaf_area_index), 0);
    // Each hour adds 12 * 60 / 1440 = 0.5, so 23 hours make 11.5. The grid holds a growing share
    // of the mean and is too low until the day is complete.
    EXPECT_NEAR(d.temperatureAvgGrid[1][1], 23 * 12 / 24.0, 1e-12);
    EXPECT_EQ(d.temperatureMovAvg7Grid[1][1], 0);
    // The last share brings the mean to 12. It enters the 7-day mean and drives the phenology, and
    // the daily grid goes back to 0; otherwise the next day would start at 12.
    step(d, 24, 10, 5, 2001, 60);
    EXPECT_NEAR(d.temperatureMovAvg7Grid[1][1], 12, 1e-12);
    EXPECT_EQ(d.temperatureAvgGrid[1][1], 0);  // ready for the next day
    EXPECT_GT(at(defaultini::lp_SumOfForcingUnits), 0);
}

TEST_F(LanduseParameters, SevenDayMeanOverTheDaysSoFar) {
    defaultini& d = build({forcing_entry()});
    for (int day = 1; day <= 9; ++day) {
        set_temperature(day);
        step(d, 24, day, 3, 2001);
        // After three days the mean is (1 + 2 + 3) / 3 = 2. Dividing by 7 from the start would
        // give 6 / 7.
        if (day == 3) {
            EXPECT_NEAR(d.temperatureMovAvg7Grid[1][1], 2, 1e-12);
        }
    }
    EXPECT_NEAR(d.temperatureMovAvg7Grid[1][1], 6, 1e-12);  // days 3..9
    EXPECT_EQ(d.temperatureDayCount, 7);
}

// The step carries 10 January while the stored date is 9 January. A reset day of 9 sets the start
// back to -1 and a reset day of 10 does not, so the phenology goes by the stored date.
TEST_F(LanduseParameters, PhenologyRunsOnTheDayOfTheDateStoredBefore) {
    struct reset_case {
        int reset_day;
        double start_after;
    };
    for (const reset_case& k : std::vector<reset_case>{{9, -1}, {10, 50}}) {
        SCOPED_TRACE(k.reset_day);
        landuse_entry e = forcing_entry();
        e.JDReset_TStart = k.reset_day;
        defaultini& d = build({e});
        at(defaultini::lp_Pheno_start) = 50;
        d.set_date(2001, 1, 9, 24);
        step(d, 24, 10, 1, 2001);
        EXPECT_EQ(at(defaultini::lp_Pheno_start), k.start_after);
    }
}

TEST_F(LanduseParameters, ValuesAreClampedToTheirRanges) {
    landuse_entry low = steady_entry(1);
    set_series(low.RootDepth, 0.001);
    set_series(low.VCF, 1.2);
    set_series(low.LAI, -1);
    set_series(low.rsc, -5);
    set_series(low.rs_interception, -2);
    set_series(low.Z0, 0);
    landuse_entry negative_cover = steady_entry(2);
    set_series(negative_cover.VCF, -0.1);
    defaultini& d = build({low, negative_cover}, 1, 2);
    // Without this, layer 2 would have class 1 like layer 1, and the lower limit of the coverage
    // would go unchecked.
    d.landuseLayerGrids[2][1][1] = 2;
    step(d, 24, 1, 6, 2001);
    EXPECT_EQ(at(defaultini::lp_root_depth), 0.01);
    EXPECT_EQ(at(defaultini::lp_vegetation_coverage_degree), 1);
    EXPECT_EQ(at(defaultini::lp_leaf_area_index), 0);
    EXPECT_EQ(at(defaultini::lp_SurfaceCanopyResistance), 0);
    EXPECT_EQ(at(defaultini::lp_SurfaceIntercepResistance), 0);
    EXPECT_EQ(at(defaultini::lp_RoughnessLength), 0.01);
    EXPECT_EQ(at(defaultini::lp_vegetation_coverage_degree, 2), 0);
}

// The albedo and the surface evaporation resistance have no grid per layer and follow layer 1, so
// they turn nodata with it although layer 2 still has a class.
TEST_F(LanduseParameters, NodataCodeOfTheFirstLayer) {
    defaultini& d = build({steady_entry()}, 1, 2);
    d.landuseLayerGrids[1][1][1] = nd;
    at(defaultini::lp_VegetationDuration) = 4;
    step(d, 24, 1, 6, 2001);
    EXPECT_EQ(d.albedoGrid[1][1], nd);
    EXPECT_EQ(d.surfaceEvaporationResistanceGrid[1][1], nd);
    for (int p : {defaultini::lp_root_depth, defaultini::lp_leaf_area_index, defaultini::lp_vegetation_coverage_degree,
                  defaultini::lp_SurfaceCanopyResistance, defaultini::lp_SurfaceIntercepResistance,
                  defaultini::lp_RoughnessLength, defaultini::lp_VegetationStart, defaultini::lp_VegetationStop})
        EXPECT_EQ(at(p), nd) << p;
    EXPECT_EQ(at(defaultini::lp_VegetationDuration), 4);  // the count is left as it is
    EXPECT_EQ(at(defaultini::lp_leaf_area_index, 2), 3);  // layer 2 still follows the date
}

// The root zone scales with the deepest root of all layers. In the first case 100 * 1.5 / 1.0 =
// 150; the deficit (1 - 0.8) * 100 = 20 stays, so S2 becomes 1 - 20 / 150 = 0.867. The water of
// the root zone and the layer below together stays 0.5 * 100 + 0.3 * 200 = 110.
TEST_F(LanduseParameters, RedistributionKeepsTheWater) {
    struct redistribution_case {
        const char* name;
        std::vector<double> old_depths;  // per layer
        std::vector<double> new_depths;
        soil_state before;
        bool from_saturated_zone;  // the root zone grows past the layer below
    };
    const std::vector<redistribution_case> cases{
        {"grows", {1.0}, {1.5}, {100, 0.5, 0, 0.8, 200, 0.3}, false},
        {"shrinks", {1.5}, {1.0}, {150, 0.6, 0, 0.7, 50, 0.2}, false},
        {"deepest of all layers", {1.0, 0.5}, {0.8, 1.6}, {100, 0.5, 0, 0.9, 300, 0.4}, false},
        {"past the layer below", {1.0}, {1.5}, {100, 0.5, 0, 0.8, 20, 0.3}, true},
    };
    for (const redistribution_case& k : cases) {
        SCOPED_TRACE(k.name);
        const int layers = static_cast<int>(k.old_depths.size());
        std::vector<landuse_entry> entries;
        for (int j = 1; j <= layers; ++j) {
            landuse_entry e = steady_entry(j);
            set_series(e.RootDepth, k.new_depths[static_cast<std::size_t>(j) - 1]);
            entries.push_back(e);
        }
        defaultini& d = build(entries, 1, layers);
        for (int j = 1; j <= layers; ++j) {
            d.landuseLayerGrids[static_cast<std::size_t>(j)][1][1] = j;
            // The depth found in the grid counts as the old one and the table value as the new
            // one, so this has to be written before step.
            at(defaultini::lp_root_depth, j) = k.old_depths[static_cast<std::size_t>(j) - 1];
        }
        set_soil(d, k.before);
        step(d, 24, 1, 6, 2001);
        const soil_state b = k.before;
        const soil_state a = soil_now(d);
        const double w = *std::max_element(k.old_depths.begin(), k.old_depths.end());
        const double r = *std::max_element(k.new_depths.begin(), k.new_depths.end());
        EXPECT_NEAR(a.a, b.a * r / w, 1e-9);
        EXPECT_NEAR((1 - a.s2) * a.a, (1 - b.s2) * b.a, 1e-9);  // the deficit keeps its amount
        EXPECT_EQ(a.s1, a.ra);
        // In the last case the root zone grows by 50 but the layer below has only 20. The other
        // 150 - 100 - 20 = 30 comes in as full water, so the root zone ends with 50 + 6 + 30 = 86
        // in 150.
        const double gained = k.from_saturated_zone ? a.a - b.a - b.s3 : 0.0;
        EXPECT_NEAR(a.ra * a.a + a.s4 * a.s3, b.ra * b.a + b.s4 * b.s3 + gained, 1e-9);
        if (k.from_saturated_zone) {
            EXPECT_EQ(a.s3, 0);
            EXPECT_EQ(a.s4, 1);
        }
    }
}

// The depth goes from 1.0 to 1.5 in each case, so a root zone of 100 would turn into 150 if the
// cell were not skipped.
TEST_F(LanduseParameters, RedistributionSkipsCellsItCannotScale) {
    struct skip_case {
        const char* name;
        soil_state before;
        bool with_root_zone;
        bool with_all_soil_grids;
    };
    const std::vector<skip_case> cases{
        {"root zone 0", {0, 0.5, 0.1, 0.8, 200, 0.3}, true, true},
        {"nodata below", {100, 0.5, 0.1, 0.8, nd, 0.3}, true, true},
        {"no root-zone grids", {100, 0.5, 0.1, 0.8, 200, 0.3}, false, true},
        {"a soil grid missing", {100, 0.5, 0.1, 0.8, 200, 0.3}, true, false},
    };
    for (const skip_case& k : cases) {
        SCOPED_TRACE(k.name);
        defaultini& d = build({steady_entry()});
        at(defaultini::lp_root_depth) = 1.0;
        set_soil(d, k.before);
        double** a = d.rootZoneGrid;
        double** ra = d.rootZoneRatioGrid;
        if (!k.with_root_zone) d.rootZoneGrid = d.rootZoneRatioGrid = nullptr;
        // Takes away S2, which is why the checks below read S1 and S3 but not S2.
        if (!k.with_all_soil_grids) soil[1] = nullptr;
        step(d, 24, 1, 6, 2001);
        EXPECT_EQ(at(defaultini::lp_leaf_area_index), 3);  // the parameters follow the date all the same
        EXPECT_EQ(a[1][1], k.before.a);
        EXPECT_EQ(ra[1][1], k.before.ra);
        EXPECT_EQ(soil[0][1][1], k.before.s1);
        EXPECT_EQ(soil[2][1][1], k.before.s3);
    }
}

// Hours 12 to 14 do not end a day, so the daily part leaves the start and stop written here alone.
// A start of 5 with a stop of -1 is a running period, and each call adds one.
TEST_F(LanduseParameters, VegetationStepsCountInEveryCall) {
    defaultini& d = build({steady_entry()}, 1, 1, 1, 2);
    d.zoneGrid[1][2] = nd;
    at(defaultini::lp_VegetationStart) = 5;
    at(defaultini::lp_VegetationStop) = -1;
    step(d, 12, 1, 6, 2001);
    step(d, 13, 1, 6, 2001);
    EXPECT_EQ(at(defaultini::lp_VegetationDuration), 2);
    EXPECT_EQ(at(defaultini::lp_VegetationDuration, 1, 1, 2), nd);
    at(defaultini::lp_VegetationStop) = 200;  // stopped: no more counting
    step(d, 14, 1, 6, 2001);
    EXPECT_EQ(at(defaultini::lp_VegetationDuration), 2);
}

TEST_F(LanduseParameters, DynamicPhenologyNeedsTheTemperatureGrid) {
    defaultini& d = build({forcing_entry()});
    // Method 3 is dynamic and needs a temperature. Without the grid the step has to stop with 33
    // and name the label, not go on without forcing.
    d.release_grid(3);
    EXPECT_EQ(test::thrown_code([&] { step(d, 24, 1, 6, 2001); }), 33);
    EXPECT_THAT(console_text(), HasSubstr("could not find grid with label \"temperature\". \nThis grid must be present"
                                          " (either by interpolating or by reading or as standard grid) for using"
                                          " dynamic phenology"));
}

TEST_F(LanduseParameters, FirstFaultyFixPointInRowOrderIsTheOnlyOneLogged) {
    // Row r holds entry r, whose last fix point moves 0.25 r days per metre
    // above 400 m (elevation 400 m + 100 m per column): every row has cells
    // beyond day 366, the first one in row 1, column 4 (700 m, day 375).
    constexpr int r_count = 4, c_count = 5;
    std::vector<landuse_entry> entries;
    for (int j = 1; j <= r_count; ++j) {
        landuse_entry e = steady_entry(j);
        // Only the last fix point moves. Row 1 reaches 300 + 0.25 * 200 = 350 in column 3 and 375
        // in column 4. Row 4 is at 400 in column 2 already, yet row 1 has to be reported.
        e.AltDep = {0, 0, 0, 0.25 * j};
        entries.push_back(e);
    }
    std::vector<std::string> logged;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        console.str("");
        // The diagnostics file keeps growing over the passes; its size marks where the entries of
        // this pass begin.
        const std::size_t diag_before = test::read_file(dir / "diag.xml").size();
        omp_set_num_threads(threads);
        defaultini& d = build(entries, 1, 1, r_count, c_count);
        for (int r = 1; r <= r_count; ++r) {
            for (int c = 1; c <= c_count; ++c) {
                d.landuseLayerGrids[1][r][c] = r;
                d.elevationGrid[r][c] = 400.0 + 100.0 * (c - 1);
            }
        }
        EXPECT_EQ(test::thrown_code([&] { step(d, 24, 1, 6, 2001); }), 152);
        const std::string diag = test::read_file(dir / "diag.xml").substr(diag_before);
        EXPECT_THAT(diag, HasSubstr("altitude correction resulted in a Julian day of 375 for fix point 3"));
        // First and last position agree only if the text occurs once; the check above rules out
        // that both searches found nothing.
        EXPECT_EQ(diag.find("altitude correction"), diag.rfind("altitude correction"));
        logged.push_back(diag);
        logged.push_back(console_text());
        owned.clear();
        stacks.clear();
        history.reset();
        ini.reset();
    }
    // The setting outlives the test, so it is put back before the ASSERT, which leaves the
    // function when it fails.
    omp_set_num_threads(omp_get_num_procs());
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], logged[2]);  // the Diag entries
    EXPECT_EQ(logged[1], logged[3]);  // the console
}

// A "TemperatureMOVAVG7" given as a plain grid (a previous run's state) has
// no history: the mean keeps its values, the phenology still runs.
TEST_F(LanduseParameters, PhenologyRunsWithoutTheSevenDayHistory) {
    defaultini& d = build({forcing_entry()});
    d.temperatureMovAvg7History = nullptr;
    d.temperatureMovAvg7Grid[1][1] = 8;
    // 18.4 degrees above the base of 5 give 14.2 units. The 7-day mean of 8 is only 3 above it, so
    // the sum also shows that the forcing uses the day's own temperature.
    set_temperature(5.0 + 18.4);
    at(defaultini::lp_SumOfForcingUnits) = 0;
    step(d, 24, 1, 6, 2001);
    EXPECT_NEAR(at(defaultini::lp_SumOfForcingUnits), 14.2, 5e-4);
    EXPECT_EQ(d.temperatureMovAvg7Grid[1][1], 8);
    EXPECT_EQ(d.temperatureAvgGrid[1][1], 0);  // ready for the next day
}

TEST_F(LanduseParameters, LayeredUpdateTakesOnlyWhatTheTableMaskSets) {
    landuse_entry e = forcing_entry();
    // Clears one bit: 255 - 16 = 239. The leaf area index then keeps the 7 from its grid, while
    // the coverage still takes 0.7 from the table.
    e.useInternalMask = 255 - 16;  // leaf area index from its grid
    e.StressFactorDynPhen = 1;
    e.HReduDry = 50;
    set_series(e.VCF, 0.7);
    defaultini& d = build({e});
    d.timeStepMinutes = 1440;
    at(defaultini::lp_leaf_area_index) = 7;
    at(defaultini::lp_SumOfForcingUnits) = 0;
    d.register_grid(4, "MeanThetaInRootZone", grid(150), nullptr, 0, "MeanThetaInRootZone", 0, 1, 1);
    set_temperature(5.0 + 18.4);
    d.updateLandUseParametersLayered(24, 1, 6, 2001, 1);
    EXPECT_EQ(at(defaultini::lp_leaf_area_index), 7);
    EXPECT_EQ(at(defaultini::lp_vegetation_coverage_degree), 0.7);
    EXPECT_NE(d.meanThetaInRootZoneGrid, nullptr);
    // Theta at 150 doubles the forcing with a stress factor of 1.
    EXPECT_NEAR(at(defaultini::lp_SumOfForcingUnits), 2 * 14.2, 2e-3);
}

TEST_F(LanduseParameters, ResultsDoNotDependOnTheThreadCount) {
    // Many days on a small grid (one thread whatever the count), a few on a
    // grid large enough for the cell loops to run in parallel.
    for (const auto& size : {std::array<int, 3>{7, 5, 80}, std::array<int, 3>{130, 128, 12}}) {
        const int r_count = size[0], c_count = size[1], days = size[2];
        SCOPED_TRACE(r_count);
        std::vector<std::vector<double>> results;
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            landuse_entry m3 = forcing_entry(1);
            m3.FStar = 150;
            // The 80-day run passes this reset day; the 12-day run ends before it.
            m3.JDReset_TStart = 70;
            landuse_entry m4 = test::pheno_entry(2, landuse_method_dynamic_2, {1, -1, 30, 366}, {1, 2, 3, 4});
            m4.phenoFixIndex = 2;
            m4.DP2_t0_dorm = 40;
            m4.DP2_t1_dorm = 20;
            m4.DP2_T_Bf = 0;
            m4.DP2_T_Bc = 4;
            m4.DP2_Offset_1 = -3.4;
            m4.DP2_Offset_2 = 12;
            m4.DP2_Par_a = 200;
            m4.DP2_Par_b = -0.05;
            landuse_entry m5 = test::pheno_entry(3, landuse_method_dynamic_3, {1, 20, 50, 366}, {1, 2, 3, 4});
            m5.DP1_T_Bf = 0;
            m5.ForcingThreshold = parameter_series{{-1, -1, 60, 200, -1}, false};
            landuse_entry m6 = test::pheno_entry(4, landuse_method_dynamic_4, {1, -1, 30, 60, 366}, {1, 2, 3, 4, 5});
            m6.phenoFixIndex = 2;
            m6.JDReset_TStart = 1;
            m6.DP4_t0_dorm = 70;
            m6.DP4_t1_dorm = 10;
            m6.DP4_T0 = 2;
            m6.DP4_Par_a = 40;
            m6.DP4_Par_b = -2;
            m6.DP4_T_xylstop = 6;
            m6.DP4_t_xs1 = 30;
            m6.DP4_SPSLF = 4;
            defaultini& d = build({m3, m4, m5, m6, steady_entry(5)}, 1, 2, r_count, c_count);
            for (int r = 1; r <= r_count; ++r) {
                for (int c = 1; c <= c_count; ++c) {
                    d.landuseLayerGrids[1][r][c] = 1 + (r + c) % 5;
                    d.landuseLayerGrids[2][r][c] = 1 + (r * c) % 5;
                    for (int k = 1; k <= 2; ++k) {
                        at(defaultini::lp_root_depth, k, r, c) = 0.5 + 0.1 * ((r + k) % 3);
                        at(defaultini::lp_FStar_ForcingThreshold, k, r, c) = 100;
                        at(defaultini::lp_SumOfForcingUnits, k, r, c) = 0;
                        at(defaultini::lp_SumOfChillingUnits, k, r, c) = 0;
                    }
                }
            }
            d.zoneGrid[3][3] = nd;
            d.rootZoneGrid = grid(100);
            d.rootZoneRatioGrid = grid(0.5);
            soil = {grid(0.5), grid(0.8), grid(150), grid(0.3)};
            for (int day = 1; day <= days; ++day) {
                for (int r = 1; r <= r_count; ++r) {
                    for (int c = 1; c <= c_count; ++c)
                        temperature()[r][c] = -4 + 0.3 * day + std::sin(day * 0.7 + r * 1.3 + c * 0.4) * 5;
                }
                // Turns the running day into a date of 2001: day 60 is 60 - 59 = 1 March. This
                // holds up to day 90, enough for the 80 days.
                const int month = day <= 31 ? 1 : day <= 59 ? 2 : 3;
                step(d, 24, day - (month == 1 ? 0 : month == 2 ? 31 : 59), month, 2001);
            }
            std::vector<double> values;
            for (int r = 1; r <= r_count; ++r) {
                for (int c = 1; c <= c_count; ++c) {
                    for (int k = 1; k <= 2; ++k) {
                        // A new layer parameter joins the comparison through
                        // layer_parameter_count; a new grid without layers has to be added to the
                        // list below by hand.
                        for (int p = 0; p < defaultini::layer_parameter_count; ++p) values.push_back(at(p, k, r, c));
                        for (int m = 0; m <= d.highestFixPointCount; ++m) values.push_back(q(m, k, r, c));
                    }
                    for (double** g : {d.albedoGrid, d.temperatureMovAvg7Grid, d.startDayOfLeaveFallGrid,
                                       d.rootZoneGrid, d.rootZoneRatioGrid, soil[0], soil[1], soil[2], soil[3]})
                        values.push_back(g[r][c]);
                }
            }
            results.push_back(values);
            owned.clear();
            stacks.clear();
            history.reset();
            ini.reset();
        }
        omp_set_num_threads(omp_get_num_procs());
        // Compares without tolerance, so sums added in another order could already fail here, and
        // a NaN would, as it never equals itself.
        EXPECT_EQ(results[0], results[1]);
    }
}

}  // namespace
}  // namespace vandra
