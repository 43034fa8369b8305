#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

// The fixture catchment (tests/tables/init/data/catchment): 4 x 3 cells, zones
// 1 and 2 with the last cell of row 3 outside; multilayer land use 100 (layers
// 10, 20, 30) and 200 (layer 20); land-use classes 10, 20, 30; soils 3, 4.
class InitialisationSequence : public test::ConfigTest {
protected:
    int calls = 0;
    std::vector<int> done_at;  // calls after which the flag was set

    defaultini& make_catchment(const std::string& replace_from = "", const std::string& replace_to = "") {
        const fs::path source = fs::path(VANDRA_TEST_DATA_DIR) / "catchment";
        for (const auto& f : fs::directory_iterator(source)) fs::copy_file(f.path(), dir / f.path().filename().string());
        std::string text = test::read_file(dir / "catchment.ini");
        if (!replace_from.empty()) {
            const auto at = text.find(replace_from);
            EXPECT_NE(at, std::string::npos) << replace_from;
            if (at != std::string::npos) text.replace(at, replace_from.size(), replace_to);
        }
        return make(text);
    }

    // Calls the sequence until its flag is set (at most 40 times).
    void run(defaultini& d) {
        unsigned char done = 0;
        while (done == 0 && calls < 40) {
            EXPECT_EQ(d.initialiseStaticData(done), 0);
            ++calls;
            if (done != 0) done_at.push_back(calls);
        }
    }

    double cell(const std::string& grid_name, int row, int column) const {
        const int k = pool.find_grid(grid_name, false);
        EXPECT_GT(k, 0) << grid_name;
        if (k <= 0) return -1e300;
        return pool[k].data[row][column];
    }
};

