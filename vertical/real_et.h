#pragma once
// Real evapotranspiration of a cell after the soil step, and evaporation
// from the snow cover before it.  Water in mm per step; the soil storage SB
// is relative to the usable field capacity nFK (mm).
//
// The transpiration of every vegetation layer is drawn from the soil, reduced
// when the soil is dry: below SB = 0.6 it is SB / 0.6 of the potential, the
// water-stress coefficient of FAO-56 (eq. 84) with the depletion fraction
// p = 0.4.  On a lake cell with ponded water the layers draw from the pond
// instead.  The soil evaporation is drawn once per cell, unreduced.  Nothing
// is ever drawn beyond what the store holds, and a cell without usable field
// capacity gives nothing from its soil.

#include <algorithm>
#include <span>

namespace vandra {

// Share of the potential transpiration a soil at relative storage theta
// allows: theta / 0.6 below 0.6, else 1 (0 for a negative theta).
inline double transpiration_reduction(double theta) {
    if (!(theta > 0)) return 0;
    return theta < 0.6 ? theta / 0.6 : 1.0;
}

struct soil_withdrawal {
    double taken = 0;         // mm
    double soil_storage = 0;  // SB afterwards
};
// Draws demand from the soil: SB falls by demand / nFK; what the store lacks
// is not taken and the store is left empty.  nFK <= 0: nothing is taken.
inline soil_withdrawal take_from_soil(double demand, double soil_storage, double nfk) {
    if (!(nfk > 0) || !(demand > 0)) return {0, soil_storage};
    const double left = soil_storage - demand / nfk;
    // A shortfall stays in the air: only what the store held is taken.
    if (left < 0) return {std::max(soil_storage, 0.0) * nfk, 0};
    return {demand, left};
}

// A pond is drawn from only while it holds more than this (mm).
inline constexpr double pond_threshold = 1.0;

// One vegetation layer of a cell in the real step.
struct real_et_layer {
    bool has_landuse = false;
    double potential = 0;  // potential transpiration; lowered by what a pond gives
    double real = 0;       // out: real transpiration
};

struct real_et_cell_state {
    double soil_storage = 0;  // SB
    double ponding = 0;       // ponded water of a lake cell, mm
};

struct real_et_cell_inputs {
    double nfk = 0;                    // usable field capacity, mm
    bool lake = false;                 // lake modelling on and the cell in "lake_codes"
    double potential_evaporation = 0;  // of the soil
};

struct real_et_cell_fluxes {
    double from_soil = 0;         // transpiration drawn from the soil
    double from_pond = 0;         // transpiration drawn from the pond
    double soil_evaporation = 0;  // drawn from the soil (0 on a pond)
};

// The real step of one cell: the layers from the top down, then the soil
// evaporation.  The reduction uses SB as it was before the first layer.  A
// layer draws from the pond while the cell is a lake whose pond holds more
// than pond_threshold; the soil evaporation is 0 when the pond still does
// after the layers.
// Inline: the module's cell loop calls it for every cell.
inline real_et_cell_fluxes real_et_cell(std::span<real_et_layer> layers, real_et_cell_state& state,
                                        const real_et_cell_inputs& in) {
    const auto on_pond = [&] { return in.lake && state.ponding > pond_threshold; };
    real_et_cell_fluxes f;
    const double theta = in.nfk > 0 ? state.soil_storage : 1.0;
    const double reduction = transpiration_reduction(theta);
    for (real_et_layer& l : layers) {
        l.real = 0;
        if (!l.has_landuse) continue;
        if (on_pond()) {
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
    if (!on_pond()) {
        const soil_withdrawal w = take_from_soil(in.potential_evaporation, state.soil_storage, in.nfk);
        state.soil_storage = w.soil_storage;
        f.soil_evaporation = w.taken;
    }
    return f;
}

// Satisfies the potentials in order (the layers with land use, then the
// soil) from the snow storage, lowering each by what it got and the storage
// by the sum; returns the sum (the snow evaporation).  Nothing happens with
// no snow (storage not above 0).
double evaporate_snow(double& storage, std::span<double> potentials);

}  // namespace vandra
