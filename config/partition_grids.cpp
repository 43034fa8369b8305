// The partition grids "MPIRegions", "MPIHelper" and "MPIHalo": which instance
// computes which cell.  This program runs as one instance, so every valid
// cell belongs to instance 0 and the row band is the whole grid; the grids
// are still made because other parts test cells against them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"

namespace vandra {

void defaultini::buildPartitionGrids(std::vector<std::int64_t>& cells_per_instance, std::vector<int>& first_rows,
                                     std::vector<int>& last_rows, int& band_first_row, int& band_last_row) {
    first_row = 1;
    last_row = nrows;
    band_first_row = first_row;
    band_last_row = last_row;
    double** zones = zoneGrid != nullptr ? zoneGrid : pool()[1].data;

    // Each grid takes the first entry without a name: entries named by the
    // control file but not yet read (the elevation model) stay untouched.
    const auto make_grid = [&](std::string_view grid_name, matrix_2d& m, std::int64_t last_col, double fill) {
        const int k = free_grid_index();
        if (k >= grid_pool::no_free_entry) {
            log() << "FATAL: when trying to create MPI-Regions: no free grid found in memory (at position "
                  << grid_pool::reported_capacity << ")" << "[end-entry]";
            throw 12;
        }
        m = matrix(1, nrows, 1, last_col, nrows);
        for_each_row(nullptr, {1, nrows, last_col}, [&](int i) { std::fill(m[i], m[i] + last_col + 1, fill); });
        register_grid(k, std::string(grid_name), m.rows(), nullptr, 0, std::string(grid_name), 0, 1, nrows);
        ++standardGridCount;
    };
    make_grid(grid_names::mpi_regions, partitionRegions, ncols, nodata);
    // Room for a run pair of every other cell of a row.
    make_grid(grid_names::mpi_helper, partitionHelper, static_cast<std::int64_t>(ncols) + 1, 0.0);
    make_grid(grid_names::mpi_halo, partitionHalo, ncols, nodata);
    regionGrid = partitionRegions.rows();
    regionWorkGrid = partitionHelper.rows();
    partition_regions = partitionRegions.rows();
    partition_helper = partitionHelper.rows();
    partition_halo = partitionHalo.rows();

    const int river_index = find_grid(grid_names::river_links, false);
    double** river = river_index > 0 ? pool()[river_index].data : nullptr;
    const auto is_valid = [&](int i, int j) { return zones[i][j] > nodata; };
    const auto is_river = [&](int i, int j) { return river != nullptr && river[i][j] > 0; };

    // Counted per row, summed in row order.
    std::vector<std::int64_t> row_regular(static_cast<std::size_t>(nrows) + 1, 0);
    std::vector<std::int64_t> row_river(static_cast<std::size_t>(nrows) + 1, 0);
    for_each_row(nullptr, {1, nrows, ncols}, [&](int i) {
        std::int64_t n_regular = 0, n_river = 0;
        for (int j = 1; j <= ncols; ++j) {
            if (!is_valid(i, j)) continue;
            if (is_river(i, j)) {
                ++n_river;
            } else {
                ++n_regular;
            }
        }
        row_regular[static_cast<std::size_t>(i)] = n_regular;
        row_river[static_cast<std::size_t>(i)] = n_river;
    });
    std::int64_t regular = 0;
    std::int64_t river_cells = 0;
    for (int i = 1; i <= nrows; ++i) {
        regular += row_regular[static_cast<std::size_t>(i)];
        river_cells += row_river[static_cast<std::size_t>(i)];
    }
    log() << "MPI regular cells: " << static_cast<long long>(regular) << "\nMPI river cells: "
          << static_cast<long long>(river_cells) << "[end-entry]";

    const std::size_t instances = static_cast<std::size_t>(instance_count);
    cells_per_instance.assign(instances + 1, 0);
    first_rows.assign(instances + 1, 0);
    last_rows.assign(instances + 1, 0);
    const std::int64_t total = regular + river_cells;
    std::int64_t given = 0;
    for (int k = 0; k < instance_count; ++k) {
        std::int64_t cells;
        if (k == instance_count - 1) {
            cells = total - given;
        } else {
            cells = static_cast<std::int64_t>(std::floor(static_cast<double>(total) / instance_count + 0.4999));
        }
        cells_per_instance[static_cast<std::size_t>(k)] = cells;
        given += cells;
        log() << "MPI num cells: " << static_cast<long long>(cells) << " for instance: " << k << "[end-entry]";
    }

    // River cells all go to instance 0; regular cells fill the instances from
    // the last one down, in row order.  Where each row starts (the instance
    // and the cells it still takes) follows from the counts of the rows
    // before it, so the rows are filled on all threads and what they found
    // for the first and last rows is merged in row order.
    struct fill_state {
        int k = 0;
        std::int64_t left = 0;
    };
    const auto advanced = [&](fill_state st, std::int64_t cells) {
        while (cells > 0) {
            if (st.left < 0) break;  // an instance that never fills takes every cell left
            if (st.left > 1) {
                const std::int64_t m = std::min(st.left - 1, cells);
                st.left -= m;
                cells -= m;
                continue;
            }
            // This cell fills the instance.
            st.left = 0;
            --cells;
            if (st.k == 0) break;  // the last instance takes the rest
            --st.k;
            st.left = cells_per_instance[static_cast<std::size_t>(st.k)];
        }
        return st;
    };
    std::vector<fill_state> row_start(static_cast<std::size_t>(nrows) + 1);
    fill_state state{instance_count - 1, cells_per_instance[static_cast<std::size_t>(instance_count - 1)]};
    for (int i = 1; i <= nrows; ++i) {
        row_start[static_cast<std::size_t>(i)] = state;
        state = advanced(state, row_regular[static_cast<std::size_t>(i)]);
    }
    struct row_events {
        std::vector<int> reached;  // instances given a cell of the row
        std::vector<int> filled;   // instances the row fills
    };
    std::vector<row_events> events(static_cast<std::size_t>(nrows) + 1);
    for_each_row(nullptr, {1, nrows, ncols}, [&](int i) {
        row_events& ev = events[static_cast<std::size_t>(i)];
        int k = row_start[static_cast<std::size_t>(i)].k;
        std::int64_t left = row_start[static_cast<std::size_t>(i)].left;
        const auto reach = [&ev](int instance) {
            if (std::find(ev.reached.begin(), ev.reached.end(), instance) == ev.reached.end())
                ev.reached.push_back(instance);
        };
        for (int j = 1; j <= ncols; ++j) {
            if (!is_valid(i, j)) continue;
            if (is_river(i, j)) {
                regionGrid[i][j] = 0;
                reach(0);
                continue;
            }
            regionGrid[i][j] = k;
            reach(k);
            if (left > 0) --left;
            if (left == 0) {
                if (ev.filled.empty() || ev.filled.back() != k) ev.filled.push_back(k);
                if (k > 0) {
                    --k;
                    left = cells_per_instance[static_cast<std::size_t>(k)];
                }
            }
        }
    });
    for (int i = 1; i <= nrows; ++i) {
        for (int k : events[static_cast<std::size_t>(i)].reached) {
            if (first_rows[static_cast<std::size_t>(k)] == 0) first_rows[static_cast<std::size_t>(k)] = i;
        }
        for (int k : events[static_cast<std::size_t>(i)].filled) last_rows[static_cast<std::size_t>(k)] = i;
    }

    // Runs of this instance's cells per row: (cell count, first column) pairs.
    for_each_row(nullptr, {first_row, last_row, ncols}, [&](int i) {
        int pair = 0;
        int j = 1;
        while (j <= ncols) {
            if (!is_valid(i, j) || regionGrid[i][j] != instance_number) {
                ++j;
                continue;
            }
            const int start = j;
            while (j <= ncols && is_valid(i, j) && regionGrid[i][j] == instance_number) ++j;
            ++pair;
            regionWorkGrid[i][2 * pair - 1] = j - start;
            regionWorkGrid[i][2 * pair] = start;
        }
    });
}

}  // namespace vandra
