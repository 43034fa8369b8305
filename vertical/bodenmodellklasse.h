#pragma once
// The soil model ("[soil_model]"): soil water, runoff components per
// subbasin and the soil section of the storage (state) file.  It is built by
// the infiltration module (vertical/infiltrationsmodellklasse.h), whose
// object the driver holds.
//
// Subbasins are the zones of "zonegrid_soilmodel"; each has a mean
// saturation deficit, and a cell's deficit follows from that mean and the
// cell's topographic term.  The per-cell physics is vertical/soil_cell_step.h;
// this class gathers the grids, sums per subbasin and forms the runoff table.
//
// Grids of others it changes in place: "hydraulic_conductivity" becomes mm
// per step and "topographic_faktor" the cell's term m * (lambda - mean
// lambda) at set-up; "soil_storage" and the input water grid (the snowmelt
// share taken off) in every step.
//
// The storage file: one file for the routing, the soil and the snow model,
// written whole at the end of the run by the driver's writer
// (core/storage_file_writer.h); the soil model hands it "[soil_model]" when
// it is released after a run that writes its results.  WriteStatistics
// writes buffered statistics only, never the storage section.  With a
// read-grid control value other than 0 the section is read at set-up
// (vertical/bodenmodellklasse_storage.cpp); with 1 the six state grids are
// read from their files first.
//
// Lakes: with "lake_codes" in the pool the lake switch and method of
// "[lake_model]" are read; with the switch on, cells of a lake are saturated
// and give no runoff, "max_ponding_storage" becomes mm and method 2 lowers
// the elevation model (pool entry 2) under the lakes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/soil_redistribution_grids.h"
#include "core/grid_statistics.h"
#include "core/row_zone_sums.h"
#include "core/storage_file_writer.h"
#include "core/teilmodellklasse.h"
#include "core/zonalstatistic.h"
#include "vertical/bodenmodellklasse_segments.h"
#include "vertical/flow_time_zones.h"
#include "vertical/soil_cell_step.h"

namespace vandra {

// Per subbasin, as read from the parameter table and converted.
struct soil_area_runs;

struct soil_subbasin {
    double code = 0;
    soil_subbasin_parameters cell;  // m (mm), Kkorr, SHmax, interflow factor, Pgrenz, Rrueck, QDsnow, alpha
    double Tkorr = 0;
    double k_ELS_QD = 60;   // minutes
    double k_ELS_QBB = 60;  // minutes
    double QBBini = 0, SUZini = 0, SDini = 0;
    double mean_lambda = 0;  // weighted mean of the topographic factor
    double QB0 = 0;
};

// Per subbasin, the state and fluxes of the last step (mm per step).
struct soil_subbasin_flows {
    double SDmean = 0;
    double QD = 0, QD_inflow = 0, QI = 0, QV = 0, QB = 0, QBB_inflow = 0, QBB = 0;
};

// The module's own double sums per subbasin since set-up, mm over the
// subbasin: input water, runoff (QD + QI + QB + QBB), and the water the
// reset of lake and glacier cells to saturation creates (their input water
// taken off).  Storage: see subbasin_storage().  The infiltration excess
// (vertical/infiltrationsmodellklasse.h) is the part of the input water
// that the infiltration turned into direct runoff.
struct soil_balance {
    double input = 0, runoff = 0, saturation_reset = 0, infiltration_excess = 0;
};

class bodenmodellklasse : public teilmodellklasse {
public:
    static constexpr int statistic_count = 9;
    enum statistic_kind { stat_QD, stat_QI, stat_QB, stat_QBB, stat_Qg, stat_SB, stat_SUZ, stat_SIF, stat_SD };

    ~bodenmodellklasse() override;

