#pragma once
// The goodness of fit of a simulated against an observed series from running
// sums: pairs are added one by one, the measures are evaluated at the end.

#include <array>

namespace vandra {

// Sums of one series pair: [0] pairs, [1] sum of simulated minus observed,
// [2] sum of their squares, [3] observed values (as [0]), [4] their sum,
// [5] the sum of their squares.
using fit_sum = std::array<double, 6>;

// What a measure is when it cannot be computed: two pairs or fewer, or
// observations without spread.
inline constexpr double no_fit = -9999.0;

// Adds the pair (s, o) to the sums of the values and, when s > 0, of their
// natural logarithms.  An observation of 0 or below (a missing value) adds
// nothing to either.
void add_fit_pair(fit_sum& values, fit_sum& logarithms, double simulated, double observed);

// The model efficiency 1 - sum (s - o)^2 / sum (o - mean o)^2.
double nash_sutcliffe(const fit_sum& s);
// The explained variance 1 - var(s - o) / var(o): a constant offset scores 1.
double explained_variance(const fit_sum& s);

}  // namespace vandra
