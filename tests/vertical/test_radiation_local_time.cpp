// The sun of a step is that of the local clock: the data hour, plus the
// shift from the data hour to the end of the step (min_to_int_end), plus the
// shift of the data time to local time ("[coordinates]").  Both modules that
// follow the sun must see the same sun for every way of reaching the same
// local hour, and another sun for another local hour.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration_settings.h"
#include "tests/vertical/module_grids_fixture.h"
#include "vertical/expokorrklasse.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace vandra {
namespace {

struct clock_case {
    const char* label;
    std::int64_t data_hour;
    double min_to_int_end;  // minutes
    double local_shift;     // hours
};

// Each of these ends its hourly step at 9 h local time.
const clock_case nine_local[] = {
    {"data hour 9", 9, 0.0, 0.0},
    {"data hour 8 marking the start of its step", 8, 60.0, 0.0},
    {"data time an hour behind local time", 8, 0.0, 1.0},
    {"both shifts", 7, 60.0, 1.0},
};

constexpr const char* radiation_section =
    "[radiation_correction]\n1 flow control\n60 time interval\n3 method (no shading)\ntkorr.asc\n0 write\n"
    "2.0 scaling\nexkorr.asc\n0 write\nshape.asc\n0 write\n1 recompute\n4 splittings\n";

constexpr const char* evapotranspiration_section =
    "[evapotranspiration]\n1 flow control\n60 time interval\n1 method\n"
    "0.5 0.6 0.7 0.8 0.9 1.0 1.1 1.2 1.3 1.4 1.5 1.6\n"
    "0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22\n1.0 fk\n"
    "etp.grd\n0 write\netp.stat 0\netr.grd\n0 write\netr.stat 0\nevap.grd\n0 write\nevap.stat 0\n"
    "evar.grd\n0 write\nevar.stat 0\nsnowev.grd\n0 write\nsnowev.stat 0\neip.grd\n0 write\neip.stat 0\n"
    "rgex.stat 0\n0.23 1.77 -2.28 1.28 C0..C3\n0.072 -0.808 1.749 -0.239 CS0..CS3\n0.5 0.1 tau\n1000 zA\n"
    "4 5 6 7 8 9 10 9 8 7 6 5 amplitude\n0.6 0.1 fday annual\ncloud.stat 0\n";

// Column 1 flat, 2 facing east, 3 facing west, all 40 degrees steep.
class LocalTimeTest : public test::module_grids_test {
protected:
    configuration_settings configuration;

    void SetUp() override {
        make_area(2, 3, "radiation_correction");
        add_grid("[elevation_model]", 500.0);
        add_grid("slope_aspect", 0.0);
        add_grid("slope_angle", 40.0);
        g("slope_angle").at(1, 1) = g("slope_angle").at(2, 1) = 0.0;
        for (int r = 1; r <= 2; ++r) {
            g("slope_aspect").at(r, 2) = 90.0;
            g("slope_aspect").at(r, 3) = 270.0;
        }
        add_grid("temperature", 12.0);
        // Relative sunshine without a radiation grid: the evapotranspiration
        // takes its radiation from the sun's course.
        add_grid("sunshine_duration", 0.6);
        add_grid("air_humidity", 0.6);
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
        setup.configuration = &configuration;
    }
    void set_clock(const clock_case& c) {
        setup.time_shift_minutes = c.min_to_int_end;
        configuration.timeShift = c.local_shift;
    }
    std::vector<double> cells(const std::vector<std::string>& names) {
        std::vector<double> out;
        for (const std::string& name : names) {
            double** grid = pool_grid(name);
            for (int r = 1; r <= nrows; ++r) out.insert(out.end(), grid[r] + 1, grid[r] + ncols + 1);
        }
        return out;
    }
    // The correction of one step on 21 March.
    std::vector<double> radiation_correction(const clock_case& c) {
        set_clock(c);
        setup.module_name = "radiation_correction";
        write_control(radiation_section);
        int error = 0;
        expokorrklasse module(error, *log, setup);
        EXPECT_EQ(error, 0) << console.str();
        module.ComputeStep(c.data_hour, 21, 3, 2001);
        std::vector<double> out = cells({"radiation_correction", "Ieff_max"});
        module.release();
        return out;
    }
    // The potential evapotranspiration of one step on 21 March.
    std::vector<double> evapotranspiration(const clock_case& c) {
        set_clock(c);
        setup.module_name = "evapotranspiration";
        write_control(evapotranspiration_section);
        int error = 0;
        verdunstungsmodellklasse module(error, *log, setup);
        EXPECT_EQ(error, 0) << console.str();
        module.PotentialStep(c.data_hour, 21, 3, 2001);
        std::vector<double> out = cells({"AspectCorrectedGlobalRadiation", "pot_transpiration1"});
        module.release();
        return out;
    }
};

bool same_bytes(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(LocalTimeTest, RadiationCorrectionFollowsTheLocalClock) {
    const std::vector<double> nine = radiation_correction(nine_local[0]);
    for (const clock_case& c : nine_local) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(same_bytes(radiation_correction(c), nine));
    }
    // At 9 h the morning sun favours the east slope; six hours of shift make
    // it 15 h, when the west slope gets more.
    const int east = 2, west = 3, per_grid = 6;
    EXPECT_GT(nine[east - 1], nine[west - 1]);
    const std::vector<double> fifteen = radiation_correction({"local time six hours ahead", 9, 0.0, 6.0});
    EXPECT_LT(fifteen[east - 1], fifteen[west - 1]);
    EXPECT_NE(fifteen[per_grid], nine[per_grid]);  // the beam on flat ground changes too
}

TEST_F(LocalTimeTest, EvapotranspirationFollowsTheLocalClock) {
    const std::vector<double> nine = evapotranspiration(nine_local[0]);
    for (const clock_case& c : nine_local) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(same_bytes(evapotranspiration(c), nine));
    }
    // Three hours ahead the sun stands near noon: more radiation, more transpiration.
    const std::vector<double> noon = evapotranspiration({"local time three hours ahead", 9, 0.0, 3.0});
    const int radiation = 0, transpiration = 6;
    EXPECT_GT(noon[radiation], 1.2 * nine[radiation]);
    EXPECT_GT(noon[transpiration], nine[transpiration]);
}

}  // namespace
}  // namespace vandra
