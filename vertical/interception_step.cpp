#include "vertical/interception_step.h"

#include <algorithm>

namespace vandra {

bool interception_kind(int method, interception_evaporation& kind) {
    switch (method) {
        case 1:
        case 11: kind = interception_evaporation::from_transpiration; return true;
        case 2:
        case 12: kind = interception_evaporation::own_potential; return true;
        default: return false;
    }
}

double interception_capacity(double intercep_cap, double leaf_area_index, double h) {
    // A leaf area index below 0 (a nodata cell) holds nothing: a negative
    // capacity would turn the overflow into a negative evaporation.
    return std::max(0.0, (intercep_cap >= 0 ? intercep_cap : h) * leaf_area_index);
}

interception_layer_result intercept_layer(double storage, const interception_layer_inputs& in,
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
