#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A land-use class over fix points `days` (1..n) with one value per fix
// point for every series; AltDep 0 unless given.
landuse_entry make_entry(int code, int method, const std::vector<int>& days, double lai, double vcf,
                         double root_depth) {
    landuse_entry e;
    initLanduseEntry(e, code);
    e.method = method;
    e.fixPointCount = static_cast<int>(days.size());
    e.julDays.assign(1, 0);
    e.julDays.insert(e.julDays.end(), days.begin(), days.end());
    e.julDays[0] = e.julDays.back() - 366;
    e.julDaysWork = e.julDays;
    const auto constant = [&](double v) {
        parameter_series s;
        s.values.assign(days.size() + 1, v);
        return s;
    };
    e.rsc = constant(60);
    e.rs_interception = constant(20);
    e.rs_evaporation = constant(150);
    e.Albedo = constant(0.25);
    e.LAI = constant(lai);
    e.Z0 = constant(0.2);
    e.VCF = constant(vcf);
    e.RootDepth = constant(root_depth);
    e.ForcingThreshold = constant(-1);
    e.AltDep.assign(days.size() + 1, 0.0);
    return e;
}

// A 5 x 4 catchment whose last cell is outside; layer 1 holds land-use
// positions (1-based) as given per cell, elevation 400 m + 100 m per column.
class LayerParameterGrids : public test::ConfigTest {
protected:
    // Large enough for a parallel loop when a test asks for it.
    int cols = 5;
    int rows = 4;
    matrix_2d zones, elevation, albedo, layer1;

    defaultini& prepare(const std::vector<landuse_entry>& entries, double layer_code_of_all = 1) {
        defaultini& d = make("[x]\n");
        d.ncols = cols;
        d.nrows = rows;
        d.nodata = -9999;
        d.cellsize = 100;
        d.first_row = 1;
        d.last_row = rows;
        d.row_extent.assign(static_cast<std::size_t>(rows) + 1, {1, cols});
        d.gridOwners.resize(grid_pool::entry_count);
        d.stackOwners.resize(grid_pool::entry_count);
        d.startDay = 1;
        d.startMonth = 3;
        d.startYear = 2001;
        const auto grid = [&](matrix_2d& m, int k, const char* name, auto value) {
            m = d.matrix(1, rows, 1, cols, rows);
            for (int r = 1; r <= rows; ++r) {
                for (int c = 1; c <= cols; ++c) m[r][c] = value(r, c);
            }
            d.register_grid(k, name, m.rows(), nullptr, 0, name, 0, 1, rows);
        };
        const auto outside = [this](int r, int c) { return r == rows && c == cols; };
        grid(zones, 1, "[zone_grid]", [&](int r, int c) { return outside(r, c) ? -9999.0 : 1.0; });
        grid(elevation, 2, "[elevation_model]", [](int, int c) { return 400.0 + 100.0 * (c - 1); });
        grid(albedo, 3, "albedo", [](int, int) { return 0.5; });
        grid(layer1, 4, "landuse1", [&](int r, int c) { return outside(r, c) ? -9999.0 : layer_code_of_all; });
        d.zoneGrid = zones.rows();
        d.elevationGrid = elevation.rows();
        d.standardGridCount = 2;
        d.landuseTable.resize(1);
        d.landuseTable[0].code = static_cast<int>(entries.size());
        d.landuseTable.insert(d.landuseTable.end(), entries.begin(), entries.end());
        d.landuseLayerGrids.assign(2, layer1.rows());
        d.landuseLayerCount = 1;
        return d;
    }

    // A fresh start: the object and every grid it registered go.
    void reset_all() {
        ini.reset();
        for (int k = 1; k <= grid_pool::last_usable; ++k) pool.release_grid(k);
    }

    double cell(const std::string& grid_name, int row, int column) const {
        const int k = pool.find_grid(grid_name, false);
        EXPECT_GT(k, 0) << grid_name;
        return k > 0 ? pool[k].data[row][column] : -1e300;
    }
};

