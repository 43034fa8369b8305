/*
 * Builds the evapotranspiration module from a control section written on the fly and checks its
 * settings, error codes and grid values against small synthetic inputs. The fixture fills the grid
 * pool with uniform values, build() turns a map of section lines into a control file and
 * constructs the module from it, and the tests then call PotentialStep and read the results back
 * from the pool. The module and the tests share the pool grids, so a value changed through g()
 * takes effect at the next step. One test runs the same steps with 1 and 8 threads and compares
 * the results byte by byte.
 */
#include "vertical/verdunstungsmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vertical/module_grids_fixture.h"
#include "vertical/pet_methods.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// The section's lines; tests replace one by its key.
std::map<std::string, std::string> default_lines(int method, int step) {
    // The step goes into the head line in minutes: 1440 is a day, 60 an hour, 4320 three days.
    // Only the etp statistic has a code other than 0, which is why the tests look for etp.stat.
    return {
        {"head", "1 flow control\n" + std::to_string(step) + " time interval"},
        {"method", std::to_string(method) + " method"},
        {"pec", "0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2 1.3 1.4 1.5 1.6"},
        {"fh", "0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22"},
        {"fk", "1.0 fk"},
        {"etp", "etp.grd\n0 write\netp.stat 2001 statistic"},
        {"etr", "etr.grd\n0 write\netr.stat 0 statistic"},
        {"evap", "evap.grd\n0 write\nevap.stat 0 statistic"},
        {"evar", "evar.grd\n0 write\nevar.stat 0 statistic"},
        {"snow", "snowev.grd\n0 write\nsnowev.stat 0 statistic"},
        {"eip", "eip.grd\n0 write\neip.stat 0 statistic"},
        {"rgex", "rgex.stat 0 statistic"},
        {"c", "0.23 1.77 -2.28 1.28 C0..C3"},
        {"cs", "0.072 -0.808 1.749 -0.239 CS0..CS3"},
        {"tau", "0.5 0.1 tau"},
        {"za", "1000 zA"},
        {"amplitude", "4 5 6 7 8 9 10 9 8 7 6 5 amplitude"},
        {"fday", "0.6 0.1 fday annual"},
        {"cloud", "cloud.stat 0"},
    };
}

// The keys are listed by hand because the section is read in a fixed order, while a std::map would
// hand them out alphabetically. A replaced line therefore keeps its place, and a key missing from
// the map makes at() throw.
std::string section_text(const std::map<std::string, std::string>& l) {
    std::string s = "[evapotranspiration]\n";
    for (const char* k : {"head", "method", "pec", "fh", "fk", "etp", "etr", "evap", "evar", "snow", "eip", "rgex",
                          "c", "cs", "tau", "za", "amplitude", "fday", "cloud"})
        s += l.at(k) + "\n";
    return s;
}

class EvapotranspirationTest : public test::module_grids_test {
protected:
    std::unique_ptr<verdunstungsmodellklasse> module;

    void SetUp() override { make_inputs(3, 4); }
    // Runs from SetUp with 3 by 4 cells and again from the thread test with a larger area. Uniform
    // inputs let the tests compute the expected result of a cell from the same constants.
    void make_inputs(int rows, int cols) {
        make_area(rows, cols, "evapotranspiration");
        add_grid("[elevation_model]", 400.0);
        add_grid("temperature", 15.0);
        add_grid("temperature_14", 20.0);
        add_grid("temperature_night", 15.0);
        add_grid("global_radiation", 4000.0);
        add_grid("air_humidity", 0.6);
        add_grid("air_humidity_14", 0.5);
        add_grid("wind_speed", 2.0);
        add_grid("albedo", 0.2);
        add_grid("landuse1", 5.0);
        add_grid("leaf_area_index1", 3.0);
        add_grid("root_depth1", 1.0);
        add_grid("vegetation_coverage_degree1", 0.9);
        add_grid("SurfaceCanopyResistance1", 60.0);
        add_grid("SurfaceIntercepResistance1", 0.0);
        add_grid("RoughnessLength1", 0.1);
        add_grid("SurfaceEvaporationResistance", 150.0);
        // This cell is the probe for nodata handling: the tests expect -9999 in it after
        // construction and after a step, while cell (2,2) stands for the computed ones.
        g("zonegrid_soilmodel").at(1, 1) = -9999.0;  // outside the model area
    }
    // Returns the error code of the constructor, 0 on success. The previous module is released and
    // destroyed before the control file is rewritten, so two modules never hold their grids at the
    // same time and a test can build several in a row.
    int build(const std::map<std::string, std::string>& lines) {
        if (module) module->release();
        module.reset();
        write_control(section_text(lines));
        int error = 0;
        module = std::make_unique<verdunstungsmodellklasse>(error, *log, setup);
        return error;
    }
};

