#include "core/sun_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vandra {
namespace {

constexpr double rad = 3.141592653 / 180.0;

// Clock of the reference meridian at the place itself, so solar time is clock
// time plus the equation of time.
sun_geometry at_reference_meridian() {
    sun_geometry g;
    g.reference_meridian = 15;
    g.longitude = 15;
    return g;
}

TEST(SunGeometry, DeclinationAndEquationOfTime) {
    const sun_geometry g;
    EXPECT_NEAR(g.declination(21, 6), 23.4, 0.01);   // day 172
    EXPECT_NEAR(g.declination(1, 1), -23.0, 0.05);
    EXPECT_DOUBLE_EQ(g.equation_of_time(1, 3), -12.6 / 60);
    EXPECT_DOUBLE_EQ(g.equation_of_time(16, 2), (13.0 / 28) * -13.6 / 60 + (15.0 / 28) * -12.6 / 60);
    // December runs into the January value of the table's last element.
    EXPECT_NEAR(g.equation_of_time(31, 12), (1.0 / 31) * 11.3 / 60 + (30.0 / 31) * -3.2 / 60, 1e-15);
    // Without a year, 29 February is the sun of 1 March.
    EXPECT_DOUBLE_EQ(g.declination(29, 2), g.declination(1, 3));
    EXPECT_DOUBLE_EQ(g.equation_of_time(29, 2), g.equation_of_time(1, 3));

    // In a leap year February has its 29 days: 1 March is day 61 and the
    // equation of time spreads February over 29 days.
    sun_geometry leap;
    leap.february_days = 29;
    EXPECT_DOUBLE_EQ(leap.declination(1, 3), -23.4 * std::cos((61.0 + 10) / 58.09155423));
    EXPECT_DOUBLE_EQ(leap.declination(28, 2), g.declination(28, 2));
    EXPECT_DOUBLE_EQ(leap.equation_of_time(29, 2), (1.0 / 29) * -13.6 / 60 + (28.0 / 29) * -12.6 / 60);
}

// FAO Irrigation and Drainage Paper 56 (Allen et al. 1998), Examples 8 and 9:
// 3 September at 20 deg S: J = 246, declination 0.120 rad, sunset hour angle
// 1.527 rad, 11.7 hours of daylight.  The formulas here are coarser than FAO's,
// hence the tolerances.
TEST(SunGeometry, Fao56ExamplesEightAndNine) {
    const sun_geometry g = at_reference_meridian();
    EXPECT_NEAR(g.declination(3, 9) * rad, 0.120, 0.005);
    double rise = 0, set = 0;
    g.sunrise_sunset(3, 9, rise, set, -20, 15);
    EXPECT_NEAR(set - rise, 11.7, 0.05);
    EXPECT_NEAR((set - rise) / 2 * 15 * rad, 1.527, 0.005);
    // Sunrise and sunset lie symmetric about solar noon, 12 h minus the equation of time.
    EXPECT_NEAR((rise + set) / 2, 12 - g.equation_of_time(3, 9), 1e-12);
}

// Duffie and Beckman, Solar Engineering of Thermal Processes, Example 1.6.1:
// Madison (43 deg N) on 13 February at 10:30 solar time, a surface tilted 45 deg
// and facing 15 deg west of south.  From the published inputs (declination
// -14 deg, hour angle -22.5 deg) the book's equation gives cos(theta) = 0.8174
// (the book rounds to 0.817, theta = 35 deg).  Here the surface faces 195 deg
// from north, and the declination formula gives -14.0 deg for that day.
TEST(SunGeometry, IncidenceOnATiltedSurface) {
    const sun_geometry g = at_reference_meridian();
    double azimuth = 0, elevation = 0;
    g.sun_position(13, 2, azimuth, elevation, 43, 15, 10.5 - g.equation_of_time(13, 2));
    EXPECT_GT(azimuth, 90 * rad);  // morning: east of south
    EXPECT_LT(azimuth, 180 * rad);
    const double c = g.incidence_cosine(195 * rad, 45 * rad, azimuth, 3.141592653 / 2 - elevation);
    EXPECT_NEAR(c, 0.8174, 0.001);
    // Horizontal surface: the incidence cosine is the cosine of the sun's zenith
    // (pi here has 9 decimals).
    EXPECT_NEAR(g.incidence_cosine(0.3, 0, azimuth, 3.141592653 / 2 - elevation), std::sin(elevation), 1e-9);
}

TEST(SunGeometry, AzimuthFollowsTheSunOverTheDay) {
    const sun_geometry g = at_reference_meridian();
    const double e = g.equation_of_time(3, 9);
    double a = 0, h = 0;
    // 20 deg S, solar noon: the sun culminates in the north.  The cosine of the
    // azimuth comes out a rounding step above 1 here; it must still read north.
    g.sun_position(3, 9, a, h, -20, 15, 12 - e);
    EXPECT_NEAR(std::cos(a), 1.0, 1e-9);
    EXPECT_NEAR(h, (90 - 20 - g.declination(3, 9)) * rad, 1e-6);
    // 47 deg N at solar noon: south.
    g.sun_position(3, 9, a, h, 47, 15, 12 - e);
    EXPECT_NEAR(std::cos(a), -1.0, 1e-9);
    // Morning east of the meridian, afternoon west of it.
    g.sun_position(3, 9, a, h, 47, 15, 9 - e);
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 180 * rad);
    g.sun_position(3, 9, a, h, 47, 15, 15 - e);
    EXPECT_GT(a, 180 * rad);
    EXPECT_LT(a, 360 * rad);
    // Sun in the zenith (equator, equinox-like declination 0 is not reachable;
    // take the latitude equal to the declination): azimuth undefined, south.
    const double delta = g.declination(3, 9);
    g.sun_position(3, 9, a, h, delta, 15, 12 - e);
    EXPECT_NEAR(h, 90 * rad, 1e-4);
    EXPECT_FALSE(std::isnan(a));
}

