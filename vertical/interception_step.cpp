/*
 * Sorts the four method numbers into the two ways the storage evaporates; another number returns
 * false and leaves kind untouched.
 */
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

}  // namespace vandra
