// The evapotranspiration's real and snow steps and its lake section, on a
// small area whose potentials the tests set directly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/configuration_settings.h"
#include "tests/vertical/module_grids_fixture.h"
#include "vertical/real_et.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// Penman-Monteith, daily; the real statistics on (every zone, every step).
const char* const et_section =
    "[evapotranspiration]\n1 flow control\n1440 time interval\n1 method\n"
    "1 1 1 1 1 1 1 1 1 1 1 1\n0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2\n1.0 fk\n"
    "etp.grd\n0\netp.stat 0\netr.grd\n0\netr.stat 2001\nevap.grd\n0\nevap.stat 0\nevar.grd\n0\nevar.stat 2001\n"
    "snowev.grd\n0\nsnowev.stat 2001\neip.grd\n0\neip.stat 0\nrgex.stat 0\n"
    "0.23 1.77 -2.28 1.28\n0.072 -0.808 1.749 -0.239\n0.5 0.1\n1000\n4 5 6 7 8 9 10 9 8 7 6 5\n0.6 0.1\n"
    "cloud.stat 0\n";

const char* const lake_section = "[lake_model]\n1 flow control parameter\n1 initialization method\n0.08 albedo\n"
                                 "0.001 z0\n0 readgrids\n";

class RealEtStep : public test::module_grids_test {
protected:
    std::unique_ptr<verdunstungsmodellklasse> module;
    configuration_settings settings;

    void make_inputs(int rows, int cols, int layers) {
        make_area(rows, cols, "evapotranspiration");
        settings.landuseLayerCount = layers;
        setup.configuration = &settings;
        for (const char* name : {"[elevation_model]", "temperature", "temperature_night", "global_radiation",
                                 "air_humidity", "wind_speed", "albedo", "SurfaceEvaporationResistance"})
            add_grid(name, 1.0);
        if (layers > 1) add_grid("landuse", 1.0);
        for (int l = 1; l <= layers; ++l) {
            for (const char* base : {"landuse", "leaf_area_index", "root_depth", "vegetation_coverage_degree",
                                     "SurfaceCanopyResistance", "SurfaceIntercepResistance", "RoughnessLength"})
                add_grid(base + std::to_string(l), 1.0);
        }
        add_grid("soil_storage", 0.8);
        add_grid("available_soil_moisture", 100.0);
        g("zonegrid_soilmodel").at(1, 1) = -9999.0;  // outside the model area
    }
    void SetUp() override { make_inputs(3, 4, 1); }
    int build(const std::string& extra = "") {
        if (module) module->release();
        module.reset();
        write_control(std::string(et_section) + extra);
        int error = 0;
        module = std::make_unique<verdunstungsmodellklasse>(error, *log, setup);
        if (error == 0) module->TakeSoilGrids();
        return error;
    }
    double& at(const char* name, int r, int c) { return pool_grid(name)[r][c]; }
    // Sets the potentials of every cell as the potential step would leave them.
    void set_potentials(double transpiration, double soil) {
        for (int r = 1; r <= nrows; ++r) {
            for (int c = 1; c <= ncols; ++c) {
                if (r == 1 && c == 1) continue;
                for (int l = 1; l <= module->layers; ++l)
                    pool_grid("pot_transpiration" + std::to_string(l))[r][c] = transpiration;
                at("potential_evaporation", r, c) = soil;
            }
        }
    }
    std::string last_line(const char* file) {
        module->FlushStatistics();
        const std::string text = test::read_file(dir / file);
        const std::size_t end = text.find_last_not_of('\n');
        return text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
    }
};