TEST(SunGeometry, ElevationIsAMagnitudePositionIsSigned) {
    const sun_geometry g = at_reference_meridian();
    const double e = g.equation_of_time(3, 9);
    double a = 0, h = 0;
    // Midnight at 47 deg N: below the horizon.
    g.sun_position(3, 9, a, h, 47, 15, 24 - e);
    EXPECT_LT(h, 0);
    EXPECT_NEAR(g.sun_elevation(3, 9, 47, 15, 24 - e), -h / rad, 1e-6);
    // By day both agree in degrees.
    g.sun_position(3, 9, a, h, 47, 15, 10 - e);
    EXPECT_GT(h, 0);
    EXPECT_NEAR(g.sun_elevation(3, 9, 47, 15, 10 - e), h / rad, 1e-6);
    // The clock of a meridian 15 deg east runs one hour ahead of solar time.
    sun_geometry east = at_reference_meridian();
    east.reference_meridian = 30;
    EXPECT_NEAR(east.sun_elevation(3, 9, 47, 15, 11 - e), g.sun_elevation(3, 9, 47, 15, 10 - e), 1e-9);
}

TEST(SunGeometry, SunriseAndSunsetAtTheEquatorAndTheShift) {
    sun_geometry g;
    g.reference_meridian = 15;
    g.longitude = 10;  // 20 minutes behind the clock
    double rise = 0, set = 0;
    g.sunrise_sunset(1, 3, rise, set, 0, 10);
    const double shift = (15.0 - 10.0) / 15 - g.equation_of_time(1, 3);
    EXPECT_DOUBLE_EQ(rise, 6 + shift);
    EXPECT_DOUBLE_EQ(set, 18 + shift);
    // Latitude and longitude are taken modulo 360.
    double rise2 = 0, set2 = 0;
    g.sunrise_sunset(1, 3, rise2, set2, 360, 370);
    EXPECT_NEAR(rise2, rise, 1e-9);
    EXPECT_NEAR(set2, set, 1e-9);
}

