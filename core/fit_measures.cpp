/*
 * Gathers value pairs into running sums and scores them at the end; both scores first ask
 * computable(), which tests the counts before observed_spread() divides by one.
 */
#include "core/fit_measures.h"

#include <cmath>

namespace vandra {

namespace {

void add(fit_sum& sums, double s, double o) {
    const double d = s - o;
    sums[0] += 1;
    sums[1] += d;
    sums[2] += d * d;
    sums[3] += 1;
    sums[4] += o;
    sums[5] += o * o;
}

// Spread of the observations times (n - 1); 0 or below means none.
double observed_spread(const fit_sum& s) { return s[5] - s[4] * s[4] / s[3]; }

bool computable(const fit_sum& s) { return s[0] > 2 && s[3] > 2 && observed_spread(s) > 0; }

}  // namespace

void add_fit_pair(fit_sum& values, fit_sum& logarithms, double simulated, double observed) {
    // Written as a negation so that a NaN observation is dropped too.
    if (!(observed > 0)) return;
    add(values, simulated, observed);
    if (simulated > 0) add(logarithms, std::log(simulated), std::log(observed));
}

double nash_sutcliffe(const fit_sum& s) {
    if (!computable(s)) return no_fit;
    return 1.0 - s[2] / observed_spread(s);
}

double explained_variance(const fit_sum& s) {
    if (!computable(s)) return no_fit;
    // Differences of 2, 2, 2 give 12 - 36 / 3 = 0, hence 1.
    return 1.0 - (s[2] - s[1] * s[1] / s[0]) / observed_spread(s);
}

}  // namespace vandra
