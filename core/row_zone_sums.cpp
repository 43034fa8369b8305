#include "core/row_zone_sums.h"

#include <cmath>

namespace vandra {

void row_zone_sums::reset(int first_row, int last_row, int quantities) {
    first_ = first_row;
    totals_made_ = false;
    quantities_ = quantities > 0 ? quantities : 0;
    rows_.resize(last_row >= first_row ? static_cast<std::size_t>(last_row - first_row + 1) : 0);
    for (std::vector<entry>& runs : rows_) {
        runs.resize(static_cast<std::size_t>(quantities_));
        for (int q = 0; q < quantities_; ++q) runs[static_cast<std::size_t>(q)] = entry{q, no_zone, 0, 0, 0};
    }
}

namespace {

void add_entry(zone_records& zones, int zone, double area, double weight, double sum) {
    if (zone < 0 || static_cast<std::size_t>(zone) >= zones.size()) return;
    zone_record& z = zones[static_cast<std::size_t>(zone)];
    z[zone_field::area] += area;
    z[zone_field::weight] += weight;
    z[zone_field::cell_count] += sum;
}

// The accumulators hold +0 (adding x to them gives x itself).
bool at_zero(const zone_records& zones) {
    for (const zone_record& z : zones) {
        for (int f : {zone_field::area, zone_field::weight, zone_field::cell_count}) {
            const double v = z[static_cast<std::size_t>(f)];
            if (v != 0.0 || std::signbit(v)) return false;
        }
    }
    return true;
}

}  // namespace

void row_zone_sums::add_to(zone_records& zones, int quantity) const {
    if (quantity < 0 || quantity >= quantities_) return;
    if (!totals_made_ || totals_.empty() || totals_[0].size() != zones.size()) {
        // Each quantity's runs in the order one add_to of it alone would add them.
        totals_.resize(static_cast<std::size_t>(quantities_));
        for (zone_records& t : totals_) t.assign(zones.size(), zone_record{});
        for (const std::vector<entry>& runs : rows_) {
            for (std::size_t k = static_cast<std::size_t>(quantities_); k < runs.size(); ++k) {
                const entry& e = runs[k];
                add_entry(totals_[static_cast<std::size_t>(e.quantity)], e.zone, e.area, e.weight, e.sum);
            }
            for (int q = 0; q < quantities_; ++q) {
                const entry& e = runs[static_cast<std::size_t>(q)];
                add_entry(totals_[static_cast<std::size_t>(q)], e.zone, e.area, e.weight, e.sum);
            }
        }
        totals_made_ = true;
    }
    if (at_zero(zones)) {
        const zone_records& t = totals_[static_cast<std::size_t>(quantity)];
        for (std::size_t z = 0; z < zones.size(); ++z)
            add_entry(zones, static_cast<int>(z), t[z][zone_field::area], t[z][zone_field::weight],
                      t[z][zone_field::cell_count]);
        return;
    }
    for (const std::vector<entry>& runs : rows_) {
        for (std::size_t k = static_cast<std::size_t>(quantities_); k < runs.size(); ++k) {
            const entry& e = runs[k];
            if (e.quantity == quantity) add_entry(zones, e.zone, e.area, e.weight, e.sum);
        }
        const entry& e = runs[static_cast<std::size_t>(quantity)];
        add_entry(zones, e.zone, e.area, e.weight, e.sum);
    }
}

}  // namespace vandra
