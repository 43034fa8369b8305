/*
 * Runs the snow cover over the grid. Construction reads the control section, fetches the input
 * grids and creates the module's own grids and statistics; the setters then connect precipitation,
 * lakes and the radiation correction before ComputeStep is called for each time step. A step first
 * settles what all cells share, then computes the cells row by row, lets snow slide where the
 * method asks for it, and finally turns the row sums into zone statistics and a running balance.
 * The grids carry the pack from step to step, and cells also write back into grids they took as
 * input, such as precipitation, albedo and root depth.
 */
#include "snow/schneemodellklasse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "config/configuration_settings.h"
#include "config/landuse_series.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"
#include "core/parallel_rows.h"
#include "core/storage_section_reader.h"
#include "snow/snow_storage_section.h"

namespace vandra {

namespace {

// These codes are thrown as plain int. During construction the constructor catches them and
// returns them through its error argument; from later calls such as ConnectLakes or
// ReadSnowStorage they reach the caller as exceptions.
constexpr int no_free_grid_code = 12;
constexpr int extra_lines_code = 404;
constexpr int deposition_slope_code = 405;
constexpr int deposition_factor_code = 406;
constexpr int slide_slope_code = 407;
constexpr int slide_and_radiation_code = 408;
constexpr int permafrost_method_code = 80;
constexpr int lake_file_code = 28;
constexpr int storage_code = 71;

// Writes v unless the cell holds its bits already: the lines of a grid that
// a step leaves as they were (no rain, no melt, the days of a lasting
// cover) are then not written back to memory.
inline void set_if_changed(double& cell, double v) {
    // Comparing bits instead of values still replaces 0.0 by -0.0, and it leaves a cell alone that
    // holds the same NaN already, which a comparison with != would rewrite in each step.
    if (std::bit_cast<std::uint64_t>(cell) != std::bit_cast<std::uint64_t>(v)) cell = v;
}

// Indexed by the owned enumeration, so a new grid needs its name at the matching position. Other
// code finds the grids in the pool under these names.
constexpr const char* grid_names_owned[] = {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total",
                                            "days_snow",         "snow_age",           "snow_fraction",
                                            "rain_fraction",     "snowcover_outflow",  "melt_from_snowcover",
                                            "snowtemp",          "surftemp",           "max_deposition",
                                            "elev_order_row",    "elev_order_col",     "input_mass",
                                            "mobile_mass",       "deposition"};
// Indexed by statistic_kind, with the number of decimals after each title. cell_statistic_values
// and the list at the end of cell() give their values in this same order, so the three lists have
// to change together.
constexpr statistic_head statistic_heads[] = {
    {"snow_melt_(effective_outflow_from_snow_cover)___", 4},
    {"snow_melt_only(effective_outflow_from_snow_cover)___", 4},
    {"snow_storage_in_mm___", 3},
    {"snow_days____", 3},
    {"snow_age____", 3},
    {"p_snow____", 3},
    {"p_rain____", 3},
    {"albedo____", 3},
    {"snowtemp____", 3},
    {"surftemp____", 3},
    {"input_mass____", 3},
    {"mobile_mass____", 3},
    {"deposition____", 3},
    {"thaw_depth_in_m_", 4},
};

// Balance quantities, after the statistics in the row sums.
constexpr int statistic_count = schneemodellklasse::statistics;
// The row sums hold one slot per quantity: with N statistics, the slots 0 to N-1 are theirs, N to
// N+3 belong to the balance and N+4 to the snow outside glaciers.
constexpr int b_input = statistic_count, b_deposited = statistic_count + 1, b_outflow = statistic_count + 2,
              b_evaporation = statistic_count + 3, balance_end = statistic_count + 4;
// Then the snow outside glaciers, which has the zones of the reference grid.
constexpr int q_without_glaciers = schneemodellklasse::without_glaciers_quantity, snow_quantities = q_without_glaciers + 1;
// The last slot is declared in the class and the balance slots here. A balance quantity added on
// one side only stops the build instead of mixing two sums.
static_assert(q_without_glaciers == balance_end);

// The pack and surface temperatures a warm start takes where their files have none, K.
constexpr double stored_temperature_default = 273.16;
// At the start of a step a cover above this much has the albedo of snow.
constexpr double snow_albedo_mm = 2.5;

const char* const lake_rule = "\n\n=======================================\n";

}  // namespace

// No exception leaves the module's own set-up: a thrown code is passed on in error, and anything
// else becomes 103. Without a zone index, or with the module switched off, nothing is built and
// error stays 0, so the other public methods test module_switch themselves.
schneemodellklasse::schneemodellklasse(int& error, diagnostics_log& log, const module_setup& setup)
    : teilmodellklasse(log, setup) {
    error = 0;
    if (setup.zone_index == nullptr || module_switch <= 0) return;
    try {
        construct();
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
}

// The order of the calls matters. read_section supplies the method that decides which statistics,
// inputs and grids are needed, and take_inputs has to run before the grids are made because
// setup_slides already reads slope_angle and elevation.
void schneemodellklasse::construct() {
    log() << "file " << "snowmod" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    subbasins = rank_zones();
    subbasin_count = subbasins.zone_count;
    take_partition_grids();
    read_section();
    close_control_file();
    // The loop stops before s_thaw because the file line of that statistic stands in the
    // [permafrost] section; setup_permafrost creates it. A statistic skipped here keeps an empty
    // slot, which ComputeStep treats as switched off.
    for (int k = 0; k < s_thaw; ++k) {
        if ((k == s_snowtemp || k == s_surftemp) && !energy_balance()) continue;
        if ((k == s_input || k == s_mobile || k == s_deposition) && !is_slide_method(method)) continue;
        make_statistic(static_cast<statistic_kind>(k), statistic_files[static_cast<std::size_t>(k)],
                       statistic_heads[k].title, statistic_heads[k].decimals);
    }
    // One of the two grids is enough to turn the glacier part on.
    const bool glaciers =
        find_grid(grid_names::ice_firn, false) != 0 || find_grid(grid_names::glacierized_cells, false) != 0;
    if (glaciers) setup_glaciers();
    take_inputs();
    // The list fixes the order in which the grids are created and registered. g_input only marks
    // the place of the slide grids, which setup_slides creates together, along with the deposition
    // limit and the cell order.
    for (owned g : {g_solid, g_liquid, g_total, g_days, g_age, g_snowtemp, g_surftemp, g_input, g_snow, g_rain,
                    g_outflow, g_melt}) {
        if (g == g_input) {
            if (is_slide_method(method)) setup_slides();
            continue;
        }
        const bool temperature = g == g_snowtemp || g == g_surftemp;
        if (temperature && !energy_balance()) continue;
        // The state is read back at a warm start; the step's amounts start empty.
        const bool state = g == g_solid || g == g_liquid || g == g_total || g == g_days || g == g_age || temperature;
        // The two temperature defaults differ: a hole in a stored file becomes 273.16 K, while a
        // cold start begins with nodata, which add_statistics leaves out of the temperature sums.
        make_grid(grids[g], grid_names_owned[g], grid_files[g], state && read_storage_grids == 1,
                  temperature ? stored_temperature_default : 0.0, temperature ? nodata : 0.0);
    }
    solid_storage = grid_rows(g_solid);
    if (glaciers) make_glacier_grids();
    // Both grids are required, otherwise the permafrost part stays off. setup_permafrost opens the
    // control file again for its own section, which is why the file was closed right after
    // read_section.
    if (find_grid("ThawCoeffPermaFrost", false) != 0 && find_grid("PermafrostThawDepth", false) != 0)
        setup_permafrost();
    // With T0 = 0.5 and T0R = 0, for example, T0R is raised to 0.5. This has to happen before the
    // first step, since snow_share takes T0R from melt in each call.
    if (melt.T0 > melt.T0R) {
        log() << "ERROR: \n-----------------------------------------------------------------------\n"
              << "   T0R (threshold temperature rain/snow) < T0 (threshold temperature snow melt)  \n"
              << "   because these thresholds are contradicting each other, T0R was set to T0!                    \n"
              << "-----------------------------------------------------------------------" << "[end-entry]";
        melt.T0R = melt.T0;
    }
    write_storage = false;
    melt.steps_per_day = steps_per_day;
    // Filled by position, so the order must follow the fields of energy_balance_settings. It comes
    // after read_section because the two long-wave factors and the scaling are read there for
    // methods above 4; the other methods leave them at their initial values.
    melt.energy = energy_balance_settings{LWINcorr, LWOUTcorr, EnBalScaling, melt.T0, time_step};
    balance.assign(static_cast<std::size_t>(zone_count) + 1, snow_balance{});
}

// The reads follow the order of the entries in the control section. Moving, adding or dropping one
// shifts the entries after it into the wrong parameters, so the sequence here is the file format.
void schneemodellklasse::read_section() {
    std::string rest;
    read_value(method, "method for ", rest);
    // The method is held twice: the class uses its own copy to choose inputs, grids and slides,
    // and the cell functions use the one in melt. Both must name the same method.
    melt.method = method;
    read_value(melt.transzone, "transzone for ", rest);
    read_value(melt.T0R, "T0R for ", rest);
    read_value(melt.T0, "T0 for ", rest);
    read_value(melt.CWH, "CWH for ", rest);
    read_value(melt.CRFR, "CRFR for ", rest);
    read_value(melt.C0, "C0 for ", rest);
    read_value(melt.C1, "C1 for ", rest);
    read_value(melt.C2, "C2 for ", rest);
    read_value(z0, "z0 for ", rest);
    read_value(RMFMIN, "RMFMIN for ", rest);
    read_value(RMFMAX, "RMFMAX for ", rest);
    read_value(albedo_values.old_snow, "ALBsnow_min for ", rest);
    read_value(albedo_values.fresh_snow, "ALBsnow_max for ", rest);
    // A grid needs two reads, first the file name and then the write code, whereas a statistic
    // gets both in a single read through stat_line.
    auto grid_line = [&](owned g, const char* name_prompt, const char* code_prompt) {
        read_value(grid_files[g].file, name_prompt, rest);
        read_value(grid_files[g].code, code_prompt, rest);
    };
    auto stat_line = [&](statistic_kind k, const char* prompt) {
        read_two_values(statistic_files[k].file, statistic_files[k].code, prompt, rest);
    };
    grid_line(g_rain, "Name of the rain-grid for ", "Writegrid of rain-grid for ");
    stat_line(s_rain, "Name of the rain statistics for ");
    grid_line(g_snow, "Name of the snow grid for ", "Writegrid of the snow grid for ");
    stat_line(s_snow, "Name of the snow statistics for ");
    grid_line(g_days, "Name of the snowdays grid for ", "Writegrid of the snowdays grid for ");
    stat_line(s_days, "Name of the snowdays statistics for ");
    grid_line(g_age, "Name of the snow age grid for ", "Writegrid of the snow age grid for ");
    stat_line(s_age, "Name of the snow age statistics for ");
    stat_line(s_albedo, "name of the albedo statistics for ");
    grid_line(g_outflow, "Name of the snow outflow grid for ", "Writegrid of the snow outflow grid for ");
    stat_line(s_outflow, "Name of the snow outflow statistics for ");
    grid_line(g_melt, "Name of the snow melt only outflow grid for ",
              "Writegrid of the snow melt only outflow grid for ");
    stat_line(s_melt, "Name of the snow melt only outflow statistics for ");
    grid_line(g_solid, "Name of the snow storage grids for ", "Writegrid of the snow storage grids for ");
    grid_line(g_liquid, "Name of the liquid storage grids for ", "Writegrid of the liquid storage grids for ");
    stat_line(s_storage, "Name of the total snow storage statistics for ");
    grid_line(g_total, "name of the total snow storage grid for ", "Writegrid of the total snow storage grid for ");
    read_value(read_storage_grids, "readgrid forr storage grids for ", rest);
    // The additional block belongs to methods above 4 in general, not just to the energy balance:
    // methods 8 and 12 melt by an index but need the slide parameters from it.
    if (method > 4) read_extra_lines();
}

// Reads the temperature, slide and long-wave entries and checks the parameters as they come. The
// first line is taken raw, so that a section without this block is recognised before values are
// assigned; the first parameter out of range ends the construction with its code.
void schneemodellklasse::read_extra_lines() {
    std::string line;
    // The line of the snow pack temperature grid; a line that is (nearly) empty is not one.
    std::getline(control_file(), line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() < 3) {
        log() << "FATAL: cannot read additional parameters for snow model methods 5 to 11 from "
              << control_file_name() << "[end-entry]";
        throw extra_lines_code;
    }
    std::string rest;
    // The name ends at the first blank or tab and the rest of the line is dropped. A line without
    // either is used whole, and one that starts with a blank gives an empty name.
    grid_files[g_snowtemp].file = line.substr(0, line.find_first_of(" \t"));
    read_value(grid_files[g_snowtemp].code, "Writegrid of the snow pack temperature grid for ", rest);
    read_two_values(statistic_files[s_snowtemp].file, statistic_files[s_snowtemp].code,
                    "Name of the snow pack temperature statistics for ", rest);
    read_value(grid_files[g_surftemp].file, "Name of the snow surface temperature grid for ", rest);
    read_value(grid_files[g_surftemp].code, "Writegrid of the snow surface temperature grid for ", rest);
    read_two_values(statistic_files[s_surftemp].file, statistic_files[s_surftemp].code,
                    "Name of the snow surface temperature statistics for ", rest);
    read_value(grid_files[g_input].file, "Name of the input mass grid for ", rest);
    read_value(grid_files[g_input].code, "Writegrid of the input mass grid for ", rest);
    read_two_values(statistic_files[s_input].file, statistic_files[s_input].code,
                    "Name of the input mass statistics for ", rest);
    read_value(grid_files[g_mobile].file, "Name of the mobile mass grid for ", rest);
    read_value(grid_files[g_mobile].code, "Writegrid of the mobile mass grid for ", rest);
    read_two_values(statistic_files[s_mobile].file, statistic_files[s_mobile].code,
                    "Name of the mobile mass statistics for ", rest);
    read_value(grid_files[g_deposition].file, "Name of the deposition grid for ", rest);
    read_value(grid_files[g_deposition].code, "Writegrid of the deposition grid for ", rest);
    read_two_values(statistic_files[s_deposition].file, statistic_files[s_deposition].code,
                    "Name of the deposition statistics for ", rest);

    // Never returns: it logs the value and throws, so the statements after a check can rely on the
    // parameter being in range.
    const auto refuse = [&](const char* message, double value, int error_code) {
        log() << message << value << "[end-entry]";
        throw error_code;
    };
    read_value(maxDepositionSlope, "maximum slope for deposition for ", rest);
    // 0 is refused as well: the redistribution divides by it.
    if (!(maxDepositionSlope > 0 && maxDepositionSlope <= 90))
        refuse("FATAL: maxDepositionSlope not within parameter bounds of [0...90] Here: ", maxDepositionSlope,
               deposition_slope_code);
    read_value(maxDepositionFactor, "maximum deposition factor for ", rest);
    // There is no upper limit, so infinity is accepted here.
    if (!(maxDepositionFactor > 0) || std::isnan(maxDepositionFactor))
        refuse("FATAL: maxDepositionFactor not within parameter bounds of (0...inf). Here: ", maxDepositionFactor,
               deposition_factor_code);
    read_value(minSlideSlope, "minimum slope for slides for ", rest);
    // The range is tested in negated form so that NaN is refused too, as it fails both
    // comparisons. Unlike the deposition slope, 0 is valid here.
    if (!(minSlideSlope >= 0 && minSlideSlope <= 90))
        refuse("FATAL: minSlideSlope not within parameter bounds of [0...90]. Here: ", minSlideSlope,
               slide_slope_code);
    read_value(slideMassFrac, "slide mass fraction for ", rest);
    // This check and the two on the long-wave factors share one code, so only the logged text
    // tells which of the three values was refused.
    if (!(slideMassFrac > 0 && slideMassFrac <= 1))
        refuse("FATAL: slideMassFrac not within parameter bounds of (0...1.0]. Here: ", slideMassFrac,
               slide_and_radiation_code);
    read_value(LWINcorr, "incoming long wave radiation correction factor for ", rest);
    if (!(LWINcorr > 0 && LWINcorr <= 3.0))
        refuse("FATAL: incoming long wave radiation correction factor LWINcorr not within parameter bounds of "
               "(0...3.0]. Here: ",
               LWINcorr, slide_and_radiation_code);
    read_value(LWOUTcorr, "outgoing long wave radiation correction factor for ", rest);
    if (!(LWOUTcorr > 0 && LWOUTcorr <= 3.0))
        refuse("FATAL: outgoing long wave radiation correction factor LWOUTcorr not within parameter bounds of "
               "(0...3.0]. Here: ",
               LWOUTcorr, slide_and_radiation_code);
    // The scaling is optional and read into a local first, so a scan that fails cannot leave a
    // half-read value in the member. Anything but exactly one value read leads to the warning and
    // to 1.0.
    double scaling = 1.0;
    if (scan_values(control_file(), rest, {&scaling}) == 1) {
        EnBalScaling = scaling;
    } else {
        log() << "WARNING: \n------------- warning: -------------\n"
              << "Could not read the optional parameter EnBalScaling (double),\n"
              << "for snow melt methods with energy baöance that will be used for scaling the energy balance (i.e. "
                 "affect melt rates)\n"
              << "Setting default values of 1.0" << "[end-entry]";
        EnBalScaling = 1.0;
    }
}

// Keeps row pointers to the input grids so that cell() needs no lookup by name. What a method
// doesn't use, and optional grids that are absent, are not assigned here; cell() recognises them
// by a null pointer, so a new conditional input needs such a test as well.
void schneemodellklasse::take_inputs() {
    auto required = [&](std::string_view name) -> double** { return grid(grid_index(name)).data; };
    albedo = required(grid_names::albedo);
    if (const int k = find_grid("snow_evaporation", false); k != 0) snow_evaporation = grid(k).data;
    if (energy_balance()) {
        cloudiness = required("cloudiness");
        air_humidity = required(grid_names::air_humidity);
        slope_radiation = required("AspectCorrectedGlobalRadiation");
        if (const int k = find_grid("surfacetemperature", false); k != 0) measured_surface = grid(k).data;
    }
    // Even a layer count of 0 asks for the first layer. Its codes are the ones landuse_albedo
    // uses; the grids of deeper layers are looked up but not kept.
    const int layers = configuration != nullptr ? std::max(1, configuration->landuseLayerCount) : 1;
    for (int l = 1; l <= layers; ++l) {
        double** g = required(grid_names::of_layer(grid_names::landuse, l));
        if (l == 1) landuse1 = g;
    }
    elevation = required(grid_names::elevation_model);
    if (method == 4) vapour_pressure = required(grid_names::vapor_pressure);
    const melt_kind kind = melt_kind_of(method);
    // Only the temperature index does without wind. A method number without a melt method also
    // asks for the wind grid, since its kind is none.
    if (kind != melt_kind::temperature_index) wind_speed = required(grid_names::wind_speed);
    temperature = grid(grid_index_of_three(grid_names::corr_temperature, grid_names::temperature,
                                           grid_names::temperature_14))
                      .data;
    // A step of up to 720 minutes isn't split, so the night pointer is set to the step's own
    // temperature and cell() can read it without a test. The limit has to agree with day_and_night
    // in ComputeStep: a 1440-minute step needs the real night grid, a 60-minute step does not.
    night_temperature = time_step > 720.0 ? required(grid_names::temperature_night) : temperature;
    if (is_deposition_method(method)) deposition_index = required("deposition_index");
    if (is_slide_method(method)) {
        // The grid names count from 1 and the array from 0: slide_fraction[0] holds slidefraction1
        // and slide_fraction[3] holds slidefraction4.
        for (int k = 0; k < 4; ++k) slide_fraction[k] = required("slidefraction" + std::to_string(k + 1));
        slope_angle = required(grid_names::slope_angle);
    }
}

// Creates one grid owned by this module and registers it in the pool. hole_value matters only when
// the grid is read from its file; start_value only when it is not, and then it fills the cells
// inside the reference grid while those outside get nodata.
void schneemodellklasse::make_grid(output_grid& out, const std::string& name, const file_line& file, bool read,
                                   double hole_value, double start_value) {
    const int k = free_grid_index();
    if (k == grid_pool::no_free_entry) {
        log() << "FATAL: no free grid left. Please contact the author to set the number of available grids to a "
                 "larger number "
              << grid_pool::reported_capacity << "[end-entry]";
        throw no_free_grid_code;
    }
    if (read) {
        // A hole in the file is an empty cover (temperatures: a melting one).
        read_grid(*this, file.file, out.owner, fill_with_value, true, true, hole_value, false, true, 0, true);
    } else {
        out.owner = matrix(1, nrows, 1, ncols, nrows);
        double** m = out.owner.rows();
        const double nd = nodata;
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) m[i][j] = reference_grid[i][j] == nd ? nd : start_value;
        });
    }
    // The pool gets the row pointers while out.owner keeps the memory, so release() has to give up
    // the pool entry before it frees the matrix. The index is stored last and marks a grid that
    // really is registered.
    register_grid(k, file.file, out.owner.rows(), nullptr, 0, name, file.code, 1, nrows);
    out.index = k;
}