// A table of cells, each with its own soil: the reduction below SB 0.6, the
// shortfall of a small store, no usable field capacity, and the totals.
TEST_F(RealEtStep, CellsAgainstTheCellStep) {
    add_grid("interception_evaporation0", 0.5);  // the interception's total
    ASSERT_EQ(build(), 0) << console.str();
    struct {
        int r, c;
        double sb, nfk, etp, soil;
        double real, evaporation, sb_after;
    } const cases[] = {
        {1, 2, 0.8, 100, 2, 1, 2, 1, 0.77},
        {1, 3, 0.3, 100, 2, 0, 1, 0, 0.29},   // theta 0.3: half
        {1, 4, 0.7, 1, 5, 1, 0.7, 0, 0},      // the store would fall to -4.3
        {2, 1, 0.6, 50, 3, 0, 3, 0, 0.54},    // theta 0.6: all of it
        {2, 2, 1.0, 0, 3, 1, 0, 0, 1.0},      // no usable field capacity: nothing taken, no division
        {2, 3, 0.9, -5, 3, 1, 0, 0, 0.9},
    };
    for (const auto& k : cases) {
        at("soil_storage", k.r, k.c) = k.sb;
        at("available_soil_moisture", k.r, k.c) = k.nfk;
        at("pot_transpiration1", k.r, k.c) = k.etp;
        at("potential_evaporation", k.r, k.c) = k.soil;
        at("snow_evaporation", k.r, k.c) = 0.25;
    }
    module->RealStep(24, 15, 6, 2001);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.r << "," << k.c);
        EXPECT_NEAR(at("real_transpiration1", k.r, k.c), k.real, 1e-12);
        EXPECT_NEAR(at("real_evaporation", k.r, k.c), k.evaporation, 1e-12);
        EXPECT_NEAR(at("soil_storage", k.r, k.c), k.sb_after, 1e-12);
        // The total: transpiration, interception, snow and soil evaporation.
        EXPECT_NEAR(at("real_transpiration0", k.r, k.c), k.real + 0.5 + 0.25 + k.evaporation, 1e-12);
    }
    EXPECT_EQ(at("real_transpiration1", 1, 1), -9999.0);
    EXPECT_EQ(at("real_transpiration0", 1, 1), -9999.0);
    set_potentials(0, 0);
    module->RealStep(24, 16, 6, 2001);
    EXPECT_DOUBLE_EQ(at("real_transpiration0", 3, 3), 0.5);
    // The module's sums over the two steps.
    const real_et_balance& b = module->balance[1];
    EXPECT_NEAR(b.from_soil, 2 + 1 + 0.7 + 3, 1e-12);
    EXPECT_NEAR(b.soil_evaporation, 1, 1e-12);
    EXPECT_NEAR(b.interception, 2 * 11 * 0.5, 1e-12);
    EXPECT_NEAR(b.total, b.from_soil + b.soil_evaporation + b.interception + 2 * 6 * 0.25, 1e-12);
    EXPECT_EQ(b.from_pond, 0);
}

TEST_F(RealEtStep, SoilEvaporationOncePerCellAndLayersWithoutLandUse) {
    make_inputs(3, 4, 3);
    ASSERT_EQ(build(), 0) << console.str();
    set_potentials(1, 2);
    g("landuse2").at(2, 2) = -9999;
    module->RealStep(24, 15, 6, 2001);
    EXPECT_DOUBLE_EQ(at("real_transpiration1", 2, 2), 1);
    EXPECT_EQ(at("real_transpiration2", 2, 2), 0);
    EXPECT_DOUBLE_EQ(at("real_transpiration3", 2, 2), 1);
    EXPECT_DOUBLE_EQ(at("real_evaporation", 2, 2), 2);
    EXPECT_NEAR(at("soil_storage", 2, 2), 0.8 - 4.0 / 100, 1e-12);
    EXPECT_NEAR(at("soil_storage", 3, 3), 0.8 - 5.0 / 100, 1e-12);
    EXPECT_DOUBLE_EQ(at("real_transpiration0", 3, 3), 5);
}

