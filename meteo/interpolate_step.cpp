// The interpolation step: the date check, the progress line, the inputs of
// the step (scenario day values, the grid of method 9), the parallel cell loop
// with the kernel of the method, the post-processing of every cell and, in the
// same pass, the zonal statistic of the result.  Also the per-step fit of the
// elevation regression of methods 10 and 11.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/text_format.h"
#include "core/grid_reader.h"
#include "core/parallel_rows.h"
#include "core/zonalstatistic.h"
#include "meteo/altitude_regression.h"
#include "meteo/cell_postprocess.h"
#include "meteo/elevation_regression.h"
#include "meteo/idw_weight_table.h"
#include "meteo/meteointerpol.h"
#include "meteo/regression_coefficients.h"
#include "meteo/scenario.h"
#include "meteo/thiessen.h"
#include "meteo/zone_cell_runs.h"

namespace vandra {

namespace {

// Station columns count from 1, so element 0 is left out: a count of 3 needs four elements and
// gives elements 1..3. A shorter column gives an empty span, so the spans of one view can differ
// in length.
std::span<const double> stations_of(const std::vector<double>& v, int count) {
    if (v.size() < static_cast<std::size_t>(count) + 1) return {};
    return std::span<const double>(v).subspan(1, static_cast<std::size_t>(count));
}

bool in_parallel_region() {
#ifdef _OPENMP
    return omp_in_parallel() != 0;
#else
    return false;
#endif
}

}  // namespace

// The view holds spans into the file's vectors, not copies; it must not outlive them or a change
// of their size.
station_view meteointerpol::view_of(const station_file& f) {
    return {stations_of(f.values, f.count), stations_of(f.altitude, f.count), stations_of(f.x, f.count),
            stations_of(f.y, f.count)};
}

// Stores the fitted set as a record, from which interpolate_cells takes its coefficients, so the
// fit has to come before the step that uses it. A file index out of range leaves the last set in
// place; a degenerate fit replaces it and is counted.
void meteointerpol::FitElevationRegression(int file) {
    if (file < 0 || static_cast<std::size_t>(file) >= stations.size()) return;
    const elevation_regression_settings s{lower_inversion, upper_inversion, regression_tolerance,
                                          regression_overlap, cluster_range, lapse_above_upper_inversion};
    const elevation_fit fit = fit_elevation_regression(view_of(stations[static_cast<std::size_t>(file)]),
                                                       nodata_bound, s);
    regression.set = fit.set.record();
    if (fit.degenerate) ++failed_fits;
}

// Relies on refresh_scenarios having run for the step. Methods 5 and 6 read the scenario grid by
// row and column, with 0.0 while there is no grid; the others ignore row and column and search the
// day values by coordinates.
double meteointerpol::ScenarioValue(std::int64_t row, std::int64_t col, double x, double y) const {
    if (scenario_method == 5 || scenario_method == 6) return scenario_grid ? scenario_grid[row][col] : 0.0;
    return nearest_scenario_value(scenario_x, scenario_y, scenario_day, x, y);
}

void meteointerpol::write_progress_line(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    // Inside a parallel region the line is dropped, so that threads do not write to the log at
    // once.
    if (in_parallel_region()) return;
    // An interval of 0 or below counts as 1 rather than dividing by it.
    const std::int64_t interval = progress_interval < 1 ? 1 : progress_interval;
    // The end of the step decides: with steps of 1 hour and an interval of 24, the step that
    // begins at hour 23 gets the line, since 24 % 24 is 0.
    const std::int64_t hour_at_end = hour + static_cast<std::int64_t>(step_hours);
    if (interval != 1 && hour_at_end % interval != 0) return;
    log() << log_width{20} << name() << " " << day << "." << month << "." << year << " " << hour << ". h ";
    if (scenario_use == 1) log() << "using scenarios!";
    log() << "[end-entry]";
}

void meteointerpol::refresh_scenarios(std::int64_t month, std::int64_t day) {
    if (scenario_method == 5 || scenario_method == 6) {
        // Brings any month into 1..12: 13 becomes 1, and 0 becomes 12 because -1 % 12 is -1 and
        // the added 12 makes it 11.
        const int m = static_cast<int>(((month - 1) % 12 + 12) % 12 + 1);
        // The grid holds for a whole month, so further steps of the same month read nothing.
        if (m == scenario_month) return;
        scenario_month = m;
        // The old entry is released before the read, and only if it still points to the rows of
        // this grid.
        if (scenario_grid_index > 0 && grid(scenario_grid_index).data == scenario_grid.rows())
            release_grid(scenario_grid_index);
        read_grid(*this, scenario_grid_names[static_cast<std::size_t>(m)], scenario_grid, no_nodata_check, true,
                  true, nodata, false, false, 0, false);
        register_grid(scenario_grid_index, std::string(), scenario_grid.rows(), nullptr, 0, "scenariogrid_" + name(),
                      0, first_row, last_row);
        return;
    }
    // The lists are rebuilt in every step because the day value depends on the date. All three
    // grow together, so one index means the same scenario point in each.
    scenario_x.clear();
    scenario_y.clear();
    scenario_day.clear();
    for (int r = 1; r <= scenario_count && static_cast<std::size_t>(r) < scenario_table.size(); ++r) {
        auto& row = scenario_table[static_cast<std::size_t>(r)];
        // Of a table row, elements 1 and 2 are the coordinates, 3..14 the twelve monthly values,
        // and 15 takes the day value worked out from them.
        const std::span<const double, 12> monthly(row.data() + 3, 12);
        row[15] = scenario_day_value(monthly, static_cast<int>(month), static_cast<int>(day), month_days);
        scenario_x.push_back(row[1]);
        scenario_y.push_back(row[2]);
        scenario_day.push_back(row[15]);
    }
}

// Reads the grid of method 9 into previous, from which the cells then take their values. The
// interrupt handler is reset for the read and armed again on every way out, also before an
// exception leaves.
void meteointerpol::read_step_grid() {
    reset_interrupt_handler();
    // The grid read last is kept apart (previous), so a "-9999" repeats it
    // without reading the file again and whatever other modules changed in the
    // result grid since.
    if (grid_list.grid_name == "-9999") {
        if (last_grid_name.empty()) {
            log() << "FATAL: interpolation method 9 (read from grid) no valid grid name was found (-9999 as input) "
                     "and no last valid grid name present (i.e., simulation starts, when input list file contains "
                     "-9999 only)"
                  << "[end-entry]";
            arm_interrupt_handler();
            throw 1050;
        }
    } else {
        // The header counts from 1 like the station columns; a column without element 1 gives 0.0.
        const station_file& point = grid_list.header;
        gif_input gif;
        gif.georeference = {point.x.size() > 1 ? point.x[1] : 0.0, point.y.size() > 1 ? point.y[1] : 0.0,
                            point.altitude.size() > 1 ? point.altitude[1] : 0.0};
        gif.mask = grid(1).data;
        gif.mapping = {gif_f1, gif_x1, gif_threshold, gif_f2, gif_x2};
        try {
            read_grid(*this, grid_list.grid_name, previous, no_nodata_check, true, true, nodata, false, true, 0,
                      false, &gif);
        } catch (...) {
            arm_interrupt_handler();
            throw;
        }
        // Set after the read has succeeded, so a failed first read does not let a later "-9999"
        // pass as a repeat.
        last_grid_name = grid_list.grid_name;
    }
    arm_interrupt_handler();
}

// Everything the cells depend on (date, scenario values, grid of method 9, regions, splines) is
// brought up to date first, because interpolate_cells reads it from several threads. The statistic
// is opened before the cells and closed after them.
void meteointerpol::InterpolateStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    check_step_date(hour, day, month, year);
    set_date(year, month, day, hour);
    write_progress_line(hour, day, month, year);
    if (scenario_use == 1) refresh_scenarios(month, day);
    if (method == 9) read_step_grid();
    // The search is repeated in each step while the index is 0; the cells use a regions grid only
    // when the index is above 0.
    if (regions_index == 0) regions_index = find_grid("MPIRegions", false);
    if (statistic) statistic->begin_step();
    if (method == 7 || method == 8) refresh_splines();
    // Gathering needs a working statistic of mode 1 or higher and a result grid. Without it the
    // statistic still goes through begin_step and end_step.
    const bool gather = statistic && statistic->ok() && statistic->mode() >= 1 && result.rows() != nullptr;
    if (statistic) statistic_sums.reset(first_row, last_row, gather ? 1 : 0);
    interpolate_cells(gather);
    if (statistic) {
        // The row sums go to the statistic after the parallel loop has ended and before end_step
        // closes the step.
        if (gather) statistic->add_row_sums(statistic_sums, 0);
        statistic->end_step(year, month, day, hour);
    }
}

