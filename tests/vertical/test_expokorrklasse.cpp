#include "vertical/expokorrklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/thrown_code.h"
#include "tests/vertical/module_grids_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

std::string section(int method, int recompute, int splittings, int step = 1440) {
    return "[radiation_correction]\n1 flow control\n" + std::to_string(step) + " time interval\n" +
           std::to_string(method) + " method\ntkorr.asc\n0 write\n2.0 scaling\nexkorr.asc\n0 write\nshape.asc\n0 write\n" +
           std::to_string(recompute) + " recompute\n" + std::to_string(splittings) + " splittings\n";
}

// Columns: 1 flat, 2 steep south slope, 3 steep north slope, 4 east, 5 west.
class RadiationCorrectionTest : public test::module_grids_test {
protected:
    std::unique_ptr<expokorrklasse> module;

    void SetUp() override { make_terrain(3, 5); }
    void make_terrain(int rows, int cols) {
        make_area(rows, cols, "radiation_correction");
        add_grid("[elevation_model]", 500.0);
        add_grid("slope_aspect", 180.0);
        add_grid("slope_angle", 0.0);
        add_grid("temperature", 10.0);
        const double aspects[] = {0, 0, 180, 0, 90, 270};
        for (int r = 1; r <= rows; ++r) {
            for (int c = 2; c <= std::min(cols, 5); ++c) {
                g("slope_angle").at(r, c) = 40.0;
                g("slope_aspect").at(r, c) = aspects[c];
            }
        }
    }
    int build(const std::string& text) {
        if (module) module->release();
        module.reset();
        write_control(text);
        int error = 0;
        module = std::make_unique<expokorrklasse>(error, *log, setup);
        return error;
    }
    double factor(int r, int c) { return pool_grid("radiation_correction")[r][c]; }
};