// Glacier shares: a whole glacier is passed over; a part weighs the statistic.
TEST_F(RealEtStep, Glaciers) {
    add_grid("ice_firn", 0.0);
    g("ice_firn").at(2, 2) = 1.0;
    g("ice_firn").at(2, 3) = 0.5;
    ASSERT_EQ(build(), 0) << console.str();
    set_potentials(2, 0);
    module->RealStep(24, 15, 6, 2001);
    EXPECT_EQ(at("real_transpiration1", 2, 2), 0);  // as the potential step left it
    EXPECT_EQ(at("soil_storage", 2, 2), 0.8);
    EXPECT_DOUBLE_EQ(at("real_transpiration1", 2, 3), 2);
    // 9 glacier-free cells and a half one with 2 mm each (its glacier half 0), the glacier cell not at all.
    EXPECT_THAT(last_line("etr_Layer_1.stat"), HasSubstr("\t1.9000\t1.9000"));
    EXPECT_NEAR(module->balance[1].from_soil, 10 * 2.0, 1e-12);
}

TEST_F(RealEtStep, LakeSection) {
    // Without "lake_codes" nothing is read.
    ASSERT_EQ(build(lake_section), 0) << console.str();
    module->ReadLakeSection("[lake_model]");
    EXPECT_THAT(console.str(), HasSubstr("no LAKE-grid was found in evapotranspiration\nLake modelling is switched off for evapotranspiration."));
    EXPECT_EQ(module->lake_switch, 0);
    module->release();  // its pool entries free before the test adds grids
    module.reset();
    add_grid("lake_codes", -9999.0);
    ASSERT_EQ(build(lake_section), 0) << console.str();
    EXPECT_THROW(
        try { module->ReadLakeSection("[lake_model]"); } catch (int code) {
            EXPECT_EQ(code, 28);
            throw;
        },
        int);
    EXPECT_THAT(console.str(), HasSubstr("LAKE-grid was found, but no POND-Grid"));
    module->release();
    module.reset();
    add_grid("ponding_storage_top", 0.0);
    std::string wrong = lake_section;
    wrong.replace(wrong.find("1 initialization"), 1, "3");
    ASSERT_EQ(build(wrong), 0) << console.str();
    EXPECT_THROW(
        try { module->ReadLakeSection("[lake_model]"); } catch (int code) {
            EXPECT_EQ(code, 211);
            throw;
        },
        int);
    EXPECT_THAT(console.str(), HasSubstr("Error in initialization method for [lake_model].\nAllowed values"));
    ASSERT_EQ(build(lake_section), 0) << console.str();
    module->ReadLakeSection("[lake_model]");
    EXPECT_EQ(module->lake_switch, 1);
    EXPECT_DOUBLE_EQ(module->albedo_open_water, 0.08);
    EXPECT_DOUBLE_EQ(module->z0_open_water, 0.001);
    EXPECT_NE(module->ponding, nullptr);
}

// A lake cell with a pond: transpiration from the pond, none from the soil;
// in the potential step open water has no interception or soil evaporation.
TEST_F(RealEtStep, PondLakes) {
    add_grid("lake_codes", -9999.0);
    add_grid("ponding_storage", 0.0);
    g("lake_codes").at(2, 2) = 4;
    g("ponding_storage").at(2, 2) = 3;
    g("lake_codes").at(2, 3) = 4;
    g("ponding_storage").at(2, 3) = 0.5;  // too little to draw from
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 4; ++c) {
            g("temperature").at(r, c) = 15;
            g("global_radiation").at(r, c) = 4000;
            g("air_humidity").at(r, c) = 0.6;
            g("wind_speed").at(r, c) = 2;
            g("leaf_area_index1").at(r, c) = 3;
            g("SurfaceCanopyResistance1").at(r, c) = 60;
            g("RoughnessLength1").at(r, c) = 0.1;
            g("albedo").at(r, c) = 0.2;
            g("SurfaceEvaporationResistance").at(r, c) = 150;
        }
    }
    ASSERT_EQ(build(lake_section), 0) << console.str();
    module->ReadLakeSection("[lake_model]");
    module->PotentialStep(24, 15, 6, 2001);
    EXPECT_EQ(at("potential_InterceptionEvap1", 2, 2), 0);
    EXPECT_EQ(at("potential_evaporation", 2, 2), 0);
    EXPECT_GT(at("pot_transpiration1", 2, 2), at("pot_transpiration1", 3, 3));  // darker, no canopy resistance
    EXPECT_GT(at("potential_evaporation", 3, 3), 0);

    set_potentials(5, 1);
    module->RealStep(24, 15, 6, 2001);
    // 3 mm of pond, 5 mm potential: 3 mm real, the pond empty, 2 mm left potential.
    EXPECT_DOUBLE_EQ(at("real_transpiration1", 2, 2), 3);
    EXPECT_EQ(g("ponding_storage").at(2, 2), 0);
    EXPECT_DOUBLE_EQ(at("pot_transpiration1", 2, 2), 2);
    EXPECT_DOUBLE_EQ(at("real_evaporation", 2, 2), 1);  // the pond is gone: the soil evaporates
    EXPECT_DOUBLE_EQ(at("soil_storage", 2, 2), 0.79);
    EXPECT_EQ(g("ponding_storage").at(2, 3), 0.5);
    EXPECT_NEAR(at("soil_storage", 2, 3), 0.74, 1e-12);
    EXPECT_DOUBLE_EQ(module->balance[1].from_pond, 3);
}