TEST_F(InitialisationSequence, CatchmentRunsTwentyFourCallsIntoTheWholeStaticData) {
    defaultini& d = make_catchment();
    run(d);
    EXPECT_EQ(calls, 24);
    EXPECT_EQ(done_at, std::vector<int>{24});
    EXPECT_EQ(d.initialised, 1);
    EXPECT_FALSE(d.control_file_is_open());

    // Preprocessed copy and the output settings read from it.
    EXPECT_EQ(d.preprocessedControlFileName, (dir / "run.ini").string() + ".$$$");
    EXPECT_EQ(d.control_file_name(), d.preprocessedControlFileName);
    EXPECT_TRUE(fs::exists(d.preprocessedControlFileName));
    EXPECT_EQ(d.timeStepMinutes, 60);
    EXPECT_EQ(d.timeStepHours, 1);
    EXPECT_EQ(d.endDateCode, 186100774);
    EXPECT_EQ(d.radiationCorrectionSwitch, 1);
    EXPECT_EQ(d.irrigationSwitch, 0);

    // Geometry from the zone grid, one instance over all rows.
    EXPECT_EQ(d.ncols, 4);
    EXPECT_EQ(d.nrows, 3);
    EXPECT_EQ(d.xllcorner, 1000);
    EXPECT_EQ(d.cellsize, 100);
    EXPECT_EQ(d.first_row, 1);
    EXPECT_EQ(d.last_row, 3);
    EXPECT_EQ(d.zoneGrid, pool[1].data);
    EXPECT_EQ(d.elevationGrid, pool[2].data);
    EXPECT_EQ(d.getMaximumElevation(), 750);
    EXPECT_EQ(d.zoneCount, 2);

    // Standard grids: read, or made from the default inside the domain.
    EXPECT_EQ(cell("constant_grid", 1, 1), 5);
    EXPECT_EQ(cell("constant_grid", 3, 4), -9999);
    const standard_grid_settings& constant = d.gridSettings[static_cast<std::size_t>(pool.find_grid("constant_grid", false))];
    ASSERT_TRUE(constant.savedCopy);
    EXPECT_EQ(constant.savedCopy[2][2], 5);
    EXPECT_EQ(constant.savedCopy[3][4], -9999);
    // The variable grid albedo, then set from the table for the layer-1 codes.
    EXPECT_EQ(d.firstVariableGrid, pool.find_grid("albedo", false));
    EXPECT_EQ(d.variableGridCount, 1);
    EXPECT_DOUBLE_EQ(cell("albedo", 1, 1), 0.2);  // 100 -> layer 1 class 10
    EXPECT_DOUBLE_EQ(cell("albedo", 1, 3), 0.3);  // 200 -> layer 1 class 20
    EXPECT_EQ(cell("albedo", 3, 4), -9999);

    // Codes renumbered to table positions; layers from the multilayer table.
    EXPECT_EQ(d.landuseLayerCount, 3);
    EXPECT_EQ(cell("landuse", 1, 1), 1);
    EXPECT_EQ(cell("landuse", 1, 3), 2);
    EXPECT_EQ(cell("soil_types", 1, 3), 2);
    EXPECT_EQ(cell("landuse1", 1, 1), 1);
    EXPECT_EQ(cell("landuse2", 1, 1), 2);
    EXPECT_EQ(cell("landuse3", 1, 1), 3);
    EXPECT_EQ(cell("landuse1", 1, 3), 2);
    EXPECT_EQ(cell("landuse2", 1, 3), -9999);
    EXPECT_EQ(cell("landuse1", 3, 4), -9999);
    EXPECT_EQ(d.multilayerTable[1].landuseLayers[3], 3);

    // Per-layer parameters at 1 January, hour 1 (day 1 lies between the last
    // fix point of the year before, day 250 - 366, and day 100).
    const double day1 = (100.0 - 1) / 216, day1_next = (1.0 + 116) / 216;
    EXPECT_DOUBLE_EQ(cell("leaf_area_index1", 1, 1), 4 * day1 + 1 * day1_next);
    EXPECT_DOUBLE_EQ(cell("leaf_area_index3", 1, 1), 8 * day1 + 5 * day1_next);
    EXPECT_DOUBLE_EQ(cell("root_depth1", 1, 1), 1.4 * day1 + 1.1 * day1_next);
    EXPECT_EQ(cell("root_depth1", 1, 3), 0.01);  // 0.005 raised to the limit
    EXPECT_EQ(cell("vegetation_coverage_degree1", 1, 3), 1);  // 1.2 limited to 1
    EXPECT_EQ(cell("VegetationStop2", 1, 1), -1);
    EXPECT_EQ(cell("VegetationDuration2", 1, 1), 0);
    EXPECT_EQ(cell("leaf_area_index2", 1, 3), -9999);  // entry 200 has no second layer
    EXPECT_EQ(cell("root_depth3", 3, 4), -9999);       // outside the domain
    EXPECT_EQ(pool.find_grid("SumOfForcingUnits1", false), 0);
    EXPECT_GT(pool.find_grid("SurfaceEvaporationResistance", false), 0);

    // Derived grids of the later steps exist under their names.
    for (const char* name : {"CellSizeX", "CellSizeY", "RelCellArea", "CoordX", "CoordY", "slope_angle",
                             "slope_aspect", "available_soil_moisture", "hydraulic_conductivity",
                             "fillable_porosity", "regression_regions", "regression_weights1", "MPIRegions"}) {
        EXPECT_GT(pool.find_grid(name, false), 0) << name;
    }
    EXPECT_EQ(cell("CoordX", 1, 1), 1000 + 50.0 - 50.0);

    const std::string log_text = console_text();
    for (const char* line : {"before reading variable grids0", "generateMultiLayerParameterGrids...",
                             "check_SOIL_Codes...", "make_nFK_kWert_and_Na...", "make_Slope_and_Aspect...",
                             "check_ice_firn_grid...", "MakeRegionWeightGrids...", "GetCouplingParameters..."}) {
        EXPECT_THAT(log_text, HasSubstr(line));
    }
    EXPECT_THAT(log_text, Not(HasSubstr("check_irrig_Codes")));

    // The statistic file of the standard grid that names one.
    d.createStandardGridStatistics();
    EXPECT_TRUE(fs::exists(dir / "constant.stat"));

    // Every grid is freed once; the pool keeps nothing of the static data.
    const int last = d.standardGridCount + 2;
    d.release();
    for (int k = 1; k <= last; ++k) EXPECT_FALSE(pool[k].in_use()) << k;
    EXPECT_TRUE(d.landuseTable.empty());
    EXPECT_TRUE(d.landuseLayerGrids.empty());
    // The derived grids go with the pool, not only when the object dies.
    for (const derived_grid* g : {&d.cellSizeX, &d.relCellArea, &d.coordY, &d.slopeAspect, &d.availableSoilMoisture,
                                  &d.regressionRegions, &d.regressionWeights[1]}) {
        EXPECT_TRUE(g->owned.empty());
        EXPECT_EQ(g->data, nullptr);
        EXPECT_EQ(g->index, 0);
    }
    EXPECT_EQ(d.rel_cell_area, nullptr);
}