TEST_F(EvapotranspirationTest, ReadsTheSectionAndOffersItsGrids) {
    ASSERT_EQ(build(default_lines(1, 1440)), 0) << console.str();
    EXPECT_EQ(module->method, 1);
    // The twelve monthly values sit at 1 to 12, with December repeated at 0 and January at 13, so
    // that the month before January and the month after December can be looked up without a
    // wrap-around.
    EXPECT_DOUBLE_EQ(module->pec[0], 1.6);   // December in front
    EXPECT_DOUBLE_EQ(module->pec[13], 0.5);  // January behind
    EXPECT_DOUBLE_EQ(module->fk, 1.0);
    // The threshold is the smaller stationary point of the cubic on the cs line. Its derivative
    // -0.808 + 3.498 x - 0.717 x^2 is 0 at x = (3.498 - sqrt(12.2360 - 2.3173)) / 1.434 = 0.2431.
    EXPECT_NEAR(module->x0, 0.24310, 1e-5);
    EXPECT_DOUBLE_EQ(module->f_day, 0.6);
    // The months count from 1: the seventh number of the amplitude line, 10, is July's.
    EXPECT_DOUBLE_EQ(module->amplitude[7], 10.0);
    for (const char* name : {"pot_transpiration0", "pot_transpiration1", "real_transpiration0", "real_transpiration1",
                             "potential_InterceptionEvap0", "potential_InterceptionEvap1", "potential_evaporation",
                             "real_evaporation", "snow_evaporation", "AspectCorrectedGlobalRadiation", "cloudiness",
                             "SSDTemp"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(pool_grid(name), nullptr);
        // Right after construction the grids already hold nodata outside the area and a start
        // value inside, which is 0 except for the 0.5 of SSDTemp.
        EXPECT_EQ(pool_grid(name)[1][1], -9999.0);
        EXPECT_EQ(pool_grid(name)[2][2], std::string(name) == "SSDTemp" ? 0.5 : 0.0);
    }
    // A layer's file name gets _Layer_1 in front of the extension, while the grid of index 0 keeps
    // the name from the section. The statistic files follow the same pattern.
    EXPECT_EQ(pool[pool.find_grid("pot_transpiration1", true)].file_name, "etp_Layer_1.grd");
    EXPECT_EQ(pool[pool.find_grid("pot_transpiration0", true)].file_name, "etp.grd");
    // The potential-transpiration statistic is on: its header names the method.
    std::ifstream stat(dir / "etp.stat");
    std::stringstream text;
    text << stat.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("pot_transpiration0(Penman/Monteith)__submodel:evapotranspiration"));
    EXPECT_TRUE(std::filesystem::exists(dir / "etp_Layer_1.stat"));
}