    // The name of the storage content file when the module is on, else empty.
    virtual std::string GetStorageFileName() const { return module_switch != 0 ? storage_file_name : std::string(); }
    // The read-grid control value (1: the state grids are read from their
    // files; any value but 0: the soil storage section is read; the routing
    // and the snow model read theirs unless it is 0, 2 or 4).
    virtual int GetStorageFlag() const { return tracers.read_initial_state; }
    // The per-subbasin runoff table (rows 0 and 1, columns 0..n) when the switch is exactly 1, else null.
    virtual double** GetSubbasinRunoff() const { return module_switch == 1 ? subbasin_runoff : nullptr; }
    // Row 0, columns 0..n: the glacier runoff of each subbasin, written by
    // the snow model earlier in the step and added to the subbasin's runoff.
    // Null when the switch is not 1.
    virtual double** GetGlacierRunoff() const { return module_switch == 1 ? glacier_runoff.rows() : nullptr; }
    // Writes the buffered lines of the statistic files.
    virtual void WriteStatistics();
    // Stores the interception-order flag and chooses the input water grid.
    virtual void SetWaterInputSource(bool interception_first);
    // The soil step: nothing when the module is off.
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the peak-flow grid at the end of a run that writes its results
    // and hands the storage section to the writer, then releases the
    // statistics and the grids.
    void release() override;

    // --- storage section and lakes (vertical/bodenmodellklasse_storage.cpp) ---
    // The driver's writer of the storage file; without one no section is written.
    virtual void SetStorageWriter(storage_file_writer* writer) { storage_writer = writer; }
    // Compares a stored value v with the current one a (relative tolerance
    // 1e-5; a stored 0 matches only 0); a difference is StorageMismatch.
    virtual void ReadCheckedValue(double a, double v, const std::string& name) const;
    // "FATAL: error in storage file content reading <name>..." and 71.
    [[noreturn]] virtual void StorageMismatch(const std::string& name, double a, double v) const;
    // The text of "[soil_model]" with the state of the run, handed to the writer.
    virtual void WriteSoilStorage();
    // Reads and checks "[soil_model]" of the storage file in the initial-state
    // folder and takes its state; nothing is taken unless the whole section
    // is sound.  64 file not opened, 71 section missing, damaged or not
    // matching the control file.
    virtual void ReadSoilStorage();
    // The lake option from the section `section` ("[lake_model]").
    virtual void ConnectLakes(const std::string& section);
    // The lake switch and method of the lake section (0 without lakes).
    int lake_switch = 0;
    int lake_method = 0;

    // Water stored per subbasin (index 1..n), mm over the subbasin: soil
    // storage, drainage zone, interflow storage and inactive zone of the
    // cells (weighted), the saturated zone (-SDmean), direct runoff in transit
    // and the contents of the two linear storages.
    std::vector<double> subbasin_storage() const;

    std::string storage_file_name;
    // Read by the routing.
    double** subbasin_runoff = nullptr;
    bool interception_first = false;
    // Handed to the configuration's land-use update in every step, which
    // writes them when a root depth changes (the soil redistribution).
    soil_redistribution_grids redistribution_grids;

    int method = 0;
    int layer_count = 1;
    std::vector<soil_subbasin> subbasins;       // 1..n
    std::vector<soil_subbasin_flows> flows;     // 1..n
    std::vector<soil_balance> balance;          // 1..n
    std::vector<double> subbasin_weight;        // 1..n: weight sum of the cells
    flow_time_zones flow_zones;
    bool slope_stability = false;

    // The state grids, in the order they are registered.
    enum grid_kind { g_SD, g_SUZ, g_SIF, g_SBia, g_nFKia, g_SSP, g_SBold, g_QD, g_QI, g_peak, grid_kinds };
    std::array<matrix_2d, grid_kinds> state;
    std::array<int, grid_kinds> state_index{};
    std::array<std::string, grid_kinds> state_file{};
    std::array<int, grid_kinds> state_write_code{};
    std::array<std::unique_ptr<zonalstatistic>, statistic_count> statistics;

protected:
    explicit bodenmodellklasse(diagnostics_log& log, const module_setup& setup);

