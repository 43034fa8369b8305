// The value of an interpolator at one point and elevation for the current
// step, as its cell loop would give it there (without the scaling grid).

#include <cmath>
#include <cstddef>
#include <span>

#include "meteo/altitude_regression.h"
#include "meteo/anisotropy.h"
#include "meteo/cell_postprocess.h"
#include "meteo/meteointerpol.h"
#include "meteo/regression_coefficients.h"
#include "meteo/scenario.h"
#include "meteo/thiessen.h"

namespace vandra {

namespace {

// The station arrays hold their first station at index 1, so entry 0 is left out. A vector too
// short for count stations, such as one that was not filled, gives an empty span instead of one
// that reaches past its end.
std::span<const double> stations_of(const std::vector<double>& v, int count) {
    if (v.size() < static_cast<std::size_t>(count) + 1) return {};
    return std::span<const double>(v).subspan(1, static_cast<std::size_t>(count));
}

// 1-based index of the cell whose lower-left corner lies at or below offset /
// size, clamped to 1..count.  A point on a cell's own corner may come out a
// hair below the whole number; the tolerance keeps it in its cell.
std::int64_t clamped_index(double offset, double size, std::int64_t count) {
    const double q = size > 0 ? offset / size : 0.0;
    if (!(q > 0)) return 0;  // also NaN
    // Counts the whole cells that lie before the point: an offset of 250 at size 100 gives 2.
    const double whole = std::floor(q + 1e-9);
    return whole >= static_cast<double>(count) ? count : static_cast<std::int64_t>(whole);
}

}  // namespace

void meteointerpol::cell_of_point(double x, double y, std::int64_t& row, std::int64_t& col) const {
    // Rows are numbered from the top while y grows upwards. With 10 rows of size 100, a point 250
    // above the lower edge has 2 cells below it and lies in row 8. The clamps move a point outside
    // the grid into the nearest edge cell.
    const std::int64_t above = clamped_index(y - yllcorner, cellsize, nrows);
    row = nrows - above;
    if (row < 1) row = 1;
    if (row > nrows) row = nrows;
    col = clamped_index(x - xllcorner, cellsize, ncols) + 1;
    if (col < 1) col = 1;
    if (col > ncols) col = ncols;
}

double meteointerpol::ValueAtPoint(double x, double y, double z) {
    const bool scenarios = scenario_use == 1;
    // Methods 5 and 6 take their scenario value from scenario_grid at the end; the others use the
    // station values refreshed here for the current month and day.
    if (scenarios && scenario_method != 5 && scenario_method != 6) refresh_scenarios(current.month, current.day);

    const bool rotated = anisotropy_ratio < 1.0 && uses_anisotropy();
    double xr = x, yr = y;
    if (rotated && x != nodata && y != nodata) {
        const rotated_point p = rotate_point(x, y, xllcorner, yllcorner, anisotropy_slope);
        xr = p.x;
        yr = p.y;
    }
    std::int64_t row = 1, col = 1;
    // The cell is looked up with the unrotated point, because the grids keep their layout; the
    // rotated coordinates serve the interpolation alone.
    cell_of_point(x, y, row, col);

    const double n_bound = nodata_bound;
    station_view st;
    std::span<const double> rot_x, rot_y;
    if (reads_stations() && !stations.empty()) {
        const station_file& f = stations[0];
        st = view_of(f);
        rot_x = stations_of(f.rotated_x, f.count);
        rot_y = stations_of(f.rotated_y, f.count);
    }
    const auto idw_here = [&] {
        return rotated ? idw_value_rotated(st.value, rot_x, rot_y, anisotropy_ratio, n_bound, idw, xr, yr)
                       : idw_value(st, n_bound, idw, x, y);
    };
    const regression_coefficients set = regression_coefficients::from_record(regression.set);
    const auto grid_value = [&](double** g) {
        return g != nullptr && g[row] != nullptr ? g[row][col] : missing_value();
    };

    double value = missing_value();
    switch (method) {
        case 1:
            value = idw_here();
            break;
        case 2:
        case 10:
            value = regression_value(set, n_bound, nodata, x, y, z);
            break;
        case 3:
        case 11:
            value = regression_idw_value(set, n_bound, idw_fraction, regression_value(set, n_bound, nodata, x, y, z),
                                         idw_here());
            break;
        case 4:
            value = thiessen_value(st, n_bound, x, y);
            break;
        case 5:
            value = BilinearValue(0, row, col, xr, yr);
            break;
        case 6: {
            // The elevation of the cell; a point off the catchment has none and keeps its own.
            const double e = grid_value(grid(2).data);
            const double elevation = e == nodata || e == missing_value() ? z : e;
            // Grid 0 gives the base value and grid 1 the change per unit of elevation: 2 and 0.01
            // at elevation 300 give 5.
            value = BilinearValue(0, row, col, xr, yr) + elevation * BilinearValue(1, row, col, xr, yr);
            break;
        }
        case 7:
        case 8: {
            // The nearest station to the cell, both in the frame the spline sees.
            double** const cell_x = rotated && rotated_x_grid ? rotated_x_grid.rows() : grid(coord_x_index).data;
            double** const cell_y = rotated && rotated_y_grid ? rotated_y_grid.rows() : grid(coord_y_index).data;
            double cx = grid_value(cell_x), cy = grid_value(cell_y);
            if (cx == nodata || cy == nodata || cx == missing_value() || cy == missing_value()) {
                cx = xr;
                cy = yr;
            }
            const station_view frame{st.value, st.altitude, rot_x, rot_y};
            value = thiessen_value(frame, n_bound, cx, cy);
            break;
        }
        case 12:
            value = thiessen_lapse_value(st, n_bound, {lapse_rate, inversion_height, fixed_upper_lapse_rate, p_type},
                                         x, y, z);
            break;
        default:
            // Other methods have no formula for a single point here, so the value the cell already
            // holds in result is taken, whatever z is.
            value = result ? grid_value(result.rows()) : missing_value();
            break;
    }
    // A missing value has to leave before the postprocessing: scaled by 0.5, it could rise above
    // the bound and pass for a real one.
    if (value < -n_bound) return value;

    cell_postprocess post;
    post.scaling = scaling_factor;
    post.lower_threshold = lower_limit;
    post.lower_replacement = lower_replacement;
    post.upper_threshold = upper_limit;
    post.upper_replacement = upper_replacement;
    post.scenario = scenarios;
    post.scenario_adds = scenario_method == 1 || scenario_method == 6;
    double s = 0.0;
    if (scenarios) {
        // With methods 5 and 6 a scenario grid or row that does not exist counts as a scenario
        // value of 0.
        s = scenario_method == 5 || scenario_method == 6
                ? (scenario_grid && scenario_grid[row] != nullptr ? scenario_grid[row][col] : 0.0)
                : nearest_scenario_value(scenario_x, scenario_y, scenario_day, x, y);
    }
    return postprocess_cell(value, post, s, nullptr);
}

}  // namespace vandra
