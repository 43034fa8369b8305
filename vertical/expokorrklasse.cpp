/*
 * Computes, cell by cell, the ratio of the clear-sky beam that falls on a slope during a step to
 * the beam on level ground. construct() reads the settings, looks up relief and weather grids in
 * the pool and registers the grids owned here. ComputeStep() either has accumulate_sub_intervals()
 * work out the ratio anew or keeps the old one and calls correct_temperature(). The correction
 * grid serves as a running sum while sub-intervals are added and holds the ratio once the last one
 * is done. release() withdraws the owned grids from the pool before their memory goes.
 */
#include "vertical/expokorrklasse.h"

#include <algorithm>
#include <cmath>

#include "app/diagnostics_log.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"
#include "core/sun_geometry.h"
#include "vertical/sun_course.h"

namespace vandra {

namespace {

// Thrown by register_owned() and handed to the caller as the constructor's error.
constexpr int no_free_grid_code = 12;

}  // namespace

expokorrklasse::expokorrklasse(int& error, diagnostics_log& log, const module_setup& setup)
    : teilmodellklasse(log, setup) {
    error = 0;
    // Without a zone index the object stays bare: error is 0 and this class registers no grids.
    if (setup.zone_index == nullptr) return;
    try {
        construct();
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
}

void expokorrklasse::construct() {
    take_partition_grids();
    if (module_switch != 0) {
        this->log() << "file " << "expokorr.cpp" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
        read_value(method, "methode of correction for ");
        read_value(corr_temperature_file, "name of the TKORR-Grid for");
        read_value(corr_temperature_code, "Writegrid EXKORR for ");
        read_value(temperature_scaling, "scaling factor for Tkorr for ");
        read_value(correction_file, "name of the EXKORR-Grids for");
        read_value(correction_code, "Writegrid EXKORR for ");
        read_value(shadow_file, "name of the SHAPE-Grid for");
        read_value(shadow_code, "Writegrid SHAPE for ");
        read_value(recompute_interval, "number if timesteps for ");
        read_value(splittings, "number of splittings for ");
        // A method outside 1..4 becomes 2, which switches on both the shading (for instance 0) and
        // the temperature correction; a 7 in the control file thus acts like a 2.
        if (method < 1 || method > 4) method = 2;
        // The step length is divided by this number, so it must be at least 1.
        splittings = std::max(splittings, 1);
        shadow_first = first_row;
        shadow_last = last_row;
        // The shadow sweep works on the relief of the whole model, so with shading the shadow grid
        // needs rows 1..nrows, not just this instance's own rows.
        if (shading()) {
            shadow_first = 1;
            shadow_last = nrows;
        }
        if (control_file_is_open()) {
            control_file().clear();
            close_control_file();
        }
        elevation = grid(grid_index(grid_names::elevation_model)).data;
        aspect = grid(grid_index(grid_names::slope_aspect)).data;
        slope = grid(grid_index(grid_names::slope_angle)).data;
        // Sunshine is optional: index 0 leaves the pointer null, and then no cell counts as
        // overcast and the temperature correction works with 0.5.
        if (const int i = find_grid(grid_names::sunshine_duration, false); i != 0) sunshine = grid(i).data;
    }
    // Looked up whatever the module switch is, because the night temperature below is offered even
    // when the correction itself is off.
    int t = find_grid(grid_names::temperature, false);
    if (t == 0) t = find_grid(grid_names::temperature_14, false);
    if (t != 0) temperature = grid(t).data;

    if (module_switch != 0) {
        correction_index = register_owned(correction_, std::string(grid_names::radiation_correction),
                                          correction_file, correction_code, first_row, last_row);
        correction_grid = correction_.rows();
        shadow_index = register_owned(shadow_, std::string(grid_names::shadow), shadow_file, shadow_code,
                                      shadow_first, shadow_last);
        shadow_grid = shadow_.rows();
        ieff_index = register_owned(ieff_, std::string(grid_names::ieff_max), "Ieff_max", 0, first_row, last_row);
        ieff_grid = ieff_.rows();
        // A full counter makes the first step compute. With an interval of 3, step 1 computes and
        // sets the counter to 1, steps 2 and 3 raise it to 3 and keep the factor, and step 4
        // computes again. An interval of 1 or less computes in each step.
        step_counter = recompute_interval;
        if (corrects_temperature() && temperature != nullptr) {
            corr_temperature_index =
                register_owned(corr_temperature_, std::string(grid_names::corr_temperature), corr_temperature_file,
                               corr_temperature_code, first_row, last_row);
            corr_temperature_grid = corr_temperature_.rows();
        }
    }
    // Steps of up to 720 minutes share the temperature grid itself. No pool entry is made for this
    // alias, so its index stays 0 and ComputeStep() skips the copy.
    if (time_step > 720.0 && temperature != nullptr) {
        temperature_night_index = register_owned(temperature_night_, std::string(grid_names::temperature_night),
                                                 "$$temperature_night$$", 0, first_row, last_row);
        temperature_night_grid = temperature_night_.rows();
    } else {
        temperature_night_grid = temperature;
    }
}

// Takes a free pool entry, allocates the matrix, presets it with 0 where the reference grid has
// data and nodata elsewhere, and returns the index. The pool is given the matrix's row pointers,
// so the owner must keep the matrix until release() has withdrawn the entry.
int expokorrklasse::register_owned(matrix_2d& owner, const std::string& name, const std::string& file, int code,
                                   int rows_first, int rows_last) {
    const int k = free_grid_index();
    if (k == grid_pool::no_free_entry) {
        log() << "FATAL: no free grid left" << grid_pool::reported_capacity << "[end-entry]";
        throw no_free_grid_code;
    }
    owner = matrix(rows_first, rows_last, 1, ncols, nrows);
    double** m = owner.rows();
    const double nd = nodata;
    for_each_row(nullptr, row_range{rows_first, rows_last, ncols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) m[i][j] = reference_grid[i][j] == nd ? nd : 0.0;
    });
    register_grid(k, file, m, nullptr, 0, name, code, rows_first, rows_last);
    return k;
}

void expokorrklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    const row_range rows{first_row, last_row, ncols};
    // Done before the switch is tested, so the night temperature follows each step even with the
    // correction off. The index is 0 when the grid is merely an alias.
    if (temperature != nullptr && temperature_night_index != 0) {
        for_each_row(nullptr, rows, [&](int i) {
            const int c0 = row_extent.empty() ? 1 : row_extent[i].first;
            const int c1 = row_extent.empty() ? ncols : row_extent[i].second;
            for (int j = c0; j <= c1; ++j) {
                if (selected(i, j)) temperature_night_grid[i][j] = temperature[i][j];
            }
        });
    }
    if (module_switch == 0) return;
    if (step_counter < recompute_interval) {
        ++step_counter;
        // The factor is kept; the temperature it corrects is this step's.
        correct_temperature();
        if (corr_temperature_index != 0) write_result_grids(corr_temperature_index, 1, false);
        return;
    }
    // The present step counts as the first of the new interval.
    step_counter = 1;
    start_step(hour, day, month, year);