TEST_F(InitialisationSequence, WithoutMultilayerTableTheLandUseGridIsLayerOne) {
    defaultini& d = make_catchment("[multilayer_landuse]\n2\n", "[no_multilayer_landuse]\n2\n");
    // The grid then holds land-use classes.
    dir.write("landuse.asc",
              "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n"
              "10 10 30 30\n10 30 30 10\n10 10 30 -9999\n");
    run(d);
    EXPECT_EQ(calls, 24);
    EXPECT_EQ(pool.find_grid("landuse", true), 0);
    const int layer1 = pool.find_grid("landuse1", false);
    ASSERT_GT(layer1, 0);
    EXPECT_EQ(d.landuseLayerCount, 1);
    ASSERT_EQ(d.landuseLayerGrids.size(), 2u);
    EXPECT_EQ(d.landuseLayerGrids[0], pool[layer1].data);
    EXPECT_EQ(d.landuseLayerGrids[1], pool[layer1].data);
    EXPECT_EQ(cell("landuse1", 1, 3), 3);
    EXPECT_GT(pool.find_grid("root_depth1", false), 0);
    EXPECT_EQ(pool.find_grid("root_depth2", false), 0);
    // The land-use grid and layer 1 are one grid, freed once.
    d.release();
    EXPECT_FALSE(pool[layer1].in_use());
}

TEST_F(InitialisationSequence, WithoutLandUseGridNoLayerGrids) {
    defaultini& d = make_catchment(
        "3       number of standard grids\nlanduse.asc landuse fillcode = 0 readcode = 1 writecode = 0\n",
        "2       number of standard grids\n");
    // Steps 0 to 14; the soil grids of step 17 need a root depth of layer 1.
    unsigned char done = 0;
    for (int i = 0; i < 15; ++i) d.initialiseStaticData(done);
    EXPECT_EQ(d.initStep, 15);
    EXPECT_TRUE(d.landuseLayerGrids.empty());
    EXPECT_EQ(pool.find_grid("root_depth1", true), 0);
    EXPECT_THAT(console_text(), Not(HasSubstr("generateMultiLayerParameterGrids")));
    d.release();
}

TEST_F(InitialisationSequence, RestoredCodeGridsHoldTablePositions) {
    // Land use and soil re-read each day and restored two steps after.
    defaultini& d = make_catchment(
        "landuse.asc landuse fillcode = 0 readcode = 1 writecode = 0\nsoil.asc soil_types fillcode = 0 readcode = 1 "
        "writecode = 0\n",
        "landuse.asc landuse fillcode = 0 readcode = 1 writecode = 0 periodicity = 1 D 1 persistent = 0 2\n"
        "soil.asc soil_types fillcode = 0 readcode = 1 writecode = 0 periodicity = 1 D 1 persistent = 0 2\n");
    run(d);
    ASSERT_EQ(calls, 24);
    const std::string header = "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n";
    dir.write("landuse.asc_2000010101", header + "200 200 200 200\n200 200 200 200\n200 200 200 -9999\n");
    dir.write("soil.asc_2000010101", header + "4 4 4 4\n4 4 4 4\n4 4 4 -9999\n");
    dir.write("const.asc_2000010101", header + "5 5 5 5\n5 5 5 5\n5 5 5 -9999\n");
    for (std::int64_t hour = 1; hour <= 3; ++hour) {
        SCOPED_TRACE(hour);
        ASSERT_EQ(test::thrown_code([&] { d.updatePeriodicGrids(hour, 1, 1, 2000, 60); }), 0) << console_text();
        // Read at hour 1 (200 is position 2, its layer 1 class 20 position 2,
        // soil 4 position 2), the initial positions again from hour 3 on.
        const double landuse = hour < 3 ? 2 : 1;
        EXPECT_EQ(cell("landuse", 1, 1), landuse);
        EXPECT_EQ(cell("landuse1", 1, 1), landuse);
        EXPECT_EQ(cell("landuse2", 1, 1), hour < 3 ? -9999 : 2);
        EXPECT_EQ(cell("soil_types", 1, 1), hour < 3 ? 2 : 1);
        EXPECT_EQ(cell("soil_types", 1, 3), 2);
    }
    d.release();
}

TEST_F(InitialisationSequence, FailuresStopAtTheirStepWithTheirCode) {
    const struct {
        const char* name;
        const char* from;
        const char* to;
        int code;
        int failing_call;
        const char* message;
    } cases[] = {
        {"no radiation correction", "[radiation_correction]", "[no_radiation_correction]", 17, 6,
         "[radiation_correction]"},
        {"missing zone grid file", "zones.asc\n[elevation_model]", "absent/zones.asc\n[elevation_model]", 21, 7,
         "absent/zones.asc"},
        {"unknown land-use code", "200 meadow", "201 meadow", 311, 14, "is not present in the multilayer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        calls = 0;
        defaultini& d = make_catchment(c.from, c.to);
        unsigned char done = 0;
        int code = 0;
        while (done == 0 && code == 0 && calls < 40) {
            ++calls;
            code = test::thrown_code([&] { d.initialiseStaticData(done); });
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(calls, c.failing_call);
        EXPECT_EQ(done, 0);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
        d.release();
        ini.reset();
        for (const auto& f : fs::directory_iterator(dir.path())) {
            if (f.path().filename() != "diag.xml") fs::remove(f.path());
        }
    }
}

}  // namespace
}  // namespace vandra