// Snow evaporation from a stand-in for the snow model's solid storage.
TEST_F(RealEtStep, SnowEvaporation) {
    add_grid("GlacierizedCells", 0.0);
    add_grid("SnowEvaporation_onGlacier", 0.0);
    add_grid("TotalSnowStorage_onGlacier", 0.0);
    add_grid("SolidSnowStorage_onGlacier", 0.0);
    test::test_grid& snow = add_grid("stand_in_snow", 2.0);
    g("GlacierizedCells").at(3, 3) = 0.5;
    g("SolidSnowStorage_onGlacier").at(3, 3) = 1.0;
    g("GlacierizedCells").at(3, 4) = 1.0;
    g("SolidSnowStorage_onGlacier").at(3, 4) = 10.0;
    snow.at(2, 3) = 0;
    ASSERT_EQ(build(), 0) << console.str();
    module->SnowEvaporationStep(24, 15, 6, 2001);  // no storage set: nothing
    EXPECT_EQ(snow.at(2, 2), 2.0);
    module->SetSnowStorage(snow.rows());
    set_potentials(1.5, 1);
    module->SnowEvaporationStep(24, 15, 6, 2001);
    // 2 mm of snow, 1.5 mm transpiration and 1 mm soil potential.
    EXPECT_DOUBLE_EQ(at("snow_evaporation", 2, 2), 2);
    EXPECT_EQ(at("pot_transpiration1", 2, 2), 0);
    EXPECT_DOUBLE_EQ(at("potential_evaporation", 2, 2), 0.5);
    EXPECT_EQ(snow.at(2, 2), 0);
    EXPECT_EQ(at("snow_evaporation", 2, 3), 0);  // no snow
    EXPECT_DOUBLE_EQ(at("pot_transpiration1", 2, 3), 1.5);
    // Half glacier: the glacier part works on the potentials as they were.
    EXPECT_DOUBLE_EQ(at("snow_evaporation", 3, 3), 2);
    EXPECT_DOUBLE_EQ(at("SnowEvaporation_onGlacier", 3, 3), 1);
    EXPECT_EQ(g("SolidSnowStorage_onGlacier").at(3, 3), 0);
    // Whole glacier: only the glacier's snow evaporates, the potentials stay.
    EXPECT_EQ(at("snow_evaporation", 3, 4), 0);
    EXPECT_EQ(snow.at(3, 4), 2.0);
    EXPECT_DOUBLE_EQ(at("SnowEvaporation_onGlacier", 3, 4), 2.5);
    EXPECT_DOUBLE_EQ(g("SolidSnowStorage_onGlacier").at(3, 4), 7.5);
    EXPECT_DOUBLE_EQ(at("pot_transpiration1", 3, 4), 1.5);
    // The storages lost what evaporated, by the module's own sums.
    const real_et_balance& b = module->balance[1];
    EXPECT_DOUBLE_EQ(b.snow_evaporation, 9 * 2.0);
    EXPECT_DOUBLE_EQ(b.glacier_snow_evaporation, 3.5);
    // The statistic: 9 cells with 2 mm of 11.
    EXPECT_THAT(last_line("snowev.stat"), HasSubstr("\t1.6364"));

    // Snow methods whose cover does not evaporate: the potentials vanish under snow.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) snow.at(r, c) = c == 2 ? 5.0 : 0.0;
    module->SetSnowMethod(5);
    set_potentials(1.5, 1);
    module->SnowEvaporationStep(24, 16, 6, 2001);
    EXPECT_EQ(at("pot_transpiration1", 2, 2), 0);
    EXPECT_EQ(at("potential_evaporation", 2, 2), 0);
    EXPECT_EQ(at("snow_evaporation", 2, 2), 0);
    EXPECT_EQ(snow.at(2, 2), 5.0);
    EXPECT_DOUBLE_EQ(at("pot_transpiration1", 2, 3), 1.5);
    // Their vapour exchange comes from the snow model's energy balance, which
    // writes it into "snow_evaporation" after this step: the real step takes
    // it into the total and into the balance, here vapour deposited on the snow.
    const double counted = module->balance[1].snow_evaporation;
    at("snow_evaporation", 2, 2) = -0.4;
    module->RealStep(24, 16, 6, 2001);
    EXPECT_DOUBLE_EQ(at("real_transpiration0", 2, 2), -0.4);
    EXPECT_NEAR(module->balance[1].snow_evaporation - counted, -0.4, 1e-12);
}