TEST_F(LayerParameterGrids, OneLayerMakesTheNineGridsOnConsecutiveEntries) {
    defaultini& d = prepare({make_entry(1, landuse_method_variable_days, {30, 120, 300}, 2.0, 1.2, 0.005)});
    d.generateMultiLayerParameterGrids(1);

    const char* expected[] = {"SurfaceEvaporationResistance", "root_depth1", "vegetation_coverage_degree1",
                              "leaf_area_index1", "SurfaceCanopyResistance1", "SurfaceIntercepResistance1",
                              "RoughnessLength1", "VegetationStart1", "VegetationStop1", "VegetationDuration1"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pool[5 + i].name, expected[i]) << 5 + i;
    EXPECT_FALSE(pool[15].in_use());
    EXPECT_EQ(d.standardGridCount, 12);
    EXPECT_FALSE(d.dynamicPhenologyUsed);
    EXPECT_EQ(pool.find_grid("SumOfForcingUnits1", true), 0);
    EXPECT_EQ(d.layerParameterIndices[defaultini::lp_leaf_area_index][1], 8);
    EXPECT_EQ(d.layerParameterGrids[defaultini::lp_leaf_area_index][1], pool[8].data);

    // Values at the start date, and the limits.
    EXPECT_EQ(cell("leaf_area_index1", 2, 2), 2.0);
    EXPECT_EQ(cell("vegetation_coverage_degree1", 2, 2), 1.0);  // 1.2 limited
    EXPECT_EQ(cell("root_depth1", 2, 2), 0.01);                 // 0.005 raised
    EXPECT_EQ(cell("SurfaceEvaporationResistance", 1, 1), 150);
    EXPECT_EQ(cell("albedo", 1, 1), 0.25);
    EXPECT_EQ(cell("VegetationStop1", 1, 1), -1);
    // Outside the domain: nodata, but albedo stays as it was.
    EXPECT_EQ(cell("leaf_area_index1", rows, cols), -9999);
    EXPECT_EQ(cell("SurfaceEvaporationResistance", rows, cols), -9999);
    EXPECT_EQ(cell("albedo", rows, cols), 0.5);
}

TEST_F(LayerParameterGrids, MaskAndCodesDecideWhereValuesComeFrom) {
    landuse_entry e = make_entry(1, landuse_method_variable_days, {30, 120, 300}, -1.0, -0.1, 2.0);
    e.useInternalParameters = "10111100";
    e.useInternalMask = 0b10111100;  // root depth, evaporation resistance and albedo from grids
    defaultini& d = prepare({e});
    // A standard grid root_depth1 given by the user: kept, raised to 0.01.
    matrix_2d given = d.matrix(1, rows, 1, cols, rows);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) given[r][c] = 0.3;
    }
    given[1][1] = 0.001;
    d.register_grid(5, "root_depth1", given.rows(), nullptr, 0, "root_depth1", 0, 1, rows);
    d.standardGridCount = 3;
    layer1[2][3] = -9999;  // no land use in this cell
    d.generateMultiLayerParameterGrids(1);

    EXPECT_EQ(pool.find_grid("root_depth1", false), 5);
    EXPECT_EQ(given[1][1], 0.01);
    EXPECT_EQ(given[2][2], 0.3);
    EXPECT_EQ(cell("leaf_area_index1", 1, 1), 0);              // -1 from the table, limited
    EXPECT_EQ(cell("vegetation_coverage_degree1", 1, 1), 0);   // -0.1 limited
    EXPECT_EQ(cell("albedo", 1, 1), 0.5);                      // mask bit cleared: kept
    EXPECT_EQ(cell("SurfaceEvaporationResistance", 1, 1), 0);  // new grid, not from the table
    // The cell without land use: nodata everywhere, albedo included.
    for (const char* name : {"root_depth1", "leaf_area_index1", "RoughnessLength1", "VegetationStart1",
                             "VegetationDuration1", "albedo", "SurfaceEvaporationResistance"}) {
        EXPECT_EQ(cell(name, 2, 3), -9999) << name;
    }
}