// The statistic moves into its slot only after its header is written. A slot that is never filled
// stays null, and ComputeStep, WriteStatistics and release() test for that.
void schneemodellklasse::make_statistic(statistic_kind k, const file_line& line, const std::string& title,
                                        int decimals) {
    int error = 0;
    auto s = std::make_unique<zonalstatistic>(error, log(), output_files, output_file_count, rel_cell_area, nrows,
                                              ncols, zone_table, zone_count, line.code, decimals, line.file,
                                              default_output_directory, output_list_count, output_list);
    // The statistic reports its failure through the local variable; throwing the code lets the
    // constructor of this module return it to its caller.
    if (error != 0) throw error;
    s->write_header(title, name(), output_files, output_file_count);
    stats[static_cast<std::size_t>(k)] = std::move(s);
}

// Connects the thaw grids, reads the [permafrost] section and prepares the bookkeeping of the root
// depth. The root depth of the first layer is a grid shared with the land use: this module lowers
// it in place while the ground is frozen below.
void schneemodellklasse::setup_permafrost() {
    auto required = [&](std::string_view name) -> double** { return grid(grid_index(name)).data; };
    thaw_coefficient = required("ThawCoeffPermaFrost");
    thaw_depth = required("PermafrostThawDepth");
    root_depth = required(grid_names::of_layer(grid_names::root_depth, 1));
    // A day counter that already exists in the pool is used as it is. Otherwise the module makes
    // its own, starting at 0 days in each cell, and release() frees it; own_free_days and
    // own_cover_days stay empty in the first case.
    auto day_count = [&](const char* name, output_grid& own) -> double** {
        if (const int k = find_grid(name, false); k != 0) return grid(k).data;
        make_grid(own, name, file_line{}, false);
        return own.rows();
    };
    snow_free_days = day_count("SnowFreeDaysGrid", own_free_days);
    snow_cover_days = day_count("SnowCoverDaysGrid", own_cover_days);

    open_control_file();
    find_section("[permafrost]", true);
    std::string rest;
    int permafrost_method = 0;
    read_value(permafrost_method, "Permafrost-Method for ", rest);
    if (permafrost_method != 1) {
        log() << "FATAL: method for permafrost melt must be 1 (alpha*sqrt(time))" << "[end-entry]";
        throw permafrost_method_code;
    }
    read_value(permafrost_values.min_snow_age_refreeze, "Min_Snow_Age_Refreeze for ", rest);
    read_value(permafrost_values.max_swe_snow_free, "Max_SWE_SnowFree for ", rest);
    file_line stat;
    read_two_values(stat.file, stat.code, "name of thaw depth statistics file ", rest);
    read_value(reduced_k_sat, "reduced k_sat (in m/s)", rest);
    make_statistic(s_thaw, stat, statistic_heads[s_thaw].title, statistic_heads[s_thaw].decimals);
    close_control_file();

    // The root depth as the land use has set it so far.
    landuse_root = matrix(1, nrows, 1, ncols, nrows);
    // cell() overwrites root_depth with the thaw-limited value, so the land use's own depth and
    // the value written last are kept apart from it. Both start equal to the grid, so the first
    // step doesn't mistake its content for a change.
    written_root = matrix(1, nrows, 1, ncols, nrows);
    for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) {
            landuse_root[i][j] = root_depth[i][j];
            written_root[i][j] = root_depth[i][j];
        }
    });
    // Switched on last, because cell() uses the thaw grids and both root matrices without further
    // tests once this is set.
    permafrost = true;
}

