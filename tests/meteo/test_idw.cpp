// Inverse distance weighting: kernel modes, the maximum distance, missing
// stations, and the anisotropic kernel after rotation, against hand-computed
// weighted means.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meteo/anisotropy.h"
#include "meteo/idw.h"

namespace vandra {
namespace {

constexpr double nodata = 9999;

// Initializer lists give one vector per quantity, not one per station: x {0, 3, 6} with y {0, 4,
// 8} means the points (0, 0), (3, 4) and (6, 8).
struct stations {
    std::vector<double> value, altitude, x, y;
    station_view view() const { return {value, altitude, x, y}; }
};

TEST(IdwSettings, ModeIsTheFloorOfThousandTimesTheWeight) {
    struct row {
        double weight;
        int mode;
    };
    // 1.001 and 2.0005 land below the next thousandth in doubles, 2.001 does not.
    for (const row& r : {row{2.0, 2000}, row{2.0005, 2000}, row{2.001, 2001}, row{1.0, 1000}, row{1.001, 1000},
                         row{1.5, 1500}, row{0.999, 999}, row{3.0, 3000}}) {
        // The mode selects the kernel, so weights that share a floor share a formula: 1.001 is
        // weighted as plain inverse distance and 2.0005 as inverse squared distance.
        EXPECT_EQ(make_idw_settings(r.weight, 10).mode, r.mode) << r.weight;
    }
}

// Both weights have mode 2000, yet only an exact 2 makes the second argument a square: 100 becomes
// radius 10, while 10 given with 2.0005 stays 10. Deciding this by mode would change the second
// case.
TEST(IdwSettings, MaximumDistanceIsStoredSquaredOnlyForWeightTwo) {
    const idw_settings two = make_idw_settings(2.0, 100);  // the section holds 10 squared
    EXPECT_DOUBLE_EQ(two.radius, 10);
    EXPECT_DOUBLE_EQ(two.radius_squared, 100);
    const idw_settings near_two = make_idw_settings(2.0005, 10);  // held as read
    EXPECT_DOUBLE_EQ(near_two.radius, 10);
    EXPECT_DOUBLE_EQ(near_two.radius_squared, 100);
}

TEST(IdwStationWeight, ByModeAndRadius) {
    struct row {
        const char* what;
        double weight, stored_radius, d2, expected;
    };
    const row rows[] = {
        {"w 2 at the radius counts", 2.0, 100, 100, 0.01},
        {"w 2 just beyond the radius", 2.0, 100, 10.01 * 10.01, 0},
        {"w 2.0005 squared inverse against the squared radius", 2.0005, 10, 100, 0.01},
        {"w 2.0005 beyond", 2.0005, 10, 100.0001, 0},
        {"w 1 plain inverse", 1.0, 10, 16, 0.25},
        {"w 1.001 plain inverse too", 1.001, 10, 16, 0.25},
        {"w 1 beyond", 1.0, 3.9, 16, 0},
        {"w 1.5 power", 1.5, 10, 4, std::pow(2.0, -1.5)},
        {"w 2.001 power", 2.001, 10, 4, std::pow(2.0, -2.001)},
        {"station on the point weighs 1 (w 1.5)", 1.5, 10, 0, 1},
        {"station on the point weighs 1 (w 2)", 2.0, 100, 0, 1},
    };
    // The second argument is a squared distance. At d2 = 16 mode 1000 gives 1/4, at d2 = 100 mode
    // 2000 gives 1/100, and at d2 = 4 weight 1.5 gives 2 to the power -1.5. The radius itself is
    // in range, and distance 0 gives weight 1 instead of a division by zero.
    for (const row& r : rows) {
        EXPECT_DOUBLE_EQ(idw_station_weight(make_idw_settings(r.weight, r.stored_radius), r.d2), r.expected) << r.what;
    }
}

TEST(IdwValue, WeightedMeansOfThreeStations) {
    // Point (3, 0); squared distances 9, 16, 73.
    const stations s{{10, 20, 40}, {0, 0, 0}, {0, 3, 6}, {0, 4, 8}};
    struct row {
        const char* what;
        double weight, stored_radius, expected;
    };
    // For power 1 the far station, at about 8.54, lies beyond 8, which leaves (10/3 + 20/4) / (1/3
    // + 1/4) = 100/7. For power 2 the stored 100 is a radius of 10, so all three stations count.
    const row rows[] = {
        {"Shepard power 2, all in range", 2.0, 100, 15.530726256983241},
        {"power 1, radius 8 drops the far station", 1.0, 8, 100.0 / 7.0},
        {"power 1.5, all in range", 1.5, 100, 16.856775855642443},
    };
    for (const row& r : rows) {
        EXPECT_NEAR(idw_value(s.view(), nodata, make_idw_settings(r.weight, r.stored_radius), 3, 0), r.expected,
                    1e-12)
            << r.what;
    }
}

TEST(IdwValue, NoStationInRangeOrWithAValueGivesTheNoValueResult) {
    const idw_settings w2 = make_idw_settings(2.0, 100);
    const stations far{{10, 20}, {0, 0}, {50, 0}, {0, 60}};
    // With no weight to divide by, the result is -10000, one below the lowest value that still
    // counts, so a caller can tell it from a mean.
    EXPECT_EQ(idw_value(far.view(), nodata, w2, 0, 0), -nodata - 1);
    const stations missing{{-nodata - 1, -10000.5}, {0, 0}, {1, 2}, {1, 2}};
    EXPECT_EQ(idw_value(missing.view(), nodata, w2, 0, 0), -nodata - 1);
    const stations none;
    EXPECT_EQ(idw_value(none.view(), nodata, w2, 0, 0), -nodata - 1);
    // A missing station next to the point does not count; the value -nodata itself is a value.
    const stations mixed{{-nodata - 1, -nodata, 6}, {0, 0, 0}, {0, 1, 0}, {0, 0, 2}};
    // The two remaining stations have squared distances 1 and 4, so the mean is (-9999 + 1.5) /
    // 1.25 = -7998.
    EXPECT_NEAR(idw_value(mixed.view(), nodata, w2, 0, 0), (-nodata * 1 + 6 * 0.25) / 1.25, 1e-9);
}

TEST(IdwValueRotated, RatioShortensDistancesAlongTheRotatedXAxis) {
    const double xll = 1000, yll = 2000;
    // A 4 east of the corner (value 10), B 3 north of it (value 30); the point is the corner.
    const std::vector<double> x{xll + 4, xll}, y{yll, yll + 3}, v{10, 30};
    const idw_settings w2 = make_idw_settings(2.0, 1e6);
    struct row {
        const char* what;
        double slope_degrees, ratio, expected;
    };
    const row rows[] = {
        // slope 0: A at 4 * 0.5 = 2 (d2 4), B at 3 (d2 9)
        {"slope 0, ratio 0.5", 0, 0.5, 210.0 / 13.0},
        // slope 90: A lies on the rotated y axis at 4 (d2 16), B on the rotated x axis at 1.5 (d2 2.25)
        {"slope 90, ratio 0.5", 90, 0.5, 27.53424657534247},
        // ratio 1: plain distances, d2 16 and 9
        {"slope 90, ratio 1", 90, 1.0, (10.0 / 16 + 30.0 / 9) / (1.0 / 16 + 1.0 / 9)},
    };
    for (const row& r : rows) {
        const double alpha = r.slope_degrees * 0.017453292519944444;
        // Stations and point have to be turned about the same corner by the same angle, or their
        // differences are no longer distances. The ratio goes to the stations and to the kernel,
        // but not to rotate_point.
        const rotated_stations rs = rotate_stations(x, y, xll, yll, alpha, r.ratio);
        const rotated_point p = rotate_point(xll, yll, xll, yll, alpha);
        // Slope 0 gives (10/4 + 30/9) / (1/4 + 1/9) = 210/13, about 16.15. At slope 90 the
        // shortening falls on B instead of A and draws the mean to 27.53, towards B's 30.
        EXPECT_NEAR(idw_value_rotated(v, rs.x, rs.y, r.ratio, nodata, w2, p.x, p.y), r.expected, 1e-9) << r.what;
    }
}

TEST(IdwValueRotated, RatioOneEqualsThePlainKernel) {
    const stations s{{10, 20, 40}, {0, 0, 0}, {0, 3, 6}, {0, 4, 8}};
    const idw_settings w = make_idw_settings(1.5, 100);
    // Compared exactly, so at ratio 1 both kernels must round alike, not merely come close.
    EXPECT_EQ(idw_value_rotated(s.value, s.x, s.y, 1.0, nodata, w, 3, 0), idw_value(s.view(), nodata, w, 3, 0));
}

TEST(IdwNearBox, StationsNearABoxGiveTheValueOfAllStationsAtEachOfItsPoints) {
    // Forty stations over 100 km, every fifth one missing; boxes of a row of cells.
    stations s;
    // A fixed seed and unsigned arithmetic, which wraps by definition, make the layout repeatable.
    // The result is a fraction from 0 up to but not including 1.
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 100000) / 100000.0;
    };
    for (int k = 0; k < 40; ++k) {
        // A missing station draws no number for its value, so changing which ones are missing also
        // moves the stations that follow.
        s.value.push_back(k % 5 == 3 ? -nodata - 1 : 10 * next());
        s.altitude.push_back(0);
        s.x.push_back(100000 * next());
        s.y.push_back(100000 * next());
    }
    struct row {
        const char* what;
        double weight, stored_radius, ratio;
    };
    const row rows[] = {{"w 2, 20 km", 2.0, 20000.0 * 20000.0, 1.0}, {"w 1, 15 km", 1.0, 15000, 1.0},
                        {"w 1.5, 30 km", 1.5, 30000, 1.0}, {"w 2, rotated, ratio 0.5", 2.0, 20000.0 * 20000.0, 0.5},
                        {"w 2, a radius no station is in", 2.0, 1.0, 1.0}};
    for (const row& r : rows) {
        const idw_settings w = make_idw_settings(r.weight, r.stored_radius);
        // The same vector is handed to idw_near_box for each box without being cleared here, so
        // the call has to replace what it holds.
        std::vector<int> near;
        for (double y0 : {0.0, 37250.0, 99000.0}) {
            const double x0 = 41000, x1 = x0 + 6400, y1 = y0 + 100;
            idw_near_box(s.x, s.y, r.ratio, w, x0, x1, y0, y1, near);
            // Makes sure that some stations were really left out; a selection of all forty would
            // satisfy the comparisons below without testing anything.
            EXPECT_LT(near.size(), s.x.size()) << r.what;
            // Whole metres are exact in doubles, so the steps reach x1 and both ends of the box
            // are tested, 65 points on each of its two long edges.
            for (double x = x0; x <= x1; x += 100) {
                for (double y : {y0, y1}) {
                    const double all = r.ratio == 1.0 ? idw_value(s.view(), nodata, w, x, y)
                                                      : idw_value_rotated(s.value, s.x, s.y, r.ratio, nodata, w, x, y);
                    const double some = r.ratio == 1.0
                                            ? idw_value(s.view(), near, nodata, w, x, y)
                                            : idw_value_rotated(s.value, s.x, s.y, near, r.ratio, nodata, w, x, y);
                    // Exact equality asks for more than the right stations: floating-point sums
                    // depend on order, so near should list them in the order of the full set.
                    // Extra stations do no harm, since the kernel gives those beyond the radius
                    // weight 0.
                    EXPECT_EQ(some, all) << r.what << " at " << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vandra
