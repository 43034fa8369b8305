/*
 * Works out how much of a cell's water infiltrates in a step and how much is left over. The
 * porosity from fillable_porosity() is meant as phi for green_ampt_step(); neither keeps any
 * state.
 */
#include "vertical/green_ampt.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandra {

double fillable_porosity(double SD, double SUZ, double drainable_porosity, double SB, double nFK,
                         double deepest_root) {
    double phi = SD > 0 ? (1 - SUZ / SD) * drainable_porosity : 0;
    if (deepest_root > 0) phi += (1 - SB) * nFK * 0.001 / deepest_root;
    return phi;
}

green_ampt_result green_ampt_step(double Pi, double K, double phi, double suction, double macropore_share,
                                  bool saturated_before) {
    green_ampt_result r;
    r.ponding_share = std::numeric_limits<double>::infinity();
    r.infiltrated = Pi;
    r.input_left = Pi;
    if (!(Pi > K && K > 0 && phi > 0)) return r;
    const double psi = phi * suction;
    double ts = 0;
    if (!saturated_before) {
        // With Pi = 20, K = 5 and psi = 30 this gives 30 / 20 / 3 = 0.5, so ponding starts halfway
        // through the step.
        ts = psi / Pi / (Pi / K - 1);
        // Not saturated within the step (or no number): all water infiltrates.
        if (!(ts <= 1)) {
            r.ponding_share = ts;
            return r;
        }
    }
    const double rest = 1 - ts;
    const double before = Pi * ts;  // infiltrated until the surface saturates
    const double Kr = K * rest;
    // Continuing that example, before = 10 and Kr = 2.5 give F = 1.25 + sqrt(276.56) = 17.88;
    // min() keeps F from exceeding the input.
    const double F = std::min(Pi, 0.5 * Kr + std::sqrt(before * before + (2 * psi + before) * Kr + 0.25 * Kr * Kr));
    r.ponding_share = ts;
    r.infiltrated = F;
    r.excess = (Pi - F) * (1 - macropore_share);
    r.input_left = F + (Pi - F) * macropore_share;
    r.saturated = true;
    return r;
}

}  // namespace vandra