// Only the grid is kept, not a copy made here, so it has to stay valid while steps are computed.
// The returned switch tells the caller whether the module took it.
int schneemodellklasse::SetRadiationCorrection(read_only_grid grid_data) {
    if (module_switch > 0) radiation_correction = grid_data;
    return module_switch;
}

// The grid is chosen once: after an earlier call, or after a step that fell back to plain
// precipitation, only the flag changes. The choice also decides which grid is modified, because
// cell() writes the amount after wind deposition back through this pointer.
void schneemodellklasse::SetPrecipitationSource(bool flag) {
    if (module_switch <= 0) return;
    interception_first = flag;
    if (precipitation != nullptr) return;
    const int k = flag ? grid_index_of_three(grid_names::of_layer("throughfall", 0), "precipitation", "precipitation")
                       : grid_index("precipitation");
    precipitation = grid(k).data;
}

// Lets cell() treat ponded lake cells as taking all precipitation as rain. Without a lake grid, or
// with the flow control parameter at 0, lake_codes isn't assigned and the cells are treated like
// land.
void schneemodellklasse::ConnectLakes(std::string_view section) {
    if (module_switch <= 0) return;
    const int codes = find_grid(grid_names::lake_codes, false);
    if (codes == 0) {
        log() << "INFO: no LAKE-grid was found in " << name() << "\n"
              << "Lake modelling is switched off for " << name() << "." << "[end-entry]";
        return;
    }
    open_control_file();
    find_section(section, true);
    read_value(lake_switch, "flow control parameter for ");
    if (lake_switch != 0) {
        // The ponding grid may be registered under either of two names; the second is tried only
        // if the first is absent.
        int pond = find_grid("ponding_storage", false);
        if (pond == 0) pond = find_grid(grid_names::ponding_storage_top, false);
        if (pond == 0) {
            log() << "FATAL: " << lake_rule << "!!!! ERROR !!!! \n\n"
                  << "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                  << "\nboth grids as well as the MAXPOND grid must be present." << lake_rule << "[end-entry]";
            throw lake_file_code;
        }
        // Both pointers are set together. cell() tests only lake_codes for null before it reads
        // ponding as well, so one must not be set without the other.
        lake_codes = grid(codes).data;
        ponding = grid(pond).data;
    }
    close_control_file();
}

