#pragma once
// The evapotranspiration ("[evapotranspiration]"): potential
// evapotranspiration and snow evaporation before the snow and soil models,
// real evapotranspiration after the soil model.  Its time step is the one
// the configuration's per-step services use.
//
// The potential step computes, per vegetation layer, the potential
// transpiration and the potential evaporation of intercepted water, and the
// potential evaporation of the soil, by Penman-Monteith (several layers, day
// and night parts), Hamon, Wendling or Haude (one layer, daily or longer
// steps).  It also prepares the clear-sky and the exposure-corrected global
// radiation, the relative sunshine duration and the cloudiness.
//
// Grids of others it changes in place: it replaces "global_radiation" by the
// exposure-corrected value and, for daily Penman-Monteith steps, writes the
// day temperature into the temperature grid and the night temperature into
// "temperature_night"; the real evapotranspiration lowers "soil_storage" and
// the ponding storage (the soil model's), the snow evaporation the snow
// model's solid storage.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/memory_handling.h"
#include "core/open_zone_runs.h"
#include "core/row_zone_sums.h"
#include "core/teilmodellklasse.h"
#include "core/zonalstatistic.h"
#include "vertical/pet_methods.h"
#include "vertical/real_et.h"

namespace vandra {

struct statistic_grid;

// The real and snow steps' own double sums since set-up per zone of the
// module's zone table (index 1..n), mm times the cells' weights: real
// transpiration drawn from the soil and from the ponds of lake cells, soil
// evaporation (from the soil), snow evaporation from the snow storage and
// from the snow on glaciers, and the interception evaporation the total
// includes.  With an energy-balance snow method the snow evaporation is the
// snow model's vapour exchange (negative where vapour deposits on the snow),
// counted by the real step that adds it to the total.  total = the sum of the layer-0 real evapotranspiration.
struct real_et_balance {
    double from_soil = 0, from_pond = 0, soil_evaporation = 0, snow_evaporation = 0, glacier_snow_evaporation = 0,
           interception = 0, total = 0;
};

class verdunstungsmodellklasse : public teilmodellklasse {
public:
    // error: 0 on success, else the code after its FATAL entry; 103 for
    // anything unexpected.  Failures of the module base are thrown.
    verdunstungsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~verdunstungsmodellklasse() override = default;

    // Real roots of x² + p·x + q = 0, x1 ≤ x2: 2, 1 (double root) or 0 (both 0).
    virtual int SolveQuadratic(double& x1, double& x2, double p, double q) const;
    // hPa, T in °C.
    virtual double SaturationVapourPressure(double temperature) const;

    // When on: finds "soil_storage" and "available_soil_moisture" and keeps
    // them; returns the second (null when off).
    virtual read_only_grid TakeSoilGrids();
    // When on, keeps the grid; returns the switch.
    virtual int SetRadiationCorrection(read_only_grid grid);
    // When on, keeps the snow model's solid snow storage; returns the switch.
    virtual int SetSnowStorage(double** grid);
    virtual void SetSnowMethod(int method) { snow_method = method; }
    // The open-water parameters of the lake section, when a grid "lake_codes" exists.
    virtual void ReadLakeSection(std::string_view section);
    virtual void PotentialStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void SnowEvaporationStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void RealStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of every statistic of the module.
    virtual void FlushStatistics();
    void release() override;

    read_only_grid radiation_correction = nullptr;  // the radiation correction's
    double** snow_storage = nullptr;  // the snow model's; lowered here by the snow evaporation
    double** soil_storage = nullptr;  // the soil model's "soil_storage"; lowered here by the real evapotranspiration
    read_only_grid available_soil_moisture = nullptr;
    int snow_method = 0;
    std::vector<real_et_balance> balance;  // 0..n

    // The open-water settings of the lake section; the lake grids are set only with the switch on.
    int lake_switch = 0;
    int lake_initialisation = 0;
    double albedo_open_water = 0, z0_open_water = 0;
    read_only_grid lake_codes = nullptr;
    double** ponding = nullptr;  // lowered here by the real evapotranspiration of lake cells

    // Settings of the section.
    int method = 1;
    int layers = 1;  // N
    monthly_table pec{}, fh{}, amplitude{};
    double fk = 0;
    std::array<double, 4> c{}, cs{};
    double x0 = 0;
    double tau_a = 0, tau_b = 0, z_a = 0, f_day = 0, annual = 0;

