#pragma once
// Infiltration of one cell in one step after Green and Ampt: how long rain of
// a given intensity takes to saturate the soil surface, and how much of it
// the soil takes up after that.  Pure functions: the infiltration module
// (vertical/infiltrationsmodellklasse.h) gathers the cell's grids and writes
// the results back.
//
// Water and conductivity in mm per step, the suction in mm.  The time to
// ponding is a share of the one step: nothing accumulates from step to step
// except the marker that the surface was saturated at the end of the last one.

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandra {

// Porosity the wetting front can still fill: the unsaturated zone's free part
// of the drainable porosity (none when the deficit SD is 0 or less), plus the
// free part of the usable field capacity nFK (mm) spread over the deepest
// root (m) when there are roots.
inline double fillable_porosity(double SD, double SUZ, double drainable_porosity, double SB, double nFK,
                         double deepest_root) {
    double phi = SD > 0 ? (1 - SUZ / SD) * drainable_porosity : 0;
    if (deepest_root > 0) phi += (1 - SB) * nFK * 0.001 / deepest_root;
    return phi;
}

struct green_ampt_result {
    // Share of the step before the surface saturates: 0 when it was
    // saturated from the start, above 1 (infinite when it cannot saturate at
    // all) when it does not saturate within the step.
    double ponding_share = 0;
    double infiltrated = 0;  // F, mm
    double excess = 0;       // the part of the rest that the macropores do not take, mm
    double input_left = 0;   // what goes on into the soil: F plus the macropores' share of the rest, mm
    bool saturated = false;  // the marker for the next step
};

// Pi the input water, K the conductivity (mm per step), phi the fillable
// porosity, suction the soil's suction at the wetting front (mm, not
// negative), macropore_share P (0..1), saturated_before the marker of the
// last step.  No excess unless Pi > K > 0 and phi > 0.
// Inline, as fillable_porosity: the infiltration runs both for every cell.
inline green_ampt_result green_ampt_step(double Pi, double K, double phi, double suction, double macropore_share,
                                  bool saturated_before) {
    green_ampt_result r;
    r.ponding_share = std::numeric_limits<double>::infinity();
    r.infiltrated = Pi;
    r.input_left = Pi;
    if (!(Pi > K && K > 0 && phi > 0)) return r;
    const double psi = phi * suction;
    double ts = 0;
    if (!saturated_before) {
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
    const double F = std::min(Pi, 0.5 * Kr + std::sqrt(before * before + (2 * psi + before) * Kr + 0.25 * Kr * Kr));
    r.ponding_share = ts;
    r.infiltrated = F;
    r.excess = (Pi - F) * (1 - macropore_share);
    r.input_left = F + (Pi - F) * macropore_share;
    r.saturated = true;
    return r;
}

}  // namespace vandra
