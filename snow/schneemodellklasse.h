#pragma once
// The snow model ("[snow_model]"): a snow cover of a solid and a liquid store
// in every cell.  Each step it splits precipitation into snow and rain, melts
// by the temperature index (methods 1, 10), the temperature-wind index (2,
// 13), the radiation/temperature index with rain on snow and refreezing (3,
// 4) or the energy balance of the snow surface with its pack and surface
// temperatures ("snowtemp", "surftemp", methods 5, 6, 7, 11), lets out what the
// cover cannot hold, ages the snow and sets the albedo; where the pool holds
// the permafrost grids it follows the thaw depth.  The per-cell physics is
// snow/melt_cell.h, snow/energy_balance.h and snow/permafrost_thaw.h.  The
// slide methods (6 to 9, 12, 14) then let snow slide down steep slopes
// within each zone (snow/snow_slides.h), on one thread from the highest cell
// down.  Other method numbers store snow and never melt it.
//
// Glaciers ("[ice_firn]", where the pool holds "ice_firn" or
// "GlacierizedCells"): a glacierized cell keeps snow on its non-glacier part
// (the snow grids) and, for the dynamic methods 11 to 13, on its glacier part;
// once that snow is gone ice and firn melt (snow/glacier_melt.h).  The melt
// of each subbasin passes three linear storages (snow/glacier_storage.h)
// whose outflow goes into the soil model's glacier-runoff array (written
// here; the soil model adds it to the subbasin's runoff).  The dynamic
// glaciers close their year on the evaluation day: the snow left on them
// becomes firn, deep snow elsewhere new glaciers (snow/firn_formation.h), and
// the glaciers of the list change their extent (snow/glacier_list.h,
// snow/glacier_change.h).  The glacier part is snow/schneemodellklasse_glacier.cpp.
//
// Grids of others it changes in place: it overwrites "albedo", lowers the
// layer-1 "root_depth" to the thaw depth (from the land use's value, which it
// keeps, so the root depth comes back as the ground thaws deeper), and raises
// the precipitation input by the wind deposition of methods 10 and 13 (a
// source of water: see snow_balance).  The evapotranspiration lowers
// "snowstorage_solid" by the snow evaporation before the step; for the
// energy balance it leaves the snow alone, and the module writes the
// step's vapour exchange into "snow_evaporation" (where that grid exists).
//
// The state carries to a later run through the state grids' files
// ("readgrid forr storage grids" = 1) and the "[snow_model]" section of the
// storage file (its glacier storages), handed to the driver's writer when
// the module is released.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/row_zone_sums.h"
#include "core/storage_file_writer.h"
#include "core/teilmodellklasse.h"
#include "core/zonalstatistic.h"
#include "snow/firn_formation.h"
#include "snow/glacier_list.h"
#include "snow/glacier_melt.h"
#include "snow/glacier_storage.h"
#include "snow/landuse_albedo_table.h"
#include "snow/melt_cell.h"
#include "snow/permafrost_thaw.h"
#include "snow/snow_slides.h"

namespace vandra {

struct series_failure;

// The title and the decimals of one of the module's statistic files.
struct statistic_head {
    const char* title;
    int decimals;
};

// The module's own sums since set-up per zone of its zone table (index
// 1..n), mm times the cells' weights: the precipitation that reached the
// cover (the wind deposit included, which is also kept apart, being water the
// deposition makes), its outflow and the snow evaporation the
// evapotranspiration took from it.  input = outflow + evaporation + change of
// the storage (solid + liquid).
//
// On a glacierized cell these count the non-glacier cover for the whole
// cell; the glacier part is in glacier_balance.
struct snow_balance {
    double input = 0, deposited = 0, outflow = 0, evaporation = 0;
    double annual = 0;  // the change of the cover by the close of the glacier years (see glacier_balance)
};

// The glacier terms per subbasin of "zonegrid_soilmodel" (index 1..n) since
// set-up, mm over the subbasin: what melted from the ice (an unbounded store:
// a source of water), from the firn layers and from the snow on the glacier,
// which is what entered the three storages, and the glacier runoff they gave
// off (what the soil model's array received).  Their content is
// glacier_storage_volume(): storage + inflow = outflow + change, each step.
//
// At the close of a glacier year (dynamic glaciers) the snow of the glacier
// parts becomes firn, snow beyond the limit moves onto the glaciers and the
// glacier shares change: `annual` is what that changed of the subbasin's
// glacier snow and firn (glacier_stock), `dropped_firn` the part of it that
// left with the deepest firn layer.  The covers outside the glaciers change
// by snow_balance::annual of their zone at the same time.
//
// With the snow and rain on the glacier parts (`input`) and what evaporated
// from their snow (`evaporation`), per subbasin and over any period:
// change of glacier_stock + change of glacier_storage_volume = input −
// evaporation + ice_melt − runoff + annual (the static glaciers keep no
// firn: their firn_melt comes from an unbounded store like the ice).
struct glacier_balance {
    double ice_melt = 0, firn_melt = 0, snow_melt = 0, runoff = 0;
    double annual = 0, dropped_firn = 0;
    double input = 0, evaporation = 0;
};

class schneemodellklasse : public teilmodellklasse {
public:
    // error: 0, or the code after its FATAL entry: 11 control file not
    // closed, 12 no free grid, 17 a missing value, 28 lake grid without a
    // pond grid, 33 a missing grid, 80 a permafrost method other than 1, 100
    // a part not built, 404-408 the checks of the extra lines, a grid
    // reader's code; 80 the glacier checks, 84 a glacier in two subbasins;
    // 103 anything unexpected.
    schneemodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~schneemodellklasse() override = default;

