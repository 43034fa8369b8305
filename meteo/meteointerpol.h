#pragma once
// One meteorological interpolator: it reads the station, regression or grid
// list files of one variable and interpolates the variable onto its grid in
// every step.  The driver makes one per name of "[meteo_names]"; the name is
// the interpolator's section and the name of its result grid.
//
// Construction reads the section (interpolator_section.cpp), registers the
// result grid, creates the zonal statistic and positions every input file on
// its record of the start date.  Per step the driver calls InterpolateStep
// with the date of the first interpolator, WriteResult, and ReadNextDate,
// which takes the records of the next step.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/memory_handling.h"
#include "core/modelobject.h"
#include "core/row_zone_sums.h"
#include "core/zone_record.h"
#include "meteo/bilinear.h"
#include "meteo/cell_postprocess.h"
#include "meteo/grid_list_file.h"
#include "meteo/idw.h"
#include "meteo/meteo_date.h"
#include "meteo/regression_file.h"
#include "meteo/station_file.h"
#include "meteo/station_view.h"
#include "meteo/zone_cell_runs.h"

namespace vandra {

class idw_weight_table;
class output_file_table;
class TSplines;
class zonalstatistic;
struct configuration_settings;

class meteointerpol : public modelobject {
public:
    static constexpr int method_count = 12;
    static constexpr int scenario_columns = 15;  // x, y, January..December, the day value

    // error: 0 on success, else the code of the failure after its FATAL entry
    // (103 for anything unexpected).  pool_index is the free pool entry that
    // takes the result grid.
    meteointerpol(int& error, diagnostics_log& log, output_file_table* files, int file_count, std::string name,
                  const configuration_settings& settings, std::string control_file_name, grid_pool* pool,
                  int pool_index, const meteo_period& period);
    ~meteointerpol() override;

    // The warning switch for cells without a station in range (0 or 1).
    virtual void SetRadiusWarning(int warning);
    // The model time step in hours; returns it.
    virtual double SetStepHours(double hours);
    // Interpolation method 1..12.
    virtual int GetMethod() const { return method; }

    // Date of the record last taken.
    virtual void GetCurrentDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                std::int64_t& year) const;
    // Per-step fit of the elevation regressions of methods 10 and 11.
    virtual void FitElevationRegression(int mode);
    virtual void InterpolateStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // The result grid's output of the step.
    virtual void WriteResult();
    // Advances the input files by one record; sets the end-of-data flag at the
    // end of the period or of the files.
    virtual void ReadNextDate();
    virtual bool EndOfData() const { return end_of_data; }
    // True when the data ended before the end of the period (an end marker or
    // the end of a file), not at the end date.
    virtual bool DataExhausted() const { return data_exhausted; }
    // The end of the period becomes the current date, so the next read ends the data.
    virtual void EndAtCurrentDate();
    // Writes the buffered lines of the zonal statistic, when there is one.
    virtual void FlushStatistic();
    // Every input file back to its start record; the current date becomes the start date.
    virtual void RewindToStart();
    void release() override;

    // The file readers, one record ahead of the step.
    virtual void ReadStationDescription(station_file& file);
    virtual void FindStationStart(station_file& file);
    virtual void FindGridListStart();
    virtual void FindRegressionStart();
    virtual void RefillStationBuffer(station_file& file);
    virtual void RefillRegressionBuffer();
    virtual void FetchStationRecord(station_file& file);
    virtual void FetchRegressionRecord();
    virtual void ReadGridListLine();

    // The date check of a step: 52 when the date differs from the current date.
    void check_step_date(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) const;
    // The no-value result -N - 1 (N the nodata bound).
    double missing_value() const { return -nodata_bound - 1.0; }
    // Station files read by the method: 2 for methods 6 and 8, 0 for 2 and 9, else 1.
    bool reads_stations() const { return method != 2 && method != 9; }
    bool reads_regression() const { return method == 2 || method == 3; }