TEST_F(LayerParameterGrids, PhenologyGridsStartAsNotStarted) {
    // Method 3 with its phenology fix point 2 (day -1) and the next fix point
    // 30 days after the dynamic start; the run starts at day 60, after
    // maxStartJDforDP1 = 50.
    landuse_entry with_fix = make_entry(1, landuse_method_dynamic_1, {1, -1, 30, 366}, 2.0, 0.5, 1.0);
    with_fix.phenoFixIndex = 2;
    with_fix.phenoStartDay = -1;
    with_fix.maxStartJDforDP1 = 50;
    with_fix.FStar = 180;
    // The same without a phenology fix point: the start day stays unknown.
    landuse_entry without_fix = make_entry(2, landuse_method_dynamic_1, {1, 100, 200, 366}, 2.0, 0.5, 1.0);
    without_fix.phenoFixIndex = -1;
    without_fix.phenoStartDay = -1;
    without_fix.maxStartJDforDP1 = 50;
    without_fix.FStar = 150;
    defaultini& d = prepare({with_fix, without_fix});
    for (int r = 1; r <= rows; ++r) layer1[r][1] = 2;
    d.generateMultiLayerParameterGrids(1);

    EXPECT_TRUE(d.dynamicPhenologyUsed);
    EXPECT_FALSE(d.cellFixPointsUsed);
    EXPECT_EQ(d.landuseTable[1].phenoStartDay, 50 - 30);
    EXPECT_EQ(d.landuseTable[2].phenoStartDay, -1);
    EXPECT_TRUE(d.landuseTable[1].phenoStarted);
    EXPECT_EQ(cell("SumOfForcingUnits1", 1, 2), 0);
    EXPECT_EQ(cell("Pheno_start1", 1, 2), 20);
    EXPECT_EQ(cell("Pheno_start1", 1, 1), -1);
    EXPECT_EQ(cell("SumOfChillingUnits1", 1, 2), 0);
    EXPECT_EQ(cell("FStar_ForcingThreshold1", 1, 2), 180);
    EXPECT_EQ(cell("FStar_ForcingThreshold1", 1, 1), 150);
    EXPECT_EQ(cell("Pheno_start1", rows, cols), -9999);
    for (const char* name : {"TemperatureAVG", "StartDayOfLeaveFall", "TemperatureMOVAVG7"}) {
        EXPECT_GT(pool.find_grid(name, false), 0) << name;
    }
    ASSERT_NE(d.temperatureMovAvg7History, nullptr);
    EXPECT_EQ((*d.temperatureMovAvg7History)[8][1][1], 0);
    EXPECT_EQ((*d.temperatureMovAvg7History)[3][rows][cols], -9999);
    // The entries read the phenology state through the references.
    EXPECT_EQ(d.landuseTable[1].phenology.startDay.at(1), pool[pool.find_grid("Pheno_start1", false)].data);
}

TEST_F(LayerParameterGrids, GivenChillingStateMeansThePhenologyHasNotStarted) {
    landuse_entry e = make_entry(1, landuse_method_dynamic_1, {1, 100, 200, 366}, 2.0, 0.5, 1.0);
    e.phenoFixIndex = -1;
    defaultini& d = prepare({e});
    matrix_2d chilling = d.matrix(1, rows, 1, cols, rows);
    d.register_grid(5, "SumOfChillingUnits1", chilling.rows(), nullptr, 0, "SumOfChillingUnits1", 0, 1, rows);
    d.standardGridCount = 3;
    d.generateMultiLayerParameterGrids(1);
    EXPECT_FALSE(d.landuseTable[1].phenoStarted);
}