    // When on, keeps the grid; returns the switch.
    virtual int SetRadiationCorrection(read_only_grid grid);
    // "snowstorage_solid" when on, else null.
    virtual double** GetSolidSnowStorage() const { return module_switch > 0 ? solid_storage : nullptr; }
    // The snow method when the switch is above 0, else 0.
    virtual int GetSnowMethod() const { return module_switch > 0 ? method : 0; }
    // When on and not chosen yet: the throughfall of layer 0 when interception
    // runs first (else "precipitation"), else "precipitation"; 33 without it.
    virtual void SetPrecipitationSource(bool interception_first);
    // The lake switch of the lake section and the lake and pond grids: a
    // ponded lake cell takes all precipitation as rain.
    virtual void ConnectLakes(std::string_view section);
    // When on: keeps the soil model's per-subbasin table that receives the
    // glacier runoff, and writes the storage section at the end; returns the switch.
    virtual int SetGlacierRunoffTarget(double** table);
    // The driver's writer of the storage file; without one no section is written.
    virtual void SetStorageWriter(storage_file_writer* writer) { storage_writer = writer; }
    // Storage mode 2 or 4 (or no name): nothing read or written; otherwise
    // the name is kept for the end of the run and, unless the mode is 0, the
    // glacier storages would be read (none without glaciers).
    virtual void ReadSnowStorage(const std::string& file_name, int mode);
    // Hands "[snow_model]" to the storage writer.
    virtual void WriteSnowStorage(bool append);
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of the statistic files.
    virtual void WriteStatistics();
    void release() override;

    // Called through the object, so a derived class may replace them.
    virtual double SeasonalMeltFactor(std::int64_t day, std::int64_t month) const;
    virtual double SaturationVapourPressure(double t) const { return saturation_vapour_pressure_ice(t); }

    // Solid plus liquid snow storage per zone (index 1..n), mm times the cells' weights.
    std::vector<double> zone_storage() const;
    // Water in the three glacier storages per subbasin (index 1..n), mm over the subbasin.
    std::vector<double> glacier_storage_volume() const;
    // Per subbasin (index 1..n), mm over it: the snow on the glacier parts and
    // their firn, weighted by the glacier shares.
    std::vector<double> glacier_stock() const;
    // The glacier list of the dynamic glaciers, else null.
    const glacier_list* GlacierList() const { return glaciers.get(); }
    // Seasonal radiation factors of snow/firn and of ice of the day.
    virtual double SnowRadiationFactor(std::int64_t day, std::int64_t month) const;
    virtual double IceRadiationFactor(std::int64_t day, std::int64_t month) const;

    // "[ice_firn]"; glacier_method 0 without a glacier grid.
    int glacier_method = 0;
    glacier_melt_settings glacier;  // its T0 and n are the snow model's
    double Aice_min = 0, Aice_max = 0, Asnow_min = 0, Asnow_max = 0;
    double kice_els = 0, kfirn_els = 0, ksnow_els = 0;
    glacier_storage initial_storage;
    int read_glacier_grids = 0;
    int firn_levels = 0;
    double firn_base = 0, deltafirnper100m = 0;
    int GMBEvalDay = 0, GMBEvalMonth = 0;
    double VAscaling = 0, VAexponent = 0;
    int numElevBands = 0, extraWeightFactorBand0 = 0;
    double debris_scaling = 1;
    double maxSnowPackToCreateGlacier = 1000, relSizeNewGlacier = 0.25;
    // Per subbasin 1..n: the glacierized flag, the sums of f and of 1 - f, the storages.
    std::vector<char> glaciated;
    std::vector<double> glacier_share_sum, other_share_sum;
    std::vector<glacier_storage> glacier_storages;
    std::vector<glacier_balance> glacier_balances;

