// Fit of a regression set to the station values of a step: the line fit
// against a certified data set, the three-segment set and the plane against
// an independent least-squares solution, the grouping rules around the lower
// inversion, and the degenerate inputs that would divide by zero.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "meteo/altitude_regression.h"
#include "meteo/elevation_regression.h"

namespace vandra {
namespace {

constexpr double nodata = 9999;
constexpr double invalid = -nodata - 1;

struct stations {
    std::vector<double> value, altitude, x, y;
    station_view view() const { return {value, altitude, x, y}; }
    void add(double z, double v, double px = 0, double py = 0) {
        altitude.push_back(z);
        value.push_back(v);
        x.push_back(px);
        y.push_back(py);
    }
};

elevation_regression_settings settings(double li, double ui, double tolerance, int overlap, double cluster,
                                       double lapse = -9999) {
    return {li, ui, tolerance, overlap, cluster, lapse};
}

void expect_invalid(const regression_coefficients& r) {
    for (double c : {r.a1, r.b1, r.z1, r.a2, r.b2, r.z2, r.a3, r.b3, r.c0, r.cx, r.cy}) EXPECT_EQ(c, invalid);
}

TEST(Determinant3, AgainstNumpy) {
    // columns of [[2, -1.5, 0.25], [4, 3, -7], [0.5, 6, 1]]; numpy.linalg.det gives 106.875
    EXPECT_NEAR(determinant3({2, 4, 0.5}, {-1.5, 3, 6}, {0.25, -7, 1}), 106.875, 1e-12);
    EXPECT_EQ(determinant3({1, 2, 3}, {2, 4, 6}, {0, 1, 5}), 0);
    EXPECT_EQ(determinant3({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1);
}

// NIST StRD linear regression set "Norris" (36 observations of y against x).
const std::array<std::array<double, 2>, 36> norris{{
    {0.1, 0.2},     {338.8, 337.4}, {118.1, 118.2}, {888.0, 884.6}, {9.2, 10.1},    {228.1, 226.5},
    {668.5, 666.3}, {998.5, 996.3}, {449.1, 448.6}, {778.9, 777.0}, {559.2, 558.2}, {0.3, 0.4},
    {0.1, 0.6},     {778.1, 775.5}, {668.8, 666.9}, {339.3, 338.0}, {448.9, 447.5}, {10.8, 11.6},
    {557.7, 556.0}, {228.3, 228.1}, {998.0, 995.8}, {888.8, 887.6}, {119.6, 120.2}, {0.3, 0.3},
    {0.6, 0.3},     {557.6, 556.8}, {339.3, 339.1}, {888.0, 887.2}, {998.5, 999.0}, {778.9, 779.0},
    {10.2, 11.1},   {117.6, 118.3}, {228.9, 229.2}, {668.4, 669.1}, {449.2, 448.9}, {0.2, 0.5},
}};

TEST(FitElevationRegression, LineFitOfTheNorrisSet) {
    stations s;
    for (std::size_t i = 0; i < norris.size(); ++i) {
        s.add(norris[i][1], norris[i][0], 100.0 * static_cast<double>(i), 70.0 * static_cast<double>((i * 37) % 11));
    }
    // Every station above the lower inversion: the upper line holds everywhere.
    const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(-1e6, 5000, 0, 0, 0));
    EXPECT_FALSE(f.degenerate);
    const double slope = 1.00211681802045, intercept = -0.262323073774029;
    EXPECT_NEAR(f.set.b3, slope, 1e-12);
    EXPECT_NEAR(f.set.a3, intercept, 1e-10);
    EXPECT_NEAR(f.set.b2, slope, 1e-12);
    EXPECT_NEAR(f.set.a2, intercept, 1e-10);
    EXPECT_NEAR(f.set.a1, intercept, 1e-10);
    EXPECT_EQ(f.set.b1, 0);
    EXPECT_EQ(f.set.z1, 0);
    EXPECT_EQ(f.set.z2, -1e6);
}

TEST(FitElevationRegression, ThreeSegmentsAndPlaneAgainstLeastSquares) {
    // Lower and upper lines cross at -1726, far outside [Li - tolerance, Ui + tolerance]:
    // fixed breaks and a joining middle segment.  Reference: numpy.polyfit of each
    // group, the joining segment, then numpy.linalg.lstsq of the remainders on (1, x, y).
    stations s;
    s.add(300, 10.95, 1000, 2000);
    s.add(500, 10.02, 7000, 3500);
    s.add(700, 9.11, 3000, 9000);
    s.add(900, 8.47, 12000, 6000);
    s.add(1200, 0.31, 15000, 1000);
    s.add(1500, -1.62, 5000, 14000);
    s.add(1800, -3.58, 9000, 11000);
    s.add(2300, -6.83, 18000, 16000);
    s.add(2600, -8.79, 2000, 19000);
    s.add(1000, invalid, 500, 500);  // no value: takes no part
    const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 50, 0, 10));
    EXPECT_FALSE(f.degenerate);
    const regression_coefficients& r = f.set;
    EXPECT_NEAR(r.a1, 12.1425, 1e-10);
    EXPECT_NEAR(r.b1, -0.004175000000000001, 1e-14);
    EXPECT_EQ(r.z1, 1000);
    EXPECT_NEAR(r.a2, 20.817385321100915, 1e-10);
    EXPECT_NEAR(r.b2, -0.012849885321100917, 1e-14);
    EXPECT_EQ(r.z2, 2000);
    EXPECT_NEAR(r.a3, 8.124036697247712, 1e-10);
    EXPECT_NEAR(r.b3, -0.006503211009174315, 1e-14);
    EXPECT_NEAR(r.c0, 11.233218961151929, 1e-9);
    EXPECT_NEAR(r.cx, -9.012855251876373e-05, 1e-13);
    EXPECT_NEAR(r.cy, 6.322421672507651e-05, 1e-13);
}

TEST(FitElevationRegression, PlaneAtProjectedCoordinates) {
    // A network 300 m across at coordinates of millions of metres, all above
    // Li: r = v - b z.  Reference: numpy.polyfit(z, v, 1), then
    // numpy.linalg.lstsq of r on (1, x, y).
    stations s;
    s.add(420, 8.31, 4500012.5, 5500030.0);
    s.add(515, 7.64, 4500187.0, 5500011.5);
    s.add(610, 7.12, 4500301.25, 5500222.0);
    s.add(480, 7.95, 4500064.0, 5500275.75);
    s.add(555, 7.40, 4500243.5, 5500140.0);
    s.add(700, 6.73, 4500150.0, 5500098.25);
    const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(-1e6, 5000, 0, 0, 0));
    EXPECT_FALSE(f.degenerate);
    EXPECT_NEAR(f.set.b3, -0.0057045840407470355, 1e-14);
    EXPECT_NEAR(f.set.cx, -0.0005133428530200374, 1e-12);
    EXPECT_NEAR(f.set.cy, 0.0001227491210466109, 1e-12);
    EXPECT_NEAR(f.set.c0, 1645.6322576672987, 1e-5);
    // The plane at the first station: 10.706850521459149.
    EXPECT_NEAR(f.set.c0 + f.set.cx * s.x[0] + f.set.cy * s.y[0], 10.706850521459149, 1e-8);

