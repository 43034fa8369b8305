#pragma once
// Base class of every hydrological module.  It reads the two values that open
// the module's section of the control file (the module switch and the time
// step), checks the time step against the shift of the meteorological data,
// keeps the geographic position, the zones and the grid geometry, supplies
// the sun geometry, and writes the start-of-step line of the module.  A module
// whose section is missing is switched off and does nothing in the time loop.
//
// When the module is on, the control file stays open after construction,
// positioned after the time-interval line, so the derived constructor goes on
// reading its section from there.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/modelobject.h"
#include "core/sun_geometry.h"
#include "core/tracer_grids.h"
#include "core/zone_record.h"

namespace vandra {

class diagnostics_log;
class output_file_table;
// Defined by the configuration (config/configuration_settings.h); a module
// that reads the tables includes it.
struct configuration_settings;

// A module's view of a grid another module owns and it only reads.
using read_only_grid = const double* const*;

// What the driver hands to every module's construction.
struct module_setup {
    std::string module_name;  // also the section name, e.g. "snow_model"
    std::string control_file_name;
    int log_interval = 1;     // start-of-step line every this many hours; below 1 counts as 1
    double latitude = 0, longitude = 0, reference_meridian = 0;  // degrees
    double time_shift_minutes = 0;  // from the hour of the meteo data to the end of the step
    double xllcorner = 0, yllcorner = 0, cellsize = 0, nodata = -9999;
    std::vector<int> output_list;  // the subbasin codes of the output list, ascending
    grid_pool* pool = nullptr;
    // The zones of the configuration; a null zone_index makes a bare object
    // that reads nothing.
    const std::vector<int>* zone_index = nullptr;
    const zone_records* zone_table = nullptr;
    const row_extent_table* row_extent = nullptr;
    int zone_count = 0, max_zone_id = 0;
    int ncols = 0, nrows = 0, first_row = 0, last_row = 0;
    std::int64_t start_hour = 0, start_day = 0, start_month = 0, start_year = 0;
    std::int64_t end_hour = 0, end_day = 0, end_month = 0, end_year = 0;
    double model_time_step = 0;  // minutes, of "[model_time]"'s run
    // Where the statistic files are registered, and the table's size.
    output_file_table* output_files = nullptr;
    int output_file_count = 0;
    // Read-only: the land-use, soil and multilayer tables and the layer count;
    // they stay the configuration's.  Null in a bare object.
    const configuration_settings* configuration = nullptr;
    std::array<double, 4> configuration_values{};  // only derived modules use them
    bool write_ascii_grids = false, write_double_grids = false;
    std::string initial_state_directory, default_output_directory;
    double** partition_regions = nullptr;
    double** partition_helper = nullptr;
    double** partition_halo = nullptr;
    int option_value = 0;
    // A missing section is FATAL (17); otherwise it switches the module off with an INFO entry.
    bool section_required = false;
};

// Result of rank_zones.
struct zone_ranking {
    double** zone_grid = nullptr;  // the data of "zonegrid_soilmodel"
    zone_records zone_table;       // records 0..zone_count, zones ascending
    std::vector<int> zone_index;   // zone number 0..max_zone_id -> record (0: no such zone)
    int zone_count = 0;
    int max_zone_id = 0;
};

class teilmodellklasse : public modelobject, public sun_geometry {
public:
    static constexpr int max_zone_number = 32767;
    static constexpr int max_zones = 16000;      // distinct zone numbers a grid may hold
    static constexpr int max_subbasins = 10000;  // zones a module can work with
    static constexpr double time_step_tolerance = 0.00001;  // hours

    // Throws after its FATAL message: 28 control file not opened, 17 section
    // missing (when required) or switch or time step unreadable or a time
    // step not above 0, 63 time step shorter than the time shift, 11 control
    // file not closed (module off).
    teilmodellklasse(diagnostics_log& log, const module_setup& setup);
    ~teilmodellklasse() override = default;

