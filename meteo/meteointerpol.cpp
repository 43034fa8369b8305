/*
 * Sets up an interpolator from its control section, keeps its input files on one common date and
 * takes it down again. construct() reads the section before it makes grids or opens inputs,
 * because the method found there decides the rows of the result grid and the files to read.
 * Afterwards ReadNextDate() moves the files in use on by one record and copies the new date to
 * current, which check_step_date() compares with the date of a step. The end of the input is
 * passed on through end_of_data and data_exhausted, and failures travel as int codes.
 */
#include "meteo/meteointerpol.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "config/configuration_settings.h"
#include "core/grid_reader.h"
#include "core/parallel_rows.h"
#include "core/splines.h"
#include "core/zonalstatistic.h"

namespace vandra {

namespace {

// Ends the open log entry before it throws the code as an int. During construction the constructor
// catches it and returns it in error; from a later call, such as ReadNextDate() or
// check_step_date(), it reaches the caller.
[[noreturn]] void fail(diagnostics_log& log, int code) {
    log << "[end-entry]";
    throw code;
}

}  // namespace

// A failure in the body does not leave the constructor as an exception: an int keeps its value and
// anything else becomes 103. The object therefore exists after a failed setup too, and the caller
// has to look at error before using it.
meteointerpol::meteointerpol(int& error, diagnostics_log& log, output_file_table* files, int file_count,
                             std::string name, const configuration_settings& settings,
                             std::string control_file_name, grid_pool* pool, int pool_index,
                             const meteo_period& period)
    : modelobject(log, std::move(control_file_name), settings.write_ascii_grids, settings.write_double_grids,
                  settings.initial_state_directory, settings.default_output_directory, pool, nullptr, nullptr,
                  nullptr),
      result_index(pool_index) {
    error = 0;
    try {
        this->log() << "file " << "meteoint.cpp" << ", compiled at " << __DATE__ << ", " << __TIME__
                    << "[end-entry]";
        set_name(std::move(name));
        this->log() << "DEBUG: initializing interpolator for " << this->name() << "[end-entry]";
        construct(files, file_count, settings, period);
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
    // A failed interpolator leaves no grid of its own in the pool.
    if (error != 0) release_pool_entries();
}

// Reads no section and registers no grid, so method stays 0 and statistic stays null until a
// derived object fills in what it needs.
meteointerpol::meteointerpol(diagnostics_log& log, std::string name, grid_pool* pool)
    : modelobject(log, std::string(), false, false, std::string(), std::string(), pool, nullptr, nullptr, nullptr) {
    set_name(std::move(name));
}

// Defined here because the unique_ptr members need the full types of TSplines and zonalstatistic
// when they are destroyed, and the header only declares these.
meteointerpol::~meteointerpol() = default;

// The order of the steps counts. The section supplies the method, names and limits for all that
// follows, the statistic is made before the inputs are opened, and the lookup stations and the
// spline mesh come last because they need the stations read.
void meteointerpol::construct(output_file_table* files, int file_count, const configuration_settings& settings,
                              const meteo_period& period) {
    ncols = settings.ncols;
    nrows = settings.nrows;
    first_row = settings.first_row;
    last_row = settings.last_row;
    xllcorner = settings.xllcorner;
    yllcorner = settings.yllcorner;
    cellsize = settings.cellsize;
    nodata = settings.nodata;
    row_extent = settings.row_extent;
    progress_interval = settings.outputControl;
    start_date = period.start;
    end_date = period.end;
    // The readers compare this one number instead of four fields, and it grows with the date
    // across month and year ends. Counted from the year's own share, 31 December hour 24 gives
    // 93000 + 7750 + 24 = 100774, and 1 January hour 0 of the next year gives 93000 + 7750 + 250 =
    // 101000.
    end_key = end_date.key();
    set_end_of_period(end_date.year, end_date.month, end_date.day, end_date.hour);
    step_hours = period.step_minutes / 60.0;

    // Index 0 means that the grid was not found. The check comes first because the data pointer
    // taken below is handed to the zonal statistic.
    if (find_grid("RelCellArea", false) == 0) {
        log() << "FATAL: \n-----------------------------------------------------------\nVandra no longer works "
                 "without a RelCellArea-Grid.\nIf this message appears, then something is wrong with the "
                 "code,\nso please contact the author.\n-----------------------------------------------------"
                 "------\n\n";
        fail(log(), 74);
    }
    rel_cell_area_index = grid_index("RelCellArea");
    rel_cell_area = grid(rel_cell_area_index).data;
    coord_x_index = grid_index("CoordX");
    coord_y_index = grid_index("CoordY");

    open_control_file();
    ReadSection();
    close_control_file();

    // The result grid: all rows for method 9, which reads whole grids.
    const std::int64_t rows_first = method == 9 ? 1 : first_row;
    const std::int64_t rows_last = method == 9 ? nrows : last_row;
    result = matrix(rows_first, rows_last, 1, ncols, nrows);
    // The pool receives the row pointer of result while this object keeps the matrix.
    // release_pool_entries() compares the same pointer later to tell whether the entry is still
    // its own.
    register_grid(result_index, result_file_name, result.rows(), nullptr, 0, name(), write_code, rows_first,
                  rows_last);
    // Each call writes one row only, so the rows can be filled in parallel. The range runs from
    // index 0 to ncols and so includes the column in front of the first cell.
    for_each_row(nullptr, {static_cast<int>(rows_first), static_cast<int>(rows_last), ncols},
                 [&](int i) { std::fill(result[i], result[i] + ncols + 1, nodata); });

    if (scenario_use == 1 && (scenario_method == 5 || scenario_method == 6)) {
        // Brings any month number into 1 to 12, which keeps the index into scenario_grid_names
        // valid. 12 stays 12, 13 becomes 1 and 0 becomes 12; the added 12 is needed because %
        // gives a negative rest for negative numbers.
        scenario_month = static_cast<int>(((start_date.month - 1) % 12 + 12) % 12 + 1);
        // The scenario grid takes the pool entry right behind the result grid, so with these
        // scenario methods an interpolator occupies two consecutive entries.
        scenario_grid_index = result_index + 1;
        read_grid(*this, scenario_grid_names[static_cast<std::size_t>(scenario_month)], scenario_grid,
                  no_nodata_check, true, true, nodata, false, false, 0, false);
        register_grid(scenario_grid_index, std::string(), scenario_grid.rows(), nullptr, 0, "scenariogrid_" + name(),
                      0, first_row, last_row);
    }

    // A placeholder that stands until open_inputs() puts in the date of the start record. With a
    // bound of 9999 all four fields are -10000. The cast comes before the minus sign, so the
    // negation is done in 64 bits and cannot overflow.
    current = meteo_date::all(-static_cast<std::int64_t>(nodata_bound_int) - 1);
    for (station_file& f : stations) f.date = current;
    end_of_data = false;
    data_exhausted = false;

    make_statistic(files, file_count, settings);
    // Pool entry 1 is the zone grid, whose file name the statistic title uses as well. When it has
    // data, the zone runs are built now instead of at their first use.
    if (grid(1).data != nullptr) zone_runs();
    open_inputs();

    scaling_grid_index = find_grid("ScalingGrid_" + name(), false);
    // Both calls depend on open_inputs(), which has read the stations and set up the anisotropy
    // frame. The mesh is built from the first file alone; this serves the second file too, since
    // open_inputs() has made sure that their coordinates are equal.
    if (method == 5 || method == 6) ChooseLookupStations(station_file_count);
    if (method == 7 || method == 8) BuildStationMesh(0);
}

// Builds the title line of the statistic from the method and its parameters. A station file that
// the method does not have is shown as an empty name with 0 columns, so the stations vector is
// never indexed beyond its end. Method 12 is handled by the default branch.
std::string meteointerpol::statistic_header(const std::string& zones_file) const {
    const std::string& v = name();
    const std::string& c = control_file_name();
    const char* f1 = stations.empty() ? "" : stations[0].file_name.c_str();
    const char* f2 = stations.size() < 2 ? "" : stations[1].file_name.c_str();
    const int c1 = stations.empty() ? 0 : stations[0].additional_columns;
    const int c2 = stations.size() < 2 ? 0 : stations[1].additional_columns;
    // max_distance is held squared when the weight is exactly 2.0, so the root brings back the
    // distance as configured: a stored 1e10 is shown as 100000. With another weight it is shown as
    // it is.
    const double shown_distance = idw_weight == 2.0 ? std::sqrt(max_distance) : max_distance;
    switch (method) {
        case 1:
            return printed("%s interpolated with idw from %s, zones from %s, weighting = %4.1f,  maxentf = %8.0f, "
                           "control file %s, additional columns: %d",
                           v.c_str(), f1, zones_file.c_str(), idw_weight, shown_distance, c.c_str(), c1);
        case 2: {
            std::string t = printed("%s interpolated with regression from ", v.c_str());
            t = printed("%s %s,", t.c_str(), regression.file_name.c_str());
            return printed("%s zones from %s, control file: %s", t.c_str(), zones_file.c_str(), c.c_str());
        }
        case 3:
            return printed("%s interpolated with idw+regression from %s, zones from %s,weighting = %4.1f, "
                           "fraction distance: = %4.1f max distance = %8.0f, control file %s, additional "
                           "columns: %d",
                           v.c_str(), f1, zones_file.c_str(), idw_weight, idw_fraction, shown_distance, c.c_str(),
                           c1);
        case 4:
            return printed("%s interpolated with Thiessen from %s, zones from %s, control file %s, additional "
                           "columns: %d",
                           v.c_str(), f1, zones_file.c_str(), c.c_str(), c1);
        case 5:
            return printed("%s interpolated with bilinear interpolation from %s, zones from %s, control file %s, "
                           "additional columns: %d",
                           v.c_str(), f1, zones_file.c_str(), c.c_str(), c1);
        case 6:
            return printed("%s interpolated with bilinear interpolation of gradients (%s, add. col.: %d) and "
                           "residuals (%s, add. col.: %d), linearly combined, zones from %s, control file %s",
                           v.c_str(), f1, c1, f2, c2, zones_file.c_str(), c.c_str());
        case 7:
            return printed("%s interpolated with bicubic spline interpolation (%s, add. col.: %d), zones from %s, "
                           "control file %s",
                           v.c_str(), f1, c1, zones_file.c_str(), c.c_str());
        case 8:
            return printed("%s interpolated with bicubic spline interpolation of gradients (%s, add. col.: %d) "
                           "and residuals (%s, add. col.: %d), linearly combined, zones from %s, control file %s",
                           v.c_str(), f1, c1, f2, c2, zones_file.c_str(), c.c_str());
        case 9:
            return printed("%s read in from grids containing already interpolated data (%s, add. col.: %d) zones "
                           "from %s, control file %s",
                           v.c_str(), f1, c1, zones_file.c_str(), c.c_str());
        case 10:
            return printed("%s interpolated with elevation dependent regression for values taken from %s, control "
                           "file %s",
                           v.c_str(), f1, c.c_str());
        case 11:
            return printed("%s interpolated with elevation dependent regression + idw, all values taken from %s, "
                           "control file %s",
                           v.c_str(), f1, c.c_str());
        default:
            return printed("%s interpolated with Thiessen plus elevation lapserate, all values taken from %s, "
                           "control file %s",
                           v.c_str(), f1, c.c_str());
    }
}

void meteointerpol::make_statistic(output_file_table* files, int file_count, const configuration_settings& settings) {
    const std::string zones_file = grid(1).file_name;
    statistic_title = statistic_header(zones_file);
    if (settings.zoneTable != nullptr) zones = *settings.zoneTable;
    if (settings.zoneMap != nullptr) zone_map = *settings.zoneMap;
    // Records are addressed by 0 to zoneCount, so the table needs zoneCount + 1 entries. A shorter
    // one is filled up with default records, and a longer one is left alone.
    if (zones.size() < static_cast<std::size_t>(settings.zoneCount) + 1)
        zones.resize(static_cast<std::size_t>(settings.zoneCount) + 1, zone_record{});
    std::vector<int> list;
    // Element 0 holds the count, with a negative count turned into 0, and the codes follow from
    // index 1. The count passed to the statistic is the list size less one, so three elements in
    // outputListCodes give a list of three and a count of 2.
    list.push_back(settings.outputListCount > 0 ? settings.outputListCount : 0);
    for (std::size_t i = 1; i < settings.outputListCodes.size(); ++i) list.push_back(settings.outputListCodes[i]);
    int error = 0;
    statistic = std::make_unique<zonalstatistic>(
        error, log(), files, file_count, rel_cell_area, nrows, ncols, zones, settings.zoneCount, statistic_code, 3,
        statistic_file_name, default_output_directory, static_cast<int>(list.size()) - 1, list);
    // Passes the code of the statistic on in the same way as fail(), but without adding to the
    // log.
    if (error != 0) throw error;
    statistic->write_header(statistic_title, name(), files, file_count);
}

// Brings each input file the method uses to its start record and sets current from it. For method
// 3 the station file supplies the date and the regression file has to agree with it later, so only
// method 2 takes current from the regression file.
void meteointerpol::open_inputs() {
    if (reads_stations()) {
        for (std::size_t k = 0; k < stations.size(); ++k) {
            ReadStationDescription(stations[k]);
            if (k > 0) {
                const station_file& a = stations[0];
                const station_file& b = stations[k];
                // This test has to come before the loop: station_files_differ() does not return,
                // so the loop can index both files up to the count of the first. The values are
                // compared exactly, without a tolerance.
                if (b.count != a.count) station_files_differ(a, b, 0);
                for (int s = 1; s <= a.count; ++s) {
                    const auto i = static_cast<std::size_t>(s);
                    if (a.altitude[i] != b.altitude[i] || a.x[i] != b.x[i] || a.y[i] != b.y[i])
                        station_files_differ(a, b, s);
                }
            }
            FindStationStart(stations[k]);
        }
        set_up_anisotropy();
        current = stations[0].date;
    }
    if (reads_regression()) {
        FindRegressionStart();
        if (method == 2) current = regression.date;
    }
    if (method == 9) {
        grid_list.read_description(log(), name(), nodata_bound);
        FindGridListStart();
        grid_list.header.uniform = 0;
        current = grid_list.date;
    }
}

// station is 0 when the numbers of stations differ, otherwise the 1-based number of the first
// station whose altitude or coordinates differ. Ends with code 73 in either case.
void meteointerpol::station_files_differ(const station_file& first, const station_file& second, int station) const {
    log() << "FATAL: \n------- Error 73 in Interpolation input data ---------\n";
    if (station == 0) {
        log() << "meteorological station files " << second.file_name << " \nand " << first.file_name
              << " contain a different number of stations \n(" << second.count << " and " << first.count
              << ", resp.)\n";
    } else {
        const auto i = static_cast<std::size_t>(station);
        log() << "Altitude and/or coordinates of station " << station << " are different in\nmeteorological "
              << "station files " << second.file_name << "\nH: " << second.altitude[i] << ",\tX: " << second.x[i]
              << "\tY: " << second.y[i] << "\nand\n" << first.file_name << "\nH: " << first.altitude[i]
              << ",\tX: " << first.x[i] << "\tY: " << first.y[i] << "\n";
    }
    log() << "these data has to be identical in both files for interpolation method 6\n"
          << "------- Program terminated due to input data error ---------\n\n";
    fail(log(), 73);
}

// --- the readers ------------------------------------------------------------

void meteointerpol::ReadStationDescription(station_file& file) { file.read_description(log(), name(), nodata_bound); }

void meteointerpol::FindStationStart(station_file& file) { file.find_start(log(), name(), nodata_bound, start_date); }

void meteointerpol::FindGridListStart() { grid_list.find_start(log(), name(), start_date); }

void meteointerpol::FindRegressionStart() { regression.find_start(log(), name(), start_date); }

void meteointerpol::RefillStationBuffer(station_file& file) { file.refill(log(), nodata_bound); }

void meteointerpol::RefillRegressionBuffer() { regression.refill(log()); }

// Turns the result of the fetch into the two flags. Reaching the end of the period sets
// end_of_data alone, while running out of records sets data_exhausted as well, so a caller can
// tell a planned end from data that stopped early.
void meteointerpol::FetchStationRecord(station_file& file) {
    switch (file.fetch(log(), nodata_bound, end_key)) {
        case station_file::fetch_result::taken:
            break;
        case station_file::fetch_result::end_of_period:
            end_of_data = true;
            break;
        case station_file::fetch_result::end_of_data:
            end_of_data = true;
            data_exhausted = true;
            break;
    }
}

void meteointerpol::FetchRegressionRecord() {
    // Method 3 is left out because ReadNextDate() has already moved current to the new station
    // date. If that is the end date, its regression record is still needed, and stopping here
    // would lose the last step. For method 2 current is still the record used before, so reaching
    // the end key means that nothing more is wanted.
    if (current.key() >= end_key && method != 3) {
        end_of_data = true;
        return;
    }
    if (end_of_data) return;
    if (!regression.fetch(log())) {
        end_of_data = true;
        data_exhausted = true;
    }
}

// Here current is still the date of the previous line, so the line of the end date itself has been
// taken before the period is closed. The list file is closed on either way to the end.
void meteointerpol::ReadGridListLine() {
    if (current.key() >= end_key) {
        end_of_data = true;
        grid_list.close();
    }
    if (end_of_data) return;
    if (!grid_list.read_line(log())) {
        end_of_data = true;
        data_exhausted = true;
        grid_list.close();
    }
}

// Takes one record from each file in use. The stations come first since they set current, against
// which the regression date of method 3 is checked. Once end_of_data is set, current keeps the
// date of the last complete step. Files that disagree on the date stop the run, with 73 between
// two station files and 52 between station and regression file.
void meteointerpol::ReadNextDate() {
    if (reads_stations()) {
        for (station_file& f : stations) FetchStationRecord(f);
        if (!end_of_data) {
            current = stations[0].date;
            if (stations.size() > 1 && stations[1].date != stations[0].date) {
                log() << "FATAL: error reading date from stationfiles:" << "[end-entry]";
                for (const station_file& f : stations)
                    log() << "file " << f.file_name << ": YYYY=" << f.date.year << ", MM=" << f.date.month
                          << ", DD=" << f.date.day << ", HH=" << f.date.hour << "[end-entry]";
                log() << "[end-entry]";
                throw 73;
            }
        }
    }
    if (reads_regression()) {
        FetchRegressionRecord();
        if (!end_of_data) {
            if (method == 2) {
                current = regression.date;
            } else if (regression.date != current) {
                const meteo_date& s = current;
                const meteo_date& r = regression.date;
                log() << "FATAL: -----------------------------------------------------------------------------\n"
                      << "error in date column of " << name() << " for IDW*Regress \n\nDate from station/regress file "
                      << stations[0].file_name << ":\n" << s.day << "." << s.month << "." << s.year << " " << s.hour
                      << " h\n\nbut date from regres file " << regression.file_name << ":\n" << r.day << "."
                      << r.month << "." << r.year << " " << r.hour
                      << " h\n\n-----------------------------------------------------------------------------\n";
                fail(log(), 52);
            }
        }
    }
    if (method == 9) {
        ReadGridListLine();
        if (!end_of_data) current = grid_list.date;
    }
}

// Puts the files, current and both end flags back to the start, so the period can be run again.
// end_key is not touched: an end moved by EndAtCurrentDate() still holds in the next run.
void meteointerpol::RewindToStart() {
    for (station_file& f : stations) f.rewind(start_date);
    if (reads_regression()) regression.rewind(start_date);
    if (method == 9) {
        grid_list.close();
        grid_list.read_position = grid_list.saved_start_position;
        grid_list.date = start_date;
    }
    current = start_date;
    end_of_data = false;
    data_exhausted = false;
}

// --- the step and its surroundings ---------------------------------------------

void meteointerpol::SetRadiusWarning(int warning) { radius_warning = warning > 1 ? 1 : warning; }

double meteointerpol::SetStepHours(double hours) {
    step_hours = hours;
    return step_hours;
}

void meteointerpol::GetCurrentDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                   std::int64_t& year) const {
    hour = current.hour;
    day = current.day;
    month = current.month;
    year = current.year;
}

void meteointerpol::check_step_date(std::int64_t hour, std::int64_t day, std::int64_t month,
                                    std::int64_t year) const {
    // The parameters run from hour to year but meteo_date is filled from year to hour, so they are
    // turned round here. All four fields must match.
    if (meteo_date{year, month, day, hour} == current) return;
    log() << "FATAL: -----------------------------------------------------------------------------\nerror in "
             "date columns of "
          << name() << "\n\nfirst Meteo data set (this is the set from which data is get:\n" << day << "." << month
          << "." << year << " " << hour << ". h\n\nbut in " << name() << ":\n" << current.day << "."
          << current.month << "." << current.year << " " << current.hour
          << ". h\n\n-----------------------------------------------------------------------------\n";
    fail(log(), 52);
}

void meteointerpol::WriteResult() { write_result_grids(result_index, 1, false); }

// The end of the period is kept in three places, here as date and key and once more in the base
// class, and they have to change together. The fetch methods look at the key, so the next
// ReadNextDate() finds the end reached.
void meteointerpol::EndAtCurrentDate() {
    end_date = current;
    end_key = current.key();
    set_end_of_period(current.year, current.month, current.day, current.hour);
}

void meteointerpol::FlushStatistic() {
    if (statistic) statistic->write_rows();
}

// Frees an entry only if its index is set and it still points to this object's own rows; an entry
// that now holds another grid stays. Must run while the matrices still exist, because their row
// pointers are what is compared.
void meteointerpol::release_pool_entries() {
    if (!has_pool()) return;
    if (result && result_index > 0 && grid(result_index).data == result.rows()) release_grid(result_index);
    if (scenario_grid && scenario_grid_index > 0 && grid(scenario_grid_index).data == scenario_grid.rows())
        release_grid(scenario_grid_index);
    if (rotated_x_index > 0 && grid(rotated_x_index).data == rotated_x_grid.rows()) release_grid(rotated_x_index);
    if (rotated_y_index > 0 && grid(rotated_y_index).data == rotated_y_grid.rows()) release_grid(rotated_y_index);
}

void meteointerpol::release() {
    log() << "DEBUG: deleting interpolator for " << name() << "[end-entry]";
    grid_list.close();
    // Has to come before the resets below, otherwise the pool would keep pointers to freed rows.
    release_pool_entries();
    if (failed_fits > 0) {
        log() << "WARNING: the elevation regression of " << name() << " could not be fitted in " << failed_fits
              << " steps (stations at one altitude, a single point at the lower inversion or stations on one "
                 "line); those steps fell back as with no regression"
              << "[end-entry]";
    }
    result.reset();
    previous.reset();
    idw_weights.reset();
    // The pending step may share the weight table that idw_weights has just let go, so it is
    // cleared as well to give up this object's hold on the table.
    unwritten = unwritten_step{};
    rotated_x_grid.reset();
    rotated_y_grid.reset();
    scenario_grid.reset();
    lookup.clear();
    splines.reset();
    mesh_x.reset();
    mesh_y.reset();
    mesh_values.reset();
    mesh_second.reset();
    spline_cell_x.reset();
    spline_cell_y.reset();
    spline_mask.reset();
    spline_surface.reset();
    spline_gradient.reset();
    if (statistic) {
        statistic->release_statistic();
        statistic.reset();
    }
    // The base part goes last, after the pool entries and the statistic of this object are gone.
    modelobject::release();
}

}  // namespace vandra
