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

// Sums, as quantity k, the cells of grids[k] over rows first..last: row_cells(row, add)
// calls add(col, zone) for every cell of the row that counts, zone being its
// zone record.  Each cell adds as zonalstatistic::add_cell(row, col, zone, value, 1) would.
template <class RowCells>
void gather_zone_sums(row_zone_sums& sums, const std::vector<statistic_grid>& grids, int first_row, int last_row,
                      std::int64_t cells_per_row, RowCells row_cells) {
    sums.reset(first_row, last_row, static_cast<int>(grids.size()));
    if (grids.empty()) return;
    for_each_row(nullptr, row_range{first_row, last_row, cells_per_row}, [&](int i) {
        row_cells(i, [&](int j, int zone) {
            for (std::size_t k = 0; k < grids.size(); ++k) {
                const zonalstatistic& s = *grids[k].statistic;
                if (zone < 0 || zone > s.zone_count()) continue;
                sums.add(i, static_cast<int>(k), zone, grids[k].values[i][j], 1.0, s.cell_weight(i, j));
            }
        });
    });
}

}  // namespace vandra
