// The anisotropy frame of an interpolator, set up once at construction: the
// slope and ratio derived from the station network (methods 5 to 8), the
// rotated cell coordinate grids, the checks and the rotated stations, and the
// average station spacing.

#include <span>
#include <string>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "core/parallel_rows.h"
#include "meteo/anisotropy.h"
#include "meteo/meteointerpol.h"

namespace vandra {

namespace {

// Turns the slope and ratio of the anisotropy into what later steps read: rotated cell
// coordinates, rotated stations and the average distance between stations. The steps pass their
// results through members, so set_up_anisotropy runs them in a fixed order: both rotations need
// the slope in radians, and the spacing is measured on the coordinates that CheckAnisotropy has
// stored. Station vectors count from 1 while the helper functions work on spans that count from 0;
// stations_of bridges the two. A fatal condition is logged and thrown as an integer code.
constexpr double degrees_to_radians = 0.017453292519944444;

// With a count of 3 the view covers elements 1 to 3. Element 0 is skipped, so v must hold at least
// count + 1 values.
std::span<const double> stations_of(const std::vector<double>& v, int count) {
    return std::span<const double>(v).subspan(1, static_cast<std::size_t>(count));
}

}  // namespace

void meteointerpol::set_up_anisotropy() {
    if (method >= 5 && method <= 8) DeriveAnisotropy();
    // Before this line the slope is in degrees, after it in radians: 45 becomes about 0.785.
    // Outside methods 5 to 8 nothing renews the slope here, so a second run would scale it again.
    anisotropy_slope *= degrees_to_radians;
    MakeRotatedCoordGrids();
    CheckAnisotropy();
    MeanStationSpacing();
}

void meteointerpol::DeriveAnisotropy() {
    const station_file& f = stations[0];
    // The first station file alone sets the slope and ratio, and they replace the values held so
    // far.
    const derived_anisotropy a = derive_anisotropy(stations_of(f.x, f.count), stations_of(f.y, f.count));
    anisotropy_slope = a.slope_degrees;
    anisotropy_ratio = a.ratio;
}

void meteointerpol::MakeRotatedCoordGrids() {
    // The negated test also returns for a NaN ratio. With a ratio of 1 or more, the bilinear and
    // spline code reads the plain coordinate grids instead.
    if (!(anisotropy_ratio < 1.0) || !uses_anisotropy()) return;
    const auto take = [&](matrix_2d& m, const std::string& grid_name) {
        const int index = free_grid_index();
        if (index == grid_pool::no_free_entry) {
            log() << "FATAL: no more free grids in memeory, (max. " << grid_pool::no_free_entry << ")!"
                  << "[end-entry]";
            throw 12;
        }
        m = matrix(first_row, last_row, 1, ncols, nrows);
        register_grid(index, grid_name, m.rows(), nullptr, 0, grid_name, 0, first_row, last_row);
        return index;
    };
    // The first grid is registered inside take before the second asks for a free index.
    rotated_x_index = take(rotated_x_grid, "CoordXRot_" + name());
    rotated_y_index = take(rotated_y_grid, "CoordYRot_" + name());
    double** const cx = grid(coord_x_index).data;
    double** const cy = grid(coord_y_index).data;
    for_each_row(nullptr, {first_row, last_row, ncols}, [&](int i) {
        // The plain coordinates have rows only where the catchment has cells.
        const bool row_has_cells = cx != nullptr && cy != nullptr && cx[i] != nullptr && cy[i] != nullptr;
        for (int j = 1; j <= ncols; ++j) {
            if (!row_has_cells || cx[i][j] == nodata) {
                rotated_x_grid[i][j] = nodata;
                rotated_y_grid[i][j] = nodata;
            } else {
                const rotated_point p = rotate_point(cx[i][j], cy[i][j], xllcorner, yllcorner, anisotropy_slope);
                rotated_x_grid[i][j] = p.x;
                rotated_y_grid[i][j] = p.y;
            }
        }
    });
}

void meteointerpol::CheckAnisotropy() {
    // Set before the early return, so the idw settings exist for methods without anisotropy too.
    idw = make_idw_settings(idw_weight, max_distance);
    if (!uses_anisotropy()) return;
    for (station_file& f : stations) {
        std::string message;
        if (check_anisotropy(anisotropy_slope, anisotropy_ratio, message) != 0) {
            log() << message.c_str() << "[end-entry]";
            throw 54;
        }
        const rotated_stations r = rotate_stations(stations_of(f.x, f.count), stations_of(f.y, f.count), xllcorner,
                                                   yllcorner, anisotropy_slope, anisotropy_ratio);
        const auto n = static_cast<std::size_t>(f.count);
        // One extra element keeps station k at index k: r.x[0] goes to rotated_x[1]. The distances
        // stay 0 when no radius is returned.
        f.rotated_x.assign(n + 1, 0.0);
        f.rotated_y.assign(n + 1, 0.0);
        f.distance.assign(n + 1, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            f.rotated_x[k + 1] = r.x[k];
            f.rotated_y[k + 1] = r.y[k];
            if (!r.radius.empty()) f.distance[k + 1] = r.radius[k];
        }
    }
}

void meteointerpol::MeanStationSpacing() {
    box_tolerance = 0.25;
    log() << "calculating average horizontal and vertical distance to the next station..." << "[end-entry]";
    const station_file& f = stations[0];
    const station_spacing s =
        mean_station_spacing(stations_of(f.rotated_x, f.count), stations_of(f.rotated_y, f.count));
    spacing_horizontal = s.horizontal;
    spacing_vertical = s.vertical;
    log() << "avg. horizontal distance: " << spacing_horizontal << " m" << "[end-entry]";
    log() << "avg. vertical   distance: " << spacing_vertical << " m" << "[end-entry]";
}

}  // namespace vandra
