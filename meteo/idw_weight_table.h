#pragma once
// The inverse distance weights of every cell, made once and reused in every
// step: a cell's weights depend on the coordinates of the cell and of the
// stations and on the kernel, not on the values, so a step only adds up the
// listed stations that report.  Interpolators of one station network with
// the same kernel and cells share one table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "meteo/idw.h"

namespace vandra {

// What the weights of the cells depend on.  Coordinates are those of the
// kernel's frame (rotated ones for the anisotropic kernel, whose x differences
// are scaled by x_scale); the cell grids are fixed for the life of the table.
struct idw_network {
    std::vector<double> station_x, station_y;
    double x_scale = 1.0;
    idw_settings settings;
    const double* const* cell_x = nullptr;
    const double* const* cell_y = nullptr;
    int first_row = 1;
    // Per row first_row.. the first and last column of its cells.
    std::vector<std::pair<int, int>> columns;

    // Equal stations (bit for bit), kernel, cell grids and columns.
    bool operator==(const idw_network& other) const;
    // The stations are those given.
    bool same_stations(std::span<const double> x, std::span<const double> y) const;
};

class idw_weight_table {
public:
    // The table of an equal network while one is in use, else a new one
    // (made by a parallel pass over the rows).  Null when the network has
    // more stations than a table can name or no memory is left for it.
    static std::shared_ptr<const idw_weight_table> of(const idw_network& network);

    explicit idw_weight_table(idw_network network);

    const idw_network& network() const { return network_; }
    // The kernel's value at every cell of row i, its columns in order, into
    // out: the weighted mean of the stations whose value is not below
    // -nodata, -nodata - 1 where none of them weighs more than 0; the values
    // of the kernels of idw.h at the cells, bit for bit.
    void row_values(int i, const double* values, double nodata, double* out) const;
    // Bytes the weights take.
    std::size_t bytes() const;

    static constexpr std::size_t max_stations = 65535;

private:
    // Cells next to each other with the same stations of weight above 0.
    struct run {
        int first_cell = 0;  // of the row's cells
        int cells = 0;
        std::size_t first_station = 0;  // in station
        std::size_t stations = 0;
        std::size_t first_weight = 0;  // in weight: station after station, the run's cells each
    };
    struct row_data {
        std::vector<run> runs;
        std::vector<std::uint16_t> station;
        std::vector<double> weight;
    };
    idw_network network_;
    std::vector<row_data> rows_;
};

}  // namespace vandra