// Besides keeping the table, this turns on write_storage, which construct() leaves off; release()
// hands over the storage section only when it is set. The call therefore has to come after
// construction.
int schneemodellklasse::SetGlacierRunoffTarget(double** table) {
    if (module_switch > 0) {
        glacier_runoff = table;
        write_storage = true;
    }
    return module_switch;
}

// Modes 2 and 4 do nothing. In the other modes the name is remembered even if nothing is read,
// since WriteSnowStorage does not run without it; mode 0 ends there.
void schneemodellklasse::ReadSnowStorage(const std::string& file_name, int mode) {
    if (module_switch <= 0 || mode == 2 || mode == 4 || file_name.empty()) return;
    storage_file_name = file_name;
    // The section holds the glacier storages only; a run without glaciers has none to read.
    if (mode == 0 || glacier_method == 0) return;
    const std::string file = prefix_directory(initial_state_directory, file_name);
    // A file that cannot be opened, or one without the section, only costs the warm start and
    // gives a warning. A section that is found but doesn't fit the subbasins or breaks off is
    // fatal.
    storage_section_reader in;
    if (!in.open(file)) {
        log() << "WARNING: in snow/glacier model: error opening storage content file " << file
              << file_failure_text(file, in.open_error()) << "[end-entry]";
        log() << "WARNING: glacier model will be run with cold start initialization values" << "[end-entry]";
        return;
    }
    if (!in.find_header(snow_section_header)) {
        log() << "WARNING: in snow/glacier model: [snow_model] not found in storage content file " << file
              << "[end-entry]";
        log() << "WARNING: glacier model will be run with cold start initialization values" << "[end-entry]";
        return;
    }
    snow_storage_reading r = read_snow_storage_section(in, subbasin_count);
    if (r.result == snow_storage_reading::mismatch) {
        log() << "FATAL: (snow model) error in storage file content reading " << r.what
              << ":\nvalue in actual control is:   " << r.expected << "\nbut value in storage file is: " << r.found
              << "\nVandra throws..." << "[end-entry]";
        throw storage_code;
    }
    if (r.result == snow_storage_reading::damaged) {
        log() << "FATAL: (snow model) error in storage file content reading " << r.what << ":\nthe section "
              << snow_section_header << " of " << file << " ends or breaks off in line " << r.line
              << "\nVandra throws..." << "[end-entry]";
        throw storage_code;
    }
    // Assigned only after both checks, so storages from a rejected section never replace the
    // current ones.
    glacier_storages = std::move(r.storages);
}