    // The same kind of coordinates on one straight line (not exactly, in binary): no plane.
    stations line;
    for (int k = 0; k < 5; ++k) {
        line.add(400.0 + 100 * k, 8.0 - k + (k % 2), 4500000.1 + 123.4 * k, 5500000.3 + 56.7 * k);
    }
    const elevation_fit g = fit_elevation_regression(line.view(), nodata, settings(-1e6, 5000, 0, 0, 0));
    EXPECT_TRUE(g.degenerate);
    EXPECT_NE(g.set.a3, invalid);
    EXPECT_EQ(g.set.c0, invalid);
    EXPECT_EQ(g.set.cx, invalid);
    EXPECT_EQ(g.set.cy, invalid);
}

TEST(FitElevationRegression, GroupsBreaksAndFallbacks) {
    struct row {
        const char* what;
        stations st;
        elevation_regression_settings s;
        regression_coefficients expected;  // c0 checked invalid: at most three stations
    };
    const row rows[] = {
        {"one station below Li: its value up to Li",
         {{7}, {400}, {0}, {0}},
         settings(1000, 2000, 0, 0, 10),
         {7, 0, 0, 7, 0, 1000, 7, 0, invalid, invalid, invalid}},
        {"one station below Li with a lapse rate above: continuous at Li",
         {{7}, {400}, {0}, {0}},
         settings(1000, 2000, 0, 0, 10, -0.005),
         {7, 0, 0, 7, 0, 1000, 12, -0.005, invalid, invalid, invalid}},
        {"one station each side, far apart: the line through both, constant below 0",
         {{10, 4}, {500, 1500}, {0, 0}, {0, 0}},
         settings(1000, 2000, 0, 0, 100),
         {13, 0, 0, 13, -0.006, 1000, 13, -0.006, invalid, invalid, invalid}},
        {"one station each side, closer than the cluster range: their mean",
         {{10, 4}, {500, 1500}, {0, 0}, {0, 0}},
         settings(1000, 2000, 0, 0, 2000),
         {7, 0, 0, 7, 0, 1000, 7, 0, invalid, invalid, invalid}},
        {"lines crossing inside the window: two segments with z2 at the crossing",
         {{10, 7, 3.1, -1.7}, {200, 800, 1400, 2000}, {0, 1, 2, 3}, {0, 5, 1, 7}},
         settings(1000, 2000, 0, 0, 10),
         {11, 0, 0, 11, -0.005, 1100, 14.3, -0.008, 0, 0, 0}},
        {"overlap 0 and one station above Li: the highest below joins the upper group",
         {{10, 7, 3.1}, {200, 800, 1400}, {0, 0, 0}, {0, 0, 0}},
         settings(1000, 2000, 0, 0, 10),
         {11, -0.005, 1000, 12.8, -0.0068, 2000, 12.2, -0.0065, invalid, invalid, invalid}},
    };
    for (const row& r : rows) {
        const elevation_fit f = fit_elevation_regression(r.st.view(), nodata, r.s);
        EXPECT_FALSE(f.degenerate) << r.what;
        const regression_coefficients& e = r.expected;
        const regression_coefficients& g = f.set;
        EXPECT_NEAR(g.a1, e.a1, 1e-9) << r.what;
        EXPECT_NEAR(g.b1, e.b1, 1e-12) << r.what;
        EXPECT_NEAR(g.z1, e.z1, 1e-9) << r.what;
        EXPECT_NEAR(g.a2, e.a2, 1e-9) << r.what;
        EXPECT_NEAR(g.b2, e.b2, 1e-12) << r.what;
        EXPECT_NEAR(g.z2, e.z2, 1e-9) << r.what;
        EXPECT_NEAR(g.a3, e.a3, 1e-9) << r.what;
        EXPECT_NEAR(g.b3, e.b3, 1e-12) << r.what;
        if (e.c0 == invalid) {
            EXPECT_EQ(g.c0, invalid) << r.what;
        }
    }
}