TEST_F(RadiationCorrectionTest, ReadsTheSectionAndOffersItsGrids) {
    struct {
        int method, expected_method, splittings, expected_splittings;
        bool corr_temperature;
    } const cases[] = {{1, 1, 4, 4, false}, {2, 2, 1, 1, true}, {4, 4, 0, 1, true}, {7, 2, -3, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_EQ(build(section(c.method, 1, c.splittings)), 0);
        EXPECT_EQ(module->method, c.expected_method);
        EXPECT_EQ(module->splittings, c.expected_splittings);
        EXPECT_EQ(module->GetCorrectionGrid(), pool_grid("radiation_correction"));
        EXPECT_NE(pool_grid("Shadow"), nullptr);
        EXPECT_NE(pool_grid("Ieff_max"), nullptr);
        EXPECT_EQ(pool_grid("corr_temperature") != nullptr, c.corr_temperature);
        // A daily step keeps the step's temperature as the night temperature.
        EXPECT_NE(pool_grid("temperature_night"), nullptr);
        module->release();
        EXPECT_EQ(pool_grid("radiation_correction"), nullptr);
        EXPECT_EQ(pool_grid("temperature_night"), nullptr);
    }
}

TEST_F(RadiationCorrectionTest, MissingTerrainGridOrUnreadableValue) {
    write_control(section(2, 1, 4));
    pool[pool.find_grid("slope_angle", true)].name = "something_else";
    EXPECT_EQ(build(section(2, 1, 4)), 33);
    pool[pool.find_grid("something_else", true)].name = "slope_angle";
    EXPECT_EQ(build("[radiation_correction]\n1 flow\n1440 time\n2 method\ntkorr.asc\nx write\n"), 17);
}

TEST_F(RadiationCorrectionTest, SlopesOfAClearDay) {
    // At the equinox a steep south slope gets more than flat ground, a north
    // slope much less; at midsummer the sun rises in the north-east and the
    // north slope gets some of it.
    ASSERT_EQ(build(section(3, 1, 24)), 0);
    module->ComputeStep(24, 21, 6, 2001);
    EXPECT_GT(factor(1, 3), 0.3);
    module->ComputeStep(24, 21, 3, 2001);
    EXPECT_NEAR(factor(1, 1), 1.0, 1e-12);
    EXPECT_GT(factor(1, 2), 1.2);  // facing south
    EXPECT_LT(factor(1, 3), 0.5);  // facing north
    // East and west see the morning and the afternoon: nearly the same.
    EXPECT_NEAR(factor(1, 4), factor(1, 5), 0.05);
    EXPECT_GT(pool_grid("Ieff_max")[1][2], pool_grid("Ieff_max")[1][1]);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(pool_grid("Shadow")[1][c], 0.0);  // method 3 shades nothing
    // corr_temperature: method 2 with the scaling 2 and g = 0.5 (no sunshine grid).
    ASSERT_EQ(build(section(2, 1, 24)), 0);
    module->ComputeStep(24, 21, 6, 2001);
    const double f = factor(1, 3);
    EXPECT_NEAR(pool_grid("corr_temperature")[1][3], 10.0 + 0.5 * std::log(f) * 2.0, 1e-12);
    EXPECT_NEAR(pool_grid("corr_temperature")[1][1], 10.0, 1e-12);
}

TEST_F(RadiationCorrectionTest, NightStepAndPolarNight) {
    struct {
        const char* label;
        double latitude;
        std::int64_t hour, day, month;
        int step;
    } const cases[] = {
        {"an hour after midnight", 47.0, 2, 21, 6, 60},
        {"polar night", 80.0, 24, 21, 12, 1440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setup.latitude = c.latitude;
        ASSERT_EQ(build(section(2, 1, 4, c.step)), 0);
        module->ComputeStep(c.hour, c.day, c.month, 2001);
        for (int col = 1; col <= 5; ++col) {
            EXPECT_EQ(factor(2, col), 0.0);
            EXPECT_EQ(pool_grid("corr_temperature")[2][col], 10.0);
        }
    }
}

TEST_F(RadiationCorrectionTest, PolarDayIsDayAllDayLong) {
    // At 80° N on 21 June the sun never sets: the day is lit all through and a
    // flat cell keeps the factor 1 (a wrapped "rise = set" would count it as night).
    setup.latitude = 80.0;
    ASSERT_EQ(build(section(3, 1, 24)), 0);
    module->ComputeStep(24, 21, 6, 2001);
    EXPECT_NEAR(factor(1, 1), 1.0, 1e-12);
    EXPECT_GT(factor(1, 3), 0.3);  // the midnight sun reaches the north slope
}

TEST_F(RadiationCorrectionTest, RecomputeIntervalKeepsTheFactorButFollowsTheTemperature) {
    ASSERT_EQ(build(section(2, 3, 6)), 0);
    module->ComputeStep(24, 21, 6, 2001);
    const double kept = factor(1, 2);
    const double first = pool_grid("corr_temperature")[1][2];
    // Steps 2 and 3 are skipped (another date would give another factor).
    for (int step = 2; step <= 3; ++step) {
        SCOPED_TRACE(step);
        g("temperature").at(1, 2) = 10.0 + step;
        module->ComputeStep(24, 21, 12, 2001);
        EXPECT_EQ(factor(1, 2), kept);
        EXPECT_NEAR(pool_grid("corr_temperature")[1][2], first + step, 1e-12);
    }
    // Step 4 computes again.
    module->ComputeStep(24, 21, 12, 2001);
    EXPECT_NE(factor(1, 2), kept);
}

TEST_F(RadiationCorrectionTest, RidgeShadesAtLowSun) {
    // A ridge 300 m high along row 3 of 8 rows; the low winter sun stands in the south at noon.
    make_terrain(8, 5);
    for (int c = 1; c <= 5; ++c) g("[elevation_model]").at(3, c) = 800.0;
    g("slope_angle").at(2, 1) = 0.0;
    ASSERT_EQ(build(section(1, 1, 1, 60)), 0);
    module->ComputeStep(13, 21, 12, 2001);
    EXPECT_EQ(pool_grid("Shadow")[2][1], 1.0);
    EXPECT_EQ(factor(2, 1), 0.0);
    EXPECT_EQ(pool_grid("Shadow")[6][1], 0.0);
    EXPECT_NEAR(factor(6, 1), 1.0, 1e-12);
}

TEST_F(RadiationCorrectionTest, SameBytesForOneAndEightThreads) {
    make_terrain(140, 130);
    for (int r = 1; r <= 140; ++r) {
        for (int c = 1; c <= 130; ++c) {
            g("[elevation_model]").at(r, c) = 500.0 + 300.0 * std::sin(r * 0.07) * std::cos(c * 0.05);
            g("slope_angle").at(r, c) = 20.0 + 15.0 * std::sin(r * 0.3 + c * 0.1);
            g("slope_aspect").at(r, c) = std::fmod(r * 7.0 + c * 13.0, 360.0);
            g("temperature").at(r, c) = 5.0 + 0.01 * r;
        }
    }
    std::vector<std::vector<double>> results;
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        ASSERT_EQ(build(section(2, 1, 12)), 0);
        module->ComputeStep(24, 3, 3, 2001);
        std::vector<double> out;
        for (const char* name : {"radiation_correction", "Shadow", "Ieff_max", "corr_temperature"}) {
            for (int r = 1; r <= 140; ++r) out.insert(out.end(), pool_grid(name)[r] + 1, pool_grid(name)[r] + 131);
        }
        results.push_back(out);
        module->release();
    }
    omp_set_num_threads(2);
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace vandra