// Builds the text of the section and hands it to storage_writer, if there is one and
// ReadSnowStorage has been given a file name. The argument has no influence.
void schneemodellklasse::WriteSnowStorage(bool) {
    if (storage_writer == nullptr || module_switch <= 0 || storage_file_name.empty()) return;
    // Without glaciers every storage is 0.
    const std::vector<glacier_storage> none(static_cast<std::size_t>(subbasin_count) + 1);
    storage_writer->hand_in(storage_file_writer::section::snow,
                            snow_storage_section_text(glacier_method != 0 ? glacier_storages : none));
}

// The month is limited to 1 to 12 before its length is looked up. With RMFMIN = 1 and RMFMAX = 2,
// 21 June gives day 21 + 5 · 30 = 171; the sine of 91 · 0.017214206 is almost 1, so the factor is
// about 1.5 + 0.5 = 2.
double schneemodellklasse::SeasonalMeltFactor(std::int64_t day, std::int64_t month) const {
    const int m = static_cast<int>(std::clamp<std::int64_t>(month, 1, 12));
    return seasonal_factor(static_cast<int>(day), m, month_length(m), RMFMIN, RMFMAX);
}

// Without a land-use table the cell keeps what its albedo grid holds. Otherwise the land-use code
// and the altitude decide, and failure receives the details of an evaluation that fails, so that
// ComputeStep can log them after the parallel loop.
double schneemodellklasse::landuse_albedo(int i, int j, series_failure& failure) const {
    if (configuration == nullptr || configuration->landuseTable == nullptr || landuse1 == nullptr) return albedo[i][j];
    return landuse_albedos.at(failure, landuse1[i][j], elevation[i][j], i, j, nodata);
}