TEST_F(LayerParameterGrids, MultipleStartTimesHoldTheCorrectedFixPointDays) {
    // Method 5 with five fix points in a table whose largest count is seven.
    landuse_entry five = make_entry(1, landuse_method_dynamic_3, {1, 50, 120, 200, 366}, 2.0, 0.5, 1.0);
    five.AltDep[3] = 0.02;
    five.ForcingThreshold.values = {-1, -1, 30, 80, -1, -1};
    landuse_entry seven = make_entry(2, landuse_method_variable_days, {1, 50, 100, 150, 200, 250, 366}, 1, 1, 1);
    defaultini& d = prepare({five, seven});
    d.generateMultiLayerParameterGrids(1);

    EXPECT_TRUE(d.cellFixPointsUsed);
    EXPECT_EQ(d.highestFixPointCount, 7);
    const int k = pool.find_grid("MultipleStartTimes1", false);
    ASSERT_GT(k, 0);
    EXPECT_EQ(d.multipleStartTimesIndex, k);
    EXPECT_EQ(pool[k].aux_value, 8);
    EXPECT_EQ(pool[k].write_code_units, 3);
    double*** levels = d.multipleStartTimesStacks.at(1);
    ASSERT_NE(levels, nullptr);
    // Column 2 lies at 500 m, column 5 at 800 m (and row 4, column 5 is outside).
    EXPECT_EQ(levels[1][1][2], 1);
    EXPECT_EQ(levels[2][1][2], 50);  // threshold 30, but the stage lies before day 60
    EXPECT_EQ(levels[3][1][2], -1);  // threshold 80 and day 120 still to come
    EXPECT_EQ(levels[3][1][5], -1);
    EXPECT_EQ(levels[4][1][2], 200);
    EXPECT_EQ(levels[6][1][2], -9999);
    EXPECT_EQ(levels[7][1][2], -9999);
    EXPECT_EQ(levels[0][1][2], 30);  // threshold of the last stage reached by day 60
    EXPECT_EQ(levels[0][rows][cols], -9999);
    // The release writes the end state of the start times before it frees them.
    d.write_ascii_grids = true;
    d.release();
    const std::string end_state = test::read_file(dir / "MultipleStartTimes1_End");
    EXPECT_THAT(end_state, HasSubstr("numlevels\t7"));
    EXPECT_FALSE(pool[k].in_use());

    // At 1400 m a fix point of day 120 with AltDep 0.02 lies at day 140.
    landuse_entry high = make_entry(1, landuse_method_dynamic_4, {1, 120, 366}, 2.0, 0.5, 1.0);
    high.AltDep[2] = 0.02;
    high.phenoFixIndex = -1;
    reset_all();
    defaultini& e = prepare({high});
    elevation[1][1] = 1400;
    e.generateMultiLayerParameterGrids(1);
    EXPECT_EQ(e.multipleStartTimesStacks.at(1)[2][1][1], 140);
}

TEST_F(LayerParameterGrids, RefusedStarts) {
    const struct {
        const char* name;
        int code;
        const char* message;
        double layer_code;  // of one domain cell, with code 31
    } cases[] = {
        {"no albedo", 12, "Albedo Grid not found for use within Landuse-Table.", 0},
        {"start day beyond the year", 150, "gives day 374 of the year", 0},
        {"layer code beyond the table", 31, "is no entry of the land use table", 2},
        {"layer code no int can hold", 31, "is no entry of the land use table", 1e12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        landuse_entry e = make_entry(1, landuse_method_dynamic_1, {1, 100, 200, 366}, 2.0, 0.5, 1.0);
        defaultini& d = prepare({e});
        if (c.code == 12) pool.release_grid(3);
        if (c.code == 150) {
            d.startDay = 40;
            d.startMonth = 12;
        }
        if (c.code == 31) layer1[2][2] = c.layer_code;
        EXPECT_EQ(test::thrown_code([&] { d.generateMultiLayerParameterGrids(1); }), c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
        reset_all();
    }
}

TEST_F(LayerParameterGrids, FirstUnknownLayerCodeInRowOrderIsTheOneReported) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        console.str("");
        omp_set_num_threads(threads);
        defaultini& d = prepare({make_entry(1, landuse_method_variable_days, {30, 120, 300}, 1.0, 0.5, 1.0)});
        layer1[3][4] = 7;
        layer1[2][5] = 9;
        EXPECT_EQ(test::thrown_code([&] { d.generateMultiLayerParameterGrids(1); }), 31);
        const std::string text = console_text();
        EXPECT_THAT(text, HasSubstr("land use 9 of layer 1 in row 2, column 5 is no entry"));
        EXPECT_THAT(text, Not(HasSubstr("land use 7")));
        reset_all();
    }
    omp_set_num_threads(omp_get_num_procs());
}

