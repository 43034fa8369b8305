/*
 * Checks four sun functions against hand-worked values: the daylit part of a time window, the
 * clear-sky beam, the beam on a sloping cell and a temperature corrected for exposure. The tests
 * share no state. Three of them loop over a table whose row label is traced, so that a failure
 * names its case.
 */
#include "vertical/sun_course.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vandra {
namespace {

// With rise 20 and daylight 12 the set is at 32, which is 8 h next morning, so the window 7.5 to
// 8.5 keeps 0.5 h with its middle at 7.75. Without any daylight the middle is that of the whole
// window.
TEST(SunCourse, DaylightWithinAWindowAlsoAcrossMidnight) {
    struct {
        const char* label;
        double a, b, rise, daylight, hours, middle;
    } const cases[] = {
        {"all day", 10.0, 11.0, 6.0, 12.0, 1.0, 10.5},
        {"sunrise inside", 5.5, 6.5, 6.0, 12.0, 0.5, 6.25},
        {"sunset inside", 17.5, 18.5, 6.0, 12.0, 0.5, 17.75},
        {"night", 20.0, 21.0, 6.0, 12.0, 0.0, 20.5},
        // A day that runs over midnight on the clock (rise 20 h, set 8 h).
        {"over midnight, before it", 23.0, 24.0, 20.0, 12.0, 1.0, 23.5},
        {"over midnight, after it", 24.0, 25.0, 20.0, 12.0, 1.0, 24.5},
        {"over midnight, the set next morning", 7.5, 8.5, 20.0, 12.0, 0.5, 7.75},
        {"a window before 0 h", -1.0, 0.0, 20.0, 12.0, 1.0, -0.5},
        {"polar day", 1.0, 3.0, 0.0, 24.0, 2.0, 2.0},
        {"polar night", 11.0, 13.0, 12.0, 0.0, 0.0, 12.0},
        {"a whole day", 0.0, 24.0, 6.5, 10.0, 10.0, 11.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const daylit_part d = daylight_within(c.a, c.b, c.rise, c.daylight);
        EXPECT_NEAR(d.hours, c.hours, 1e-12);
        EXPECT_NEAR(d.middle, c.middle, 1e-12);
    }
}

TEST(SunCourse, ClearSkyBeam) {
    // Sun at 30°: cos z = 0.5, 1367 · 0.86^1.8 = 1045.6 W/m².
    EXPECT_NEAR(clear_sky_beam(30.0 * 3.141592653589793 / 180.0, 1.0, 1.0), 1367.0 * std::pow(0.86, 1.8), 1e-9);
    // The exponent is 0.9 / sin(height), and the last two arguments scale the beam by their
    // product, 0.5 · 0.4 = 0.2.
    EXPECT_NEAR(clear_sky_beam(0.5, 0.5, 0.4), 1367.0 * std::pow(0.86, 0.9 / std::sin(0.5)) * 0.2, 1e-9);
    // 0.017 rad is still about 1° above the horizon, yet the result must be exactly 0.
    EXPECT_EQ(clear_sky_beam(0.017, 1.0, 1.0), 0.0);  // at the horizon
    EXPECT_EQ(clear_sky_beam(-0.3, 1.0, 1.0), 0.0);
}

// The expected beam is 100 times the cell's cosine. The cap turns 80 into 100 · 5 · 0.05 = 25. A
// cell facing away gets 0 even when overcast.
TEST(SunCourse, SlopeBeamOfACell) {
    struct {
        const char* label;
        cell_sun cell;
        double cos_zenith, expected;
    } const cases[] = {
        {"lit", {false, false, false, 0.6}, 0.5, 60.0},
        {"night", {true, false, false, 0.6}, 1.0, 0.0},
        {"shaded", {false, true, false, 0.6}, 0.5, 0.0},
        {"facing away", {false, false, false, -0.2}, 0.5, 0.0},
        {"facing away, overcast", {false, false, true, -0.2}, 0.5, 0.0},
        {"overcast: as if flat", {false, false, true, 0.9}, 0.5, 50.0},
        // Sun near the horizon: a steep slope facing it is capped at 5 cos z.
        {"low sun capped", {false, false, false, 0.8}, 0.05, 25.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(slope_beam(100.0, c.cos_zenith, c.cell), c.expected, 1e-12);
    }
}

TEST(SunCourse, ExposureCorrectedTemperature) {
    struct {
        const char* label;
        double factor, sunshine;
        bool sun_up;
        double expected;
    } const cases[] = {
        {"sunny slope", 1.5, 0.8, true, 10.0 + 0.8 * std::log(1.5) * 2.0},
        {"flat", 1.0, 0.8, true, 10.0},
        {"shady slope", 0.5, 0.5, true, 10.0 + 0.5 * std::log(0.5) * 2.0},
        {"exactly 0.2: the constant branch", 0.2, 0.5, true, 10.0 - 0.5 * 1.6094 * 2.0},
        {"below 0.2", 0.0, 0.5, true, 10.0 - 0.5 * 1.6094 * 2.0},
        {"no sun in the step", 0.0, 0.5, false, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // 1.6094 is ln 5 rounded, about 4e-5 off in the 0.2 row, so this tolerance tells the
        // constant branch from the logarithm.
        EXPECT_NEAR(exposure_corrected_temperature(10.0, c.factor, c.sunshine, 2.0, c.sun_up), c.expected, 1e-12);
    }
}

}  // namespace
}  // namespace vandra
