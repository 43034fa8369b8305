/*
 * Sets up a module from the run's settings and the head of its control file section, then serves
 * it at each step and ranks the zones of the zone grid. The constructor copies the settings, looks
 * up grids and searches for the section; read_section_head then reads and checks the switch and
 * the time step. A module_switch of 0 makes start_step return at once. rank_zones first tries a
 * parallel count and falls back to passes in row order, and both routes fill the same
 * zone_ranking, which it completes with the area shares.
 */
#include "core/teilmodellklasse.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "app/diagnostics_log.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"

namespace vandra {

// The order matters: grids can be looked up only with a pool, and the name has to be set before
// the section header is built from it. Errors in the section head leave the constructor as thrown
// numbers.
teilmodellklasse::teilmodellklasse(diagnostics_log& log, const module_setup& s)
    : modelobject(log, s.control_file_name, s.write_ascii_grids, s.write_double_grids, s.initial_state_directory,
                  s.default_output_directory, s.pool, s.partition_regions, s.partition_helper, s.partition_halo),
      option_value(s.option_value) {
    if (s.zone_index == nullptr) return;  // a bare object

    set_log_interval(s.log_interval);
    time_shift_minutes = s.time_shift_minutes;
    xllcorner = s.xllcorner;
    yllcorner = s.yllcorner;
    cellsize = s.cellsize;
    nodata = s.nodata;
    output_list_count = static_cast<int>(s.output_list.size());
    // Entry 0 holds the number of entries that follow: a list of three becomes 3 and then the
    // three values.
    output_list.assign(1, output_list_count);
    output_list.insert(output_list.end(), s.output_list.begin(), s.output_list.end());
    zone_index = *s.zone_index;
    if (s.zone_table != nullptr) zone_table = *s.zone_table;
    if (s.row_extent != nullptr) row_extent = *s.row_extent;
    zone_count = s.zone_count;
    max_zone_id = s.max_zone_id;
    ncols = s.ncols;
    nrows = s.nrows;
    first_row = s.first_row;
    last_row = s.last_row;
    start_hour = s.start_hour;
    start_day = s.start_day;
    start_month = s.start_month;
    start_year = s.start_year;
    start_date_key = date_key_of(start_year, start_month, start_day, start_hour);
    end_hour = s.end_hour;
    end_day = s.end_day;
    end_month = s.end_month;
    end_year = s.end_year;
    model_time_step = s.model_time_step;
    output_files = s.output_files;
    output_file_count = s.output_file_count;
    configuration = s.configuration;
    // Both hold the length of February and have to change together: february_days is what the sun
    // formulas count with. start_step sets them again for the year of each step.
    month_days[2] = february_days = days_in_month(start_year, 2);
    configuration_values = s.configuration_values;
    // Without a pool neither grid is looked up. An index of 0 from find_grid means there is no
    // such grid, and the ranking takes the area of each cell as 1 where rel_cell_area is null.
    if (has_pool()) {
        reference_grid = grid(1).data;
        const int rel = find_grid(grid_names::rel_cell_area, false);
        if (rel != 0) rel_cell_area = grid(rel).data;
    }
    latitude = s.latitude;
    longitude = s.longitude;
    reference_meridian = s.reference_meridian;
    set_name(s.module_name);

    this->log() << "DEBUG: initializing module " << name() << "[end-entry]";
    open_control_file();
    const std::string header = "[" + name() + "]";
    section_buffer = header;
    // A module that may be left out is searched without the FATAL report: a
    // missing section only switches it off, and the run goes on.
    if (find_section(header, s.section_required) == 0) {
        // The return below leaves the time step unread, so nothing derived from it is set for this
        // module.
        module_switch = 0;
        this->log() << "INFO: section " << header << " not found in " << control_file_name()
                    << ", module " << name() << " switched off" << "[end-entry]";
        // Nothing more is read for a module that is off.
        close_control_file();
        return;
    }
    read_section_head();
}

// Checks the time step even when the switch is 0, so an unusable one throws for a module that is
// off as well. The condition is written as a negation so that NaN is refused along with zero,
// negative and infinite values.
void teilmodellklasse::read_section_head() {
    read_value(module_switch, "flow control parameter for ", section_buffer);
    read_value(time_step, "time interval for ", section_buffer);
    // Everything per step divides by the time step.
    if (!(std::isfinite(time_step) && time_step > 0)) {
        log() << "FATAL: error in control file, time interval for " << name() << " is " << time_step
              << " minutes; it has to be above 0!" << "[end-entry]";
        throw 17;
    }
    // From minutes to hours, the unit the sun formulas add to the hour. The shift may equal the
    // step, and the tolerance absorbs rounding: a step of 60 takes a shift of 60, but a shift of
    // 1440 with it throws 63.
    time_shift = time_shift_minutes / 60.0;
    if (time_shift > time_step / 60.0 + time_step_tolerance) {
        log() << "FATAL: \n-------- error --------\n\nthe time step " << time_step
              << " minutes as given in the section for the module " << name()
              << " \nis shorter than the parameter min_to_int_end with " << time_shift_minutes
              << " minutes\nfrom the [program_output]-section which gives the shift from \n"
                 "the hour entry of meteo-data to the time step end\n"
                 "this parameter (the 4-th in the section [program_output])\n"
                 "should be set to 0 if the hour markes the end of the time step\n"
                 "e.g. like in \"1984 01 01 24\" for daily time steps -> parameter set to 0\n"
                 "and it should set to the variable $time, if the hour marks the time step start\n"
                 "e.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to 1440 or $time\n\n"
                 "-------- error --------"
              << "[end-entry]";
        throw 63;
    }
    // A step of 60 minutes gives 24, one of 1440 gives 1.
    steps_per_day = 1440.0 / time_step;
    // For a module that is on, the control file stays open behind these two values.
    if (module_switch == 0) close_control_file();
}

// Casting a double outside the range of int is undefined, so the limits are tested first. The
// negated comparison also sends NaN to INT_MAX. Fractions are cut off, so a step of 0.5 minutes
// comes back as 0, which matters to a caller that divides by it.
int teilmodellklasse::time_step_minutes() const {
    if (!(time_step < static_cast<double>(INT_MAX))) return INT_MAX;
    if (!(time_step > static_cast<double>(INT_MIN))) return INT_MIN;
    return static_cast<int>(time_step);
}

// Logs the values only when fpe_state is 1 and then sets it to 2, so the same event is not
// reported twice. The next call finds 2, logs nothing and puts the state back to 0.
void teilmodellklasse::report_fpe(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4,
                                  double a5) {
    if (fpe_state != 1) {
        fpe_state = 0;
        return;
    }
    log() << "INFO: fpe in i1: " << i1 << ", i2: " << i2 << ", i3: " << i3 << ", i4: " << i4 << "\na1: " << a1
          << " a2: " << a2 << " a3: " << a3 << " a4: " << a4 << " a5: " << a5 << " " << "[end-entry]";
    fpe_state = 2;
}

// The values 10 and 20 with weights 1 and 3 give 70 / 4 = 17.5. Weights that cancel out or are
// both 0 give 0 instead of a division by zero.
double teilmodellklasse::weighted_mean(double a, double b, double wa, double wb) const {
    const double w = wa + wb;
    return w == 0 ? 0.0 : (a * wa + b * wb) / w;
}

// With a = 2, b = 6 and c = 3 the result is 12 / 3 = 4. Equal b and c give 0 in place of an
// infinite value, but nearly equal ones still give a very large one.
double teilmodellklasse::ratio_product(double a, double b, double c) const {
    return b == c ? 0.0 : a * b / (b - c);
}

// Moves the object's date, the step fields and the length of February to the new step together.
// The sun formulas read these fields, so this has to run before day_share is called for the step;
// it does not call day_share itself.
void teilmodellklasse::start_step(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    if (module_switch == 0) return;
    // The result-grid output dates and ends its files by the object's date.
    set_date(year, month, day, hour);
    step_hour = hour;
    step_day = day;
    step_month = month;
    step_year = year;
    // Month ends and days of the year are those of the real calendar.
    month_days[2] = february_days = days_in_month(year, 2);

    write_step_line(name(), hour, day, month, year);
}

void teilmodellklasse::write_step_line(std::string_view module_name, std::int64_t hour, std::int64_t day,
                                       std::int64_t month, std::int64_t year) const {
    // An interval of 0 or less counts as 1, which logs every step and keeps fmod from dividing by
    // 0.
    const int interval = std::max(1, get_log_interval());
    // The interval is tested against the hour at the end of the step, while the line shows the
    // hour of the data. With a shift of 1 and an interval of 24, data hour 23 gives 24 and is
    // logged, hour 22 gives 23 and is not.
    const double hour_at_end = std::trunc(static_cast<double>(hour) + time_shift);
    if (interval == 1 || std::fmod(hour_at_end, static_cast<double>(interval)) == 0) {
        log() << log_width{20} << std::string(module_name) << " " << day << "." << month << "." << year << " "
              << hour << ". h " << "(time of meteo data)" << "[end-entry]";
    }
}

// Pointers that are already set, for example from the module setup, are kept; a grid that is not
// found leaves its pointer null.
void teilmodellklasse::take_partition_grids() {
    if (partition_regions == nullptr) {
        if (const int i = find_grid(grid_names::mpi_regions, true); i != 0) partition_regions = grid(i).data;
    }
    if (partition_helper == nullptr) {
        if (const int i = find_grid(grid_names::mpi_helper, true); i != 0) partition_helper = grid(i).data;
    }
}

// Returns x unchanged on every path; the result is what lands in target. Cells the mask leaves out
// keep the value they had, and a missing grid or row is skipped without a report.
double teilmodellklasse::copy_grid_on_mask(int source, int mask, double** target, double x) const {
    if (target == nullptr) return x;
    double** from = grid(source).data;
    double** on = grid(mask).data;
    if (from == nullptr || on == nullptr) return x;
    // Limited to the object's own rows, so the rest of target stays untouched. Each call of the
    // function below writes only its own row, which lets rows be handled side by side.
    const row_range rows{std::max(first_row, 1), std::min(last_row, nrows), ncols};
    for_each_row(nullptr, rows, [&](int r) {
        if (from[r] == nullptr || on[r] == nullptr || target[r] == nullptr) return;
        int first_col = 1, last_col = ncols;
        // A row beyond the end of row_extent is taken over its full width.
        if (static_cast<std::size_t>(r) < row_extent.size()) std::tie(first_col, last_col) = row_extent[static_cast<std::size_t>(r)];
        for (int c = std::max(first_col, 1); c <= std::min(last_col, ncols); ++c)
            if (on[r][c] > nodata) target[r][c] = from[r][c];
    });
    return x;
}

// The ranking's common case found by all threads at once: every zone number
// in range, at most max_zones of them, every cell's relative area 1 (or no
// such grid).  Then the numbers present, in ascending order, are the table,
// and a zone's sums of ones are its cell count, whatever order the cells come
// in.  False, with result untouched, in any other case: the passes one cell
// after the other then find what the row order decides (the first faulty
// cell, the sums of fractions).
bool teilmodellklasse::rank_zones_at_once(double** zones, zone_ranking& result) const {
    if (zones == nullptr) return false;
    // One counter for each possible number, 0 to max_zone_number, shared by all rows. Relaxed adds
    // are enough because only the totals count, and they are read after for_each_row has returned.
    std::vector<std::atomic<std::int64_t>> cells(static_cast<std::size_t>(max_zone_number) + 1);
    std::atomic<bool> other_case{false};
    for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int r) {
        const double* row = zones[r];
        if (row == nullptr) return;
        int first = 1, last = ncols;
        if (static_cast<std::size_t>(r) < row_extent.size()) std::tie(first, last) = row_extent[static_cast<std::size_t>(r)];
        last = std::min(last, ncols);
        const double* area = rel_cell_area != nullptr ? rel_cell_area[r] : nullptr;
        // Neighbouring cells often share a zone, so equal numbers are counted locally and added
        // once per run: 5 5 5 7 7 costs two atomic adds, 3 to zone 5 and 2 to zone 7. The start
        // value -1 matches no zone, and run = 0 keeps it from being used as an index.
        int run_number = -1;
        std::int64_t run = 0;
        bool other = false;
        for (int c = std::max(first, 1); c <= last; ++c) {
            if (row[c] == nodata) continue;
            // Rounds to the nearest whole number, halves up: 2.5 becomes 3 and -0.5 becomes 0. The
            // negated range test also catches NaN, before the cast to int.
            const double z = std::floor(row[c] + 0.5);
            if (!(z >= 0 && z <= max_zone_number) || (area != nullptr && area[c] != 1.0)) {
                other = true;
                break;
            }
            const int number = static_cast<int>(z);
            if (number != run_number) {
                if (run > 0) cells[static_cast<std::size_t>(run_number)].fetch_add(run, std::memory_order_relaxed);
                run_number = number;
                run = 0;
            }
            ++run;
        }
        if (run > 0) cells[static_cast<std::size_t>(run_number)].fetch_add(run, std::memory_order_relaxed);
        if (other) other_case.store(true, std::memory_order_relaxed);
    });
    // Counts from rows that stopped early are incomplete by now; they are dropped with the local
    // counters.
    if (other_case.load()) return false;
    int count = 0;
    for (const std::atomic<std::int64_t>& n : cells) count += n.load(std::memory_order_relaxed) > 0 ? 1 : 0;
    if (count > max_zones) return false;

    result.zone_table.assign(static_cast<std::size_t>(count) + 1, zone_record{});
    // Entry 0 stands for the whole area, not for a zone; rank_zones later writes the total area
    // into its share field. The zones follow from 1, so an index of 0 can mean "no such zone".
    result.zone_table[0] = {0, 0, 1, 1, 0};
    int max_id = 0, i = 0;
    for (int number = 0; number <= max_zone_number; ++number) {
        const std::int64_t n = cells[static_cast<std::size_t>(number)].load(std::memory_order_relaxed);
        if (n == 0) continue;
        const double ones = static_cast<double>(n);
        // The areas are all 1 here, so count, area and weight are the same number. The share stays
        // 0 until rank_zones knows the total.
        result.zone_table[static_cast<std::size_t>(++i)] = {ones, ones, static_cast<double>(number), 0, ones};
        max_id = number;
    }
    // Only as long as the highest number present needs. Zones 3 and 7 give 8 entries, with 1 at
    // place 3, 2 at place 7 and 0 elsewhere.
    result.zone_index.assign(static_cast<std::size_t>(max_id) + 1, 0);
    for (int k = 1; k <= count; ++k)
        result.zone_index[static_cast<std::size_t>(result.zone_table[static_cast<std::size_t>(k)][zone_field::number])] = k;
    result.zone_count = count;
    result.max_zone_id = max_id;
    return true;
}