TEST_F(LayerParameterGrids, FirstFaultyFixPointInRowOrderIsTheOnlyOneLogged) {
    // Row r holds entry r, whose last fix point moves 0.25 r days per metre
    // above 400 m: every row has cells beyond day 366, the first one in row
    // 1, column 4 (700 m, day 375).
    std::vector<landuse_entry> entries;
    for (int j = 1; j <= rows; ++j) {
        landuse_entry e = make_entry(j, landuse_method_variable_days, {30, 120, 300}, 1.0, 0.5, 1.0);
        e.AltDep = {0, 0, 0, 0.25 * j};
        entries.push_back(e);
    }
    std::vector<std::string> logged;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        console.str("");
        const std::size_t diag_before = test::read_file(dir / "diag.xml").size();
        omp_set_num_threads(threads);
        defaultini& d = prepare(entries);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) {
                if (layer1[r][c] > 0) layer1[r][c] = r;
            }
        }
        EXPECT_EQ(test::thrown_code([&] { d.generateMultiLayerParameterGrids(1); }), 152);
        const std::string diag = test::read_file(dir / "diag.xml").substr(diag_before);
        EXPECT_THAT(diag, HasSubstr("altitude correction resulted in a Julian day of 375 for fix point 3"));
        EXPECT_EQ(diag.find("altitude correction"), diag.rfind("altitude correction"));
        logged.push_back(diag);
        logged.push_back(console_text());
        reset_all();
    }
    omp_set_num_threads(omp_get_num_procs());
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], logged[2]);  // the Diag entries
    EXPECT_EQ(logged[1], logged[3]);  // the console
}

TEST_F(LayerParameterGrids, ValuesDoNotDependOnTheThreadCount) {
    std::vector<landuse_entry> entries;
    for (int j = 1; j <= 3; ++j) {
        landuse_entry e = make_entry(j, landuse_method_variable_days, {30, 120, 300}, 1.0, 0.5, 1.0);
        e.LAI.values = {3.0 * j, 1.0 * j, 4.0 * j, 3.0 * j};
        e.AltDep = {0, 0.01 * j, -0.02, 0.03};
        entries.push_back(e);
    }
    entries[2].method = landuse_method_dynamic_4;  // per-cell start times
    // The small grid runs on one thread whatever the count; the large one in parallel.
    for (const auto& [grid_rows, grid_cols] : {std::pair{4, 5}, std::pair{150, 120}}) {
        rows = grid_rows;
        cols = grid_cols;
        SCOPED_TRACE(rows);
        std::vector<std::vector<double>> results;
        for (int threads : {1, 4}) {
            defaultini& d = prepare(entries);
            for (int r = 1; r <= rows; ++r) {
                for (int c = 1; c <= cols; ++c) {
                    if (layer1[r][c] > 0) layer1[r][c] = 1 + (r * 7 + c) % 3;
                    elevation[r][c] = 400.0 + (c % 5) * 100.0;
                }
            }
            omp_set_num_threads(threads);
            d.generateMultiLayerParameterGrids(1);
            std::vector<double> values;
            for (int k = 1; k <= d.standardGridCount + 2; ++k) {
                const matrix_3d* stack = pool[k].aux_data;
                for (int r = 1; r <= rows; ++r) {
                    for (int c = 1; c <= cols; ++c) {
                        values.push_back(pool[k].data[r][c]);
                        if (stack == nullptr) continue;
                        for (auto l = stack->first_level(); l <= stack->last_level(); ++l)
                            values.push_back((*stack)[l][r][c]);
                    }
                }
            }
            results.push_back(values);
            reset_all();
        }
        omp_set_num_threads(omp_get_num_procs());
        EXPECT_EQ(results[0], results[1]);
    }
}

}  // namespace
}  // namespace vandra