    // --- the section -------------------------------------------------------
    int method = 0;
    int station_file_count = 1;
    std::vector<station_file> stations;  // 0..station_file_count - 1
    regression_file regression;          // named for methods 1..8, used by 2 and 3
    grid_list_file grid_list;            // method 9: its file is the station-file line's
    // Method 9: f1, x1, threshold, f2, x2 of the GIF mapping.
    double gif_f1 = 0, gif_x1 = 0, gif_f2 = 0, gif_x2 = 0;
    int gif_threshold = 0;
    // Methods 10 and 11.
    double lower_inversion = 0, upper_inversion = 0, regression_tolerance = 0;
    int regression_overlap = 0;
    double cluster_range = 0, lapse_above_upper_inversion = -9999;
    // Method 12.
    double lapse_rate = -9999, inversion_height = -9999, fixed_upper_lapse_rate = -9999;
    bool p_type = false;
    std::string result_file_name;
    int write_code = 0;
    double scaling_factor = 1;
    std::string statistic_file_name;
    int statistic_code = 0;
    double nodata_bound = 0;    // N
    int nodata_bound_int = 0;   // N truncated
    double idw_weight = 0;
    double idw_fraction = 0;    // methods 3 and 11
    double max_distance = 0;    // squared when the weight is 2.0 exactly
    double anisotropy_slope = 0;  // radians after construction
    double anisotropy_ratio = 1;  // b/a
    double lower_limit = 0;        // V1: results below it ...
    double lower_replacement = 0;  // V2: ... become this
    double upper_limit = 0;        // V3: results above it ...
    double upper_replacement = 0;  // V4: ... become this
    int scenario_use = 0;
    int scenario_method = 0;
    int scenario_count = 0;
    // Rows 1..scenario_count, columns 1..15: x, y, the twelve monthly
    // values, the day value of the step (column 0 unused).
    std::vector<std::array<double, scenario_columns + 1>> scenario_table;
    std::array<std::string, 13> scenario_grid_names;  // months 1..12 (scenario methods 5, 6)

    // --- grids -------------------------------------------------------------
    int result_index = 0;  // pool entry of the result grid
    matrix_2d result;
    int rel_cell_area_index = 0, coord_x_index = 0, coord_y_index = 0;
    int scaling_grid_index = 0;   // 0: no scaling grid
    int scenario_grid_index = 0;  // scenario methods 5 and 6
    int scenario_month = 0;       // month of the loaded scenario grid
    matrix_2d scenario_grid;

    // --- statistic ---------------------------------------------------------
    zone_records zones;  // this interpolator's copy of the zone table
    std::unique_ptr<zonalstatistic> statistic;
    std::string statistic_title;
    row_zone_sums statistic_sums;  // the rows' sums of a step, kept for their capacity

    // --- dates and per-step settings ---------------------------------------
    meteo_date current;     // of the record taken last; -N - 1 until the start records are found
    meteo_date start_date, end_date;
    std::int64_t end_key = 0;
    bool end_of_data = false;
    bool data_exhausted = false;
    int radius_warning = 0;
    double step_hours = 0;
    int progress_interval = 0;

    // --- inverse distance and the anisotropy frame (interpolator_anisotropy.cpp)
    // Methods whose stations may be seen in the anisotropy frame: 1, 3 to 8, 10 to 12.
    bool uses_anisotropy() const { return method == 1 || (method >= 3 && method <= 8) || method >= 10; }
    // At construction, with the first station file: DeriveAnisotropy (methods
    // 5 to 8), the slope to radians, MakeRotatedCoordGrids, CheckAnisotropy,
    // MeanStationSpacing.
    void set_up_anisotropy();
    virtual void DeriveAnisotropy();
    virtual void MakeRotatedCoordGrids();
    virtual void CheckAnisotropy();
    virtual void MeanStationSpacing();
    idw_settings idw;  // kernel mode, weight and maximum distance
    double spacing_horizontal = -9999, spacing_vertical = -9999;
    double box_tolerance = 0.25;
    // "CoordXRot_" + name and "CoordYRot_" + name; 0 when the ratio is 1.
    int rotated_x_index = 0, rotated_y_index = 0;
    matrix_2d rotated_x_grid, rotated_y_grid;

    // --- the step (interpolate_step.cpp) -------------------------------------
    // The current values, altitudes and plain coordinates of a station file.
    static station_view view_of(const station_file& f);
    // Scenario value of a cell at its plain coordinates.
    virtual double ScenarioValue(std::int64_t row, std::int64_t col, double x, double y) const;
    // The value the interpolator gives for the current step at the plain point
    // (x, y) and elevation z, without the scaling grid; -N - 1 when its kernel
    // finds none.  Both coordinates the grid nodata value: a value by
    // elevation alone where the method has one.  Reads the station values and
    // the regression set as they stand; refreshes the scenario day values.
    double ValueAtPoint(double x, double y, double z);
    // Row and column (1-based, clamped to the grid) of the cell that holds the
    // plain point; coordinates are lower-left corners of the cells.
    void cell_of_point(double x, double y, std::int64_t& row, std::int64_t& col) const;

