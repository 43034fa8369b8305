// The value of a regression set at a cell (three segments, the plane in place
// of the lower intercept) and its combination with inverse distance.

#include <gtest/gtest.h>

#include "meteo/altitude_regression.h"

namespace vandra {
namespace {

// Two different markers: this one belongs to station values and coefficients, where -nodata - 1 =
// -10000 means no value, while grid_nodata marks missing cell coordinates.
constexpr double nodata = 9999;
constexpr double grid_nodata = -9999;

TEST(RegressionValue, SegmentsAndPlaneByElevation) {
    // Intercept, slope and upper limit for two segments, intercept and slope for the third, then
    // the plane c0, cx, cy. Here c0 = -10000 switches the plane off, so the 0.5 slopes must have
    // no effect.
    regression_coefficients plain{10, -0.005, 500, 12, -0.006, 1500, 5, -0.002, -nodata - 1, 0.5, 0.5};
    regression_coefficients plane = plain;
    plane.c0 = 11;
    plane.cx = 0.001;
    plane.cy = -0.002;  // at (1000, 500) the plane is 11
    struct row {
        const char* what;
        const regression_coefficients* set;
        double x, y, z, expected;
    };
    // Both limits belong to the middle segment: at 500 m it gives 12 - 3 = 9, where the lower one
    // would give 7.5. The plane shifts every segment by P - a1 = 11 - 10 = 1, so 1000 m gives 12 -
    // 6 + 1 = 7. Without a coordinate the shift is dropped.
    const row rows[] = {
        {"below z1: lower segment", &plain, 1000, 500, 400, 8},
        {"at z1: middle segment", &plain, 1000, 500, 500, 9},
        {"at z2: middle segment", &plain, 1000, 500, 1500, 3},
        {"above z2: upper segment", &plain, 1000, 500, 1600, 1.8},
        {"plane below z1", &plane, 1000, 500, 400, 9},
        {"plane in the middle", &plane, 1000, 500, 1000, 7},
        {"plane above z2", &plane, 1000, 500, 1600, 2.8},
        {"x is grid nodata: no plane for this cell", &plane, grid_nodata, 500, 1000, 6},
        {"y is grid nodata: no plane for this cell", &plane, 1000, grid_nodata, 400, 8},
    };
    for (const row& r : rows) {
        EXPECT_NEAR(regression_value(*r.set, nodata, grid_nodata, r.x, r.y, r.z), r.expected, 1e-12) << r.what;
    }
}

// Only -nodata - 1 is the mark; -nodata itself is still a usable number. An invalid a1 returns the
// mark exactly, with no segment added.
TEST(RegressionValue, ValidityOfTheSetAndOfThePlane) {
    regression_coefficients r{10, -0.005, 500, 12, -0.006, 1500, 5, -0.002, -nodata, 0, 0};
    // c0 = -nodata is still a plane: P = -nodata replaces a1 = 10
    EXPECT_NEAR(regression_value(r, nodata, grid_nodata, 0, 0, 1000), -nodata - 10 + 12 - 6, 1e-9);
    r.c0 = -nodata - 1;
    EXPECT_NEAR(regression_value(r, nodata, grid_nodata, 0, 0, 1000), 6, 1e-12);
    r.a1 = -nodata - 1;
    EXPECT_EQ(regression_value(r, nodata, grid_nodata, 0, 0, 1000), -nodata - 1);
}

TEST(RegressionIdwValue, FractionOfInverseDistance) {
    // All slopes are 0, so the set stands for 10 at every height. The function takes the
    // regression value separately and needs the set for its validity.
    const regression_coefficients valid{10, 0, 0, 10, 0, 0, 10, 0, -nodata - 1, 0, 0};
    regression_coefficients invalid = valid;
    invalid.a1 = -nodata - 1;
    struct row {
        const char* what;
        const regression_coefficients* set;
        double fraction, regression, idw, expected;
    };
    // The fraction weighs inverse distance: 0.3 * 20 + 0.7 * 10 = 13. When one side has no value
    // the other counts in full, not by its fraction.
    const row rows[] = {
        {"weighted", &valid, 0.3, 10, 20, 13},
        {"fraction 0 is the regression", &valid, 0, 10, 20, 10},
        {"fraction 1 is inverse distance", &valid, 1, 10, 20, 20},
        {"no station in range: the regression alone", &valid, 0.3, 10, -nodata - 1, 10},
        {"invalid set: inverse distance alone", &invalid, 0.3, -nodata - 1, 20, 20},
        {"invalid set and no station: the no-value result", &invalid, 0.3, -nodata - 1, -nodata - 1, -nodata - 1},
    };
    for (const row& r : rows) {
        EXPECT_NEAR(regression_idw_value(*r.set, nodata, r.fraction, r.regression, r.idw), r.expected, 1e-12)
            << r.what;
    }
}

}  // namespace
}  // namespace vandra