// Returns the weights for these stations, or null when no table could be had, after which the
// caller uses lists of near stations. A table already held is checked by its station coordinates
// alone, so the scale, the kernel settings, the cell grids and the row extents must stay as they
// were while it is held.
const idw_weight_table* meteointerpol::weight_table(std::span<const double> xs, std::span<const double> ys,
                                                    double x_scale, double** cell_x, double** cell_y) {
    if (idw_weights && idw_weights->network().same_stations(xs, ys)) return idw_weights.get();
    idw_network n;
    n.station_x.assign(xs.begin(), xs.end());
    n.station_y.assign(ys.begin(), ys.end());
    n.x_scale = x_scale;
    n.settings = idw;
    n.cell_x = cell_x;
    n.cell_y = cell_y;
    n.first_row = first_row;
    for (int i = first_row; i <= last_row; ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        // A row without an entry in row_extent covers all columns 1..ncols.
        n.columns.emplace_back(r < row_extent.size() ? row_extent[r].first : 1,
                               r < row_extent.size() ? row_extent[r].second : ncols);
    }
    // The table of the old stations goes first, so that both are never held at once.
    idw_weights.reset();
    // May hand back a table that another interpolator with an equal network made. After a null the
    // next step tries again, since no table is held then.
    idw_weights = idw_weight_table::of(n);
    return idw_weights.get();
}

