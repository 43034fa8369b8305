/*
 * Solves quadratics through the discriminant, and reduces the sunshine polynomial to a quadratic
 * or a line by its highest non-zero coefficient.
 */
#include "vertical/quadratic.h"

#include <cmath>

namespace vandra {

int solve_quadratic(double p, double q, double& x1, double& x2) {
    const double d = p * p / 4.0 - q;
    // NaN fails both the < and the == test, so without its own check it would reach the square
    // root and count as two roots.
    if (d < 0.0 || std::isnan(d)) {
        x1 = x2 = 0.0;
        return 0;
    }
    if (d == 0.0) {
        x1 = x2 = -p / 2.0;
        return 1;
    }
    const double r = std::sqrt(d);
    x1 = -p / 2.0 - r;
    x2 = -p / 2.0 + r;
    return 2;
}

namespace {

bool in_unit_range(double x) { return x >= 0.0 && x <= 1.0; }

// The larger root when it lies in 0..1, else the smaller; no real root, or
// neither in 0..1: no threshold.
threshold_status pick_root(double p, double q, double& x0) {
    double lo = 0, hi = 0;
    if (solve_quadratic(p, q, lo, hi) == 0) return threshold_status::no_root;
    // x0 is written even when the result is no_root, so the status has to be checked before x0 is
    // used.
    x0 = in_unit_range(hi) ? hi : lo;
    return in_unit_range(x0) ? threshold_status::found : threshold_status::no_root;
}

}  // namespace

threshold_status sunshine_threshold(const std::array<double, 4>& cs, double& x0) {
    // The derivative 3·CS3·r² + 2·CS2·r + CS1, divided by 3·CS3, gives p and q.
    if (cs[3] != 0.0) return pick_root(2.0 * cs[2] / (3.0 * cs[3]), cs[1] / (3.0 * cs[3]), x0);
    if (cs[2] != 0.0) return pick_root(cs[1] / cs[2], cs[0] / cs[2], x0);
    if (cs[1] != 0.0) {
        x0 = -cs[0] / cs[1];
        return in_unit_range(x0) ? threshold_status::found : threshold_status::no_root;
    }
    return threshold_status::no_relation;
}

}  // namespace vandra
