#pragma once
// The zone sums one row of a cell loop adds, kept by the row's thread in a
// small table of its own: one open run of cells per quantity, handed to
// row_zone_sums::add_run where the quantity's zone changes and at the end of
// the row.  A run sums its cells in the same order and by the same operations
// as row_zone_sums::add does, so the sums are the same bytes; only the look-up
// of the row's table for every cell is saved.  One at a time per thread: the
// open runs live in a table of the thread's.

#include <cstddef>
#include <vector>

#include "core/row_zone_sums.h"

namespace vandra {

class open_zone_runs {
public:
    // Quantities 0..quantities-1 of row `row`; the thread's own table, reused from row to row.
    open_zone_runs(row_zone_sums& sums, int row, int quantities) : sums_(sums), row_(row), count_(quantities) {
        std::vector<run>& table = thread_table();
        if (table.size() < static_cast<std::size_t>(quantities)) table.resize(static_cast<std::size_t>(quantities));
        runs_ = table.data();
        for (int q = 0; q < quantities; ++q) runs_[q].zone = closed;
    }
    open_zone_runs(const open_zone_runs&) = delete;
    open_zone_runs& operator=(const open_zone_runs&) = delete;
    // Hands the open runs over: the end of the row, after its last add.
    void finish() {
        for (int q = 0; q < count_; ++q) close(q);
    }

    // As row_zone_sums::add(row, quantity, zone, value, weight, cell_weight).
    [[gnu::always_inline]] void add(int quantity, int zone, double value, double weight, double cell_weight) {
        run& r = runs_[quantity];
        if (r.zone != zone) {
            close(quantity);
            r.zone = zone;
            r.area = 0;
            r.weight = 0;
            r.sum = 0;
        }
        r.area += weight;
        r.weight += cell_weight * weight;
        r.sum += value * cell_weight * weight;
    }

private:
    static constexpr int closed = -1;
    struct run {
        int zone = closed;
        double area = 0, weight = 0, sum = 0;
    };
    static std::vector<run>& thread_table() {
        thread_local std::vector<run> table;
        return table;
    }
    void close(int quantity) {
        run& r = runs_[quantity];
        if (r.zone != closed) sums_.add_run(row_, quantity, r.zone, r.area, r.weight, r.sum);
        r.zone = closed;
    }

    row_zone_sums& sums_;
    int row_;
    int count_;
    run* runs_ = nullptr;
};

}  // namespace vandra