// The date is set even when the module is off. Everything the cells share, such as the melt
// factors, the albedo table and the day share, is settled before the row loop, because the cells
// only read it; statistics, balance and grid output follow once all rows are finished.
void schneemodellklasse::ComputeStep(std::int64_t hour, std::int64_t day_of_month, std::int64_t month_of_year,
                                     std::int64_t year_value) {
    set_date(year_value, month_of_year, day_of_month, hour);
    start_step(hour, day_of_month, month_of_year, year_value);
    if (module_switch <= 0) return;
    if (precipitation == nullptr) precipitation = grid(grid_index("precipitation")).data;
    step_melt_factor = SeasonalMeltFactor(day_of_month, month_of_year);
    landuse_albedos.resolve(configuration != nullptr ? configuration->landuseTable : nullptr, day(), month(), year());
    if (glacier_method != 0) {
        step_snow_factor = SnowRadiationFactor(day_of_month, month_of_year);
        step_ice_factor = IceRadiationFactor(day_of_month, month_of_year);
    }
    const std::int64_t clock_hour = hour;
    // day_share() takes no arguments, so the shifted hour is placed in step_hour for the duration
    // of the call and the clock hour is put back afterwards. Truncation goes towards zero: hour 12
    // with a shift of -0.5 gives 11, and hour 0 with the same shift stays 0.
    step_hour = static_cast<std::int64_t>(
        std::trunc(static_cast<double>(hour) + (configuration != nullptr ? configuration->timeShift : 0.0)));
    day_share();
    step_hour = clock_hour;

    snow_cell_inputs common;
    common.nodata = nodata;
    // Stays nodata unless a grid of measured surface temperatures exists; cell() then overwrites
    // it for each cell.
    common.measured_surface = nodata;
    common.day_and_night = time_step > 720.0;
    common.night_share = night_share;
    common.day_share = day_share_value;
    common.melt_factor = step_melt_factor;

    // The sums are kept by row, so rows computed at the same time never add to the same slot. They
    // have to be cleared before the first cell of the step.
    sums.reset(first_row, last_row, snow_quantities);
    for (int k = 0; k < statistics; ++k) {
        const zonalstatistic* s = stats[static_cast<std::size_t>(k)].get();
        // Worked out once per step, so that the cells test a flag instead of asking the statistic
        // object each time.
        stat_on[static_cast<std::size_t>(k)] = s != nullptr && s->ok() && s->mode() >= 1;
    }
    if (glacier_method != 0) begin_glacier_step();

    // The slides move snow after every cell's step, so their statistics
    // need a pass of their own; without them each cell adds its statistics
    // right after its step.
    const bool slides = is_slide_method(method);
    const int rows = last_row - first_row + 1;
    // One char per row and not a vector<bool>: the latter packs several flags into a byte, and
    // rows running at the same time would then write to shared memory.
    std::vector<char> row_failed(static_cast<std::size_t>(std::max(rows, 0)), 0);
    std::vector<series_failure> row_failure(row_failed.size());
    try {
        for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
            const auto r = static_cast<std::size_t>(i - first_row);
            // Where the extents are known, a row runs only from its first to its last column of
            // interest; an empty list means the full width. The cells in between still need
            // selected().
            const int c0 = row_extent.empty() ? 1 : row_extent[static_cast<std::size_t>(i)].first;
            const int c1 = row_extent.empty() ? ncols : row_extent[static_cast<std::size_t>(i)].second;
            try {
                // Each row works on its own copy, since cell() fills in the values of its cell and
                // rows may run in parallel.
                snow_cell_inputs in = common;
                for (int j = c0; j <= c1; ++j)
                    if (selected(i, j)) cell(i, j, in, !slides, row_failure[r]);
            } catch (...) {
                row_failed[r] = 1;
                throw;
            }
        });
    } catch (int) {
        // Several rows may have failed in the same loop; only the failure of the lowest marked row
        // is logged, and the code then goes on to the caller. Exceptions that are not an int
        // bypass this handler and are not logged here.
        for (std::size_t r = 0; r < row_failed.size(); ++r) {
            if (row_failed[r] == 0) continue;
            logSeriesFailure(log(), row_failure[r]);
            break;
        }
        throw;
    }

    if (slides) {
        slide();
        // The values are read back from the grids here, because slide() works on the solid, liquid
        // and total storages after cell() has written them. The results cell() had at hand would
        // be out of date.
        for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
            const int c0 = row_extent.empty() ? 1 : row_extent[static_cast<std::size_t>(i)].first;
            const int c1 = row_extent.empty() ? ncols : row_extent[static_cast<std::size_t>(i)].second;
            for (int j = c0; j <= c1; ++j)
                if (selected(i, j))
                    add_statistics(i, j, zone_of(i, j), statistic_cell_weight(rel_cell_area, i, j),
                                   cell_statistic_values(i, j));
        });
    }

    // The statistics one after the other: they share the zone table.
    for (int k = 0; k < statistics; ++k) {
        if (stat_on[static_cast<std::size_t>(k)] == 0) continue;
        zonalstatistic& s = *stats[static_cast<std::size_t>(k)];
        s.begin_step();
        sums.add_to(zone_table, k);
        s.end_step(year_value, month_of_year, day_of_month, hour);
    }
    if (glacier_stat_on[gs_without] != 0) {
        zonalstatistic& s = *glacier_stats[gs_without];
        s.begin_step();
        sums.add_to(zone_table, q_without_glaciers);
        s.end_step(year_value, month_of_year, day_of_month, hour);
    }
    if (glacier_method != 0) {
        glacier_storage_step_all();
        annual_glacier_pass(hour, day_of_month, month_of_year);
    }
    zone_records totals(static_cast<std::size_t>(zone_count) + 1, zone_record{});
    // The totals are cleared for each quantity because add_to adds to what is there. The balance
    // itself is not cleared: it runs on from construct() over all steps, with the same zone index
    // as the totals.
    for (int b = b_input; b < balance_end; ++b) {
        for (zone_record& z : totals) z.fill(0);
        sums.add_to(totals, b);
        for (std::size_t z = 0; z < totals.size(); ++z) {
            const double v = totals[z][zone_field::cell_count];
            snow_balance& t = balance[z];
            switch (b) {
                case b_input: t.input += v; break;
                case b_deposited: t.deposited += v; break;
                case b_outflow: t.outflow += v; break;
                // The loop covers four quantities, so what remains here is b_evaporation.
                default: t.evaporation += v; break;
            }
        }
    }
    for (owned g : {g_total, g_solid, g_liquid, g_days, g_age, g_snow, g_rain, g_outflow, g_melt})
        write_result_grids(grids[g].index, 1, false);
    // The conditions of these two blocks repeat those under which construct() made the grids; for
    // other methods they do not exist. A change on one side needs the same change on the other.
    if (is_slide_method(method)) {
        for (owned g : {g_input, g_mobile, g_deposition}) write_result_grids(grids[g].index, 1, false);
    }
    if (energy_balance()) {
        for (owned g : {g_snowtemp, g_surftemp}) write_result_grids(grids[g].index, 1, false);
    }
    if (glacier_method != 0) write_glacier_grids();
}

// Prepares what slide() needs and stays the same from step to step: the deposition limit of each
// cell and the order of the cells. Needs slope_angle and elevation, so take_inputs must have run.
void schneemodellklasse::setup_slides() {
    // A grid supplied from elsewhere takes precedence. Only without one is the limit derived from
    // the slope with the two deposition parameters.
    if (const int k = find_grid("max_deposition", false); k != 0) {
        max_deposition = grid(k).data;
    } else {
        make_grid(grids[g_max_deposition], grid_names_owned[g_max_deposition], file_line{}, false);
        double** m = grids[g_max_deposition].rows();
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) {
                if (reference_grid[i][j] != nodata)
                    m[i][j] = max_deposition_of(slope_angle[i][j], maxDepositionSlope, maxDepositionFactor);
            }
        });
        max_deposition = m;
    }
    // Computed once and used again by slide() in each step. It covers the cells inside the
    // reference grid, the same cells that are counted below, so the running position k stays
    // within it.
    slide_order = elevation_order(reference_grid, elevation, nrows, ncols, nodata);
    make_grid(grids[g_order_row], grid_names_owned[g_order_row], file_line{}, false, 0.0, nodata);
    make_grid(grids[g_order_col], grid_names_owned[g_order_col], file_line{}, false, 0.0, nodata);
    // At the k-th cell in row-by-row order, the k-th highest cell: each row
    // starts at the count of the cells of the rows above it.
    std::vector<std::size_t> row_start(static_cast<std::size_t>(nrows) + 2, 0);
    for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
        std::size_t cells = 0;
        for (int j = 1; j <= ncols; ++j) cells += reference_grid[i][j] != nodata;
        // Each row writes only the slot after its own, so the counting can run in parallel.
        row_start[static_cast<std::size_t>(i) + 1] = cells;
    });
    // Turns the counts into starting positions. Rows with 3, 0 and 2 cells have left 3, 0 and 2 in
    // the slots 2 to 4; after the loop the rows start at 0, 3 and 3, and slot 4 holds the total of
    // 5. This is why the vector has nrows + 2 entries.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(nrows); ++i) row_start[i + 1] += row_start[i];
    double** order_row = grid_rows(g_order_row);
    double** order_col = grid_rows(g_order_col);
    for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
        std::size_t k = row_start[static_cast<std::size_t>(i)];
        for (int j = 1; j <= ncols; ++j) {
            if (reference_grid[i][j] == nodata) continue;
            order_row[i][j] = slide_order[k].row;
            order_col[i][j] = slide_order[k].col;
            ++k;
        }
    });
    for (owned g : {g_input, g_mobile, g_deposition}) make_grid(grids[g], grid_names_owned[g], grid_files[g], false);
}

