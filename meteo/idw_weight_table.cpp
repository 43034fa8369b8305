/*
 * Works out, for each cell of a station network, which stations weigh above 0 and by how much, and
 * turns the station values of a step into a row of weighted means. Callers get a table through
 * of(), which searches a shared list of weak pointers under a mutex and builds a table when no
 * equal network is in use. The constructor fills the rows in parallel and groups neighbouring
 * cells with the same stations into runs. After that the table is read as const, so row_values can
 * serve several rows at the same time.
 */
#include "meteo/idw_weight_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals itself. The empty test keeps a
// null data pointer away from memcmp.
bool same_bits(std::span<const double> a, std::span<const double> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The tables in use, so that interpolators of one network find the table
// another one made; a table goes when its last user lets it go.
std::mutex tables_mutex;
// The caller must hold tables_mutex. Weak pointers let a table end with its last user although it
// is still listed here.
std::vector<std::weak_ptr<const idw_weight_table>>& tables_in_use() {
    static std::vector<std::weak_ptr<const idw_weight_table>> tables;
    return tables;
}

}  // namespace

bool idw_network::same_stations(std::span<const double> x, std::span<const double> y) const {
    return same_bits(station_x, x) && same_bits(station_y, y);
}

// The cell grids are compared by address, so two grids with equal contents at different places
// give two tables.
bool idw_network::operator==(const idw_network& o) const {
    return same_stations(o.station_x, o.station_y) && same_bits(x_scale, o.x_scale) &&
           settings.mode == o.settings.mode && same_bits(settings.weight, o.settings.weight) &&
           same_bits(settings.radius, o.settings.radius) &&
           same_bits(settings.radius_squared, o.settings.radius_squared) && cell_x == o.cell_x &&
           cell_y == o.cell_y && first_row == o.first_row && columns == o.columns;
}

std::shared_ptr<const idw_weight_table> idw_weight_table::of(const idw_network& network) {
    // With at most 65535 stations the highest index is 65534, which a 16 bit station number holds.
    if (network.station_x.size() > max_stations || network.station_y.size() != network.station_x.size() ||
        network.cell_x == nullptr || network.cell_y == nullptr)
        return nullptr;
    // The lock stays held while a table is built, so a second caller with an equal network waits
    // and then finds it instead of building its own.
    const std::lock_guard<std::mutex> lock(tables_mutex);
    auto& tables = tables_in_use();
    std::erase_if(tables, [](const std::weak_ptr<const idw_weight_table>& t) { return t.expired(); });
    for (const auto& t : tables) {
        // The strong pointer keeps the table alive during the comparison; it is null if the last
        // user let go after the clean-up above.
        std::shared_ptr<const idw_weight_table> table = t.lock();
        if (table && table->network() == network) return table;
    }
    try {
        auto table = std::make_shared<const idw_weight_table>(network);
        tables.push_back(table);
        return table;
    } catch (...) {
        // Without a table (no memory for it) the kernel weighs the stations itself, to the same values.
        return nullptr;
    }
}

namespace {

// Cells whose sums are added up together: the sums stay in the first cache.
constexpr int chunk_cells = 64;

}  // namespace