// Makes up the previous grid of a step that left it unwritten, from what that step kept: either
// its one result, or its table, station values and post-processing. This spares the second grid in
// runs of steps that do not need it. It must run before the kept data is replaced by that of
// another step.
void meteointerpol::write_previous() {
    if (!unwritten.pending) return;
    if (!previous) previous = matrix(first_row, last_row, 1, ncols, nrows);
    const unwritten_step& u = unwritten;
    // Fetched before the parallel loop, because the first call builds the runs.
    const zone_cell_runs& cell_runs = zone_runs();
    for_each_row(nullptr, {first_row, last_row, ncols}, [&](int i) {
        const std::size_t r = static_cast<std::size_t>(i);
        const int j_first = r < row_extent.size() ? row_extent[r].first : 1;
        const int j_last = r < row_extent.size() ? row_extent[r].second : ncols;
        if (!u.one_result && j_first <= j_last)
            u.table->row_values(i, u.values.data(), u.nodata_bound, &previous[i][j_first]);
        double* const row = previous[i];
        const double* const region_row = u.regions != nullptr ? u.regions[i] : nullptr;
        for (const zone_cell_runs::run& run : cell_runs.row(i)) {
            for (int j = run.first; j <= run.last; ++j) {
                // The same test as in the interpolation, so the same cells get nodata.
                if (run.record == zone_cell_runs::outside || (region_row != nullptr && region_row[j] != 0)) {
                    row[j] = nodata;
                } else {
                    // Steps with a scenario or a scaling grid do not leave the previous grid
                    // unwritten, hence the 0.0 and the null pointer.
                    row[j] = u.one_result ? u.result : postprocess_cell(row[j], u.post, 0.0, nullptr);
                }
            }
        }
    });
    // Clears the pending mark and gives up this hold on the weight table.
    unwritten = unwritten_step{};
}