// Bundles the grids for slide_snow, which changes the storages in place. Snow crosses row
// boundaries here, so this cannot be part of the row loop and has to wait until the last cell of
// the step is done.
void schneemodellklasse::slide() {
    slide_grids g;
    g.nrows = nrows;
    g.ncols = ncols;
    g.nodata = nodata;
    g.zone = reference_grid;
    for (int k = 0; k < 4; ++k) g.fraction[k] = slide_fraction[k];
    g.slope = slope_angle;
    g.max_deposition = max_deposition;
    g.solid = grid_rows(g_solid);
    g.liquid = grid_rows(g_liquid);
    g.total = grid_rows(g_total);
    g.input_mass = grid_rows(g_input);
    g.mobile_mass = grid_rows(g_mobile);
    g.deposition = grid_rows(g_deposition);
    slide_snow(slide_settings{minSlideSlope, slideMassFrac}, slide_order, g);
}

// Gives the statistics of a finished cell from the grids. The conditions do more than choose a
// filler: they keep value() from reading temperature or slide grids that were not created for the
// method.
schneemodellklasse::statistic_values schneemodellklasse::cell_statistic_values(int i, int j) const {
    const bool balance_melt = energy_balance(), slides = is_slide_method(method);
    auto value = [&](owned g) { return grid_rows(g)[i][j]; };
    return {value(g_outflow),
            value(g_melt),
            value(g_total),
            value(g_days),
            value(g_age),
            value(g_snow),
            value(g_rain),
            albedo[i][j],
            balance_melt ? value(g_snowtemp) : nodata,
            balance_melt ? value(g_surftemp) : nodata,
            slides ? value(g_input) : 0.0,
            slides ? value(g_mobile) : 0.0,
            slides ? value(g_deposition) : 0.0,
            permafrost ? thaw_depth[i][j] : 0.0};
}

// A temperature must exceed nodata + 1 to count: with nodata = -9999, a value of -9998 or less is
// left out and 270 K is added. The other statistics take each cell, including those with zeros.
void schneemodellklasse::add_statistics(int i, int j, int zone, double w, const statistic_values& values) {
    for (int k = 0; k < statistics; ++k) {
        if (stat_on[static_cast<std::size_t>(k)] == 0) continue;
        const double v = values[static_cast<std::size_t>(k)];
        // The temperatures only where there is snow.
        if ((k == s_snowtemp || k == s_surftemp) && !(v > nodata + 1)) continue;
        sums.add(i, k, zone, v, 1, w);
    }
    if (glacier_method != 0) add_glacier_statistics(i, j);
}