    int get_module_switch() const { return module_switch; }
    virtual int time_step_minutes() const;
    virtual int get_option() const { return option_value; }
    virtual void set_option(int value) { option_value = value; }
    // Logs the values once per arming (fpe_state 1 -> 2); any other state goes back to 0.
    virtual void report_fpe(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4, double a5);
    virtual double product(double a, double b) const { return a * b; }
    // (a*wa + b*wb) / (wa + wb); 0 when wa + wb is 0.
    virtual double weighted_mean(double a, double b, double wa, double wb) const;
    // a*b / (b - c); 0 when b equals c.
    virtual double ratio_product(double a, double b, double c) const;
    // Tracer grids of a module that stores water (see core/tracer_grids.h);
    // an override calls these.  error: 0, or the code of the failure.
    virtual void setup_tracers(int& error, int tracer_count, const tracer_table& table, output_file_table* files,
                               int file_count);
    virtual void release_tracers();
    // The common start of every step; derived modules call it first.  Keeps
    // the step's time (also as the object's date, by which the result-grid
    // output names and ends its files), sets the month lengths of the step's
    // year and writes the start-of-step line at the log interval.
    virtual void start_step(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // The start-of-step line under a module name, at the log interval.
    void write_step_line(std::string_view module_name, std::int64_t hour, std::int64_t day, std::int64_t month,
                         std::int64_t year) const;

    double get_time_shift() const override { return time_shift; }

    // Copies pool grid `source` into target on the cells of the model rows
    // (first to last valid column) whose value in pool grid `mask` is above
    // nodata; returns x.  Without a target nothing happens.
    double copy_grid_on_mask(int source, int mask, double** target, double x) const;

    // Takes "MPIRegions" and "MPIHelper" from the pool when it has them and
    // none is set yet.
    void take_partition_grids();
    // Cell selection of every module's cell loop: the cell has data in the
    // reference grid and belongs to this instance's partition.
    bool selected(int row, int col) const {
        if (reference_grid[row][col] == nodata) return false;
        return partition_regions == nullptr || partition_regions[row][col] == instance_number;
    }
    // The zone record of a cell by its reference-grid value; 0 outside the zone table.
    int zone_of(int row, int col) const {
        const double z = reference_grid[row][col];
        if (!(z >= 0) || z >= static_cast<double>(zone_index.size())) return 0;
        return zone_index[static_cast<std::size_t>(z)];
    }

    // Ranks the zones of the pool grid "zonegrid_soilmodel" over the cells of
    // row_extent.  Throws after its FATAL message: 33 grid missing, 3 zone
    // number outside 0..32767, 4 more than 16000 zone numbers or more than
    // 10000 zones, 7 no cell with data.
    zone_ranking rank_zones() const;
    // rank_zones' common case by all threads; false when the cells must be taken one after the other.
    bool rank_zones_at_once(double** zones, zone_ranking& result) const;

    // --- fields ----------------------------------------------------------------
    // (time_step, time_shift, latitude, longitude, reference_meridian and the
    // step's hour, day and month are those of sun_geometry.)
    int module_switch = 0;      // 0: the module is off
    double steps_per_day = 0;
    double time_shift_minutes = 0;
    int output_list_count = 0;
    std::vector<int> output_list;  // element 0: the count; codes in 1..count
    zone_records zone_table;
    std::vector<int> zone_index;
    int zone_count = 0;
    int max_zone_id = 0;
    std::int64_t start_hour = 0, start_day = 0, start_month = 0, start_year = 0, start_date_key = 0;
    std::int64_t end_hour = 0, end_day = 0, end_month = 0, end_year = 0;
    double model_time_step = 0;
    output_file_table* output_files = nullptr;
    int output_file_count = 0;
    const configuration_settings* configuration = nullptr;
    std::int64_t step_year = 0;
    double** reference_grid = nullptr;  // data of pool entry 1: the nodata pattern of the model area
    int option_value = 0;
    int fpe_state = 0;  // 0 idle, 1 armed by a derived module, 2 reported
    std::array<double, 4> configuration_values{};
    // The module's tracers; tracers.read_initial_state is the module's read-grid control value.
    tracer_grids tracers;

private:
    // Reads the module switch and the time step from the open section.
    void read_section_head();
};

}  // namespace vandra
