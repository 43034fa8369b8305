// The bilinear methods of an interpolator: the four corner stations of every
// cell, chosen once, and the bilinear value of a cell in each step.

#include <cstddef>
#include <span>

#include "app/diagnostics_log.h"
#include "core/parallel_rows.h"
#include "meteo/meteointerpol.h"

namespace vandra {

namespace {

// Prepares and evaluates bilinear interpolation between stations for methods 5 and 6.
// ChooseLookupStations stores the corner stations of the cells in one flat table, corners_of reads
// them back, and BilinearValue combines them with the current station values. The table must be
// filled after the stations and cells have been rotated, because both have to be in the same
// frame. A cell without an entry yields default corners.
std::span<const double> stations_of(const std::vector<double>& v, int count) {
    // A vector that has not been filled gives an empty span instead of a view past its end.
    if (v.size() < static_cast<std::size_t>(count) + 1) return {};
    return std::span<const double>(v).subspan(1, static_cast<std::size_t>(count));
}

}  // namespace

int meteointerpol::FindStationInBox(double x0, double y0, double dx1, double dx2, double dy1, double dy2) const {
    if (stations.empty()) return 0;
    const station_file& f = stations[0];
    return find_station_in_box(stations_of(f.rotated_x, f.count), stations_of(f.rotated_y, f.count), x0, y0, dx1,
                               dx2, dy1, dy2);
}

void meteointerpol::ChooseLookupStations(int files) {
    if (method != 5 && method != 6) return;
    if (regions_index == 0) regions_index = find_grid("MPIRegions", false);
    if (stations.empty() || files < 1) return;
    // The corners of the second file of method 6 would be the same stations:
    // only the first file's are kept, which is what the value reads.
    const station_file& f = stations[0];
    const std::span<const double> xs = stations_of(f.rotated_x, f.count), ys = stations_of(f.rotated_y, f.count);
    const box_spacing s = spacing();
    const auto width = static_cast<std::size_t>(ncols) + 1;
    // Rows follow one another with ncols + 1 slots, so that column j sits at offset j and slot 0
    // stays unused. With first_row 3 and ncols 10, row 4, column 2 is entry 1 * 11 + 2 = 13.
    // corners_of must use the same formula.
    lookup.assign(static_cast<std::size_t>(last_row - first_row + 1) * width, lookup_corners{});
    double** const zone = grid(1).data;
    double** const regions = regions_index > 0 ? grid(regions_index).data : nullptr;
    // Both conditions are needed: the ratio asks for rotation, and the index shows that the
    // rotated grids were made.
    const bool rotated = rotated_x_index > 0 && anisotropy_ratio < 1.0;
    double** const cell_x = rotated ? rotated_x_grid.rows() : grid(coord_x_index).data;
    double** const cell_y = rotated ? rotated_y_grid.rows() : grid(coord_y_index).data;
    log() << "choosing look-up-stations...";
    // Every cell scans the stations: the work of a row grows with their number.
    const std::int64_t work = static_cast<std::int64_t>(ncols) * (f.count > 0 ? f.count : 1);
    // A row writes to its own stretch of the table and otherwise reads shared data, so the rows do
    // not depend on each other's order.
    for_each_row(&log(), {first_row, last_row, work}, [&](int i) {
        const std::size_t r = static_cast<std::size_t>(i);
        if (zone == nullptr || zone[i] == nullptr || cell_x == nullptr || cell_x[i] == nullptr ||
            cell_y == nullptr || cell_y[i] == nullptr)
            return;
        const int j_first = r < row_extent.size() ? row_extent[r].first : 1;
        const int j_last = r < row_extent.size() ? row_extent[r].second : ncols;
        for (int j = j_first; j <= j_last; ++j) {
            if (zone[i][j] == nodata) continue;
            // With a regions grid, only cells marked 0 are handled; the others keep their default
            // corners.
            if (regions != nullptr && (regions[i] == nullptr || regions[i][j] != 0)) continue;
            lookup[static_cast<std::size_t>(i - first_row) * width + static_cast<std::size_t>(j)] =
                choose_corners(xs, ys, s, cell_x[i][j], cell_y[i][j]);
        }
    });
    for (int i = first_row; i <= last_row; ++i) log() << ".";
    log() << "[end-entry]";
}

lookup_corners meteointerpol::corners_of(std::int64_t row, std::int64_t col) const {
    // Covers the methods for which no table is built as well as cells outside the rows and columns
    // held here.
    if (lookup.empty() || row < first_row || row > last_row || col < 1 || col > ncols) return {};
    const auto width = static_cast<std::size_t>(ncols) + 1;
    return lookup[static_cast<std::size_t>(row - first_row) * width + static_cast<std::size_t>(col)];
}

double meteointerpol::BilinearValue(int file, std::int64_t row, std::int64_t col, double x, double y) const {
    if (file < 0 || static_cast<std::size_t>(file) >= stations.size()) return missing_value();
    const station_file& f = stations[static_cast<std::size_t>(file)];
    bilinear_inputs in;
    in.values = stations_of(f.values, f.count);
    in.xs = stations_of(f.rotated_x, f.count);
    in.ys = stations_of(f.rotated_y, f.count);
    in.nodata = nodata_bound;
    in.ratio = anisotropy_ratio;
    in.idw = idw;
    // The corners were chosen from the first file, yet values and coordinates come from the
    // requested one. Station numbers must therefore mean the same station in both files.
    return bilinear_value(corners_of(row, col), in, x, y);
}

}  // namespace vandra
