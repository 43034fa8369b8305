#pragma once
// Zone sums of a parallel cell loop: each row keeps what its cells add to the
// zonal statistics, and after the region the rows are added into the zone
// table in row order, so the sums are the same for any number of threads.
//
// A cell adds as zonalstatistic::add_cell does: the contribution weight to
// the record's area, weight times the cell's own weight ("RelCellArea" where
// it is above -9999, else 1) to its weight, and the value times both to its
// weighted sum.

#include <cstddef>
#include <vector>

#include "core/zone_record.h"

namespace vandra {

// The cell's own weight a zonal statistic gives it: its "RelCellArea" value
// where that grid exists and the value is above -9999, else 1.
inline double statistic_cell_weight(const double* const* rel_cell_area, int row, int col) {
    if (rel_cell_area == nullptr || rel_cell_area[row] == nullptr || !(rel_cell_area[row][col] > -9999)) return 1.0;
    return rel_cell_area[row][col];
}

class row_zone_sums {
public:
    // Rows first..last and `quantities` statistics; keeps the capacity of earlier steps.
    void reset(int first_row, int last_row, int quantities);
    // From the row's own thread only.  zone: record 0..n of the zone table.
    [[gnu::always_inline]] void add(int row, int quantity, int zone, double value, double weight, double cell_weight) {
        slot& s = slots_[slot_index(row, quantity)];
        entry* e = &s.current;
        if (e->zone != zone) {
            // A new run of cells: the one before is kept behind the quantity's earlier ones.
            if (e->zone != no_zone) [[likely]] keep(row, quantity, s);
            *e = entry{zone, 0, 0, 0};
        }
        e->area += weight;
        e->weight += cell_weight * weight;
        e->sum += value * cell_weight * weight;
    }
    // A whole run of cells of one zone, summed in cell order from 0 as add
    // would sum them; it follows the quantity's run before it in the row.
    void add_run(int row, int quantity, int zone, double area, double weight, double sum) {
        slot& s = slots_[slot_index(row, quantity)];
        if (s.current.zone != no_zone) keep(row, quantity, s);
        s.current = entry{zone, area, weight, sum};
    }
    // Adds the rows' sums of one quantity into zones, row by row.  The first
    // call after the adds of a step sums every quantity in one pass over the
    // rows; a call that finds the accumulators of zones at 0, as they are
    // after a statistic's begin_step, takes its quantity's sums from there,
    // which are the same bytes.  So all adds of a step come before its first add_to.
    void add_to(zone_records& zones, int quantity) const;

private:
    static constexpr int no_zone = -1;
    struct entry {
        int zone;
        double area, weight, sum;
    };
    // A row keeps its finished runs in chunks of one quantity each, one
    // block of memory per row; a quantity's chunks of a row are chained in
    // the order they were filled, so its runs can be read without the others'.
    static constexpr int chunk_runs = 7;
    struct chunk {
        explicit chunk(int q) : quantity(q) {}
        int quantity;
        int count = 0;
        int next = -1;
        entry runs[chunk_runs];
    };
    struct slot {
        entry current;        // the run cells are added to
        int first = -1, last = -1;  // the quantity's chunks in the row
    };
    std::size_t slot_index(int row, int quantity) const {
        return static_cast<std::size_t>(row - first_) * static_cast<std::size_t>(quantities_) +
               static_cast<std::size_t>(quantity);
    }
    // Out of line: a run ends far less often than a cell is added.
    [[gnu::noinline]] void keep(int row, int quantity, slot& s);
    // Adds a run to its zone's record; a run of no zone in the table is left out.
    static void add_entry(zone_records& zones, const entry& e) {
        if (e.zone < 0 || static_cast<std::size_t>(e.zone) >= zones.size()) return;
        zone_record& z = zones[static_cast<std::size_t>(e.zone)];
        z[zone_field::area] += e.area;
        z[zone_field::weight] += e.weight;
        z[zone_field::cell_count] += e.sum;
    }
    // Makes totals_ for zones 0..zone_count-1: with many runs, quantities
    // (and blocks of zones) are shared among the threads, each zone's runs
    // still added row by row.
    void make_totals(std::size_t zone_count) const;

    int first_ = 0;
    int rows_ = 0;
    int quantities_ = 0;
    std::vector<slot> slots_;                 // per row and quantity
    std::vector<std::vector<chunk>> chunks_;  // per row
    // Every quantity's sums over all rows, made by the first add_to after reset.
    mutable std::vector<zone_records> totals_;
    mutable bool totals_made_ = false;
};

}  // namespace vandra
