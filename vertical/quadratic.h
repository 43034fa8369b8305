#pragma once
// Real roots of x² + p·x + q = 0, and the threshold of relative radiation
// below which the sunshine polynomial gives no sunshine.

#include <array>

namespace vandra {

// x1 ≤ x2.  Returns 2, 1 (a double root: both equal) or 0 (no real root:
// both 0).
int solve_quadratic(double p, double q, double& x1, double& x2);

// The relative radiation x0 in 0..1 below which s = CS0 + CS1·r + CS2·r² +
// CS3·r³ counts as no sunshine: for a cubic the stationary point (the larger
// root of the derivative when it lies in 0..1, else the smaller), for a
// quadratic its root (the larger first), for a line its zero.
enum class threshold_status { found, no_relation, no_root };
threshold_status sunshine_threshold(const std::array<double, 4>& cs, double& x0);

}  // namespace vandra