// The row count is read from network_, which is declared before rows_ and so is set first; the
// parameter has been moved from by then.
idw_weight_table::idw_weight_table(idw_network network) : network_(std::move(network)), rows_(network_.columns.size()) {
    const idw_network& n = network_;
    const int last_row = n.first_row + static_cast<int>(n.columns.size()) - 1;
    std::int64_t cells_per_row = 0;
    for (const std::pair<int, int>& c : n.columns)
        cells_per_row = std::max<std::int64_t>(cells_per_row, c.second - c.first + 1);
    for_each_row(nullptr, {n.first_row, last_row, cells_per_row}, [&](int i) {
        const std::pair<int, int> cols = n.columns[static_cast<std::size_t>(i - n.first_row)];
        // Each row fills its own row_data, so the parallel pass needs no lock.
        row_data& r = rows_[static_cast<std::size_t>(i - n.first_row)];
        const double* const cx = n.cell_x[i];
        const double* const cy = n.cell_y[i];
        std::vector<int> near;
        std::vector<std::uint16_t> cell_station;
        std::vector<double> cell_weight;
        // The weights of the current run's cells, cell after cell.
        std::vector<double> run_weight;
        const auto close_run = [&](int next_cell) {
            if (r.runs.empty()) return;
            run& u = r.runs.back();
            // The weights were gathered cell after cell and are stored station after station. For
            // stations a, b and three cells, a0 b0 a1 b1 a2 b2 becomes a0 a1 a2 b0 b1 b2, so
            // row_values can walk one station's weights in a straight line.
            u.cells = next_cell - u.first_cell;
            u.first_weight = r.weight.size();
            for (std::size_t m = 0; m < u.stations; ++m)
                for (std::size_t c = 0; c < static_cast<std::size_t>(u.cells); ++c)
                    r.weight.push_back(run_weight[c * u.stations + m]);
            run_weight.clear();
        };
        int block_last = cols.first - 1;
        for (int j = cols.first; j <= cols.second; ++j) {
            // The stations near the block of cells the interpolation's own kernel would use.
            if (j > block_last) {
                // Columns 1..150 give the blocks 1..64, 65..128 and 129..150.
                block_last = std::min(j + idw_block_cells - 1, cols.second);
                double x0 = cx[j], x1 = x0, y0 = cy[j], y1 = y0;
                for (int c = j + 1; c <= block_last; ++c) {
                    x0 = std::min(x0, cx[c]);
                    x1 = std::max(x1, cx[c]);
                    y0 = std::min(y0, cy[c]);
                    y1 = std::max(y1, cy[c]);
                }
                idw_near_box(n.station_x, n.station_y, n.x_scale, n.settings, x0, x1, y0, y1, near);
            }
            // idw_point_weights appends, so the lists of the cell before must go first.
            cell_station.clear();
            cell_weight.clear();
            idw_point_weights(n.station_x, n.station_y, near, n.x_scale, n.settings, cx[j], cy[j], cell_station,
                              cell_weight);
            // A run may cross block borders; it ends where the list of stations changes.
            const bool same_run =
                !r.runs.empty() && r.runs.back().stations == cell_station.size() &&
                std::equal(cell_station.begin(), cell_station.end(),
                           r.station.begin() + static_cast<std::ptrdiff_t>(r.runs.back().first_station));
            if (!same_run) {
                // The old run must be closed before the new one is pushed, because close_run works
                // on the last run and on the weights gathered for it.
                close_run(j - cols.first);
                r.runs.push_back(run{j - cols.first, 0, r.station.size(), cell_station.size(), 0});
                r.station.insert(r.station.end(), cell_station.begin(), cell_station.end());
            }
            run_weight.insert(run_weight.end(), cell_weight.begin(), cell_weight.end());
        }
        // One past the row's last cell closes the final run; a row without cells has no run and
        // stays empty.
        close_run(cols.second - cols.first + 1);
        r.runs.shrink_to_fit();
        r.station.shrink_to_fit();
        r.weight.shrink_to_fit();
    });
}

// Here out is the place of the row's first cell, not of column 0, and values is indexed by the
// network's station numbers.
void idw_weight_table::row_values(int i, const double* values, double nodata, double* out) const {
    const row_data& r = rows_[static_cast<std::size_t>(i - network_.first_row)];
    const double none = -nodata - 1.0;
    std::array<double, chunk_cells> sum{}, weights{};
    for (const run& u : r.runs) {
        const std::uint16_t* const station = r.station.data() + u.first_station;
        for (int c0 = 0; c0 < u.cells; c0 += chunk_cells) {
            const int len = std::min(chunk_cells, u.cells - c0);
            std::fill_n(sum.begin(), len, 0.0);
            std::fill_n(weights.begin(), len, 0.0);
            // Station by station, each cell adding in the order of the stations.
            for (std::size_t m = 0; m < u.stations; ++m) {
                const double v = values[station[m]];
                // A missing station adds to neither sum, so the others share its part: weights 1
                // and 0.25 with values 10 and 20 give 15 / 1.25 = 12, and 10 when the second is
                // missing.
                if (v < -nodata) continue;
                const double* const w = r.weight.data() + u.first_weight + m * static_cast<std::size_t>(u.cells) +
                                        static_cast<std::size_t>(c0);
                for (int c = 0; c < len; ++c) {
                    sum[static_cast<std::size_t>(c)] += w[c] * v;
                    weights[static_cast<std::size_t>(c)] += w[c];
                }
            }
            double* const o = out + u.first_cell + c0;
            for (int c = 0; c < len; ++c) {
                const std::size_t k = static_cast<std::size_t>(c);
                // Stored weights are above 0, so a zero total means that no station of the run
                // reported.
                o[c] = weights[k] == 0.0 ? none : sum[k] / weights[k];
            }
        }
    }
}

std::size_t idw_weight_table::bytes() const {
    std::size_t b = 0;
    for (const row_data& r : rows_)
        b += r.runs.capacity() * sizeof(run) + r.station.capacity() * sizeof(std::uint16_t) +
             r.weight.capacity() * sizeof(double);
    return b;
}

}  // namespace vandra
