#pragma once
// Interception of one vegetation layer of a cell in one step: the water
// falling on the covered share fills the interception storage, the rest and
// the overflow of a full storage fall through, and the storage empties by
// interception evaporation.  Water in mm per step.

#include <algorithm>

namespace vandra {

// How the storage evaporates: methods 1 and 11 take the evaporation from the
// potential transpiration; methods 2 and 12 have a potential interception
// evaporation of their own and take what they evaporate off the potential
// transpiration as far as it reaches.
enum class interception_evaporation { from_transpiration, own_potential };

// The evaporation kind of a method; false for a method other than 1, 2, 11, 12.
bool interception_kind(int method, interception_evaporation& kind);

// Storage capacity: the land use's interception capacity per unit of leaf
// area when it gives one (>= 0), else h per unit of leaf area.
inline double interception_capacity(double intercep_cap, double leaf_area_index, double h) {
    // A leaf area index below 0 (a nodata cell) holds nothing: a negative
    // capacity would turn the overflow into a negative evaporation.
    return std::max(0.0, (intercep_cap >= 0 ? intercep_cap : h) * leaf_area_index);
}

struct interception_layer_inputs {
    double input = 0;                    // water reaching the layer
    double capacity = 0;                 // SImax
    double coverage = 0;                 // vegetation coverage degree
    double potential_transpiration = 0;  // ETP
    double potential_interception = 0;   // methods 2 and 12
};

struct interception_layer_result {
    double storage = 0;      // SI afterwards
    double evaporation = 0;  // EI
    double throughfall = 0;  // water leaving the layer downwards
    double transpiration_taken = 0;  // what EI took off the potential transpiration
};

// storage: SI at the start of the step.  input + storage = storage afterwards
// + evaporation + throughfall.
// Inline: the module's cell loop calls it for every layer of every cell.
inline interception_layer_result intercept_layer(double storage, const interception_layer_inputs& in,
                                                 interception_evaporation kind) {
    interception_layer_result r;
    r.throughfall = (1 - in.coverage) * in.input;
    double si = storage + in.coverage * in.input;
    if (si > in.capacity) {
        r.throughfall += si - in.capacity;
        si = in.capacity;
    }
    const double demand =
        kind == interception_evaporation::from_transpiration ? in.potential_transpiration : in.potential_interception;
    if (si <= demand) {
        r.evaporation = si;
        si = 0;
    } else {
        r.evaporation = std::max(demand, 0.0);
        si -= r.evaporation;
    }
    r.storage = si;
    r.transpiration_taken = kind == interception_evaporation::from_transpiration
                                ? r.evaporation
                                : std::clamp(r.evaporation, 0.0, std::max(in.potential_transpiration, 0.0));
    return r;
}

}  // namespace vandra