    // Availability of the input grids.
    enum input_flag : unsigned {
        has_air_pressure = 1,
        has_landuse0 = 2,
        has_radiation = 4,
        has_sunshine = 8,
        has_wind = 16,
        has_humidity = 32,
        has_vapour_pressure = 64,
        has_temperature = 128,
    };
    unsigned inputs = 0;
    bool radiation_is_net = false;

private:
    struct output_grid {
        matrix_2d owner;
        int index = 0;
        std::unique_ptr<zonalstatistic> statistic;
        double** rows() const { return owner.rows(); }
    };
    struct statistic_line {
        std::string file;
        int code = 0;
    };
    struct step_values;
    struct potential_rows;
    struct cell_memo;
    struct real_rows;

    void construct();
    void read_section();
    void check_coefficients();
    void take_inputs();
    void register_outputs();
    void make_output(output_grid& out, const std::string& name, const std::string& file, int code,
                     int rows_first, int rows_last);
    void make_statistic(output_grid& out, const statistic_line& line, const std::string& title,
                        const std::string& text, int decimals);
    // The cells of a row, and the zone sums of the statistics of the step
    // from them (in column order, as one pass over the grid after the cells gives).
    void potential_row(int row, const step_values& v, const std::vector<statistic_grid>& statistics);
    void potential_cell(int row, int col, const step_values& v, const potential_rows& g, cell_memo& memo);
    void penman_monteith_cell(int row, int col, const step_values& v, const potential_rows& g, cell_memo& memo,
                              double r, double rsn, double s);
    // Open water: both lake grids set, "lake_codes" above 0 and water in the pond.
    bool lake_cell(int row, int col) const;
    double glacier_share(int row, int col) const;
    double cell_weight(int row, int col) const;
    void take_real_inputs();
    void log_step(const char* label) const;
    void snow_cell(int row, int col, std::vector<double>& potentials, open_zone_runs& runs);
    void real_row(int row);
    void real_cell(int row, int col, const real_rows& g, std::span<real_et_layer> layer_values, open_zone_runs& runs);
    // The grids of the layers for this step's cell loop (step_layers).
    void take_step_layers();
    void close_statistic(output_grid& g, int quantity);

    // Input grids (others').
    double** temperature = nullptr;
    double** temperature_night = nullptr;
    double** temperature_14 = nullptr;
    const double* const* elevation = nullptr;
    double** radiation = nullptr;  // overwritten with the corrected value when the correction exists
    const double* const* sunshine = nullptr;
    const double* const* vapour_pressure = nullptr;
    const double* const* humidity = nullptr;
    const double* const* air_pressure = nullptr;
    const double* const* wind = nullptr;
    const double* const* albedo = nullptr;
    const double* const* evaporation_resistance = nullptr;
    const double* const* landuse0 = nullptr;
    struct layer_inputs {
        const double* const* landuse = nullptr;
        const double* const* lai = nullptr;
        const double* const* root_depth = nullptr;
        const double* const* coverage = nullptr;
        const double* const* canopy = nullptr;
        const double* const* interception = nullptr;
        const double* const* roughness = nullptr;
    };
    std::vector<layer_inputs> layer_grids;  // 1..N
    // The grids of every layer 0..N a potential step reads and writes, taken before its cell loop.
    struct step_layer {
        layer_inputs in;
        double** pot_transpiration = nullptr;
        double** pot_interception = nullptr;
        double** real_transpiration = nullptr;
    };
    std::vector<step_layer> step_layers;
    // Light extinction and resistance increment per multilayer code.
    std::vector<std::array<double, 2>> multilayer_values;

    // Outputs: layers 0..N.
    std::vector<output_grid> pot_transpiration, real_transpiration, pot_interception;
    output_grid pot_evaporation, real_evaporation, snow_evaporation, corrected_radiation, cloudiness, ssd_temp;
    statistic_line etp_stat, etr_stat, eip_stat, evap_stat, evar_stat, snow_stat, rgex_stat, cloud_stat;
    std::string etp_file, etr_file, eip_file, evap_file, evar_file, snow_file;
    int etp_code = 0, etr_code = 0, eip_code = 0, evap_code = 0, evar_code = 0, snow_code = 0;

    // The real and snow steps.
    const double* const* glacier = nullptr;
    const double* const* interception_evaporation = nullptr;  // the interception's layer-0 total, once found
    bool glacier_grids_looked_up = false;
    double** glacier_snow_evaporation = nullptr;  // "SnowEvaporation_onGlacier"
    double** glacier_snow_storage = nullptr;      // "SolidSnowStorage_onGlacier"
    row_zone_sums sums;
    std::vector<char> active;  // per quantity of sums

    // Carried from step to step.
    std::vector<double> cos_zenith;  // of the sub-steps, sized from the step
    double tau = 0;
    bool in_day = false;
    int day_steps = 0;
};

}  // namespace vandra