    // --- bilinear methods 5 and 6 (interpolator_bilinear.cpp) ---------------
    // The corner stations of every cell, chosen once at construction
    // (nothing for methods other than 5 and 6).
    virtual void ChooseLookupStations(int files);
    // First station of the first file strictly inside the box, in rotated
    // coordinates; 0 when none.
    virtual int FindStationInBox(double x0, double y0, double dx1, double dx2, double dy1, double dy2) const;
    // Bilinear value of station file `file` at the rotated point (x, y) of the
    // cell (row, col); inverse distance where the cell's corners do not serve.
    virtual double BilinearValue(int file, std::int64_t row, std::int64_t col, double x, double y) const;
    // Corner stations of a cell (all 0 outside the instance).
    lookup_corners corners_of(std::int64_t row, std::int64_t col) const;
    box_spacing spacing() const { return {spacing_horizontal, spacing_vertical, box_tolerance}; }

    // --- spline methods 7 and 8 (interpolator_splines.cpp) ------------------
    // The station mesh, its matrices and the spline object; code 70 when the
    // columns differ in length.
    virtual void BuildStationMesh(int file);
    virtual int AnyStationLeft(const std::vector<int>& marks, int n) const;
    int mesh_rows = 0, mesh_columns = 0;
    std::vector<int> mesh_station;  // station of node (i, j) at (i - 1) * mesh_columns + j - 1
    // The spline surfaces of the step over the whole grid: of the first file,
    // and for method 8 of the second.
    matrix_2d spline_surface, spline_gradient;

    // Steps whose elevation regression could not be fitted (a zero divisor).
    int failed_fits = 0;
    // Zone number -> record of the statistic (0: none), from the configuration.
    std::vector<int> zone_map;

protected:
    // An interpolator that reads nothing (for derived objects that supply their own data).
    meteointerpol(diagnostics_log& log, std::string name, grid_pool* pool);

    // Reads the section from the open control file.
    virtual void ReadSection();

private:
    void write_progress_line(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    void refresh_scenarios(std::int64_t month, std::int64_t day);
    void read_step_grid();
    // The cell loop; gather: the cells add to the statistic's row sums as well.
    void interpolate_cells(bool gather);
    // Fits the splines of the step and evaluates them onto the surfaces.
    void refresh_splines();
    void fill_mesh_values(const station_file& f);
    // The weights of the cells for the stations given (in the kernel's frame),
    // shared with the interpolators of the same network; null without a table.
    const idw_weight_table* weight_table(std::span<const double> xs, std::span<const double> ys, double x_scale,
                                         double** cell_x, double** cell_y);

    // The last interpolated grid (the last grid read for method 9), apart from
    // the result grid, which other modules overwrite in place: a cell that keeps
    // its previous value takes it from here.
    matrix_2d previous;
    std::string last_grid_name;  // method 9: of the last grid read
    // Day values of the scenario points (x, y, value), prepared for the cells.
    std::vector<double> scenario_x, scenario_y, scenario_day;
    int regions_index = 0;  // "MPIRegions", once found
    // Corner stations of every cell of the instance (methods 5 and 6), row by row.
    std::vector<lookup_corners> lookup;
    // Spline methods: mesh coordinates, the values of the step and their second
    // derivatives, the cell coordinates and mask over the whole grid, the spline object.
    matrix_2d mesh_x, mesh_y, mesh_values, mesh_second;
    matrix_2d spline_cell_x, spline_cell_y, spline_mask;
    std::unique_ptr<TSplines> splines;
    // The distance weights of the cells while the same stations report.
    std::shared_ptr<const idw_weight_table> idw_weights;
    // The step whose results the previous grid stands for without holding
    // them (inverse distance from the table, or one result for every cell,
    // neither with scenario nor scaling grid): they are written into it only
    // when a step needs it, from what made them.
    struct unwritten_step {
        bool pending = false;
        bool one_result = false;
        double result = 0;  // of every cell, with one_result
        std::vector<double> values;  // the station values, else
        std::shared_ptr<const idw_weight_table> table;
        double** regions = nullptr;
        cell_postprocess post;
        double nodata_bound = 0;
    };
    unwritten_step unwritten;
    // Writes the results of the unwritten step into the previous grid.
    void write_previous();
    // The cells' zone records, made at construction (or the first time they are needed).
    const zone_cell_runs& zone_runs();
    zone_cell_runs cell_zone_runs;

    void construct(output_file_table* files, int file_count, const configuration_settings& settings,
                   const meteo_period& period);
    void make_statistic(output_file_table* files, int file_count, const configuration_settings& settings);
    std::string statistic_header(const std::string& zone_file) const;
    void open_inputs();
    // Takes the result and scenario grids out of the pool.
    void release_pool_entries();
    [[noreturn]] void station_files_differ(const station_file& first, const station_file& second,
                                           int station) const;
};

}  // namespace vandra
