#include "snow/energy_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vandra {
namespace {

constexpr double nodata = -9999;

TEST(EnergyBalance, VapourAndAirPressureAgainstTables) {
    struct {
        double t, over_ice, over_water;
    } const table[] = {
        // Published saturation vapour pressures, hPa.
        {-20, 1.03, 1.25}, {-10, 2.60, 2.86}, {0, 6.11, 6.11}, {10, 13.5, 12.28}, {20, 28.3, 23.39},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(vapour_pressure_over_ice(c.t), c.over_ice, 0.01 * c.over_ice);
        EXPECT_NEAR(vapour_pressure_over_water(c.t), c.over_water, 0.01 * c.over_water);
        // The air is saturated over ice at and below the melting point, over water above it.
        EXPECT_EQ(saturation_vapour_pressure_of_air(c.t),
                  c.t <= 0 ? vapour_pressure_over_ice(c.t) : vapour_pressure_over_water(c.t));
    }
    EXPECT_NEAR(vapour_pressure_over_ice(-10), 2.5968, 1e-4);
    EXPECT_NEAR(vapour_pressure_over_ice(-20), 1.0319, 1e-4);
    // Standard atmosphere: 1013.25, 898.76 and 794.98 hPa at 0, 1000 and 2000 m.
    EXPECT_DOUBLE_EQ(air_pressure_at(0), 1013.25);
    EXPECT_NEAR(air_pressure_at(1000), 898.76, 0.01);
    EXPECT_NEAR(air_pressure_at(2000), 794.98, 0.01);
}

TEST(EnergyBalance, CloudFactor) {
    struct {
        double p, c, k;
    } const cases[] = {{0, 0, 0.08}, {0, 0.2, 0.08}, {0, 0.3, 0.17}, {0, 0.6, 0.2}, {0, 1, 0.2}, {0.1, 0, 0.24}};
    for (const auto& c : cases) EXPECT_EQ(longwave_cloud_factor(c.p, c.c), c.k) << c.p << " " << c.c;
}

double psychrometer(double tw, double t, double p) {
    return 6.1115 * std::exp(22.46 * tw / (tw + 272.62)) - (0.00115 * tw + 1) * p * (t - tw) * 0.00066;
}

TEST(EnergyBalance, WetBulbTemperatureIsTheRootBetweenDewPointAndAir) {
    const double p = air_pressure_at(1000);
    // 0.5 °C at 40 % humidity: reversing the step without halving it swings
    // between about -3.10 and -1.80 °C for all fifteen steps.
    const double e = saturation_vapour_pressure_of_air(0.5) * 0.4;
    {
        const double x = std::log(e / 6.112);
        double tw = (272.62 * x / (22.46 - x) + 2 * 0.5) / 3, d = (0.5 + tw) / 2;
        std::vector<double> swing;
        for (int k = 0; k < 15; ++k) {
            d = psychrometer(tw, 0.5, p) > e ? -d : std::fabs(d) / 2;
            tw += d;
            swing.push_back(tw);
        }
        EXPECT_GT(std::fabs(swing[14] - swing[13]), 1.0);
        EXPECT_NEAR(swing[14], swing[12], 1e-9);
    }
    struct {
        double t, h, tw;
    } const cases[] = {{0.5, 0.4, -3.15948}, {3, 0.6, 0.19712}, {8, 0.95, 7.05272}, {2, 1.0, 1.88165}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const double ec = saturation_vapour_pressure_of_air(c.t) * c.h;
        const double tw = wet_bulb_temperature(c.t, ec, p);
        EXPECT_NEAR(tw, c.tw, 2e-5);
        EXPECT_NEAR(psychrometer(tw, c.t, p), ec, 1e-5);
    }
    // Perfectly dry air has a finite wet bulb well below the air temperature.
    const double dry = wet_bulb_temperature(5, 0, p);
    EXPECT_TRUE(std::isfinite(dry));
    EXPECT_LT(dry, -1);
    EXPECT_EQ(dry, wet_bulb_temperature(5, least_vapour_pressure, p));
}

// The melt asks only whether the wet bulb is above 0 °C: the shortened search
// must answer as the whole one, above all where the wet bulb is close to 0 °C,
// in the last halvings of the bracket or exactly on one of its ends.
TEST(EnergyBalance, WetBulbAboveZeroAnswersAsTheWholeSearch) {
    const double p = air_pressure_at(0);
    std::vector<double> temperatures = {-10, -1, 0, 1e-9, 0.5, 1, 2, 3, 8, 25};
    for (double t = 0.0; t < 2.0; t += 0.0137) temperatures.push_back(t);
    int above = 0, not_above = 0;
    for (const double t : temperatures) {
        for (const double h : {0.0, 0.2, 0.4, 0.6, 0.8, 0.9, 0.95, 1.0}) {
            const double e = saturation_vapour_pressure_of_air(t) * h;
            SCOPED_TRACE(testing::Message() << t << " " << h);
            const bool whole = wet_bulb_temperature(t, e, p) > 0;
            EXPECT_EQ(wet_bulb_above_zero(t, e, p), whole);
            ++(whole ? above : not_above);
        }
    }
    // The wet bulb right at 0 °C: the vapour pressure where the search's root is 0.
    for (const double t : {0.5, 1.0, 2.0, 4.0}) {
        const double e0 = 6.1115 - p * t * 0.00066;
        for (const double f : {1 - 1e-9, 1 - 1e-12, 1.0, 1 + 1e-12, 1 + 1e-9}) {
            SCOPED_TRACE(testing::Message() << t << " " << f);
            EXPECT_EQ(wet_bulb_above_zero(t, e0 * f, p), wet_bulb_temperature(t, e0 * f, p) > 0);
        }
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(not_above, 0);
}

surface_weather day_weather() {
    surface_weather w;
    w.temperature = 5;
    w.humidity = 0.7;
    w.cloudiness = 0.5;
    w.wind_speed = 3;
    w.radiation = 2400;
    w.albedo = 0.6;
    return w;
}

TEST(EnergyBalance, TermsAndTheirSigns) {
    energy_balance_settings s;
    surface_weather w = day_weather();
    const energy_terms q = surface_energy_terms(s, w, melting_point_k, melting_surface_vapour_pressure);
    // sigma·(273.16 K)^4 = 315.68 W/m²; Brunt's emissivity 0.61 + 0.05·sqrt(e)
    // with e = 6.110 hPa; cloud factor 0.17 at half cover.
    EXPECT_NEAR(q.shortwave, 40.0, 1e-9);
    EXPECT_NEAR(q.longwave_in, 259.594, 1e-3);
    EXPECT_NEAR(q.longwave_out, -315.683, 1e-3);
    EXPECT_NEAR(q.sensible, 44.6745, 1e-9);
    EXPECT_NEAR(q.latent, 0.04924, 1e-5);
    EXPECT_EQ(q.ground, 1.0);
    EXPECT_EQ(q.rain_heat, 0);
    // Rain and snow bring their heat above 0 °C: 10 mm at 5 °C in a day.
    w.rain = 10;
    w.snow = 10;
    const energy_terms wet = surface_energy_terms(s, w, melting_point_k, melting_surface_vapour_pressure);
    EXPECT_NEAR(wet.rain_heat, 2.41898, 1e-5);
    EXPECT_NEAR(wet.snow_heat, 1.21528, 1e-5);
    // Corrections scale the long-wave terms; a colder air or drier air turns
    // the turbulent fluxes out of the snow.
    s.LWINcorr = 1.1;
    s.LWOUTcorr = 0.9;
    const energy_terms corrected = surface_energy_terms(s, w, melting_point_k, melting_surface_vapour_pressure);
    EXPECT_NEAR(corrected.longwave_in, 1.1 * q.longwave_in, 1e-9);
    EXPECT_NEAR(corrected.longwave_out, 0.9 * q.longwave_out, 1e-9);
    w.temperature = -5;
    w.humidity = 0.5;
    const energy_terms cold = surface_energy_terms(s, w, melting_point_k, melting_surface_vapour_pressure);
    EXPECT_LT(cold.sensible, 0);
    EXPECT_LT(cold.latent, 0);
    EXPECT_LT(cold.rain_heat, 0);
    EXPECT_GT(surface_energy_terms(s, w, 260, vapour_pressure_over_ice(260 - melting_point_k)).sensible, 0);
}

// Hourly calls of a warm, bright day whose air holds the vapour pressure of
// a melting surface: no vapour exchange, so every joule goes into the pack.
TEST(EnergyBalance, PackWarmsToTheMeltingPointThenMelts) {
    energy_balance_settings s;
    s.time_step = 60;
    surface_weather w;
    w.temperature = 3;
    w.humidity = melting_surface_vapour_pressure / vapour_pressure_over_water(3);
    w.radiation = 500;
    w.albedo = 0.5;
    w.wind_speed = 1;
    snow_pack pack{100, 0};
    pack_temperatures t{268.16, nodata};
    const double cold_content = 5.0 * heat_capacity_ice * 100;
    double energy = 0, melted = 0;
    bool melting = false;
    for (int h = 0; h < 12; ++h) {
        const energy_balance_call c = energy_balance_melt(s, w, nodata, 1.0, pack, t, nodata);
        ASSERT_GT(c.balance, 0);
        EXPECT_NEAR(c.evaporation, 0, 1e-15);
        energy += c.balance * 3600;
        if (c.melt > 0) {
            melting = true;
            EXPECT_EQ(c.temperatures.pack, melting_point_k);
        } else {
            EXPECT_FALSE(melting) << "melt stopped at hour " << h;
            EXPECT_LT(c.temperatures.pack, melting_point_k);
            EXPECT_GT(c.temperatures.pack, t.pack);
        }
        EXPECT_EQ(c.temperatures.surface, melting_point_k);
        melted += c.melt;
        pack = c.pack;  // the snow model lets the melt out afterwards
        pack.solid -= c.melt;
        t = c.temperatures;
    }
    ASSERT_TRUE(melting);
    // What came in is the cold content plus the melt times the heat of fusion.
    EXPECT_NEAR(energy, cold_content + melted * latent_heat_fusion, 1e-6 * energy);
}

TEST(EnergyBalance, MeltEnergyAndTheTimeShareAppliedOnce) {
    energy_balance_settings s;
    surface_weather w = day_weather();
    w.humidity = melting_surface_vapour_pressure / vapour_pressure_over_water(5);
    // A ripe pack with liquid water: all the energy melts.
    const snow_pack pack{80, 6};
    const pack_temperatures ripe{melting_point_k, melting_point_k};
    const energy_balance_call whole = energy_balance_melt(s, w, nodata, 1.0, pack, ripe, nodata);
    EXPECT_NEAR(whole.melt * latent_heat_fusion, whole.balance * 86400, 1e-9 * whole.melt * latent_heat_fusion);
    const energy_balance_call part = energy_balance_melt(s, w, nodata, 0.4, pack, ripe, nodata);
    EXPECT_NEAR(part.melt, 0.4 * whole.melt, 1e-12);
    // EnBalScaling scales the balance under melt conditions only.
    s.EnBalScaling = 0.5;
    EXPECT_NEAR(energy_balance_melt(s, w, nodata, 1.0, pack, ripe, nodata).balance, 0.5 * whole.balance, 1e-9);
    surface_weather cold = w;
    cold.temperature = -4;
    energy_balance_settings unscaled;
    unscaled.time_step = s.time_step;
    EXPECT_EQ(energy_balance_melt(s, cold, nodata, 1.0, pack, ripe, nodata).balance,
              energy_balance_melt(unscaled, cold, nodata, 1.0, pack, ripe, nodata).balance);
}

// Above T0 with a wet bulb at or below 0 °C: the heat sublimates snow
// instead of melting it, and the share of the call counts once.
TEST(EnergyBalance, DryAirSublimatesTheHeat) {
    energy_balance_settings s;
    surface_weather w = day_weather();
    w.temperature = 1;
    w.humidity = 0.3;
    w.radiation = 6000;
    w.albedo = 0.3;
    const snow_pack pack{80, 0};
    const pack_temperatures ripe{melting_point_k, melting_point_k};
    ASSERT_LE(wet_bulb_temperature(1, air_vapour_pressure(w), air_pressure_at(0)), 0);
    double sublimated[2] = {};
    const double shares[] = {1.0, 0.5};
    for (int k = 0; k < 2; ++k) {
        const energy_balance_call c = energy_balance_melt(s, w, nodata, shares[k], pack, ripe, nodata);
        ASSERT_GT(c.balance, 0);
        EXPECT_EQ(c.melt, 0);
        const double seconds = 86400 * shares[k];
        const double latent = -32.82 * wind_function(3) * (air_vapour_pressure(w) - 6.1071) * seconds /
                              latent_heat_sublimation;
        const double heat = c.balance * seconds;
        EXPECT_NEAR(c.evaporation, latent + heat / latent_heat_sublimation, 1e-9);
        EXPECT_NEAR(c.pack.solid, 80 - c.evaporation, 1e-12);
        sublimated[k] = c.evaporation;
    }
    EXPECT_NEAR(sublimated[1], 0.5 * sublimated[0], 1e-12);
    // Sublimation takes at most what lies there.
    const energy_balance_call thin = energy_balance_melt(s, w, nodata, 1.0, snow_pack{0.5, 0.25}, ripe, nodata);
    EXPECT_NEAR(thin.evaporation, 0.75, 1e-12);
    EXPECT_EQ(thin.temperatures.pack, nodata);
    EXPECT_EQ(thin.temperatures.surface, nodata);
}

TEST(EnergyBalance, ColdClearNightCoolsThePack) {
    energy_balance_settings s;
    s.time_step = 720;
    surface_weather night;
    night.temperature = -10;
    night.humidity = 0.8;
    night.wind_speed = 0.5;
    const snow_pack pack{50, 0};
    const energy_balance_call c = energy_balance_melt(s, night, nodata, 1.0, pack, {265, nodata}, nodata);
    // The surface radiates below the air, the balance is closed there (or
    // the surface stops 13 K below the air), and the pack follows it down.
    EXPECT_LT(c.temperatures.surface, night.temperature + melting_point_k - 1);
    EXPECT_GE(c.temperatures.surface, night.temperature + melting_point_k - 13 - 1e-12);
    EXPECT_LT(c.temperatures.pack, 265);
    EXPECT_GE(c.temperatures.pack, c.temperatures.surface);
    EXPECT_EQ(c.melt, 0);
    // Air moister than the cold surface: hoar frost grows on the snow.
    EXPECT_LT(c.evaporation, 0);
    EXPECT_NEAR(c.pack.solid, 50 - c.evaporation, 1e-12);
    // A dry, bright cold day sublimates the snow instead.
    surface_weather day = night;
    day.temperature = -3;
    day.humidity = 0.3;
    day.radiation = 1200;
    day.albedo = 0.7;
    day.wind_speed = 3;
    const energy_balance_call d = energy_balance_melt(s, day, nodata, 1.0, pack, {265, nodata}, nodata);
    EXPECT_GT(d.evaporation, 0);
    EXPECT_NEAR(d.pack.solid, 50 - d.evaporation, 1e-12);
    EXPECT_LE(std::fabs(d.balance), 0.25);
}

TEST(EnergyBalance, LiquidWaterRefreezesAtAMeltingSurface) {
    energy_balance_settings s;
    s.time_step = 60;
    surface_weather night;
    night.temperature = -4;
    night.humidity = 0.9;
    night.wind_speed = 1;
    const energy_balance_call c = energy_balance_melt(s, night, nodata, 1.0, snow_pack{40, 3}, {272, 270}, nodata);
    // The search stops at once: the surface stays at the melting point, and
    // the balance there refreezes liquid water.
    EXPECT_EQ(c.temperatures.surface, melting_point_k);
    ASSERT_LT(c.balance, 0);
    const double refrozen = -c.balance * 3600 / latent_heat_fusion;
    ASSERT_LT(refrozen, 3);
    EXPECT_NEAR(c.pack.liquid, 3 - refrozen, 1e-12);
    EXPECT_NEAR(c.pack.solid + c.pack.liquid, 43 - c.evaporation, 1e-12);
    // With more cold than water, all refreezes and the rest cools the pack.
    const energy_balance_call dry = energy_balance_melt(s, night, nodata, 1.0, snow_pack{40, 0.2}, {273, 270}, nodata);
    EXPECT_EQ(dry.pack.liquid, 0);
    EXPECT_LT(dry.temperatures.pack, 273);
    EXPECT_GE(dry.temperatures.pack, melting_point_k - 3);
}

TEST(EnergyBalance, StartValuesAndMeasuredSurface) {
    energy_balance_settings s;
    surface_weather w = day_weather();
    w.temperature = -6;
    // No stored temperatures (nodata, or exactly 0): the pack starts at the air temperature.
    for (double stored : {nodata, 0.0}) {
        const energy_balance_call c = energy_balance_melt(s, w, nodata, 1.0, snow_pack{30, 0}, {stored, stored}, nodata);
        EXPECT_LE(c.temperatures.pack, std::max(w.temperature + melting_point_k, c.temperatures.surface) + 1e-9);
        EXPECT_NE(c.temperatures.surface, stored);
    }
    // A measured surface temperature, in °C or in K, is kept and evaluated once.
    const energy_balance_call celsius = energy_balance_melt(s, w, -8, 1.0, snow_pack{30, 0}, {265, 265}, nodata);
    const energy_balance_call kelvin = energy_balance_melt(s, w, 265.16, 1.0, snow_pack{30, 0}, {265, 265}, nodata);
    EXPECT_NEAR(celsius.temperatures.surface, 265.16, 1e-12);
    EXPECT_EQ(celsius.temperatures.surface, kelvin.temperatures.surface);
    EXPECT_NEAR(celsius.balance,
                surface_energy_terms(s, w, 265.16, vapour_pressure_over_ice(-8)).sum(), 1e-9);
    // Without snow both temperatures are nodata.
    const energy_balance_call none = energy_balance_melt(s, w, nodata, 1.0, snow_pack{0, 2}, {265, 265}, nodata);
    EXPECT_EQ(none.temperatures.pack, nodata);
    EXPECT_EQ(none.temperatures.surface, nodata);
    EXPECT_EQ(none.pack.liquid, 2);
}

}  // namespace
}  // namespace vandra
