#pragma once
// Zonal statistics of grids from one parallel pass over the cells: each row
// keeps its zone sums (core/row_zone_sums.h), and a statistic takes them row
// by row afterwards, so its lines are the same for any number of threads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/parallel_rows.h"
#include "core/row_zone_sums.h"
#include "core/zonalstatistic.h"

namespace vandra {

// A statistic and the grid whose cells it takes.
struct statistic_grid {
    zonalstatistic* statistic = nullptr;
    const double* const* values = nullptr;
};

// The statistics that are on, in the order given.
inline std::vector<statistic_grid> active_statistics(const std::vector<statistic_grid>& grids) {
    std::vector<statistic_grid> on;
    for (const statistic_grid& g : grids)
        if (g.statistic != nullptr && g.statistic->ok() && g.statistic->mode() >= 1 && g.values != nullptr)
            on.push_back(g);
    return on;
}

namespace detail {

// What the thread gathering a row keeps of it, reused from row to row.
struct gather_scratch {
    struct cell {
        int col, zone;
    };
    struct counted_cell {
        int col;
        double weight;
    };
    // A run of `cells` counted cells of one zone, with the sum of their
    // weights and of the first quantity of its statistics.
    struct run {
        int zone;
        int cells;
        double weight, sum;
    };
    std::vector<cell> cells;
    // Sized for a row's cells and only ever grown; the first run_count runs are the row's.
    std::vector<counted_cell> counted;
    std::vector<run> runs;
    std::size_t run_count = 0;
};

inline gather_scratch& thread_gather_scratch() {
    thread_local gather_scratch scratch;
    return scratch;
}

// Statistics from grids[k] on with the same zones and cell weights: one past the last.
inline std::size_t statistic_group_end(const std::vector<statistic_grid>& grids, std::size_t k) {
    const zonalstatistic& s = *grids[k].statistic;
    std::size_t end = k + 1;
    while (end < grids.size() && grids[end].statistic->zone_count() == s.zone_count() &&
           grids[end].statistic->same_cell_weights(s))
        ++end;
    return end;
}

// Makes the runs of a row's cells for one group of statistics, summing its
// first quantity on the way; keeps the counted cells for the group's other
// quantities when asked.  A statistic leaves out a zone it does not have; a
// run ends where the zone changes, as row_zone_sums::add starts one there.
// The loop calls nothing (the tables are sized before it), so its sums stay
// in registers instead of going through memory at every cell.
inline void build_runs(gather_scratch& g, const zonalstatistic& s, int row, const double* values, bool keep_cells) {
    const std::size_t n = g.cells.size();
    if (g.runs.size() < n) g.runs.resize(n);
    if (keep_cells && g.counted.size() < n) g.counted.resize(n);
    gather_scratch::run* const runs = g.runs.data();
    gather_scratch::counted_cell* const counted = g.counted.data();
    std::size_t run_count = 0, counted_count = 0;
    const double* const weight_row = s.weight_row(row);
    const int zones = s.zone_count();
    int zone = -1, cells = 0;
    double weight = 0, sum = 0;
    for (const gather_scratch::cell& c : g.cells) {
        if (c.zone < 0 || c.zone > zones) continue;
        if (c.zone != zone) {
            if (zone >= 0) runs[run_count++] = {zone, cells, weight, sum};
            zone = c.zone;
            cells = 0;
            weight = 0;
            sum = 0;
        }
        const double w = s.cell_weight_in(weight_row, c.col);
        ++cells;
        weight += w;
        sum += values[c.col] * w;
        if (keep_cells) counted[counted_count++] = {c.col, w};
    }
    if (zone >= 0) runs[run_count++] = {zone, cells, weight, sum};
    g.run_count = run_count;
}

// Adds the runs of statistics k .. group_end - 1 of row i: the first
// quantity's from the runs, the others summed over the kept cells, two
// quantities at a time (their sums are independent of each other).
inline void add_group_runs(row_zone_sums& sums, const std::vector<statistic_grid>& grids, const gather_scratch& g,
                           int i, std::size_t k, std::size_t group_end) {
    const gather_scratch::run* const runs = g.runs.data();
    const gather_scratch::run* const runs_end = runs + g.run_count;
    for (const gather_scratch::run* r = runs; r != runs_end; ++r)
        sums.add_run(i, static_cast<int>(k), r->zone, static_cast<double>(r->cells), r->weight, r->sum);
    const gather_scratch::counted_cell* counted = g.counted.data();
    std::size_t q = k + 1;
    for (; q + 1 < group_end; q += 2) {
        const double* v0 = grids[q].values[i];
        const double* v1 = grids[q + 1].values[i];
        const gather_scratch::counted_cell* c = counted;
        for (const gather_scratch::run* r = runs; r != runs_end; ++r) {
            double s0 = 0, s1 = 0;
            for (const gather_scratch::counted_cell* end = c + r->cells; c != end; ++c) {
                s0 += v0[c->col] * c->weight;
                s1 += v1[c->col] * c->weight;
            }
            sums.add_run(i, static_cast<int>(q), r->zone, static_cast<double>(r->cells), r->weight, s0);
            sums.add_run(i, static_cast<int>(q + 1), r->zone, static_cast<double>(r->cells), r->weight, s1);
        }
    }
    if (q < group_end) {
        const double* v = grids[q].values[i];
        const gather_scratch::counted_cell* c = counted;
        for (const gather_scratch::run* r = runs; r != runs_end; ++r) {
            double sum = 0;
            for (const gather_scratch::counted_cell* end = c + r->cells; c != end; ++c) sum += v[c->col] * c->weight;
            sums.add_run(i, static_cast<int>(q), r->zone, static_cast<double>(r->cells), r->weight, sum);
        }
    }
}

}  // namespace detail

// Sums, as quantity k, the cells of grids[k] over rows first..last: row_cells(row, add)
// calls add(col, zone) for every cell of the row that counts, zone being its
// zone record.  Each cell adds as zonalstatistic::add_cell(row, col, zone, value, 1) would.
// Statistics with the same zones and cell weights share a row's runs of zones
// and their weights; each quantity sums its values over a run in cell order.
template <class RowCells>
void gather_zone_sums(row_zone_sums& sums, const std::vector<statistic_grid>& grids, int first_row, int last_row,
                      std::int64_t cells_per_row, RowCells row_cells) {
    sums.reset(first_row, last_row, static_cast<int>(grids.size()));
    if (grids.empty()) return;
    const std::size_t n = grids.size();
    for_each_row(nullptr, row_range{first_row, last_row, cells_per_row}, [&](int i) {
        detail::gather_scratch& g = detail::thread_gather_scratch();
        g.cells.clear();
        row_cells(i, [&g](int j, int zone) { g.cells.push_back({j, zone}); });
        for (std::size_t k = 0; k < n;) {
            const std::size_t group_end = detail::statistic_group_end(grids, k);
            detail::build_runs(g, *grids[k].statistic, i, grids[k].values[i], group_end > k + 1);
            detail::add_group_runs(sums, grids, g, i, k, group_end);
            k = group_end;
        }
    });
}

}  // namespace vandra