    double rise = 0, set = 0;
    sunrise_sunset(step_day, step_month, rise, set, latitude, longitude);
    // Polar day and night come from the length of the day, which wrapping into
    // 0..24 h would lose.
    const double daylight = set - rise;
    accumulate_sub_intervals(rise, daylight);
    write_result_grids(correction_index, 1, false);
    if (corr_temperature_index != 0) write_result_grids(corr_temperature_index, 1, false);
}

// Runs one pass over the cells per sub-interval and adds up the beam on the slope. As an example,
// beams of 150 and 300 on the slope against 100 and 300 on level ground give 450 / 400 = 1.125 as
// the factor.
void expokorrklasse::accumulate_sub_intervals(double sunrise_hour, double daylight) {
    const row_range rows{first_row, last_row, ncols};
    auto columns = [&](int i) {
        return row_extent.empty() ? std::pair<int, int>{1, ncols} : row_extent[i];
    };

    const double rad = pi / 180.0;
    const int n = std::max(splittings, 1);
    const double step_hours = time_step / 60.0;
    const double length = step_hours / n;
    // The step ends at the data hour plus the shift to the step end (as for
    // the day shares), on the local clock of the sun.
    const double end = static_cast<double>(step_hour) + time_shift + local_time_shift(configuration);
    // Centre of the earliest sub-interval: one step back from the end, plus half a sub-interval.
    // For a 1 h step ending at 12 with n = 4 this is 12 - 0.875 = 11.125, and the other centres
    // follow 0.25 h apart up to 11.875.
    const double first_centre = end - (1.0 - 0.5 / n) * step_hours;
    const terrain relief{elevation, reference_grid, nodata, nrows, ncols, cellsize};
    double horizontal_sum = 0.0;

    for (int k = 0; k < n; ++k) {
        const double t = first_centre + k * length;
        const daylit_part lit = daylight_within(t - 0.5 * length, t + 0.5 * length, sunrise_hour, daylight);
        const double day_fraction = lit.hours / length;
        // Less than 5 % of daylight counts as night, which is under 45 s for a sub-interval of
        // 0.25 h. The negated comparison makes a fraction that is not a number count as night too.
        const bool night = !(day_fraction >= 0.05);
        // These values stand at night, when slope_beam() is still called for the cells but with a
        // beam of 0.
        double beam = 0.0, azimuth = 0.0, elevation_angle = 0.0, cos_zenith = 1.0;
        if (!night) {
            // The sun is placed at the middle of the lit part, not of the sub-interval, so one
            // that spans sunrise or sunset does not take a position outside the daylight.
            sun_position(step_day, step_month, azimuth, elevation_angle, latitude, longitude, lit.middle);
            cos_zenith = std::cos(pi / 2.0 - elevation_angle);
            beam = clear_sky_beam(elevation_angle, length, day_fraction);
            // Beam on level ground. One sum serves the whole area, because the sun's position is
            // computed for a single latitude and longitude.
            horizontal_sum += beam * cos_zenith;
        }
        if (!night && shading()) {
            // The sweep sets every cell with data, lit or shaded.
            shadow_sweep(relief, azimuth, elevation_angle, shadow_grid);
        } else {
            // At night or without shading the old shadows have to be cleared, since the cell pass
            // below reads this grid in any case. With shading on, this covers the cells with data
            // in all rows; otherwise just the selected ones.
            for_each_row(nullptr, row_range{shadow_first, shadow_last, ncols}, [&](int i) {
                for (int j = 1; j <= ncols; ++j) {
                    if (reference_grid[i][j] == nodata) continue;
                    if (shading() || selected(i, j)) shadow_grid[i][j] = 0.0;
                }
            });
        }
        const double zenith = pi / 2.0 - elevation_angle;
        const sun_direction sun = direction_of_sun(azimuth, zenith);
        // The sum starts with the first sub-interval, and the last one turns
        // it into the beam and the factor: one pass over the cells each.  The
        // last pass also corrects the temperature by the new factor.
        const bool first = k == 0, last = k == n - 1;
        // Set before the parallel pass, because corrected_temperature_cell() reads it there. It
        // also stays valid for the following steps that keep the factor.
        if (last) sun_was_up = horizontal_sum > 0.0;
        const bool temperature_too = last && corr_temperature_grid != nullptr && temperature != nullptr;
        for_each_row(nullptr, rows, [&](int i) {
            const auto [c0, c1] = columns(i);
            const double* shadow_row = shadow_grid[i];
            const double* aspect_row = aspect[i];
            const double* slope_row = slope[i];
            const double* sunshine_row = sunshine != nullptr ? sunshine[i] : nullptr;
            double* correction_row = correction_grid[i];
            double* ieff_row = ieff_grid[i];
            // The temperature needs the full width, so that unselected cells outside the row's
            // extent get nodata as well; the beam is summed inside the extent alone, hence the
            // second test on j below.
            for (int j = temperature_too ? 1 : c0; j <= (temperature_too ? ncols : c1); ++j) {
                if (!selected(i, j)) {
                    if (temperature_too) corr_temperature_grid[i][j] = nodata;
                    continue;
                }
                if (j >= c0 && j <= c1) {
                    cell_sun cell;
                    cell.night = night;
                    // The shadow grid stores its marker as a double, so 0.5 separates lit from
                    // shaded.
                    cell.shaded = shadow_row[j] >= 0.5;
                    if (!night && !cell.shaded) {
                        // Aspect and slope are held in degrees and converted here. Cells in the
                        // dark skip this costly angle.
                        cell.incidence = slope_incidence(sun, aspect_row[j] * rad, slope_row[j] * rad);
                    }
                    cell.overcast = sunshine_row != nullptr && sunshine_row[j] < 0.1;
                    const double sum = (first ? 0.0 : correction_row[j]) + slope_beam(beam, cos_zenith, cell);
                    if (last) {
                        ieff_row[j] = sum;
                        // Without any beam on level ground the factor is 0, which also avoids a
                        // division by zero.
                        correction_row[j] = horizontal_sum > 0.0 ? sum / horizontal_sum : 0.0;
                    } else {
                        correction_row[j] = sum;
                    }
                }
                // Must follow the assignment of correction_row[j], as it reads the finished factor
                // of the same cell.
                if (temperature_too) corrected_temperature_cell(i, j);
            }
        });
        // Only the last sub-interval's shading goes to the files.
        if (last) write_result_grids(shadow_index, 1, false);
    }
}

