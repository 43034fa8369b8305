/*
 * Advances one cell's thaw state by a step, branching on its snow water equivalent.
 */
#include "snow/permafrost_thaw.h"

#include <cmath>

namespace vandra {

permafrost_state thaw_step(const permafrost_settings& s, permafrost_state state, double alpha, double swe,
                           double steps_per_day) {
    const double step_days = 1.0 / steps_per_day;
    if (swe > s.max_swe_snow_free) {
        state.snow_cover_days += step_days;
        // A cover younger than this leaves thaw depth and snow-free days as they were, so a brief
        // snowfall only pauses the thaw.
        if (state.snow_cover_days >= s.min_snow_age_refreeze) {
            state.snow_free_days = 0;
            state.thaw_depth = 0;
        }
    } else {
        state.snow_cover_days = 0;
        state.snow_free_days += step_days;
        state.thaw_depth = alpha * std::sqrt(state.snow_free_days);
    }
    return state;
}

}  // namespace vandra
