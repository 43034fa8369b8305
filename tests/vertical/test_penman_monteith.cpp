#include "vertical/penman_monteith.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vertical/vapour_pressure.h"

namespace vandra {
namespace {

// The layer set up as FAO-56's grass reference: the example's net radiation
// (minus the soil heat flux, which the layer does not know), a canopy
// resistance of 70 s/m by day and by night (LAI·c = 2500/70 makes the night
// formula give 70 and the day formula 70 to 1e-6), a canopy that takes all
// the energy, the aerodynamic resistance 208/u₂ and the example's pressure.
struct grass_reference {
    double temperature, vapour_pressure, air_pressure, net_radiation_mj, wind, step_minutes;
};

double reference_evapotranspiration(const grass_reference& g, bool day) {
    const double lai = 2500.0 / 70.0;
    top_layer_radiation radiation;
    radiation.net_radiation_given = true;
    radiation.net_radiation = g.net_radiation_mj * 1e6 / 3600.0;  // Wh/m²
    radiation.day = day;
    penman_monteith_inputs in;
    in.temperature = g.temperature;
    in.share = 1.0;
    in.step_minutes = g.step_minutes;
    in.vapour_pressure = g.vapour_pressure;
    in.air_pressure = g.air_pressure;
    in.energy = top_layer_energy(radiation, g.temperature, g.vapour_pressure);
    in.leaf_area_index = lai;
    in.coverage = 1.0;
    in.extinction = 0.3;
    in.aerodynamic = 208.0 / g.wind;
    in.canopy = canopy_resistance(day, lai, 1.0, 70.0);
    EXPECT_NEAR(in.canopy, 70.0, 1e-5);
    return penman_monteith_layer(in).transpiration;
}

TEST(PenmanMonteith, FaoGrassReferenceExamples) {
    // Example 18, Brussels, 6 July (daily): T = 16.9 °C, Rn = 13.28 MJ/m², u₂ =
    // 2.078 m/s, 100.1 kPa, ET₀ = 3.9 mm.  FAO takes the saturation pressure as
    // the mean of es(Tmax) and es(Tmin) (19.97 hPa), the layer as es(Tmean)
    // (19.25 hPa): the vapour pressure is given so that the deficit is the
    // example's 5.88 hPa.
    const grass_reference daily{16.9, saturation_vapour_pressure(16.9) - 5.88, 1001.0, 13.28, 2.078, 1440.0};
    EXPECT_NEAR(reference_evapotranspiration(daily, true), 3.9, 0.039);
    // Example 19, N'Diaye, 2 October 14-15 h (hourly, by day): T = 38 °C, ea =
    // 3.445 kPa, Rn − G = 1.749 − 0.175 MJ/m², u₂ = 3.3 m/s, 101.2 kPa,
    // ET₀ = 0.63 mm.  The layer gives 0.638 (+1.2 %).
    const grass_reference hourly{38.0, 34.45, 1012.0, 1.749 - 0.175, 3.3, 60.0};
    EXPECT_NEAR(reference_evapotranspiration(hourly, true), 0.63, 0.0095);
    // The night formula of the canopy gives the same resistance, so the same value.
    EXPECT_NEAR(reference_evapotranspiration(hourly, false), reference_evapotranspiration(hourly, true), 1e-6);
}

TEST(PenmanMonteith, AerodynamicResistance) {
    struct {
        double z0, wind, expected;
    } const cases[] = {
        {0.1, 0.0, 132.50063},            // 4.72 · ln²(200)
        {0.1, 2.0, 132.50063 / 2.08},
        {3.0, 0.0, 25.0},                 // forest above 2 m roughness
        {3.0, 1.0, 25.0 / 1.54},
        {2.0, 0.0, 4.72 * std::log(10.0) * std::log(10.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z0 << " " << c.wind);
        EXPECT_NEAR(top_aerodynamic_resistance(c.z0, c.wind), c.expected, 1e-4);
    }
    EXPECT_DOUBLE_EQ(lower_aerodynamic_resistance(50.0, 10.0, 2.5), 75.0);
}

TEST(PenmanMonteith, CanopyResistance) {
    struct {
        const char* label;
        bool day;
        double lai, c, rs, expected;
    } const cases[] = {
        {"day", true, 2.0, 1.0, 50.0, 50.0 / (1.0 - 0.36)},
        {"night", false, 2.0, 0.5, 50.0, 2500.0},
        {"night, dense", false, 4.0, 1.0, 50.0, 625.0},
        {"no leaves", true, 0.0, 1.0, 50.0, 2500.0},
        {"no cover", false, 3.0, 0.0, 50.0, 2500.0},
        {"no leaves, no rs", true, 0.0, 1.0, 0.0, 0.0},
        {"no rs", true, 3.0, 1.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(canopy_resistance(c.day, c.lai, c.c, c.rs), c.expected, 1e-9);
    }
}

TEST(PenmanMonteith, TopLayerEnergyByDayAndNight) {
    // 15 °C, e = 10 hPa, s = 0.5, C0 = 0.25, a 24 h step, half of it daylit:
    // Rnl = 5.67e-8 · 24 · 0.5 · 288.15⁴ · (0.48 − 0.065·√10) · 0.625 = 804.6 Wh/m².
    top_layer_radiation r;
    r.relative_sunshine = 0.5;
    r.diffuse_share = 0.25;
    r.step_hours = 24.0;
    r.share = 0.5;
    r.absorbed_shortwave = 3000.0;
    const double latent = 694.67 - 0.6589 * 15.0;
    const double rnl = 5.67e-8 * 12.0 * std::pow(288.15, 4) * (0.48 - 0.065 * std::sqrt(10.0)) * 0.625;
    EXPECT_NEAR(rnl, 804.6, 0.05);
    r.day = true;
    EXPECT_NEAR(top_layer_energy(r, 15.0, 10.0), 0.9 * (3000.0 - rnl) / latent, 1e-9);
    r.day = false;
    EXPECT_NEAR(top_layer_energy(r, 15.0, 10.0), -rnl / latent, 1e-9);
    // Given net radiation counts for the night part too.
    r.net_radiation_given = true;
    r.net_radiation = 500.0;
    EXPECT_NEAR(top_layer_energy(r, 15.0, 10.0), 500.0 / latent, 1e-12);
}

TEST(PenmanMonteith, EnergyPassesDownAndReachesTheSoil) {
    penman_monteith_inputs in;
    in.temperature = 20.0;
    in.share = 1.0;
    in.step_minutes = 1440.0;
    in.vapour_pressure = saturation_vapour_pressure(20.0) - 10.0;
    in.air_pressure = 1013.0;
    in.energy = 4.0;
    in.leaf_area_index = 2.0;
    in.coverage = 0.5;
    in.extinction = 0.3;
    in.aerodynamic = 100.0;
    in.canopy = 80.0;
    in.interception = 0.0;
    in.soil = 150.0;
    const double d = 1.446185724634986 / 0.667168862294975;
    const double taken = 0.5 * 4.0 * (1.0 - std::exp(-0.6));
    const double air = 86400.0 * 0.216876 * 10.0 / (293.15 * 100.0);
    struct {
        const char* label;
        bool bottom, open_water;
        double transpiration, interception, soil;
    } const cases[] = {
        {"upper layer", false, false, (d * taken + air) / (d + 1.8), (d * taken + air) / (d + 1.0), 0.0},
        {"bottom layer", true, false, (d * taken + air) / (d + 1.8), (d * taken + air) / (d + 1.0),
         (d * (4.0 - taken) + air) / (d + 2.5)},
        {"open water", true, true, (d * 4.0 + air) / (d + 1.8), 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        in.bottom = c.bottom;
        in.open_water = c.open_water;
        const penman_monteith_fluxes f = penman_monteith_layer(in);
        EXPECT_NEAR(f.transpiration, c.transpiration, 1e-6);
        EXPECT_NEAR(f.interception, c.interception, 1e-6);
        EXPECT_NEAR(f.soil_evaporation, c.soil, 1e-6);
        EXPECT_NEAR(f.energy_left, 4.0 - taken, 1e-12);
    }
    // Saturated air and a negative night energy: no vapour taken by the air,
    // nothing left for the layers below.
    in.bottom = false;
    in.open_water = false;
    in.vapour_pressure = 30.0;
    in.energy = -1.0;
    const penman_monteith_fluxes f = penman_monteith_layer(in);
    EXPECT_EQ(f.energy_left, 0.0);
    EXPECT_NEAR(f.transpiration, d * 0.5 * -1.0 * (1.0 - std::exp(-0.6)) / (d + 1.8), 1e-9);
}

}  // namespace
}  // namespace vandra