TEST_F(EvapotranspirationTest, SectionChecks) {
    // Each case spoils one thing, so that no other check can answer first. The coefficients 0.04 +
    // 1.78 - 2.28 + 1.46 still sum to 1, which leaves only the range of C0 to fail. In the Hamon
    // case the replaced line equals the default one and the step of 720 minutes is what is
    // refused.
    struct {
        const char* label;
        int method, step;
        const char* key;
        const char* line;
        int code;
        const char* message;
    } const cases[] = {
        {"Hamon hourly", 2, 720, "method", "2 method", 44, "for daily time steps or larger"},
        {"eleven PEC values", 2, 1440, "pec", "1 1 1 1 1 1 1 1 1 1 1 x", 45, "values for the PEC-parameter"},
        {"eleven fh values", 4, 1440, "fh", "1 1 1 1 1 1 1 1 1 1 1 x", 45, "values for the fh-parameter"},
        {"C0 too small", 1, 1440, "c", "0.04 1.78 -2.28 1.46", 10, "diffuse radiation is too small: 0.04"},
        {"C0 too large", 1, 1440, "c", "0.51 1.0 -1.0 0.49", 10, "diffuse radiation is too large: 0.51"},
        {"coefficients do not sum to 1", 1, 1440, "c", "0.2 0.2 0.2 0.2", 10, "derzeitige Summe: 0.2 + 0.2"},
        {"day share above 1", 1, 1440, "fday", "1.5 0.1", 10, "amplitude_fraction_day: 1.5"},
        {"one amplitude share", 1, 1440, "fday", "0.5", 10, "error reading fraction for temperature amplitude"},
        {"no sunshine relation", 1, 1440, "cs", "0.5 0 0 0", 10, "There must be at minimum a linear"},
        // A cubic without a stationary point: the code-10 report, not a NaN threshold.
        {"cubic without root", 1, 1440, "cs", "0 1 0 1", 10, "No null point (root) was found"},
        {"quadratic without root", 1, 1440, "cs", "0.5 0 1 0", 10, "No null point (root) was found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto lines = default_lines(c.method, c.step);
        lines[c.key] = c.line;
        // Emptied for each case, otherwise a message left over from an earlier case could satisfy
        // the check below.
        console.str("");
        EXPECT_EQ(build(lines), c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
    }
    // The accepted ends of the diffuse share.
    for (const char* line : {"0.05 1.95 -2.28 1.28", "0.5 1.5 -2.28 1.28"}) {
        // Both lines sum to 1 (0.05 + 1.95 - 2.28 + 1.28 and 0.5 + 1.5 - 2.28 + 1.28), so they
        // test nothing but the two ends of the range, which are themselves allowed.
        auto lines = default_lines(1, 1440);
        lines["c"] = line;
        EXPECT_EQ(build(lines), 0) << line;
    }
}

TEST_F(EvapotranspirationTest, MissingInputs) {
    // Renaming the pool entry hides the grid from a search by name without destroying it. Each
    // name is put back before the next one is hidden, so every build lacks exactly one input.
    pool[pool.find_grid("global_radiation", true)].name = "x1";
    EXPECT_EQ(build(default_lines(1, 1440)), 46);
    EXPECT_THAT(console.str(), HasSubstr("global radiation  (RG, in Wh/m^2)"));
    pool[pool.find_grid("x1", true)].name = "global_radiation";
    pool[pool.find_grid("air_humidity", true)].name = "x2";
    EXPECT_EQ(build(default_lines(1, 1440)), 46);
    EXPECT_THAT(console.str(), HasSubstr("vapor pressure (e, in mbar)"));
    pool[pool.find_grid("x2", true)].name = "air_humidity";
    pool[pool.find_grid("wind_speed", true)].name = "x3";
    EXPECT_EQ(build(default_lines(1, 1440)), 33);
}

TEST_F(EvapotranspirationTest, OneLayerMethodsOnADailyStep) {
    // 15 June: mid-month, so the monthly factor is June's.
    ASSERT_EQ(build(default_lines(2, 1440)), 0) << console.str();
    // The arguments are hour, day, month and year. June's factors are the sixth numbers of their
    // lines: 1.0 for pec and 0.28 for fh, the values handed to the reference functions below.
    module->PotentialStep(24, 15, 6, 2001);
    const double share = module->day_share_value;
    EXPECT_GT(share, 0.55);
    EXPECT_NEAR(pool_grid("pot_transpiration1")[2][2], hamon_pet(1.0, share, 15.0), 1e-12);
    // With a single layer the grid of index 0 has to equal layer 1 exactly, hence EXPECT_EQ and no
    // tolerance.
    EXPECT_EQ(pool_grid("pot_transpiration0")[2][2], pool_grid("pot_transpiration1")[2][2]);
    EXPECT_EQ(pool_grid("potential_InterceptionEvap1")[2][2], pool_grid("pot_transpiration1")[2][2]);
    EXPECT_EQ(pool_grid("pot_transpiration1")[1][1], -9999.0);

    ASSERT_EQ(build(default_lines(4, 1440)), 0) << console.str();
    module->PotentialStep(24, 15, 6, 2001);
    EXPECT_NEAR(pool_grid("pot_transpiration1")[2][2], haude_pet(0.28, 20.0, 0.5), 1e-12);
    // Hot and completely dry air at 14 h drives the Haude value beyond its upper limit, so the
    // result must be exactly 7.0.
    g("temperature_14").at(2, 2) = 40.0;
    g("air_humidity_14").at(2, 2) = 0.0;
    module->PotentialStep(24, 16, 6, 2001);
    EXPECT_EQ(pool_grid("pot_transpiration1")[2][2], 7.0);  // capped

    ASSERT_EQ(build(default_lines(3, 1440)), 0) << console.str();
    module->PotentialStep(24, 15, 6, 2001);
    // Without a correction grid the radiation stays as it is (below the cap).
    EXPECT_EQ(pool_grid("AspectCorrectedGlobalRadiation")[2][2], 4000.0);
    EXPECT_NEAR(pool_grid("pot_transpiration1")[2][2], wendling_pet(4000.0, 0.2, 1.0, 15.0), 1e-12);
}

TEST_F(EvapotranspirationTest, PenmanMonteithDailyStep) {
    ASSERT_EQ(build(default_lines(1, 1440)), 0) << console.str();
    module->PotentialStep(24, 15, 6, 2001);
    const double t1 = pool_grid("pot_transpiration1")[2][2];
    const double soil = pool_grid("potential_evaporation")[2][2];
    EXPECT_GT(t1, 1.0);
    EXPECT_LT(t1, 8.0);
    EXPECT_GT(soil, 0.0);
    // Here the grid of index 0 is the layer's transpiration plus the soil evaporation, unlike in
    // the one-layer methods, where it equals layer 1.
    EXPECT_NEAR(pool_grid("pot_transpiration0")[2][2], t1 + soil, 1e-12);
    EXPECT_GT(pool_grid("potential_InterceptionEvap1")[2][2], t1);  // ri = 0 < rc
    // The temperature split: the day warmer, the night cooler than the mean.
    EXPECT_GT(g("temperature").at(2, 2), 15.0);
    EXPECT_LT(g("temperature_night").at(2, 2), 15.0);
    const double cloud = pool_grid("cloudiness")[2][2];
    EXPECT_GE(cloud, 0.0);
    EXPECT_LE(cloud, 1.0);
    // A layer without land use gives 0, not nodata.
    g("landuse1").at(3, 3) = -9999.0;
    module->PotentialStep(24, 16, 6, 2001);
    EXPECT_EQ(pool_grid("pot_transpiration1")[3][3], 0.0);
    EXPECT_EQ(pool_grid("potential_InterceptionEvap1")[3][3], 0.0);
}

TEST_F(EvapotranspirationTest, StepsLongerThanADayAndNightSteps) {
    // Three days in one step: more daylit sub-steps than a day has hours.
    auto lines = default_lines(1, 4320);
    ASSERT_EQ(build(lines), 0) << console.str();
    module->PotentialStep(24, 15, 6, 2001);
    EXPECT_GT(pool_grid("pot_transpiration1")[2][2], 3.0);
    EXPECT_GT(pool_grid("AspectCorrectedGlobalRadiation")[2][2], 0.0);
    // An hourly step at night: no radiation, the relative radiation 0, the
    // cloudiness 0.5, and nothing left from the cells computed before.
    ASSERT_EQ(build(default_lines(1, 60)), 0) << console.str();
    // One o'clock in June lies before sunrise, so this hour must take the night branch.
    module->PotentialStep(1, 15, 6, 2001);
    EXPECT_EQ(module->night_step, 1);
    EXPECT_EQ(pool_grid("AspectCorrectedGlobalRadiation")[2][2], 0.0);
    EXPECT_EQ(pool_grid("cloudiness")[2][2], 0.5);
    EXPECT_EQ(pool_grid("SSDTemp")[2][2], 0.5);
    EXPECT_GE(pool_grid("pot_transpiration1")[2][2], 0.0);
}

TEST_F(EvapotranspirationTest, PenmanMonteithSameBytesForOneAndEightThreads) {
    make_inputs(140, 130);
    for (int r = 1; r <= 140; ++r) {
        for (int c = 1; c <= 130; ++c) {
            // Gradients along rows and columns give the cells different inputs, so a value
            // computed from the wrong row or column would show up in the comparison.
            g("temperature").at(r, c) = 5.0 + 0.1 * r;
            g("global_radiation").at(r, c) = 2000.0 + 20.0 * c;
            g("wind_speed").at(r, c) = 0.5 + 0.03 * r;
            g("[elevation_model]").at(r, c) = 300.0 + 5.0 * c;
        }
    }
    auto lines = default_lines(1, 60);
    std::vector<std::vector<double>> results;
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        // Both runs start from the same radiation. These values replace the larger daily sums set
        // above with amounts for an hourly step.
        for (int r = 1; r <= 140; ++r)
            for (int c = 1; c <= 130; ++c) g("global_radiation").at(r, c) = 200.0 + 2.0 * c;
        ASSERT_EQ(build(lines), 0) << console.str();
        std::vector<double> out;
        for (std::int64_t hour : {6, 12, 18, 23}) {
            module->PotentialStep(hour, 15, 6, 2001);
            for (const char* name : {"pot_transpiration0", "potential_InterceptionEvap1", "potential_evaporation",
                                     "AspectCorrectedGlobalRadiation", "cloudiness", "SSDTemp"})
                for (int r = 1; r <= 140; ++r) out.insert(out.end(), pool_grid(name)[r] + 1, pool_grid(name)[r] + 131);
        }
        results.push_back(out);
    }
    omp_set_num_threads(2);
    ASSERT_EQ(results[0].size(), results[1].size());
    // Comparing bytes is stricter than comparing doubles: even a last-bit difference from another
    // order of summation fails. The sizes are asserted equal first, so memcmp cannot read past the
    // shorter vector.
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace vandra
