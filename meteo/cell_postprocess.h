#pragma once
// What happens to an interpolated cell value before it becomes the result:
// the scaling factor, the limits, the scenario change and the scaling grid,
// in this order.

namespace vandra {

struct cell_postprocess {
    double scaling = 1;
    double lower_threshold = 0;    // below it ...
    double lower_replacement = 0;  // ... this value
    double upper_threshold = 0;    // above it ...
    double upper_replacement = 0;  // ... this value
    bool scenario = false;
    bool scenario_adds = false;    // add the scenario value instead of multiplying by it
};

// scaling_grid: the cell's factor of the scaling grid, or null without one.
inline double postprocess_cell(double value, const cell_postprocess& p, double scenario_value,
                               const double* scaling_grid) {
    value *= p.scaling;
    if (value < p.lower_threshold) {
        value = p.lower_replacement;
    } else if (value > p.upper_threshold) {
        value = p.upper_replacement;
    }
    if (p.scenario) value = p.scenario_adds ? value + scenario_value : value * scenario_value;
    if (scaling_grid != nullptr) value *= *scaling_grid;
    return value;
}

}  // namespace vandra