    int method = 0;
    melt_settings melt;
    albedo_settings albedo_values;
    double z0 = 0, RMFMIN = 0, RMFMAX = 0;
    int read_storage_grids = 0;  // 1: the state grids are read from their files
    // The extra lines of methods above 4.
    double maxDepositionSlope = 0, maxDepositionFactor = 0, minSlideSlope = 0, slideMassFrac = 0;
    double LWINcorr = 1, LWOUTcorr = 1, EnBalScaling = 1;
    // Permafrost, when the pool holds its grids.
    bool permafrost = false;
    permafrost_settings permafrost_values;
    double reduced_k_sat = 0;
    int lake_switch = 0;

    read_only_grid radiation_correction = nullptr;  // the radiation correction's
    double** solid_storage = nullptr;  // "snowstorage_solid"; the evapotranspiration's snow evaporation lowers it
    double** glacier_runoff = nullptr;  // the soil model's per-subbasin table (no glaciers: untouched)
    bool interception_first = false;
    bool write_storage = false;
    std::string storage_file_name;
    int subbasin_count = 0;  // of "zonegrid_soilmodel", for the storage section
    std::vector<snow_balance> balance;  // 0..n

    // Owned grids, in the order they take pool entries.
    // Owned grids; the pack and surface temperatures of the energy balance
    // and then the grids of the slides take their entries after the snow age.
    enum owned { g_solid, g_liquid, g_total, g_days, g_age, g_snow, g_rain, g_outflow, g_melt, g_snowtemp, g_surftemp,
                 g_max_deposition, g_order_row, g_order_col, g_input, g_mobile, g_deposition, owned_grids };
    // Statistics, in file order; the thaw depth last.
    enum statistic_kind { s_outflow, s_melt, s_storage, s_days, s_age, s_snow, s_rain, s_albedo, s_snowtemp,
                          s_surftemp, s_input, s_mobile, s_deposition, s_thaw, statistics };
    // Glacier grids, in the order they take pool entries (the firn stack
    // between the melt grids and the mass balance).
    // The row sums after the statistics: four balance quantities, then the
    // snow outside glaciers.
    static constexpr int without_glaciers_quantity = statistics + 4;
    enum glacier_grid { gg_firn_melt, gg_ice_melt, gg_mass_balance, gg_old_mass_balance, gg_solid_on, gg_liquid_on,
                        gg_total_on, gg_surftemp_on, gg_snowtemp_on, gg_cells_old, gg_codes_old, gg_snowmelt_on,
                        gg_evaporation_on, glacier_grid_count };
    // Glacier statistics, in file order; "snow_storage_in_mm_WITHOUT_GLACIERS_"
    // has the zones of the reference grid, the others the subbasins.
    enum glacier_statistic { gs_firn, gs_ice, gs_snow_on_ice, gs_total, gs_without, gs_firn_we, gs_balance_subbasin,
                             gs_balance_glacier, glacier_statistics };

private:
    struct output_grid {
        matrix_2d owner;
        int index = 0;
        double** rows() const { return owner.rows(); }
    };
    struct file_line {
        std::string file;
        int code = 0;
    };

    void construct();
    void read_section();
    void read_extra_lines();
    void take_inputs();
    // Read: holes get hole_value; else start_value where the reference grid has a value.
    void make_grid(output_grid& out, const std::string& name, const file_line& file, bool read,
                   double hole_value = 0.0, double start_value = 0.0);
    void make_statistic(statistic_kind k, const file_line& line, const std::string& title, int decimals);
    void setup_permafrost();
    bool energy_balance() const { return melt_kind_of(method) == melt_kind::energy_balance; }
    void setup_slides();
    void slide();
    // The cell's statistic values from its grids, in file order.
    using statistic_values = std::array<double, statistics>;
    statistic_values cell_statistic_values(int row, int col) const;
    // zone and w: the cell's zone record and its own weight.
    void add_statistics(int row, int col, int zone, double w, const statistic_values& values);
    // The cell's step with its inputs in `in` (the step's common values
    // besides); with_statistics: its statistics follow at once.  A failed
    // land-use albedo throws and leaves its reason in failure.
    void cell(int row, int col, snow_cell_inputs& in, bool with_statistics, series_failure& failure);
    double landuse_albedo(int row, int col, series_failure& failure) const;
    double** grid_rows(owned g) const { return grids[g].rows(); }