TEST(FitElevationRegression, FittedSetReproducesTheStationsOnALine) {
    // Four stations on one line of value against elevation: whatever breaks
    // the fit chooses, the set with its plane gives back every station value.
    stations s;
    s.add(200, 10 - 0.005 * 200, 100, 300);
    s.add(600, 10 - 0.005 * 600, 900, 200);
    s.add(1300, 10 - 0.005 * 1300, 400, 800);
    s.add(1800, 10 - 0.005 * 1800, 700, 600);
    const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 1, 10));
    EXPECT_NE(f.set.c0, invalid);
    for (std::size_t i = 0; i < s.value.size(); ++i) {
        EXPECT_NEAR(regression_value(f.set, nodata, -9999, s.x[i], s.y[i], s.altitude[i]), s.value[i], 1e-9) << i;
    }
}

TEST(FitElevationRegression, PlaneNeedsFourStations) {
    stations s;
    s.add(200, 10, 0, 0);
    s.add(800, 7, 100, 10);
    s.add(1400, 3.1, 30, 200);
    EXPECT_EQ(fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 0, 10)).set.c0, invalid);
    s.add(2000, -1.7, 300, 300);
    EXPECT_NE(fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 0, 10)).set.c0, invalid);
}

TEST(FitElevationRegression, NoStationWithAValueGivesAnInvalidSet) {
    stations s;
    s.add(500, invalid);
    s.add(900, -nodata);  // takes part only above -nodata
    const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 0, 10, -0.005));
    expect_invalid(f.set);
    EXPECT_FALSE(f.degenerate);
}