// x = tan(phi) tan(delta) above 1 means the sun stays up, below -1 that it stays
// down: checked against the sun itself at midnight and at noon.
TEST(SunGeometry, PolarDayAndPolarNight) {
    const struct {
        const char* what;
        double latitude;
        std::int64_t day, month;
        bool sun_up;
    } cases[] = {
        {"70 N in June", 70, 21, 6, true},     {"70 N in December", 70, 21, 12, false},
        {"70 S in December", -70, 21, 12, true}, {"70 S in June", -70, 21, 6, false},
        {"80 N in June", 80, 21, 6, true},
    };
    for (const auto& c : cases) {
        sun_geometry g = at_reference_meridian();
        g.latitude = c.latitude;
        const double e = g.equation_of_time(c.day, c.month);
        double a = 0, midnight = 0, noon = 0;
        g.sun_position(c.day, c.month, a, midnight, c.latitude, 15, 24 - e);
        g.sun_position(c.day, c.month, a, noon, c.latitude, 15, 12 - e);
        ASSERT_EQ(midnight > 0, c.sun_up) << c.what;  // the physical case
        ASSERT_EQ(noon > 0, c.sun_up) << c.what;

        double rise = -1, set = -1;
        g.sunrise_sunset(c.day, c.month, rise, set, c.latitude, 15);
        EXPECT_DOUBLE_EQ(set - rise, c.sun_up ? 24.0 : 0.0) << c.what;

        g.step_day = c.day;
        g.step_month = c.month;
        for (const double step : {1440.0, 60.0}) {
            for (const std::int64_t hour : {1, 12, 13, 24}) {
                g.time_step = step;
                g.step_hour = hour;
                g.time_shift = 0;
                g.day_share();
                EXPECT_DOUBLE_EQ(g.night_share, c.sun_up ? 0.0 : 1.0) << c.what << " step " << step << " hour " << hour;
                EXPECT_DOUBLE_EQ(g.day_share_value, c.sun_up ? 1.0 : 0.0) << c.what;
                EXPECT_EQ(g.night_step, c.sun_up ? 0 : 1) << c.what;
            }
        }
    }
}

// Sunrise and sunset fixed by an override: day_share must ask the object.
class fixed_sun : public sun_geometry {
public:
    double rise = 6, set = 18;
    void sunrise_sunset(std::int64_t, std::int64_t, double& r, double& s, double, double) const override {
        r = rise;
        s = set;
    }
};

TEST(SunGeometry, DayShareOfTheStep) {
    const struct {
        const char* what;
        double rise, set, time_step;
        std::int64_t hour;
        double shift;
        double night, before, after;
        int night_step;
    } cases[] = {
        {"daily step ending at 24", 6, 18, 1440, 24, 0, 0.5, 6, 6, 0},
        {"hour ending at noon", 6, 18, 60, 12, 0, 0, 0, 0, 0},
        {"hour before sunrise", 6, 18, 60, 6, 0, 1, 0, 1, 1},
        {"hour over sunrise", 6, 18, 60, 6, 0.5, 0.5, 0.5, 0, 0},
        {"hour over sunset", 6, 18, 60, 18, 0.5, 0.5, 0, 0.5, 0},
        {"hour ending at sunset is daylight", 6, 18, 60, 18, 0, 0, 0, 0, 0},
        {"hour after sunset", 6, 18, 60, 19, 0, 1, 0, 1, 1},
        {"night share 0.96 counts as night", 6, 18, 60, 6, 0.04, 1, 0.96, 0, 1},
        {"night share 0.94 stays", 6, 18, 60, 6, 0.06, 0.94, 0.94, 0, 0},
        // Daily data read at 7:00: the day runs from 7:00 the day before.
        {"daily step ending at 7", 6, 18, 1440, 7, 0, 0.5, 23, 0, 0},
        // The clock day wraps: daylight from 22:00 to 10:00.
        {"daylight over midnight", 22, 34, 1440, 24, 0, 0.5, 22, 0, 0},
        {"steps over a day count one day", 5, 19, 2880, 24, 0, 10.0 / 24, 5, 5, 0},
    };
    for (const auto& c : cases) {
        fixed_sun g;
        g.rise = c.rise;
        g.set = c.set;
        g.time_step = c.time_step;
        g.step_hour = c.hour;
        g.time_shift = c.shift;
        g.step_day = 1;
        g.step_month = 6;
        g.day_share();
        const double night = c.night > 0.95 ? 1.0 : c.night;
        EXPECT_NEAR(g.night_share, night, 1e-12) << c.what;
        EXPECT_NEAR(g.day_share_value, 1 - night, 1e-12) << c.what;
        EXPECT_EQ(g.night_step, c.night_step) << c.what;
        EXPECT_NEAR(g.night_before_sunrise, c.before, 1e-12) << c.what;
        EXPECT_NEAR(g.night_after_sunset, c.after, 1e-12) << c.what;
        EXPECT_NEAR(g.sunrise, std::fmod(c.rise, 24), 1e-12) << c.what;
        EXPECT_NEAR(g.sunset, std::fmod(c.set, 24), 1e-12) << c.what;
    }
}

}  // namespace
}  // namespace vandra
