#pragma once
// The superposed value of one cell: for each region layer the cell belongs to,
// the inputs weighted by their weights for that region, scaled by the cell's
// transition weight of the layer.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace vandra {

// The cell's region code and transition weight in one layer.
struct region_layer_cell {
    double region = 0;
    double weight = 0;
};

// inputs: the input grids' values at the cell; weights[k][rank - 1]: input k's
// weight for the region of that rank; ranks: region code -> rank (0: none).
// Layer 1 always counts, layers 2 and 3 only with a region code above 0; a
// code without a rank adds nothing.
inline double superposed_value(std::span<const double> inputs, const std::vector<std::vector<double>>& weights,
                               const std::vector<int>& ranks, std::span<const region_layer_cell> layers) {
    double out = 0;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const double code = layers[l].region;
        if (l > 0 && !(code > 0)) continue;
        const double rounded = std::floor(code + 0.5);
        if (!(rounded >= 0 && rounded < static_cast<double>(ranks.size()))) continue;
        const int rank = ranks[static_cast<std::size_t>(rounded)];
        if (rank < 1) continue;
        double sum = 0;
        for (std::size_t k = 0; k < inputs.size() && k < weights.size(); ++k) {
            if (static_cast<std::size_t>(rank) <= weights[k].size())
                sum += inputs[k] * weights[k][static_cast<std::size_t>(rank) - 1];
        }
        out += sum * layers[l].weight;
    }
    return out;
}

}  // namespace vandra
