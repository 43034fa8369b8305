#include "core/row_zone_sums.h"

namespace vandra {

void row_zone_sums::reset(int first_row, int last_row, int quantities) {
    first_ = first_row;
    quantities_ = quantities > 0 ? quantities : 0;
    rows_.resize(last_row >= first_row ? static_cast<std::size_t>(last_row - first_row + 1) : 0);
    for (std::vector<entry>& runs : rows_) {
        runs.clear();
        for (int q = 0; q < quantities_; ++q) runs.push_back(entry{q, no_zone, 0, 0, 0, -1, -1, -1});
    }
}

void row_zone_sums::add_to(zone_records& zones, int quantity) const {
    const auto add = [&](const entry& e) {
        if (e.quantity != quantity || e.zone < 0 || static_cast<std::size_t>(e.zone) >= zones.size()) return;
        zone_record& z = zones[static_cast<std::size_t>(e.zone)];
        z[zone_field::area] += e.area;
        z[zone_field::weight] += e.weight;
        z[zone_field::cell_count] += e.sum;
    };
    if (quantity < 0 || quantity >= quantities_) return;
    for (const std::vector<entry>& runs : rows_) {
        const entry& current = runs[static_cast<std::size_t>(quantity)];
        for (int k = current.first; k >= 0; k = runs[static_cast<std::size_t>(k)].next)
            add(runs[static_cast<std::size_t>(k)]);
        add(current);
    }
}

}  // namespace vandra
