// The anisotropy frame: rotation about the lower-left corner, the checks of
// slope and ratio, the station spacing in the frame, and slope and ratio
// derived from the directions between nearest neighbours.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/anisotropy.h"

namespace vandra {
namespace {

// Equals 1.570796326795 / 90, the same rounded pi/2 that the rows for vertical directions use, so
// both agree to the last digits that matter.
constexpr double deg = 0.017453292519944444;

// A positive slope turns the point clockwise: its angle becomes the old angle minus the slope, so
// (1,1) at 45 degrees with slope -45 ends at 90 degrees. Points straight above or below have dx =
// 0 and no quotient dy / dx, hence their own rows.
TEST(RotatePoint, TurnsAboutTheLowerLeftCorner) {
    const double xll = 3500000, yll = 5600000;
    struct row {
        const char* what;
        double dx, dy, slope_degrees, x, y, radius;
    };
    const row rows[] = {
        {"slope 0 keeps the point", 30, 40, 0, 30, 40, 50},
        {"slope 30 on the x axis", 2, 0, 30, 2 * std::cos(-30 * deg), 2 * std::sin(-30 * deg), 2},
        {"slope 90 takes the y axis onto the x axis", 0, 5, 90, 5, 0, 5},
        {"straight above the corner has the angle pi/2", 0, 5, 0, 5 * std::cos(1.570796326795),
         5 * std::sin(1.570796326795), 5},
        {"straight below the corner has the angle -pi/2", 0, -5, 0, 5 * std::cos(-1.570796326795),
         5 * std::sin(-1.570796326795), 5},
        {"slope -45", 1, 1, -45, 0, std::sqrt(2.0), std::sqrt(2.0)},
    };
    for (const row& r : rows) {
        const rotated_point p = rotate_point(xll + r.dx, yll + r.dy, xll, yll, r.slope_degrees * deg);
        // Looser than the radius check, because the results are absolute coordinates in the
        // millions, where neighbouring doubles are about 1e-9 apart.
        EXPECT_NEAR(p.x - xll, r.x, 1e-8) << r.what;
        EXPECT_NEAR(p.y - yll, r.y, 1e-8) << r.what;
        EXPECT_NEAR(p.radius, r.radius, 1e-12) << r.what;
    }
}

// Both slope limits and ratio 1 are allowed, ratio 0 is not. NAN must be refused too, although
// every ordered comparison with it is false. Note that 90 * deg lies slightly above the exact
// pi/2, so a limit at the exact value would refuse 90 degrees.
TEST(CheckAnisotropy, SlopeWithinNinetyDegreesAndRatioInZeroToOne) {
    struct row {
        double slope_degrees, ratio;
        int code;
        const char* message;
    };
    const char* slope = "FATAL: anisotropy slope has to range from -90 to +90 degree \n";
    const char* ratio = "FATAL: ratio of anisotropy has to range from +1 to >0 liegen";
    const row rows[] = {
        {0, 1, 0, ""},       {90, 0.5, 0, ""},    {-90, 1, 0, ""},     {91, 1, 54, slope},
        {-91, 0.5, 54, slope}, {0, 1.2, 54, ratio}, {0, 0, 54, ratio},   {0, -0.5, 54, ratio},
        {0, NAN, 54, ratio},  {45, 0.01, 0, ""},
    };
    for (const row& r : rows) {
        std::string message;
        EXPECT_EQ(check_anisotropy(r.slope_degrees * deg, r.ratio, message), r.code)
            << r.slope_degrees << " " << r.ratio;
        EXPECT_EQ(message, r.message);
    }
}

// With ratio 1 the slope of 30 is ignored, the coordinates come back unchanged and no radius is
// filled. Otherwise stations are only turned: (10, 5) by 90 degrees is (5, -10), without the ratio
// applied. The second radius is the root of 20² + 7² = 449.
TEST(RotateStations, RatioOneKeepsThePlainCoordinates) {
    const std::vector<double> x{10, 20}, y{5, 7};
    const rotated_stations plain = rotate_stations(x, y, 0, 0, 30 * deg, 1.0);
    EXPECT_EQ(plain.x, x);
    EXPECT_EQ(plain.y, y);
    EXPECT_TRUE(plain.radius.empty());
    const rotated_stations turned = rotate_stations(x, y, 0, 0, 90 * deg, 0.5);
    ASSERT_EQ(turned.x.size(), 2u);
    EXPECT_NEAR(turned.x[0], 5, 1e-9);
    EXPECT_NEAR(turned.y[0], -10, 1e-9);
    EXPECT_NEAR(turned.radius[1], std::sqrt(449.0), 1e-12);
}

// Averages over the stations that have such a neighbour. In the single column the distances are 10
// and 20, mean 15, and the top station is left out. If no station has one, the result is -9999.
TEST(MeanStationSpacing, NearestNeighbourToTheRightAndAbove) {
    struct row {
        const char* what;
        std::vector<double> x, y;
        double horizontal, vertical;
    };
    const row rows[] = {
        {"one column: no horizontal neighbour", {0, 0, 0}, {0, 10, 30}, -9999, 15},
        {"one row: no vertical neighbour", {0, 40, 100}, {0, 0, 0}, 50, -9999},
        {"a rectangle 100 by 50", {0, 100, 0, 100}, {0, 0, 50, 50}, 100, 50},
        {"a single station", {5}, {5}, -9999, -9999},
        // |dy| = |dx| counts as horizontal
        {"the diagonal", {0, 10}, {0, 10}, std::sqrt(200.0), -9999},
    };
    for (const row& r : rows) {
        const station_spacing s = mean_station_spacing(r.x, r.y);
        EXPECT_NEAR(s.horizontal, r.horizontal, 1e-12) << r.what;
        EXPECT_NEAR(s.vertical, r.vertical, 1e-12) << r.what;
    }
}

// Stations along a straight line through (1000, 1000) at the given angle, at uneven spacing.
void along(double degrees, std::vector<double>& x, std::vector<double>& y) {
    x.clear();
    y.clear();
    for (double d : {0.0, 10.0, 25.0, 45.0, 52.0}) {
        x.push_back(1000 + d * std::cos(degrees * deg));
        y.push_back(1000 + d * std::sin(degrees * deg));
    }
}

// The 60 degree line comes back as 60 - 90 = -30, the direction at right angles to it. Only
// direction 0 gives ratio 1, the value for which rotate_stations leaves everything unturned.
TEST(DeriveAnisotropy, DominantDirectionOfTheNearestNeighbours) {
    struct row {
        double line_degrees, slope_degrees, ratio;
    };
    for (const row& r : {row{0, 0, 1}, row{30, 30, 0.995}, row{60, -30, 0.995}, row{2, 2, 0.995}}) {
        std::vector<double> x, y;
        along(r.line_degrees, x, y);
        const derived_anisotropy a = derive_anisotropy(x, y);
        EXPECT_NEAR(a.slope_degrees, r.slope_degrees, 1e-9) << r.line_degrees;
        EXPECT_EQ(a.ratio, r.ratio) << r.line_degrees;
    }
}

// Without a pair there is no direction to derive, so the result must be the neutral slope 0 and
// ratio 1.
TEST(DeriveAnisotropy, NoNeighbourNoAnisotropy) {
    for (const std::vector<double>& x : {std::vector<double>{}, std::vector<double>{5}}) {
        const derived_anisotropy a = derive_anisotropy(x, x);
        EXPECT_EQ(a.slope_degrees, 0);
        EXPECT_EQ(a.ratio, 1);
    }
}

}  // namespace
}  // namespace vandra