// Expects correction_grid to hold the factor, not the running sum, and is therefore called in the
// last sub-interval or in steps that keep the factor.
void expokorrklasse::corrected_temperature_cell(int i, int j) {
    const double g = sunshine != nullptr ? sunshine[i][j] : 0.5;
    corr_temperature_grid[i][j] =
        exposure_corrected_temperature(temperature[i][j], correction_grid[i][j], g, temperature_scaling, sun_was_up);
}

// Serves the steps between two computations: the factor is old, while temperature and sunshine are
// read afresh. Does nothing when no corrected temperature was set up.
void expokorrklasse::correct_temperature() {
    if (corr_temperature_grid == nullptr || temperature == nullptr) return;
    for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) {
            if (!selected(i, j)) {
                corr_temperature_grid[i][j] = nodata;
                continue;
            }
            corrected_temperature_cell(i, j);
        }
    });
}

// The pool entries go first, since they refer to the rows of the matrices freed afterwards. Zeroed
// indices let a second call pass without releasing an entry twice.
void expokorrklasse::release() {
    if (has_pool()) {
        for (int* index : {&temperature_night_index, &corr_temperature_index, &shadow_index, &correction_index,
                           &ieff_index}) {
            if (*index != 0) release_grid(*index);
            *index = 0;
        }
    }
    temperature_night_.reset();
    corr_temperature_.reset();
    shadow_.reset();
    correction_.reset();
    ieff_.reset();
    correction_grid = shadow_grid = ieff_grid = corr_temperature_grid = nullptr;
    // May be an alias of the temperature grid, so the pointer is just dropped.
    temperature_night_grid = nullptr;
    teilmodellklasse::release();
}

}  // namespace vandra