TEST(FitElevationRegression, ZeroDivisorsGiveAnInvalidPartAndAreReported) {
    {
        // The single lower point lies at Li (the station next above has no value, so it does not join).
        stations s;
        s.add(1000, 5);
        s.add(1100, invalid);
        s.add(1500, 3);
        s.add(2000, 1.5);
        const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 0, 10));
        EXPECT_TRUE(f.degenerate);
        expect_invalid(f.set);
    }
    {
        // The upper group, with the highest lower station, clusters to one point at Li.
        stations s;
        s.add(200, 9);
        s.add(600, 8);
        s.add(900, 7);
        s.add(1100, 6);
        const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 0, 300));
        EXPECT_TRUE(f.degenerate);
        expect_invalid(f.set);
    }
    {
        // Stations on one straight line in the plane: the lines hold, the plane is off.
        stations s;
        s.add(200, 10, 1, 2);
        s.add(800, 7, 2, 4);
        s.add(1400, 3, 3, 6);
        s.add(2000, -1, 4, 8);
        const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 0, 10));
        EXPECT_TRUE(f.degenerate);
        EXPECT_NE(f.set.a1, invalid);
        EXPECT_EQ(f.set.c0, invalid);
        EXPECT_EQ(f.set.cx, invalid);
        EXPECT_EQ(f.set.cy, invalid);
    }
    {
        // Upper stations all at one altitude and no cluster range: no upper line.
        stations s;
        s.add(200, 10);
        s.add(800, 7);
        s.add(1500, 3);
        s.add(1500, 2);
        const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 0, 0));
        EXPECT_TRUE(f.degenerate);
        expect_invalid(f.set);
    }
}

TEST(FitElevationRegression, StationAtLiStaysInTheLowerGroup) {
    // Overlap 1: the station at Li is neither next below nor next above; 800 and
    // 1400 join both groups.  Lower {800, 1000, 1400}, upper {1400, 2000, 800}.
    stations s;
    s.add(800, 7, 0, 0);
    s.add(1000, 6, 10, 0);
    s.add(1400, 3.1, 0, 10);
    s.add(2000, -1.7, 10, 10);
    const elevation_fit f = fit_elevation_regression(s.view(), nodata, settings(1000, 2000, 0, 1, 10));
    EXPECT_FALSE(f.degenerate);
    // numpy.polyfit([800, 1000, 1400], [7, 6, 3.1], 1); the lines cross at 833, outside the
    // window, so the lower line stays the lower segment.
    EXPECT_NEAR(f.set.a1, 12.414285714285718, 1e-9);
    EXPECT_NEAR(f.set.b1, -0.0066071428571428635, 1e-12);
}

}  // namespace
}  // namespace vandra