    // --- what the infiltration works on (vertical/infiltrationsmodellklasse.h) ---
    int subbasin_at(int r, int c) const;
    // The rows 1..n that row_extent describes (at most nrows).
    int extent_rows() const;
    // Row r of the cell weights, null when every cell weighs 1.
    const double* weight_row(int r) const;
    double weight_at(int r, int c) const;
    // Root depth of layer 1, raised by any deeper layer that is not nodata
    // (m); layer1_row is row r of layer 1.
    double deepest_root(const double* layer1_row, int r, int c) const {
        double deepest = layer1_row[c];
        for (int l = 2; l <= layer_count; ++l) {
            const double d = root_depth[static_cast<std::size_t>(l)][r][c];
            if (d != nodata && d > deepest) deepest = d;
        }
        return deepest;
    }
    // The table position of a soil code, 0 when none; the drainable porosity of a position.
    int soil_type_of(double code) const {
        const int type = static_cast<int>(code);
        return type >= 1 && static_cast<std::size_t>(type) < drainable_porosity.size() ? type : 0;
    }
    double drainable_porosity_of(int type) const {
        return type != 0 ? drainable_porosity[static_cast<std::size_t>(type)] : 0;
    }
    // The soil codes, the root depths of layers 1..N, and the glacier grid
    // ("GlacierizedCells", else "ice_firn"; null without): a cell above 0 is a
    // glacier cell, whose water leaves through the snow model's glacier
    // storages, not the soil.
    double** soil_type_codes() const { return soil_types; }
    const std::vector<double**>& root_depths() const { return root_depth; }
    double** glacier_cells() const { return ice_firn; }
    double** conductivity() const { return K; }  // mm per step
    double** relative_soil_storage() const { return SB; }
    double** field_capacity() const { return nFK; }
    double** input_water() const;  // null until SetWaterInputSource chose it
    // The infiltration's grids: the excess the soil step adds to the direct
    // runoff (and clears on lake and glacier cells) and the saturation marker
    // that the storage section carries.
    void use_infiltration_grids(double** excess, double** marker) {
        infiltration_excess = excess;
        saturation_marker = marker;
    }
    // The marker read from the storage section at set-up (rows 1..nrows);
    // empty when the section had none.
    matrix_2d stored_marker;
    // The cells of the model area in pieces of rows (vertical/bodenmodellklasse_segments.h).
    const soil_segment_layout& cell_segments() const { return segments; }

private:
    struct statistic_line {
        std::string file;
        int code = 0;
    };
    void read_section(std::array<statistic_line, statistic_count>& lines);
    void check_zone_cells() const;
    void build_flow_time_zones(const soil_area_runs& runs);
    void lay_out_segments(const soil_area_runs& runs);
    void make_statistics(const std::array<statistic_line, statistic_count>& lines);
    void read_parameter_table();
    [[noreturn]] void table_error(const std::string& what, double code) const;
    void register_state_grids();
    void initial_state(const soil_area_runs& runs);
    soil_area_runs area_runs() const;
    void take_cell_grids();
    void step();
    void read_state_grid(int k);
    void statistics_of_step();
    // The statistics of SUZ, SIF and SB that are on, in this order, with their grids.
    std::vector<statistic_grid> cell_statistic_grids() const;

    matrix_2d runoff_table;
    matrix_2d glacier_runoff;
    std::vector<double> qd_storage, qbb_storage;  // contents of the linear storages
    double** zone_grid = nullptr;
    double** K = nullptr;
    double** topo = nullptr;
    double** SB = nullptr;
    double** nFK = nullptr;
    double** soil_types = nullptr;
    std::vector<double**> root_depth;  // layers 1..N
    double** snow = nullptr;
    double** flow_times = nullptr;
    double** ice_firn = nullptr;  // "GlacierizedCells", else "ice_firn"
    double** lake = nullptr;
    double** infiltration_excess = nullptr;
    double** saturation_marker = nullptr;
    double** ponding_top = nullptr;
    double** max_ponding = nullptr;
    storage_file_writer* storage_writer = nullptr;
    matrix_2d deficit_as_read;  // while set-up reads the storage section
    std::array<double**, 7> stability{};  // root and soil cohesion, density, friction, depth, index, slope
    int input_index = 0;
    std::vector<double> drainable_porosity;  // per soil table position

    // What the cells of one run (of one subbasin and flow-time zone) add in a
    // step; one cache line.  The sums of the saturation reset are apart: only
    // lake and glacier cells have one.
    struct run_sum {
        int zone = 0, count = 0;
        double w = 0, sd = 0, qi = 0, qv = 0, qbb = 0, qd = 0, input = 0;
    };
    soil_segment_layout segments;
    std::vector<run_sum> run_sums;   // per run, kept from step to step
    std::vector<double> run_resets;  // per run, while the pool holds a glacier or lake grid
    // The zone sums of the statistics of SUZ, SIF and SB, which the step's
    // pass over the cells gathers per piece of a row.
    row_zone_sums cell_sums;
};

}  // namespace vandra
