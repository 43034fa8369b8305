#include "core/row_zone_sums.h"

namespace vandra {

void row_zone_sums::reset(int first_row, int last_row, int quantities) {
    first_ = first_row;
    quantities_ = quantities > 0 ? static_cast<std::size_t>(quantities) : 0;
    const std::size_t rows = last_row >= first_row ? static_cast<std::size_t>(last_row - first_row + 1) : 0;
    rows_.resize(rows * quantities_);
    for (std::vector<entry>& list : rows_) list.clear();
}

void row_zone_sums::add_to(zone_records& zones, int quantity) const {
    for (std::size_t k = static_cast<std::size_t>(quantity); k < rows_.size(); k += quantities_) {
        for (const entry& e : rows_[k]) {
            if (e.zone < 0 || static_cast<std::size_t>(e.zone) >= zones.size()) continue;
            zone_record& z = zones[static_cast<std::size_t>(e.zone)];
            z[zone_field::area] += e.area;
            z[zone_field::weight] += e.weight;
            z[zone_field::cell_count] += e.sum;
        }
    }
}

}  // namespace vandra