// Changes no member: the caller gets the complete ranking as the return value. Throws 3 for a
// number out of range, 4 for too many zones or subbasins and 7 when no area is left.
zone_ranking teilmodellklasse::rank_zones() const {
    zone_ranking result;
    const grid_entry& entry = grid(grid_index(grid_names::zone_grid_soil_model));
    double** const zones = entry.data;
    result.zone_grid = zones;
    log() << "ranking zones from " << entry.file_name << " for " << name() << "[end-entry]";

    // Calls f(row, col, value) for every cell with data within the row extents.
    const auto for_each_cell = [&](auto f) {
        if (zones == nullptr) return;
        for (int r = 1; r <= nrows; ++r) {
            const double* row = zones[r];
            if (row == nullptr) continue;
            int first = 1, last = ncols;
            if (static_cast<std::size_t>(r) < row_extent.size()) std::tie(first, last) = row_extent[static_cast<std::size_t>(r)];
            last = std::min(last, ncols);
            for (int c = std::max(first, 1); c <= last; ++c)
                if (row[c] != nodata) f(r, c, row[c]);
        }
    };

    // The passes below handle what the parallel count refuses, and they go row by row, so the
    // first faulty cell in grid order decides which error is reported.
    if (!rank_zones_at_once(zones, result)) {
        zone_records work(static_cast<std::size_t>(max_zones) + 1, zone_record{});
        std::vector<int> index(static_cast<std::size_t>(max_zone_number) + 1, 0);
        work[0] = {0, 0, 1, 1, 0};
        int count = 0, max_id = 0;
        for_each_cell([&](int, int, double v) {
            const double z = std::floor(v + 0.5);  // halves up
            if (!(z >= 0 && z <= max_zone_number)) {
                log() << "FATAL: wrong zone index in " << entry.file_name << "!\n Zones have to range from 0 to "
                      << max_zone_number << "!" << "[end-entry]";
                throw 3;
            }
            const int number = static_cast<int>(z);
            // Ranks start at 1, so a value other than 0 means this number has already been
            // entered.
            if (index[static_cast<std::size_t>(number)] != 0) return;
            // Tested before the new entry is made, because work has room for max_zones records
            // behind entry 0.
            if (count >= max_zones) {
                log() << "FATAL: too much zones in " << entry.file_name << ", (max. " << max_zones << "!)"
                      << "[end-entry]";
                throw 4;
            }
            ++count;
            work[static_cast<std::size_t>(count)] = {0, 0, static_cast<double>(number), 0, 0};
            index[static_cast<std::size_t>(number)] = count;
            max_id = std::max(max_id, number);
        });

        // Sorting starts behind entry 0, which has to stay in front. The ranks in index still
        // follow the order of appearance and are rewritten next: if 7 came before 3, they change
        // from 1 and 2 to 2 and 1.
        std::sort(work.begin() + 1, work.begin() + count + 1,
                  [](const zone_record& a, const zone_record& b) { return a[zone_field::number] < b[zone_field::number]; });
        for (int i = 1; i <= count; ++i)
            index[static_cast<std::size_t>(work[static_cast<std::size_t>(i)][zone_field::number])] = i;
        result.zone_table.assign(work.begin(), work.begin() + count + 1);
        result.zone_index.assign(index.begin(), index.begin() + max_id + 1);
        result.zone_count = count;
        result.max_zone_id = max_id;

        // Needs the final ranks, so it cannot be merged with the first pass. It rounds as that
        // pass did, so each cell finds its own record. Two cells with relative areas 1 and 0.5
        // give a cell count of 2 and an area of 1.5.
        for_each_cell([&](int r, int c, double v) {
            zone_record& rec = result.zone_table[static_cast<std::size_t>(
                result.zone_index[static_cast<std::size_t>(std::floor(v + 0.5))])];
            rec[zone_field::cell_count] += 1;
            const double area =
                rel_cell_area != nullptr && rel_cell_area[r] != nullptr ? rel_cell_area[r][c] : 1.0;
            rec[zone_field::area] += area;
            rec[zone_field::weight] += area;
        });
    }

    const int count = result.zone_count;
    // Summed as doubles: relative cell areas are fractions.
    double total = 0;
    for (int i = 1; i <= count; ++i) total += result.zone_table[static_cast<std::size_t>(i)][zone_field::area];
    // Also true for a total of NaN, and for a zone grid without data, where count is 0 and the sum
    // stays 0.
    if (!(total > 0)) {
        log() << "FATAL: all cells in " << entry.file_name << " are NODATA!" << "[end-entry]";
        throw 7;
    }
    for (int i = 1; i <= count; ++i) {
        zone_record& rec = result.zone_table[static_cast<std::size_t>(i)];
        // Areas of 30 and 10 become shares of 0.75 and 0.25; the check above rules out a division
        // by 0.
        rec[zone_field::share] = rec[zone_field::area] / total;
    }
    // Relative areas times the area of one cell, divided by a million: 400 full cells with a
    // cellsize of 100 give 4.
    result.zone_table[0][zone_field::share] = total * cellsize * cellsize / 1000000.0;
    // A limit of its own besides max_zones, tested here for the results of both routes.
    if (count > max_subbasins) {
        log() << "FATAL: too much subbasins (" << count << ") in " << name() << " (max. " << max_subbasins
              << "). Ende!" << "[end-entry]";
        throw 4;
    }
    return result;
}

}  // namespace vandra