    // The glacier part (snow/schneemodellklasse_glacier.cpp).
    void setup_glaciers();
    void read_glacier_section();
    void check_glacier_grids();
    void make_glacier_grids();
    void build_glacier_records();
    bool dynamic_glaciers() const { return is_dynamic_glacier_method(glacier_method); }
    bool onglacier_temperatures() const { return dynamic_glaciers() && energy_balance(); }
    double glacier_fraction(int row, int col) const;
    // The step of a glacierized cell (f > 0).
    snow_cell_result glacierized_cell(int row, int col, const snow_cell_inputs& in, const snow_cell_state& state);
    void begin_glacier_step();
    void add_glacier_statistics(int row, int col);
    void glacier_storage_step_all();
    // The close of the glacier year when the step ends it: firn, new
    // glaciers, the change of extent, the renewed subbasin records.
    void annual_glacier_pass(std::int64_t hour, std::int64_t day, std::int64_t month);
    glacier_grids glacier_view();
    firn_grids firn_view();
    void write_glacier_grids();
    void release_glaciers();
    double** glacier_rows(glacier_grid g) const { return glacier_grid_data[g].rows(); }
    int subbasin_of(int row, int col) const;

    std::array<file_line, owned_grids> grid_files;
    std::array<file_line, statistics> statistic_files;
    std::array<output_grid, owned_grids> grids;
    std::array<std::unique_ptr<zonalstatistic>, statistics> stats;
    std::array<char, statistics> stat_on{};
    row_zone_sums sums;

    double** precipitation = nullptr;  // raised in place by the wind deposition
    const double* const* temperature = nullptr;
    const double* const* night_temperature = nullptr;
    const double* const* wind_speed = nullptr;
    const double* const* vapour_pressure = nullptr;
    const double* const* deposition_index = nullptr;
    double** snow_evaporation = nullptr;  // the energy balance writes it
    // The energy balance's weather, and the measured surface temperature (optional).
    const double* const* cloudiness = nullptr;
    const double* const* air_humidity = nullptr;
    const double* const* slope_radiation = nullptr;
    const double* const* measured_surface = nullptr;
    // Slides: the shares to the four neighbours, the slope and the largest
    // deposition (the pool's, or owned), and the cells from the highest down.
    const double* const* slide_fraction[4] = {nullptr, nullptr, nullptr, nullptr};
    const double* const* slope_angle = nullptr;
    const double* const* max_deposition = nullptr;
    std::vector<cell_position> slide_order;
    const double* const* landuse1 = nullptr;
    const double* const* elevation = nullptr;
    double** albedo = nullptr;
    const double* const* lake_codes = nullptr;
    const double* const* ponding = nullptr;
    storage_file_writer* storage_writer = nullptr;

    // Permafrost grids: the pool's, or owned where the pool has no day counts.
    const double* const* thaw_coefficient = nullptr;
    double** thaw_depth = nullptr;
    double** snow_free_days = nullptr;
    double** snow_cover_days = nullptr;
    double** root_depth = nullptr;  // "root_depth1", the configuration's
    output_grid own_free_days, own_cover_days;
    // The land use's root depth of layer 1, and what this module wrote there:
    // a value that differs from the written one is the land use's new value.
    matrix_2d landuse_root, written_root;

    double step_melt_factor = 0;
    landuse_albedo_table landuse_albedos;  // of the step's date

    // Glaciers.
    double** glacier_grid_values = nullptr;  // "ice_firn" or "GlacierizedCells"
    double** glacier_codes = nullptr;        // "GlacierCodes"
    const double* const* debris = nullptr;
    const double* const* glacier_radiation = nullptr;
    zone_ranking subbasins;  // of "zonegrid_soilmodel", the zones of the glacier storages
    std::array<output_grid, glacier_grid_count> glacier_grid_data;
    std::array<file_line, glacier_grid_count> glacier_files;
    matrix_3d firn_stack;  // layers 0..firn_levels, layer 0 the sum
    int firn_index = 0;
    file_line firn_file;
    std::array<file_line, glacier_statistics> glacier_statistic_files;
    std::array<std::unique_ptr<zonalstatistic>, glacier_statistics> glacier_stats;
    std::array<char, glacier_statistics> glacier_stat_on{};
    row_zone_sums glacier_sums;  // per subbasin
    std::unique_ptr<glacier_list> glaciers;  // dynamic glaciers
    matrix_2d dropped_firn;  // of the last close of the year, mm over the glacierized part
    glacier_recession recession;
    double step_snow_factor = 0, step_ice_factor = 0;
};

}  // namespace vandra