TEST_F(RealEtStep, SameBytesForOneAndEightThreads) {
    make_inputs(150, 120, 2);
    add_grid("ice_firn", 0.0);
    add_grid("stand_in_snow", 0.0);
    std::vector<std::vector<double>> results;
    std::vector<std::string> statistics;
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        for (int r = 1; r <= 150; ++r) {
            for (int c = 1; c <= 120; ++c) {
                g("soil_storage").at(r, c) = 0.1 + 0.9 * ((r * 7 + c) % 10) / 10;
                g("available_soil_moisture").at(r, c) = 20 + (r + c) % 50;
                g("ice_firn").at(r, c) = (r + c) % 17 == 0 ? 0.3 : 0.0;
                g("stand_in_snow").at(r, c) = (r * c) % 5 * 0.4;
                g("landuse2").at(r, c) = (r + 3 * c) % 7 == 0 ? -9999 : 1;
            }
        }
        ASSERT_EQ(build(), 0) << console.str();
        module->SetSnowStorage(g("stand_in_snow").rows());
        std::vector<double> out;
        for (int day = 1; day <= 3; ++day) {
            for (int r = 1; r <= 150; ++r) {
                for (int c = 1; c <= 120; ++c) {
                    for (int l = 1; l <= 2; ++l)
                        pool_grid("pot_transpiration" + std::to_string(l))[r][c] = 0.3 * l + 0.01 * ((r + day) % 9);
                    at("potential_evaporation", r, c) = 0.02 * (c % 30);
                    at("snow_evaporation", r, c) = 0;
                }
            }
            module->SnowEvaporationStep(24, day, 6, 2001);
            module->RealStep(24, day, 6, 2001);
            for (const char* name : {"real_transpiration0", "real_transpiration2", "real_evaporation",
                                     "snow_evaporation", "soil_storage", "stand_in_snow"})
                for (int r = 1; r <= 150; ++r) out.insert(out.end(), pool_grid(name)[r] + 1, pool_grid(name)[r] + 121);
        }
        const real_et_balance& b = module->balance[1];
        out.insert(out.end(), {b.from_soil, b.soil_evaporation, b.snow_evaporation, b.total});
        module->FlushStatistics();
        statistics.push_back(test::read_file(dir / "etr.stat") + test::read_file(dir / "etr_Layer_2.stat") +
                             test::read_file(dir / "evar.stat") + test::read_file(dir / "snowev.stat"));
        results.push_back(out);
    }
    omp_set_num_threads(2);
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0);
    EXPECT_EQ(statistics[0], statistics[1]);
}

}  // namespace
}  // namespace vandra
