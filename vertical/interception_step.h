#pragma once
// Interception of one vegetation layer of a cell in one step: the water
// falling on the covered share fills the interception storage, the rest and
// the overflow of a full storage fall through, and the storage empties by
// interception evaporation.  Water in mm per step.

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
double interception_capacity(double intercep_cap, double leaf_area_index, double h);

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
interception_layer_result intercept_layer(double storage, const interception_layer_inputs& in,
                                          interception_evaporation kind);

}  // namespace vandra
