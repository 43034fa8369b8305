// The spline methods of an interpolator: the station mesh, built once, and the
// spline surfaces of every step.

#include <cstddef>
#include <span>

#include "app/diagnostics_log.h"
#include "core/splines.h"
#include "meteo/meteointerpol.h"
#include "meteo/station_mesh.h"

namespace vandra {

namespace {

// Interpolates station values with splines for methods 7 and 8, on a regular mesh of stations.
// BuildStationMesh orders the stations into rows and columns, prepares whole-grid inputs and
// creates the spline service; it needs the rotated stations and the average spacing first.
// refresh_splines then loads the current values into that mesh and recomputes the surfaces. The
// mesh arrays are shared between the station files of method 8, so their surfaces are computed one
// after the other.
std::span<const double> stations_of(const std::vector<double>& v, int count) {
    if (v.size() < static_cast<std::size_t>(count) + 1) return {};
    return std::span<const double>(v).subspan(1, static_cast<std::size_t>(count));
}

// The spline service's gap marker: its gap test takes values below -9998.99.
constexpr double spline_missing = -9999.0;
// Lies below the -9998.99 bound, so a value set to it is recognised as a gap.
constexpr double spline_gap = -10000.0;

}  // namespace

int meteointerpol::AnyStationLeft(const std::vector<int>& marks, int n) const { return any_station_left(marks, n); }

void meteointerpol::BuildStationMesh(int file) {
    if (method != 7 && method != 8) return;
    if (file < 0 || static_cast<std::size_t>(file) >= stations.size()) return;
    const station_file& f = stations[static_cast<std::size_t>(file)];
    const std::span<const double> xs = stations_of(f.rotated_x, f.count), ys = stations_of(f.rotated_y, f.count);
    const station_mesh mesh = build_station_mesh(xs, ys, spacing());
    // The mesh arrays are rectangular, so a network with unequal columns cannot be stored and ends
    // the run.
    if (!mesh.regular()) {
        log() << "FATAL: Error converting the station coordinates into a grid:\nThe actual version of Vandra accepts "
                 "only station meshs\nwith an equal number of more or less equally spaced stations\nin each column, "
                 "whereas the total number of both, rows \nand columns, are each virtually unlimited\n"
              << "[end-entry]";
        throw 70;
    }
    const int r = mesh.rows(), m = mesh.column_count();
    mesh_rows = r;
    mesh_columns = m;
    // Station numbers are kept row by row, whereas mesh.columns is ordered by column. With 4
    // columns, row 2, column 3 is entry 1 * 4 + 2 = 6.
    mesh_station.assign(static_cast<std::size_t>(r) * static_cast<std::size_t>(m), 0);
    mesh_x = matrix(1, r, 1, m);
    mesh_y = matrix(1, r, 1, m);
    mesh_values = matrix(1, r, 1, m);
    mesh_second = matrix(1, r, 1, m);
    for (int j = 1; j <= m; ++j) {
        for (int i = 1; i <= r; ++i) {
            const int s = mesh.columns[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(i) - 1];
            mesh_station[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(m) + static_cast<std::size_t>(j - 1)] = s;
            // Station numbers start at 1 and the spans at 0, hence the subtraction.
            mesh_x[i][j] = xs[static_cast<std::size_t>(s) - 1];
            mesh_y[i][j] = ys[static_cast<std::size_t>(s) - 1];
        }
    }

    // The spline service works on whole grids: the cells of the instance with
    // their coordinates in the anisotropy frame, every other cell without.
    spline_cell_x = matrix(1, nrows, 1, ncols);
    spline_cell_y = matrix(1, nrows, 1, ncols);
    spline_mask = matrix(1, nrows, 1, ncols);
    spline_surface = matrix(1, nrows, 1, ncols);
    // The second surface exists for method 8 alone; later code tests the matrix itself before
    // using it.
    if (method == 8) spline_gradient = matrix(1, nrows, 1, ncols);
    double** const zone = grid(1).data;
    const bool rotated = rotated_x_index > 0 && anisotropy_ratio < 1.0;
    double** const cell_x = rotated ? rotated_x_grid.rows() : grid(coord_x_index).data;
    double** const cell_y = rotated ? rotated_y_grid.rows() : grid(coord_y_index).data;
    for (int i = 1; i <= nrows; ++i) {
        // Rows outside first_row to last_row have no cells here. The test comes before the row
        // pointers are read, and such rows are filled with nodata throughout.
        const bool part = i >= first_row && i <= last_row && zone != nullptr && zone[i] != nullptr &&
                          cell_x != nullptr && cell_x[i] != nullptr && cell_y != nullptr && cell_y[i] != nullptr;
        for (int j = 1; j <= ncols; ++j) {
            const bool cell = part && zone[i][j] != nodata;
            spline_cell_x[i][j] = cell ? cell_x[i][j] : nodata;
            spline_cell_y[i][j] = cell ? cell_y[i][j] : nodata;
            spline_mask[i][j] = cell ? zone[i][j] : nodata;
            spline_surface[i][j] = nodata;
            if (spline_gradient) spline_gradient[i][j] = nodata;
        }
    }
    // The service receives row pointers into the members filled above, so it is created last.
    // Refilling those matrices elsewhere would change data it was given.
    splines = std::make_unique<TSplines>(log(), mesh_x.rows(), mesh_y.rows(), spline_cell_x.rows(),
                                         spline_cell_y.rows(), r, mesh_x[r][1], mesh_y[r][1], spacing_horizontal,
                                         spacing_vertical, spline_missing, xllcorner, yllcorner, cellsize, m, nrows,
                                         ncols, nodata, anisotropy_slope, 1.0, 0, spline_mask.rows());
}

void meteointerpol::fill_mesh_values(const station_file& f) {
    for (int i = 1; i <= mesh_rows; ++i) {
        for (int j = 1; j <= mesh_columns; ++j) {
            const int s = mesh_station[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(mesh_columns) +
                                       static_cast<std::size_t>(j - 1)];
            // Here the station number indexes the vector directly, because f.values also counts
            // from 1. With a nodata bound of 500 a missing value is -501, which the service would
            // take for a real number; being below -500, it is replaced by -10000.
            const double v = f.values[static_cast<std::size_t>(s)];
            // A missing value (-N - 1) need not lie below the service's gap bound.
            mesh_values[i][j] = v < -nodata_bound ? spline_gap : v;
        }
    }
}

void meteointerpol::refresh_splines() {
    // Without a mesh, as for the methods other than 7 and 8, there is nothing to refresh.
    if (!splines || stations.empty()) return;
    fill_mesh_values(stations[0]);
    // The derivatives must be computed from the current values first, since interpolate takes both
    // arrays.
    splines->columnDerivatives(mesh_values.rows(), mesh_second.rows());
    splines->interpolate(mesh_values.rows(), mesh_second.rows(), spline_surface.rows());
    if (method == 8 && stations.size() > 1 && spline_gradient) {
        // This overwrites the values and derivatives of the first file, so its surface has to be
        // finished by now. The mesh positions are reused, which requires the second file to number
        // its stations like the file the mesh was built from.
        fill_mesh_values(stations[1]);
        splines->columnDerivatives(mesh_values.rows(), mesh_second.rows());
        splines->interpolate(mesh_values.rows(), mesh_second.rows(), spline_gradient.rows());
    }
}

}  // namespace vandra
