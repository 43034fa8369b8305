#include "vertical/real_et.h"

#include <algorithm>

namespace vandra {

double transpiration_reduction(double theta) {
    if (!(theta > 0)) return 0;
    return theta < 0.6 ? theta / 0.6 : 1.0;
}

soil_withdrawal take_from_soil(double demand, double soil_storage, double nfk) {
    if (!(nfk > 0) || !(demand > 0)) return {0, soil_storage};
    const double left = soil_storage - demand / nfk;
    // A shortfall stays in the air: only what the store held is taken.
    if (left < 0) return {std::max(soil_storage, 0.0) * nfk, 0};
    return {demand, left};
}

namespace {

bool on_pond(const real_et_cell_state& s, const real_et_cell_inputs& in) {
    return in.lake && s.ponding > pond_threshold;
}

}  // namespace

real_et_cell_fluxes real_et_cell(std::span<real_et_layer> layers, real_et_cell_state& state,
                                 const real_et_cell_inputs& in) {
    real_et_cell_fluxes f;
    const double theta = in.nfk > 0 ? state.soil_storage : 1.0;
    const double reduction = transpiration_reduction(theta);
    for (real_et_layer& l : layers) {
        l.real = 0;
        if (!l.has_landuse) continue;
        if (on_pond(state, in)) {
            const double e = std::clamp(l.potential, 0.0, state.ponding);
            state.ponding -= e;
            l.potential -= e;
            l.real = e;
            f.from_pond += e;
            continue;
        }
        const soil_withdrawal w = take_from_soil(l.potential * reduction, state.soil_storage, in.nfk);
        state.soil_storage = w.soil_storage;
        l.real = w.taken;
        f.from_soil += w.taken;
    }
    if (!on_pond(state, in)) {
        const soil_withdrawal w = take_from_soil(in.potential_evaporation, state.soil_storage, in.nfk);
        state.soil_storage = w.soil_storage;
        f.soil_evaporation = w.taken;
    }
    return f;
}

double evaporate_snow(double& storage, std::span<double> potentials) {
    double sum = 0;
    if (!(storage > 0)) return sum;
    for (double& p : potentials) {
        const double e = std::clamp(p, 0.0, storage);
        storage -= e;
        p -= e;
        sum += e;
    }
    return sum;
}

}  // namespace vandra
