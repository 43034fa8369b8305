/*
 * Checks the snow calculation of one cell, from the single formulas up to a whole time step,
 * against results worked out by hand. MeltCell splits precipitation into snow and rain, adds both
 * to the pack and returns the potential melt without taking it off. release_liquid then turns that
 * melt into liquid and lets out what the remaining snow cannot hold. SnowCellStep is tested as the
 * complete step, including a night and a day part, wind deposition, snow age and albedo, and must
 * keep the water balance.
 */
#include "snow/melt_cell.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vandra {
namespace {

// Snow turns to rain between T0R - transzone = -1 and T0R + transzone = 1, and melt starts above
// T0 = 0. n is the number of steps per day, by which a daily melt is divided: 12 mm a day gives
// 0.5 mm for n = 24.
melt_settings settings(int method, double n = 1) {
    melt_settings m;
    m.method = method;
    m.transzone = 1;
    m.T0R = 0;
    m.T0 = 0;
    m.CWH = 0.1;
    m.CRFR = 0.5;
    m.C0 = 3;
    m.C1 = 2;
    m.C2 = 0.5;
    m.steps_per_day = n;
    return m;
}

TEST(SnowShare, ThresholdAndBand) {
    struct {
        double t, T0R, transzone;
        bool lake;
        double d;
    } const cases[] = {
        {-3, 0, 1, false, 1},    {-1, 0, 1, false, 1},  // the lower edge of the band is all snow
        {-0.5, 0, 1, false, 0.75}, {0.5, 0, 1, false, 0.25},
        {1, 0, 1, false, 0},     {3, 0, 1, false, 0},   // the upper edge is all rain
        {0, 0, 0, false, 1},     {0.01, 0, 0, false, 0},  // no band: T0R decides
        {1.5, 2, 0.5, false, 1}, {-20, 0, 1, true, 0},   // a ponded lake cell only gets rain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_DOUBLE_EQ(snow_share(c.t, c.T0R, c.transzone, c.lake), c.d);
    }
}

TEST(SnowFormulas, SeasonalDayFactorAndVapourPressure) {
    // The seasonal day is the model's own count, not the day of the year.
    EXPECT_EQ(seasonal_day(15, 3, 31), 77);
    // The months before are counted with the length of the current one: 1·28 + 15 = 43. So 1
    // February gives 29, less than the 31 of 31 January, and 31 December gives 11·31 + 31 = 372.
    EXPECT_EQ(seasonal_day(15, 2, 28), 43);
    EXPECT_EQ(seasonal_day(31, 1, 31), 31);
    EXPECT_EQ(seasonal_day(1, 2, 28), 29);
    EXPECT_EQ(seasonal_day(31, 12, 31), 372);
    // Middle 2, half range 1: the mean at n = 80, the extremes near 171 and 354.
    EXPECT_NEAR(seasonal_factor(20, 3, 30, 1, 3), 2.0, 1e-12);  // 20 + 2·30 = 80
    // The factor follows a sine with a period of 365 days: 171 - 80 = 91 days is just short of the
    // quarter period of 91.25, hence 2 + 0.9999907 and not quite 3.
    EXPECT_NEAR(seasonal_factor(21, 6, 30, 1, 3), 2.9999907, 1e-6);   // n = 171
    EXPECT_NEAR(seasonal_factor(24, 12, 30, 1, 3), 1.0000093, 1e-6);  // n = 354
    // Over ice: 6.1078 hPa at 0 °C, about 2.60 hPa at -10 °C (Magnus over ice).
    EXPECT_DOUBLE_EQ(saturation_vapour_pressure_ice(0), 6.1078);
    EXPECT_NEAR(saturation_vapour_pressure_ice(-10), 2.5946234, 1e-6);
}

// For 4 degrees above T0 the degree-day melt is C0·4 = 12, the temperature-wind melt (C1 + C2·2)·4
// = 12 and the radiation melt r·f·4 = 1.2·2·4 = 9.6. Refreezing at -2 takes CRFR·f·2 = 2 mm, but
// no more than the liquid there is. share scales melt and refreezing to part of the step.
TEST(MeltCell, SplitStoreAndMeltPerMethod) {
    struct {
        const char* label;
        int method;
        double n, p, t, wind, vapour, r, f, share, s0, l0;
        // s and l are the pack before the melt is taken off: the degree-day case keeps 50 mm of
        // solid beside a melt of 12.
        double d, melt, s, l;
    } const cases[] = {
        {"all snow below the band", 1, 1, 10, -3, 0, 0, 1, 2, 1, 0, 0, 1, 0, 10, 0},
        {"all rain above the band, no cover: no melt", 1, 1, 10, 3, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 10},
        {"band: a quarter snow, then melt of the new snow", 1, 1, 10, 0.5, 0, 0, 1, 2, 1, 0, 0, 0.25, 1.5, 2.5, 7.5},
        {"degree-day melt", 1, 1, 0, 4, 0, 0, 1, 2, 1, 50, 0, 0, 12, 50, 0},
        {"degree-day melt of an hour", 9, 24, 0, 4, 0, 0, 1, 2, 1, 50, 0, 0, 0.5, 50, 0},
        {"degree-day melt, half the step", 10, 1, 0, 4, 0, 0, 1, 2, 0.5, 50, 0, 0, 6, 50, 0},
        {"temperature-wind index", 2, 1, 0, 4, 2, 0, 1, 2, 1, 50, 0, 0, 12, 50, 0},
        {"temperature-wind index, method 14", 14, 2, 0, 4, 2, 0, 1, 2, 1, 50, 0, 0, 6, 50, 0},
        {"radiation index with the correction", 3, 1, 0, 4, 2, 0, 1.2, 2, 1, 50, 0, 0, 9.6, 50, 0},
        {"radiation index without a correction", 4, 1, 0, 4, 2, 0, 1, 2, 1, 50, 0, 0, 8, 50, 0},
        {"radiation index at exactly 2.4 mm", 3, 1, 2.4, 4, 2, 0, 1, 2, 1, 50, 0, 0, 8, 50, 2.4},
        {"rain on snow, vapour pressure over ice", 3, 1, 10, 4, 2, 0, 1, 2, 1, 50, 0, 0, 25.2465534, 50, 10},
        {"rain on snow, vapour pressure of the grid", 4, 1, 10, 4, 2, 8, 1, 2, 1, 50, 0, 0, 23.2049547, 50, 10},
        {"rain on snow below zero melt is no melt", 4, 1, 10, 0.5, 2, 1, 1, 2, 1, 50, 0, 0.25, 0, 52.5, 7.5},
        {"refreezing of part of the liquid", 3, 1, 0, -2, 0, 0, 1, 2, 1, 10, 3, 1, 0, 12, 1},
        {"refreezing of all the liquid", 4, 1, 0, -2, 0, 0, 1, 2, 1, 10, 1, 1, 0, 11, 0},
        {"refreezing over half the step", 3, 1, 0, -2, 0, 0, 1, 2, 0.5, 10, 3, 1, 0, 11, 2},
        {"temperature index does not refreeze", 1, 1, 0, -2, 0, 0, 1, 2, 1, 10, 3, 1, 0, 10, 3},
        {"method 15 stores and never melts", 15, 1, 10, 5, 0, 0, 1, 2, 1, 10, 0, 0, 0, 10, 10},
        {"method 0 stores snow", 0, 1, 10, -5, 0, 0, 1, 2, 1, 0, 0, 1, 0, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        melt_inputs in;
        in.precipitation = c.p;
        in.temperature = c.t;
        in.wind_speed = c.wind;
        in.vapour_pressure = c.vapour;
        in.radiation_factor = c.r;
        in.melt_factor = c.f;
        const melt_call out = MeltCell(settings(c.method, c.n), in, c.share, snow_pack{c.s0, c.l0});
        EXPECT_DOUBLE_EQ(out.snow_share, c.d);
        // The rain-on-snow melts are given to seven decimals, so this tolerance is wider than that
        // of the stores.
        EXPECT_NEAR(out.melt, c.melt, 1e-7);
        EXPECT_NEAR(out.pack.solid, c.s, 1e-12);
        EXPECT_NEAR(out.pack.liquid, c.l, 1e-12);
    }
}

TEST(MeltCell, PondedLakeCellGetsRainOnly) {
    melt_inputs in;
    in.precipitation = 8;
    // At -10 every other cell would get pure snow, so only the lake flag can turn the 8 mm into
    // rain.
    in.temperature = -10;
    in.ponded_lake = true;
    const melt_call out = MeltCell(settings(1), in, 1, snow_pack{});
    EXPECT_EQ(out.snow_share, 0);
    EXPECT_EQ(out.pack.solid, 0);
    EXPECT_EQ(out.pack.liquid, 8);
}

// Melt is capped by the solid store, and the capacity counts the solid left after it: 50 - 10 = 40
// mm hold 4, so 9 of the 3 + 10 mm of liquid leave. With 50 mm the capacity would be 5 and the
// outflow 8.
TEST(ReleaseLiquid, HoldingCapacityAndMeltOnly) {
    struct {
        const char* label;
        double melt, cwh, s, l;
        double outflow, melt_only, s1, l1;
    } const cases[] = {
        {"held within the capacity", 0, 0.1, 50, 3, 0, 0, 50, 3},
        {"melt beyond the capacity", 10, 0.1, 50, 3, 9, 9, 40, 4},
        {"rain on a bare cell leaves, and is not melt", 0, 0.1, 0, 10, 10, 0, 0, 0},
        {"the pack melts out within the step", 30, 0.1, 5, 0, 5, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const liquid_release r = release_liquid(c.melt, c.cwh, snow_pack{c.s, c.l});
        EXPECT_NEAR(r.outflow, c.outflow, 1e-12);
        EXPECT_NEAR(r.melt_only, c.melt_only, 1e-12);
        EXPECT_NEAR(r.pack.solid, c.s1, 1e-12);
        EXPECT_NEAR(r.pack.liquid, c.l1, 1e-12);
    }
}

// In the daily case the night adds 4 mm to the 20 and the day melts 7.2, leaving 16.8 solid. The
// liquid is 6 + 7.2 = 13.2, of which 1.68 is held and 11.52 leaves. melt_only is that whole 11.52,
// so rain running through a cover counts in it, unlike rain on bare ground.
TEST(SnowCellStep, WholeStepsAndTheirBalance) {
    const albedo_settings a{0.4, 0.9};
    struct {
        const char* label;
        int method;
        double p, t, t_night, x;
        bool two_calls;
        double s0, l0, age0;
        double outflow, melt_only, snow, rain, s, l, days, age, albedo;
    } const cases[] = {
        {"the pack melts out", 1, 0, 10, 10, 0, false, 5, 0, 3, 5, 5, 0, 0, 0, 0, 0, 4, 0.2},
        {"rain on bare ground passes", 1, 10, 5, 5, 0, false, 0, 0, 0, 10, 0, 0, 10, 0, 0, 0, 1, 0.2},
        // Night at -4 over 0.4 of the day stores snow, the day at +4 over 0.6 melts 7.2 mm.
        {"daily step: night, then day", 1, 10, 4, -4, 0, true, 20, 0, 2, 11.52, 11.52, 0, 10, 16.8, 1.68, 1, 3,
         0.4 + 0.5 * std::exp(-0.05 * 3)},
        {"a 3 mm cover is no snow day, the albedo that of the land use", 1, 0, -5, -5, 0, false, 3, 0, 1, 0, 0, 0, 0,
         3, 0, 0, 2, 0.2},
        {"fresh snow on a cover resets the age", 1, 5, -3, -3, 0, false, 20, 0, 5, 0, 0, 5, 0, 25, 0, 1, 0, 0.9},
        {"wind deposition raises the snow once", 10, 10, -3, -3, 0.5, true, 0, 0, 0, 0, 0, 15, 0, 15, 0, 1, 0, 0.9},
        {"refreezing holds the rain in the cover", 3, 2, -2, -2, 0, false, 20, 0, 1, 0, 0, 2, 0, 22, 0, 1, 0, 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        snow_cell_inputs in;
        in.precipitation = c.p;
        in.temperature = c.t;
        in.night_temperature = c.t_night;
        // An index of 0.5 adds half of the 10 mm as deposit. The case runs night and day parts,
        // and a total of 15 shows that the deposit is not added in both.
        in.deposition_index = c.x;
        in.melt_factor = 2;
        in.day_and_night = c.two_calls;
        in.night_share = 0.4;
        in.day_share = 0.6;
        in.landuse_albedo = 0.2;
        const snow_cell_result r =
            SnowCellStep(settings(c.method), a, in, snow_cell_state{{c.s0, c.l0}, c.age0, {}});
        EXPECT_NEAR(r.outflow, c.outflow, 1e-12);
        EXPECT_NEAR(r.melt_only, c.melt_only, 1e-12);
        EXPECT_NEAR(r.snow, c.snow, 1e-12);
        EXPECT_NEAR(r.rain, c.rain, 1e-12);
        EXPECT_NEAR(r.state.pack.solid, c.s, 1e-12);
        EXPECT_NEAR(r.state.pack.liquid, c.l, 1e-12);
        EXPECT_EQ(r.days, c.days);
        EXPECT_NEAR(r.state.age, c.age, 1e-12);
        EXPECT_NEAR(r.albedo, c.albedo, 1e-12);
        // What came in (the deposit included) left as outflow or stays in the cover.
        EXPECT_NEAR(r.precipitation, c.p + r.deposited, 1e-12);
        EXPECT_NEAR(r.precipitation - r.outflow - (r.total - c.s0 - c.l0), 0, 1e-12);
    }
}

}  // namespace
}  // namespace vandra
