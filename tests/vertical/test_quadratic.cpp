#include "vertical/quadratic.h"

#include <gtest/gtest.h>

namespace vandra {
namespace {

TEST(SolveQuadratic, RootsDoubleRootAndNone) {
    struct {
        double p, q;
        int count;
        double x1, x2;
    } const cases[] = {
        {-3.0, 2.0, 2, 1.0, 2.0},    // (x − 1)(x − 2)
        {1.0, -6.0, 2, -3.0, 2.0},   // (x + 3)(x − 2)
        {-4.0, 4.0, 1, 2.0, 2.0},    // (x − 2)²
        {0.0, 1.0, 0, 0.0, 0.0},     // x² + 1: no real root
        {2.0, 5.0, 0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.q);
        double x1 = -1, x2 = -1;
        EXPECT_EQ(solve_quadratic(c.p, c.q, x1, x2), c.count);
        EXPECT_DOUBLE_EQ(x1, c.x1);
        EXPECT_DOUBLE_EQ(x2, c.x2);
    }
}

TEST(SunshineThreshold, CubicQuadraticLinearAndFailures) {
    struct {
        const char* label;
        std::array<double, 4> cs;
        threshold_status status;
        double x0;
    } const cases[] = {
        // The recommended coefficients: the minimum of the cubic.
        {"cubic", {0.072, -0.808, 1.749, -0.239}, threshold_status::found, 0.24310},
        {"linear", {-0.2, 1.0, 0.0, 0.0}, threshold_status::found, 0.2},
        // r² − 0.5 r + 0.06 = (r − 0.2)(r − 0.3): the larger root first.
        {"quadratic", {0.06, -0.5, 1.0, 0.0}, threshold_status::found, 0.3},
        // r² − 1.2 r + 0.05: the larger root 1.157 lies outside, the smaller is taken.
        {"quadratic, smaller root", {0.05, -1.2, 1.0, 0.0}, threshold_status::found, 0.043224},
        // r² − 0.6 r − 0.55 = (r + 0.5)(r − 1.1): neither in 0..1.
        {"quadratic, no root in range", {-0.55, -0.6, 1.0, 0.0}, threshold_status::no_root, 0.0},
        {"constant", {0.5, 0.0, 0.0, 0.0}, threshold_status::no_relation, 0.0},
        // A cubic whose derivative has no real root: no threshold, not a NaN.
        {"cubic, no stationary point", {0.0, 1.0, 0.0, 1.0}, threshold_status::no_root, 0.0},
        {"linear zero outside", {0.5, 1.0, 0.0, 0.0}, threshold_status::no_root, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        double x0 = -5;
        EXPECT_EQ(sunshine_threshold(c.cs, x0), c.status);
        if (c.status == threshold_status::found) {
            EXPECT_NEAR(x0, c.x0, 1e-5);
        }
    }
}

}  // namespace
}  // namespace vandra