// Made on the first call and kept, so grid 1, the zones and the row extents count as they stood
// then. The first call must come from serial code; both callers make it before their parallel
// loops.
const zone_cell_runs& meteointerpol::zone_runs() {
    if (!cell_zone_runs.made()) {
        cell_zone_runs = zone_cell_runs(grid(1).data, nodata, zone_map, statistic ? statistic->zone_count() : 0,
                                   first_row, last_row, row_extent, ncols);
    }
    return cell_zone_runs;
}

// Fills the result grid. The serial part finds out what the step has in common for all cells and
// picks one of three loops: one result for every cell, inverse distance from the table, or the
// general loop that decides cell by cell. It also settles whether the previous grid is written now
// or can be made up later by write_previous.
void meteointerpol::interpolate_cells(bool gather) {
    // Everything the cells read, prepared before the region.
    const double n_bound = nodata_bound;
    double** const elevation = grid(2).data;
    double** const regions = regions_index > 0 ? grid(regions_index).data : nullptr;
    double** const plain_x = grid(coord_x_index).data;
    double** const plain_y = grid(coord_y_index).data;
    // A ratio of 1 or more leaves distances plain, so the rotated frame is used below 1 only, and
    // only with a rotated grid.
    const bool rotated = rotated_x_index > 0 && anisotropy_ratio < 1.0;
    double** const idw_x = rotated ? rotated_x_grid.rows() : plain_x;
    double** const idw_y = rotated ? rotated_y_grid.rows() : plain_y;
    double** const scaling = scaling_grid_index > 0 ? grid(scaling_grid_index).data : nullptr;
    const regression_coefficients set = regression_coefficients::from_record(regression.set);
    const bool with_stations = reads_stations() && !stations.empty();
    station_view st;
    std::span<const double> rot_x, rot_y;
    if (with_stations) {
        station_file& first = stations[0];
        // All valid values equal (or none): the common value, written once before any cell reads it.
        if (first.uniform != 0) {
            for (int k = 1; k <= first.count; ++k) {
                const double v = first.values[static_cast<std::size_t>(k)];
                // The negated test also takes a NaN as a value. With a missing first station and
                // 4, 4 after it, 4 goes into element 1, which is element 0 of the view and is read
                // as the common value below. If all are missing, element 1 stays below the bound.
                if (!(v < -n_bound)) {
                    first.values[1] = v;
                    break;
                }
            }
        }
        st = view_of(first);
        rot_x = stations_of(first.rotated_x, first.count);
        rot_y = stations_of(first.rotated_y, first.count);
    }
    // Methods 2, 9 and 10 take their cells from the regression or from a grid, so equal station
    // values do not settle their result.
    bool uniform = with_stations && method != 2 && method != 10 && method != 9 && stations[0].uniform != 0;
    // The count is tested first, because an empty view has no element 0.
    bool all_missing = uniform && (st.count() == 0 || st.value[0] < -n_bound);
    // The spline methods keep the previous grid whenever no station has a
    // value, also in the first step, where the flag is not set.
    if (with_stations && (method == 7 || method == 8) && !uniform) {
        bool any = false;
        for (std::size_t k = 0; k < st.count() && !any; ++k) any = !(st.value[k] < -n_bound);
        if (!any) uniform = all_missing = true;
    }
    // Methods that add an elevation term compute it also for equal values.
    const bool elevation_term = method == 6 || method == 8 || method == 12;
    // The 0.0 is a filler for steps without a common value.
    const double common = uniform && !all_missing ? st.value[0] : 0.0;
    // One set of post-processing values serves all cells; an unwritten step keeps a copy, so a
    // later rebuild uses the limits of its own step.
    cell_postprocess post;
    post.scaling = scaling_factor;
    post.lower_threshold = lower_limit;
    post.lower_replacement = lower_replacement;
    post.upper_threshold = upper_limit;
    post.upper_replacement = upper_replacement;
    post.scenario = scenario_use == 1;
    post.scenario_adds = scenario_method == 1 || scenario_method == 6;
    const lapse_settings lapse{lapse_rate, inversion_height, fixed_upper_lapse_rate, p_type};
    const bool warn = radius_warning == 1;

    // Methods whose every cell weighs the stations take the weights from the
    // table of the network (the spline methods weigh them only where the
    // surface has no value).  Without a table the distance weights of a cell
    // come from the stations near the block of cells of its row it lies in:
    // the others weigh 0 there.
    const bool weighs = with_stations && (method == 1 || method == 3 || method == 11 || method == 7 || method == 8);
    // The lengths are compared because a short column comes as an empty span, while row_values
    // reads a value for every station the table names. The spline methods go without a table.
    const idw_weight_table* const table =
        weighs && !uniform && (method == 1 || method == 3 || method == 11) && st.value.size() == st.x.size() &&
                (!rotated || st.value.size() == rot_x.size())
            ? weight_table(rotated ? rot_x : st.x, rotated ? rot_y : st.y, rotated ? anisotropy_ratio : 1.0, idw_x,
                           idw_y)
            : nullptr;
    // Equal values of methods without an elevation term give every cell the same value.
    const bool common_only = uniform && !all_missing && !elevation_term;
    // Lists are left out where no cell will weigh stations. Method 8 with equal values still needs
    // them, because its cells fall back on the distance weights where the surface is missing.
    const bool near_lists = weighs && table == nullptr && !(uniform && (all_missing || !elevation_term));
    // The common cases have a loop of their own: method 1 from the table, and
    // equal values without scenario or scaling grid, which give every cell one result.
    const bool plain_idw = method == 1 && table != nullptr;
    // A scenario or a scaling grid can differ from cell to cell, so either of them rules out a
    // single result.
    const bool one_result = common_only && !post.scenario && scaling == nullptr;
    const double the_result = one_result ? postprocess_cell(common, post, 0.0, nullptr) : 0.0;
    const double* const values = st.value.data();
    // These two leave the previous grid unwritten: what made their results is kept instead.
    const bool unwritten_results = (plain_idw && !post.scenario && scaling == nullptr) || one_result;
    // The last interpolated grid, for the cells that keep their value (every
    // method but 9, which keeps the grid read instead).
    const bool keeps_previous = method != 9 && !unwritten_results;
    if (keeps_previous) {
        // A pending step is the one just before, and its rebuilt grid is what cells without a new
        // value must repeat. With nothing pending and no grid yet, the result grid as it stands is
        // copied, column 0 included, before this step overwrites it.
        if (unwritten.pending) {
            write_previous();
        } else if (!previous) {
            previous = matrix(first_row, last_row, 1, ncols, nrows);
            for_each_row(nullptr, {first_row, last_row, ncols},
                         [&](int i) { std::copy(result[i], result[i] + ncols + 1, previous[i]); });
        }
    } else if (unwritten_results) {
        // Replaces what an earlier unwritten step kept; the last step alone can be repeated by a
        // cell.
        unwritten.pending = true;
        unwritten.one_result = one_result;
        unwritten.result = the_result;
        if (one_result) {
            unwritten.values.clear();
            unwritten.table.reset();
        } else {
            unwritten.values.assign(st.value.begin(), st.value.end());
            // A second shared hold: the table outlives a change of stations in weight_table until
            // write_previous has used it or another step replaces it.
            unwritten.table = idw_weights;
        }
        unwritten.regions = regions;
        unwritten.post = post;
        unwritten.nodata_bound = n_bound;
    }
    const zonalstatistic* const stat = gather ? statistic.get() : nullptr;
    // Fetched here so that the runs exist before threads read them.
    const zone_cell_runs& cell_runs = zone_runs();

    for_each_row(&log(), {first_row, last_row, ncols}, [&](int i, row_report& report) {
        const std::size_t r = static_cast<std::size_t>(i);
        const int j_first = r < row_extent.size() ? row_extent[r].first : 1;
        const int j_last = r < row_extent.size() ? row_extent[r].second : ncols;
        // With a table the kernel's values of the row's cells come first, into the result row.
        if (table != nullptr && j_first <= j_last) table->row_values(i, values, n_bound, &result[i][j_first]);
        const std::span<const zone_cell_runs::run> runs = cell_runs.row(i);
        double* const result_row = result[i];
        // Null when the step leaves the previous grid unwritten and for method 9, whose previous
        // grid must keep the values as read.
        double* const previous_row = keeps_previous ? previous[i] : nullptr;
        const double* const region_row = regions != nullptr ? regions[i] : nullptr;
        const double* const weight_row = stat != nullptr ? stat->weight_row(i) : nullptr;
        // The row's own copies of what every cell reads: the stores into the
        // rows need not be taken to change them.
        const double none = nodata, bound = n_bound, common_result = the_result;
        const cell_postprocess cell_post = post;
        // The cell's result, into the previous grid too.
        const auto finish = [&](int j, double out) {
            result_row[j] = out;
            if (previous_row != nullptr) previous_row[j] = out;
        };
        const auto no_value = [&](int j) {
            result_row[j] = none;
            if (previous_row != nullptr) previous_row[j] = none;
        };
        const auto outside_columns = [&] {
            // The columns outside the row's cells, as they stand, so the previous grid is the result grid.
            if (previous_row == nullptr) return;
            // With ncols 10 and cells 3..8 this copies columns 0..2, and the next loop 9..10. The
            // limits 0 and ncols hold the loops inside the row for unusual extents too.
            for (int j = 0; j < j_first && j <= ncols; ++j) previous_row[j] = result_row[j];
            for (int j = std::max(j_last + 1, 0); j <= ncols; ++j) previous_row[j] = result_row[j];
        };
        // The results of the row's cells of a record, added to the statistic's
        // sums of the row in cell order as row_zone_sums::add adds them: a run
        // of cells of one record goes on over cells that add nothing and ends
        // where another record begins.
        const auto add_to_statistic = [&] {
            if (stat == nullptr) return;
            int open_record = 0;
            double open_area = 0, open_weight = 0, open_sum = 0;
            for (const zone_cell_runs::run& u : runs) {
                const int last = u.last, record = u.record;
                // Such a run does not close the open record: the records 3, 0, 3 add up as one
                // run, while 3, 5, 3 make three.
                if (record <= 0) continue;
                int j = u.first;
                // Leading region cells are passed over before the record is compared, so a run
                // wholly covered by regions neither opens nor closes anything.
                if (region_row != nullptr)
                    while (j <= last && region_row[j] != 0) ++j;
                if (j > last) continue;
                if (record != open_record) {
                    if (open_record > 0) statistic_sums.add_run(i, 0, open_record, open_area, open_weight, open_sum);
                    open_record = record;
                    open_area = open_weight = open_sum = 0;
                }
                // The totals go on from the open ones instead of being summed apart and joined,
                // since another order of additions could round differently.
                double area = open_area, weight = open_weight, sum = open_sum;
                for (; j <= last; ++j) {
                    if (region_row != nullptr && region_row[j] != 0) continue;
                    const double w = stat->cell_weight_in(weight_row, j);
                    area += 1.0;
                    weight += w;
                    sum += result_row[j] * w;
                }
                open_area = area;
                open_weight = weight;
                open_sum = sum;
            }
            // The last open record has no successor to close it, so it is added here.
            if (open_record > 0) statistic_sums.add_run(i, 0, open_record, open_area, open_weight, open_sum);
        };
        // The row's cells run by run, value_of(j) giving the value of a cell in the zones.
        const auto by_runs = [&](auto&& value_of) {
            for (const zone_cell_runs::run& u : runs) {
                const int first = u.first, last = u.last, record = u.record;
                // The value function is not called for these cells, so no kernel warning arises
                // outside the zones.
                if (record == zone_cell_runs::outside) {
                    for (int j = first; j <= last; ++j) no_value(j);
                    continue;
                }
                for (int j = first; j <= last; ++j) {
                    if (region_row != nullptr && region_row[j] != 0) {
                        no_value(j);
                    } else {
                        finish(j, value_of(j));
                    }
                }
            }
            // Both steps read the finished result row, so they come after the last cell.
            add_to_statistic();
            outside_columns();
        };
        if (one_result) {
            by_runs([&](int) { return common_result; });
            return;
        }
        if (plain_idw) {
            // Inverse distance alone: the kernel's values are in the result row already.
            by_runs([&](int j) {
                // The kernel's value is read before finish overwrites the same element with the
                // post-processed one.
                const double value = result_row[j];
                // A cell without a station holds -bound - 1, which is below -bound: a bound of
                // 9990 gives -9991. The message goes into the row's report instead of straight to
                // the log.
                if (warn && value < -bound) [[unlikely]] {
                    report.add(printed("WARNING:  at x=%g, y=%g no station within the specified search radius!",
                                       idw_x[i][j], idw_y[i][j]));
                }
                // The scenario is looked up at the plain coordinates, also when the distances are
                // taken in the rotated frame.
                const double s = cell_post.scenario ? ScenarioValue(i, j, plain_x[i][j], plain_y[i][j]) : 0.0;
                return postprocess_cell(value, cell_post, s, scaling != nullptr ? &scaling[i][j] : nullptr);
            });
            return;
        }
        // One list per row body, so threads do not share it.
        std::vector<int> near;
        int block_last = j_first - 1;
        const auto idw_at = [&](int j) {
            // Holds until finish has run for column j; after that the element is the final result
            // and no longer the kernel's value.
            if (table != nullptr) return result[i][j];
            return rotated ? idw_value_rotated(st.value, rot_x, rot_y, near, anisotropy_ratio, n_bound, idw,
                                               idw_x[i][j], idw_y[i][j])
                           : idw_value(st, near, n_bound, idw, idw_x[i][j], idw_y[i][j]);
        };
        // The run of the cell, the row's runs covering its cells in order.
        const zone_cell_runs::run* run = runs.data();
        const zone_cell_runs::run* const runs_end = run + runs.size();
        for (int j = j_first; j <= j_last; ++j) {
            if (near_lists && j > block_last) {
                block_last = std::min(j + idw_block_cells - 1, j_last);
                // The box is searched over all cells of the block, because rotated coordinates
                // need not grow along the row.
                double x0 = idw_x[i][j], x1 = x0, y0 = idw_y[i][j], y1 = y0;
                for (int c = j + 1; c <= block_last; ++c) {
                    x0 = std::min(x0, idw_x[i][c]);
                    x1 = std::max(x1, idw_x[i][c]);
                    y0 = std::min(y0, idw_y[i][c]);
                    y1 = std::max(y1, idw_y[i][c]);
                }
                idw_near_box(rotated ? rot_x : st.x, rotated ? rot_y : st.y, rotated ? anisotropy_ratio : 1.0, idw, x0,
                             x1, y0, y1, near);
            }
            while (run != runs_end && run->last < j) ++run;
            // The run pointer moves forward only, so the row is passed once. A cell that no run
            // covers counts as outside.
            const int record = run != runs_end && run->first <= j ? run->record : zone_cell_runs::outside;
            if (record == zone_cell_runs::outside || (region_row != nullptr && region_row[j] != 0)) {
                no_value(j);
                continue;
            }
            double out;
            // Without a usable regression the cell repeats its last result. That value has been
            // through the post-processing already, so it is not sent through it again.
            if ((method == 2 || method == 10) && set.a1 < -n_bound) {
                out = previous[i][j];
            } else if (method != 2 && method != 10 && method != 9 && uniform && all_missing) {
                out = previous[i][j];
            } else {
                const double x = plain_x[i][j], y = plain_y[i][j];
                double value;
                if (method == 2 || method == 10) {
                    value = regression_value(set, n_bound, nodata, x, y, elevation[i][j]);
                } else if (method == 9) {
                    // The grid read is left as it was, so a repeated "-9999" starts from the raw
                    // values and scaling is not applied twice.
                    value = previous[i][j];
                } else if (common_only) {
                    // Reached when a scenario or a scaling grid keeps the step out of the loop for
                    // one result.
                    value = common;
                } else {
                    switch (method) {
                        case 1:
                            // Method 1 comes here without a table only; with one, the loop above
                            // has done the row.
                            value = idw_at(j);
                            if (warn && value < -n_bound) {
                                report.add(printed(
                                    "WARNING:  at x=%g, y=%g no station within the specified search radius!",
                                    idw_x[i][j], idw_y[i][j]));
                            }
                            break;
                        case 3:
                        case 11: {
                            const double reg = regression_value(set, n_bound, nodata, x, y, elevation[i][j]);
                            // The regression part uses the plain coordinates and the elevation,
                            // the distance part the kernel's frame; regression_idw_value joins the
                            // two with idw_fraction.
                            const double d = idw_at(j);
                            if (warn && d < -n_bound) {
                                report.add(printed(
                                    "WARNING: at x=%g, y=%g no station within the specified search radius!",
                                    idw_x[i][j], idw_y[i][j]));
                            }
                            value = regression_idw_value(set, n_bound, idw_fraction, reg, d);
                            break;
                        }
                        case 4:
                            value = thiessen_value(st, n_bound, x, y);
                            break;
                        case 5:
                            value = BilinearValue(0, i, j, idw_x[i][j], idw_y[i][j]);
                            break;
                        case 6:
                            // Surface 0 is the value at elevation 0 and surface 1 the change per
                            // unit of elevation: 10 and -0.006 at elevation 500 give 10 - 3 = 7.
                            value = BilinearValue(0, i, j, idw_x[i][j], idw_y[i][j]) +
                                    BilinearValue(1, i, j, idw_x[i][j], idw_y[i][j]) * elevation[i][j];
                            break;
                        case 7: {
                            const double surface = spline_surface ? spline_surface[i][j] : nodata;
                            // Without a spline surface every cell counts as having none and takes
                            // the distance weighting.
                            value = surface != nodata ? surface : idw_at(j);
                            break;
                        }
                        case 8: {
                            const double surface = spline_surface ? spline_surface[i][j] : nodata;
                            const double gradient = spline_gradient ? spline_gradient[i][j] : nodata;
                            // Both surfaces must have a value here. The fallback is the plain
                            // weighted mean, without an elevation term.
                            value = surface != nodata && gradient != nodata ? surface + gradient * elevation[i][j]
                                                                             : idw_at(j);
                            break;
                        }
                        default:  // 12
                            value = thiessen_lapse_value(st, n_bound, lapse, x, y, elevation[i][j]);
                            break;
                    }
                }
                const double s = post.scenario ? ScenarioValue(i, j, x, y) : 0.0;
                // Scaling, limits and scenario apply to new values of all methods alike; the
                // repeated ones above skip this.
                out = postprocess_cell(value, post, s, scaling != nullptr ? &scaling[i][j] : nullptr);
            }
            finish(j, out);
        }
        // The same order as in by_runs: the result row is complete before it is summed and its
        // outer columns are copied.
        add_to_statistic();
        outside_columns();
    });
}

}  // namespace vandra