// Computes one cell: it gathers the inputs, runs the step for open or glacierized ground, writes
// the state back and adds the balance. Its own writes go to position i, j and to the sums of row
// i, which is what allows rows to run side by side; a write to a neighbouring cell would break
// this.
void schneemodellklasse::cell(int i, int j, snow_cell_inputs& in, bool with_statistics, series_failure& failure) {
    // Every value of a cell is set here, or is the step's common one.
    in.landuse_albedo = 0;
    in.precipitation = precipitation[i][j];
    in.temperature = temperature[i][j];
    in.night_temperature = night_temperature[i][j];
    if (wind_speed != nullptr) in.wind_speed = wind_speed[i][j];
    if (vapour_pressure != nullptr) in.vapour_pressure = vapour_pressure[i][j];
    // A correction of 1.4 becomes 1.2, so half of the radiation is corrected. Without the grid the
    // factor keeps its default of 1.
    if (radiation_correction != nullptr) in.radiation_factor = (radiation_correction[i][j] + 1.0) / 2.0;
    if (deposition_index != nullptr) in.deposition_index = deposition_index[i][j];
    in.ponded_lake = lake_codes != nullptr && lake_codes[i][j] > 0 && ponding[i][j] > 0;

    // References into the grids: the step works on the copy in state, and the new values are
    // written through them afterwards.
    double& S = grid_rows(g_solid)[i][j];
    double& L = grid_rows(g_liquid)[i][j];
    double& age = grid_rows(g_age)[i][j];
    snow_cell_state state{{S, L}, age, {}};
    const bool balance_melt = energy_balance();
    // The land use's albedo is needed at the start and at the end of the
    // step: its code, altitude and date stay, so it is evaluated once.
    bool landuse_known = false;
    double landuse = 0;
    // Evaluated on demand, since the evaluation can be costly or fail: a cell that stays under
    // snow never asks for it.
    auto landuse_value = [&] {
        if (!landuse_known) {
            landuse = landuse_albedo(i, j, failure);
            landuse_known = true;
        }
        return landuse;
    };
    if (balance_melt) {
        in.weather.humidity = air_humidity[i][j];
        in.weather.cloudiness = cloudiness[i][j];
        in.weather.wind_speed = in.wind_speed;
        in.weather.radiation = slope_radiation[i][j];
        in.weather.elevation = elevation[i][j];
        if (measured_surface != nullptr) in.measured_surface = measured_surface[i][j];
        // The albedo at the start of the step: the land use's without a snow cover.
        if (!(S + L > snow_albedo_mm)) in.landuse_albedo = landuse_value();
        state.temperatures = {grid_rows(g_snowtemp)[i][j], grid_rows(g_surftemp)[i][j]};
    }
    bool glacierized = false;
    if (glacier_method != 0) {
        // Cleared in each cell before the step, so that one without ice does not keep the melt of
        // an earlier step.
        glacier_rows(gg_firn_melt)[i][j] = 0;
        glacier_rows(gg_ice_melt)[i][j] = 0;
        if (dynamic_glaciers()) {
            glacier_rows(gg_snowmelt_on)[i][j] = 0;
            glacier_rows(gg_cells_old)[i][j] = glacier_grid_values[i][j];
        }
        glacierized = glacier_fraction(i, j) > 0;
    }
    // Both ways deliver the same kind of result, so everything below, from the write-back to the
    // balance, is shared between them.
    const snow_cell_result r =
        glacierized ? glacierized_cell(i, j, in, state) : SnowCellStep(melt, albedo_values, in, state);
    set_if_changed(S, r.state.pack.solid);
    set_if_changed(L, r.state.pack.liquid);
    // Written without a comparison, as the age grows or is reset in each step and hardly ever
    // stays the same.
    age = r.state.age;
    if (balance_melt) {
        set_if_changed(grid_rows(g_snowtemp)[i][j], r.state.temperatures.pack);
        set_if_changed(grid_rows(g_surftemp)[i][j], r.state.temperatures.surface);
        // The evapotranspiration leaves the snow of these methods alone.
        if (snow_evaporation != nullptr) set_if_changed(snow_evaporation[i][j], r.evaporation);
    }
    // The input grid takes over the amount including wind deposition. With an index of 0.5 and 10
    // mm falling entirely as snow, 5 mm are added and the grid then holds 15 mm for whoever reads
    // it later in the step.
    set_if_changed(precipitation[i][j], r.precipitation);
    set_if_changed(grid_rows(g_total)[i][j], r.total);
    set_if_changed(grid_rows(g_snow)[i][j], r.snow);
    set_if_changed(grid_rows(g_rain)[i][j], r.rain);
    set_if_changed(grid_rows(g_outflow)[i][j], r.outflow);
    set_if_changed(grid_rows(g_melt)[i][j], r.melt_only);
    set_if_changed(grid_rows(g_days)[i][j], r.days);
    // For a cell without a cover r.albedo may be no more than the 0 set at the top, so the land
    // use's value is fetched here. The limits differ: a cover of 4 mm starts an energy-balance
    // step with the albedo of snow, but if it still has 4 mm at the end the cell gets that of the
    // land use.
    const double albedo_value = counts_as_snow_cover(r.total) ? r.albedo : landuse_value();
    set_if_changed(albedo[i][j], albedo_value);

    if (permafrost) {
        permafrost_state p{snow_cover_days[i][j], snow_free_days[i][j], thaw_depth[i][j]};
        p = thaw_step(permafrost_values, p, thaw_coefficient[i][j], r.total, steps_per_day);
        snow_cover_days[i][j] = p.snow_cover_days;
        snow_free_days[i][j] = p.snow_free_days;
        thaw_depth[i][j] = p.thaw_depth;
        const double thaw = p.thaw_depth;
        // A value other than the one written last is the land use's new one.
        double& root = root_depth[i][j];
        // With a land-use depth of 1.2 m and 0.5 m thawed, 0.5 is written. If the grid still holds
        // 0.5 in the next step, 1.2 remains the limit and the roots follow the thaw to 0.8 m; if
        // the land use has set 1.0 meanwhile, that becomes the new limit. The comparison is exact
        // because written_root holds the very value that was stored.
        if (root != written_root[i][j]) landuse_root[i][j] = root;
        root = thaw_limited_root_depth(landuse_root[i][j], thaw);
        written_root[i][j] = root;
    }

    // The balance, then the statistics, from the values just written.
    const int zone = zone_of(i, j);
    const double w = statistic_cell_weight(rel_cell_area, i, j);
    // The input already contains the wind deposition, and b_deposited states how much of it that
    // was; adding the two would count it twice.
    sums.add(i, b_input, zone, r.precipitation, 1, w);
    if (r.deposited != 0) sums.add(i, b_deposited, zone, r.deposited, 1, w);
    sums.add(i, b_outflow, zone, r.outflow, 1, w);
    if (balance_melt) {
        // The energy balance supplies its own vapour loss, which may be negative when vapour is
        // deposited. For the other methods the balance takes what the snow_evaporation grid holds,
        // leaving out nodata.
        sums.add(i, b_evaporation, zone, r.evaporation, 1, w);
    } else if (snow_evaporation != nullptr && snow_evaporation[i][j] > nodata) {
        sums.add(i, b_evaporation, zone, snow_evaporation[i][j], 1, w);
    }
    // Only without slides, whose amounts are then 0.
    if (!with_statistics) return;
    add_statistics(i, j, zone, w,
                   {r.outflow, r.melt_only, r.total, r.days, r.state.age, r.snow, r.rain, albedo_value,
                    balance_melt ? r.state.temperatures.pack : nodata,
                    balance_melt ? r.state.temperatures.surface : nodata, 0.0, 0.0, 0.0,
                    permafrost ? thaw_depth[i][j] : 0.0});
}

// An area-weighted sum of the solid and liquid stores, not a mean: two cells of weight 1 with 10
// and 30 mm give 40. It is formed from the current grids, so snow moved by slides counts in the
// zone it has reached.
std::vector<double> schneemodellklasse::zone_storage() const {
    std::vector<double> sum(static_cast<std::size_t>(zone_count) + 1, 0.0);
    if (module_switch <= 0) return sum;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            if (!selected(i, j)) continue;
            sum[static_cast<std::size_t>(zone_of(i, j))] +=
                statistic_cell_weight(rel_cell_area, i, j) * (grid_rows(g_solid)[i][j] + grid_rows(g_liquid)[i][j]);
        }
    }
    return sum;
}

void schneemodellklasse::WriteStatistics() {
    if (module_switch <= 0) return;
    for (auto& s : stats)
        if (s) s->write_rows();
    for (auto& s : glacier_stats)
        if (s) s->write_rows();
}

void schneemodellklasse::release() {
    if (module_switch >= 1) {
        // Has to come before release_glaciers(), while glacier_storages still holds the values
        // that go into the section.
        if (write_storage) WriteSnowStorage(true);
        release_glaciers();
        for (auto& s : stats) {
            if (s) s->release_statistic();
            s.reset();
        }
        for (output_grid* g : {&grids[g_solid], &grids[g_liquid], &grids[g_total], &grids[g_days], &grids[g_age],
                               &grids[g_snow], &grids[g_rain], &grids[g_outflow], &grids[g_melt],
                               &grids[g_snowtemp], &grids[g_surftemp], &grids[g_max_deposition],
                               &grids[g_order_row], &grids[g_order_col], &grids[g_input], &grids[g_mobile],
                               &grids[g_deposition], &own_free_days,
                               &own_cover_days}) {
            // The pool entry goes first, then the memory behind it, so the pool never points to
            // freed rows. An index of 0 marks a grid that was not created or is already released.
            if (g->index != 0 && has_pool()) release_grid(g->index);
            g->index = 0;
            g->owner.reset();
        }
        // Pointed into the solid storage, whose memory has just been freed.
        solid_storage = nullptr;
    }
    teilmodellklasse::release();
}

}  // namespace vandra
