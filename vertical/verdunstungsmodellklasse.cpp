/*
 * Computes potential evapotranspiration cell by cell with one of four methods, picked by a number
 * in the control file. The constructor reads and checks the settings, looks up the input grids by
 * name and registers the output grids with their zonal statistics. PotentialStep then prepares the
 * values a whole step shares, runs the rows, and feeds the statistics; potential_cell settles
 * radiation and sunshine and hands method 1 on to penman_monteith_cell. Sunshine summed in
 * ssd_temp by day carries over to the night steps that follow, so steps shorter than 720 minutes
 * have to run in time order.
 */
#include "vertical/verdunstungsmodellklasse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "app/diagnostics_log.h"
#include "config/configuration_settings.h"
#include "core/grid_names.h"
#include "core/grid_statistics.h"
#include "core/layer_file_name.h"
#include "core/parallel_rows.h"
#include "vertical/penman_monteith.h"
#include "vertical/quadratic.h"
#include "vertical/sun_course.h"
#include "vertical/vapour_pressure.h"

namespace vandra {

namespace {

constexpr int coefficient_code = 10;
constexpr int method_code = 44;
constexpr int monthly_code = 45;
constexpr int input_code = 46;
constexpr int no_free_grid_code = 12;

const char* const error_head =
    "FATAL: \n---------------------- error in evapotranspiration model ------------------- \n";
const char* const dashes = "\n-----------------------------------------------------------------------\n";

const char* method_tag(int method) {
    switch (method) {
        case 1: return "(Penman/Monteith)_";
        case 2: return "(HAMON)_";
        case 3: return "(WENDLING)_";
        case 4: return "(HAUDE)_";
        default: return "(unknown_method)_";
    }
}

}  // namespace

// What the driving thread prepares for the cell loop of a step.
struct verdunstungsmodellklasse::step_values {
    double step_hours = 0;
    double day_share = 0, night_share = 0;
    // True sends the cells down the branch without radiation, which is also how methods 2 and 4
    // run.
    bool night = true;
    int substeps = 0;
    double substep_length = 0;
    double amplitude = 0;  // daily temperature amplitude
    double annual_term = 0;
    double pec = 0, fh = 0;
};

// Exceptions from construct() end here: a thrown int becomes the error code, and whatever else is
// thrown becomes 103. With the module switched off or without a zone index nothing is set up and
// error is 0.
verdunstungsmodellklasse::verdunstungsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup)
    : teilmodellklasse(log, setup) {
    error = 0;
    if (setup.zone_index == nullptr || module_switch == 0) return;
    try {
        construct();
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
}

int verdunstungsmodellklasse::SolveQuadratic(double& x1, double& x2, double p, double q) const {
    return solve_quadratic(p, q, x1, x2);
}

double verdunstungsmodellklasse::SaturationVapourPressure(double t) const { return saturation_vapour_pressure(t); }

// The order matters. The layer count must be known before read_section, which rejects layered
// vegetation for methods above 1. check_coefficients fills x0, take_inputs chooses its grids by
// the method read, and register_outputs uses the names and codes read earlier. A throw in one step
// skips the later ones.
void verdunstungsmodellklasse::construct() {
    log() << "file " << "verdunst.cpp" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    take_partition_grids();
    // There is at least one layer, even without a configuration or with a count of 0, so index 1
    // of the layer tables exists.
    layers = configuration != nullptr ? std::max(1, configuration->landuseLayerCount) : 1;
    read_section();
    check_coefficients();
    close_control_file();
    take_inputs();
    register_outputs();
    take_real_inputs();
}

// Values are taken in the order in which they stand in the control file, so a read may not be
// moved. Tables of methods that are not in use are read as well, to keep the position right.
void verdunstungsmodellklasse::read_section() {
    std::string rest;
    read_value(method, "Methode fuer ", rest);
    if (method > 1 && layers > 1) {
        log() << error_head
              << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\n"
                 "for unlayered Vegetation. Actual parameters: method: "
              << method << ", number of layers: " << layers << dashes << "[end-entry]";
        throw method_code;
    }
    if (method > 1 && time_step < 1440.0) {
        log() << error_head
              << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\n"
                 "for daily time steps or larger. The actual time step is less than 1440 min.\n"
                 "actual parameters: method: "
              << method << ", timestep: " << time_step << " minutes" << dashes << "[end-entry]";
        throw method_code;
    }
    // Fills months 1 to 12 and repeats December at index 0 and January at 13, so that looking at a
    // neighbouring month needs no wrap-around. Fewer than 12 values end the setup.
    auto monthly = [&](monthly_table& t, const char* parameter, const char* kind) {
        const int got = scan_values(control_file(), rest,
                                    {&t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8], &t[9], &t[10], &t[11],
                                     &t[12]});
        if (got < 12) {
            log() << error_head << "there have to be 12 (monthly) values for the " << parameter << " for \n"
                  << kind << " in the control file.\n\n"
                  << "-----------------------------------------------------------------------\n" << "[end-entry]";
            throw monthly_code;
        }
        t[0] = t[12];
        t[13] = t[1];
    };
    monthly(pec, "PEC-parameter", "HAMON-evaporation");
    monthly(fh, "fh-parameter", "HAUDE-evaporation");
    read_value(fk, "fk - Coastfactor (WENDLING) for", rest);
    read_value(etp_file, "Name of the ETP-Grids for ", rest);
    read_value(etp_code, "Writegrid ETP for ", rest);
    read_two_values(etp_stat.file, etp_stat.code, "Name of ETP-stat.file for ", rest);
    read_value(etr_file, "Name of the ETR-Grids for ", rest);
    read_value(etr_code, "Writegrid ETR for    ", rest);
    read_two_values(etr_stat.file, etr_stat.code, "Name of the ETR-stat.file for ", rest);
    read_value(evap_file, "Name of the evaporation_potential-grid for ", rest);
    read_value(evap_code, "Writegrid EVAP for    ", rest);
    read_two_values(evap_stat.file, evap_stat.code, "Name of the evaporation_potential-stat.files for ", rest);
    read_value(evar_file, "Name of the evaporation_real grid for ", rest);
    read_value(evar_code, "Writegrid evaporation real for    ", rest);
    read_two_values(evar_stat.file, evar_stat.code, "Name of the evaporation_real-stat.files for ", rest);
    read_value(snow_file, "Name of the snow evaporation grid for ", rest);
    read_value(snow_code, "Writegrid snow evaporation for    ", rest);
    read_two_values(snow_stat.file, snow_stat.code, "Name of the evaporation_real-stat.files for ", rest);
    read_value(eip_file, "Name of the EIP-Grids for ", rest);
    read_value(eip_code, "Writegrid ETP for ", rest);
    read_two_values(eip_stat.file, eip_stat.code, "Name of EIP-stat.file for ", rest);
    read_two_values(rgex_stat.file, rgex_stat.code, "Name of the RGEX-stat.file for ", rest);
    scan_values(control_file(), rest, {&c[0], &c[1], &c[2], &c[3]});
    scan_values(control_file(), rest, {&cs[0], &cs[1], &cs[2], &cs[3]});
    scan_values(control_file(), rest, {&tau_a, &tau_b});
    scan_values(control_file(), rest, {&z_a});
    scan_values(control_file(), rest,
                {&amplitude[1], &amplitude[2], &amplitude[3], &amplitude[4], &amplitude[5], &amplitude[6],
                 &amplitude[7], &amplitude[8], &amplitude[9], &amplitude[10], &amplitude[11], &amplitude[12]});
    amplitude[0] = amplitude[12];
    amplitude[13] = amplitude[1];
    if (scan_values(control_file(), rest, {&f_day, &annual}) < 2) {
        log() << "FATAL: error reading fraction for temperature amplitude for day/night\n"
              << "or the annual variability\n" << "[end-entry]";
        throw coefficient_code;
    }
    // This line is optional. If it is absent, shorter than three characters or does not parse into
    // a file and a code, the default name with code 0 stays. A trailing carriage return is dropped
    // first, so that it does not count towards the length.
    std::string line;
    if (!std::getline(control_file(), line)) line.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    cloud_stat = {"cloudiness", 0};
    if (line.size() >= 3) {
        std::istringstream in(line);
        statistic_line s;
        if (in >> s.file >> s.code) cloud_stat = s;
    }
}

void verdunstungsmodellklasse::check_coefficients() {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(f_day >= 0.0 && f_day <= 1.0)) {
        log() << "FATAL: \n---------------------------- error in control file --------------------\n\n"
                 "The splitting of the temperature amplitude between day and night\n"
                 "has to be done in a way that the fraction for the bright day is between 0..1\n"
                 "read: amplitude_fraction_day: "
              << f_day << "[end-entry]";
        throw coefficient_code;
    }
    if (c[0] < 0.05) {
        log() << "FATAL: fraction of diffuse radiation is too small: " << c[0] << " (should be 0.05 ... 0.5)\n"
              << "[end-entry]";
        throw coefficient_code;
    }
    if (c[0] > 0.5) {
        log() << "FATAL: fraction of diffuse radiation is too large: " << c[0] << " (should be 0.05 ... 0.5)\n"
              << "[end-entry]";
        throw coefficient_code;
    }
    // The polynomial c[0] + c[1]·s + c[2]·s² + c[3]·s³ gives the share of clear-sky radiation at
    // sunshine s, so at s = 1 it has to come out near 1. A sum of 0.995 passes, 1.02 does not. A
    // NaN among the coefficients is refused here as well, because the comparison is negated.
    const double sum = c[0] + c[1] + c[2] + c[3];
    if (!(std::fabs(sum - 1.0) <= 0.01)) {
        log() << "FATAL: die Koeffizienten fuer die Modellierung der Globalstrahlung muessen in ihrer Summe 1 "
                 "ergeben\n"
              << " derzeitige Summe: " << c[0] << " + " << c[1] << " + " << c[2] << " + " << c[3] << " = " << sum
              << "[end-entry]";
        throw coefficient_code;
    }
    // x0 is the radiation share at or below which potential_cell sets the sunshine to 0. It is
    // filled here, so this check has to run before the first step.
    const threshold_status status = sunshine_threshold(cs, x0);
    if (status == threshold_status::no_relation) {
        log() << "FATAL: The coefficients for sunshine duration modelling are wrong!\nThere must be at minimum a "
                 "linear relationship\nbetween radiation and sunshine duration\nCS[0]="
              << cs[0] << ", CS[1]=" << cs[1] << ", CS[2]=" << cs[2] << ", CS[3]=" << cs[3] << "[end-entry]";
        throw coefficient_code;
    }
    if (status == threshold_status::no_root) {
        log() << "FATAL: \n----------------------------!! Error !! -----------------------\n"
                 "The coefficients for sunshine duration modelling are wrong!\n"
                 "No null point (root) was found between 0 and 1!\nCS[0]="
              << cs[0] << ", CS[1]=" << cs[1] << ", CS[2]=" << cs[2] << ", CS[3]=" << cs[3]
              << "\n\nuse e.g.: CS[0]=0.072, CS[1]=-0.808, CS[2]=1.749, CS[3]=-0.239\n"
                 "----------------------------------------------------------------"
              << "[end-entry]";
        throw coefficient_code;
    }
}

// Two lookups are used: found leaves a null pointer for an absent grid, and the cells choose a
// substitute by that null, while required fetches a grid by its index without such a test. The
// alternatives are checked for presence before the remaining grids are fetched.
void verdunstungsmodellklasse::take_inputs() {
    auto found = [&](std::string_view name) -> double** {
        const int k = find_grid(name, false);
        return k == 0 ? nullptr : grid(k).data;
    };
    auto required = [&](std::string_view name) -> double** { return grid(grid_index(name)).data; };
    if (method == 1) {
        air_pressure = found(grid_names::air_pressure);
        landuse0 = layers > 1 ? found(grid_names::landuse) : nullptr;
        wind = found(grid_names::wind_speed);
        humidity = found(grid_names::air_humidity);
        vapour_pressure = found(grid_names::vapor_pressure);
    }
    if (method == 4) {
        humidity = found(grid_names::air_humidity_14);
        vapour_pressure = found(grid_names::vapor_pressure_14);
    }
    // Net radiation goes before global radiation. radiation_is_net records which of them the
    // pointer holds, because penman_monteith_cell has to tell top_layer_energy which kind it gets.
    if (method == 1 || method == 3) {
        radiation = found(grid_names::net_radiation);
        radiation_is_net = radiation != nullptr;
        if (radiation == nullptr) radiation = found(grid_names::global_radiation);
        sunshine = found(grid_names::sunshine_duration);
    }
    if (air_pressure != nullptr) inputs |= has_air_pressure;
    if (landuse0 != nullptr) inputs |= has_landuse0;
    if (radiation != nullptr) inputs |= has_radiation;
    if (sunshine != nullptr) inputs |= has_sunshine;
    if (wind != nullptr) inputs |= has_wind;
    if (humidity != nullptr) inputs |= has_humidity;
    if (vapour_pressure != nullptr) inputs |= has_vapour_pressure;

    if ((method == 1 || method == 3) && radiation == nullptr && sunshine == nullptr) {
        log() << "FATAL: --------------------------- ERROR ----------------------------------------\n"
              << "Evapotranspiration requires at least one of the following entities\n"
              << "erlative sunshine duration (SSD, in 1/1)  or global radiation  (RG, in Wh/m^2).\n"
              << "or net radiation (RN, in Wh/m^2) (either RG or RN!)\n"
              << "--------------------------------------------------------------------------------\n"
              << "[end-entry]";
        throw input_code;
    }
    if ((method == 1 || method == 4) && humidity == nullptr && vapour_pressure == nullptr) {
        log() << "FATAL: ---------------------------- ERROR ---------------------------------------\n"
              << "Evapotranspiration requires at least one of the following entities\n"
              << "vapor pressure (e, in mbar) or relative air humidity (RLF, in 1/1).\n"
              << "--------------------------------------------------------------------------------\n"
              << "[end-entry]";
        throw input_code;
    }

    if (method >= 1 && method <= 3) {
        const int k = grid_index_of_three(grid_names::corr_temperature, grid_names::temperature,
                                          grid_names::temperature);
        temperature = grid(k).data;
        inputs |= has_temperature;
    }
    if (method == 4) temperature_14 = required(grid_names::temperature_14);
    // For method 1 with steps over 720 minutes day and night have grids of their own, since
    // penman_monteith_cell writes both temperatures back and a shared grid would keep just the
    // second. Otherwise the night pointer is the day grid, which lets the cell reuse the air terms
    // of the night part.
    temperature_night = (method == 1 && time_step > 720.0) ? required(grid_names::temperature_night) : temperature;
    elevation = required(grid_names::elevation_model);
    if (layers > 1) landuse0 = required(grid_names::landuse);
    // One entry more than there are layers, so that the layer number is the index; entry 0 stays
    // empty.
    layer_grids.assign(static_cast<std::size_t>(layers + 1), layer_inputs{});
    for (int j = 1; j <= layers; ++j) {
        layer_inputs& l = layer_grids[static_cast<std::size_t>(j)];
        l.landuse = required(grid_names::of_layer(grid_names::landuse, j));
        if (method != 1) continue;
        l.lai = required(grid_names::of_layer(grid_names::leaf_area_index, j));
        l.root_depth = required(grid_names::of_layer(grid_names::root_depth, j));
        l.coverage = required(grid_names::of_layer(grid_names::vegetation_coverage_degree, j));
        l.canopy = required(grid_names::of_layer(grid_names::surface_canopy_resistance, j));
        l.interception = required(grid_names::of_layer(grid_names::surface_intercep_resistance, j));
        l.roughness = required(grid_names::of_layer(grid_names::roughness_length, j));
    }
    if (method == 1) {
        wind = required(grid_names::wind_speed);
        evaporation_resistance = required(grid_names::surface_evaporation_resistance);
    }
    if (method == 1 || method == 3) albedo = required(grid_names::albedo);
    // The table becomes a list indexed by land-use code. Starting from an empty list, codes 2 and
    // 5 give six entries, with 0, 1, 3 and 4 at 0.3 and 10, the values penman_monteith_cell also
    // uses for a code beyond the list. Negative codes are skipped, and a repeated code takes its
    // last entry.
    if (layers > 1 && configuration != nullptr && configuration->multilayerTable != nullptr) {
        for (const multilayer_landuse_entry& e : *configuration->multilayerTable) {
            if (e.code < 0) continue;
            const auto code = static_cast<std::size_t>(e.code);
            if (code >= multilayer_values.size()) multilayer_values.resize(code + 1, {0.3, 10.0});
            multilayer_values[code] = {e.k_extinct, e.LAI_scale};
        }
    }
}

// Allocates rows rows_first to rows_last, sets selected cells to 0 and the others to nodata, and
// registers the matrix under its name. The registration points into memory that out.owner holds,
// so the owner has to live until release() has given the index back.
void verdunstungsmodellklasse::make_output(output_grid& out, const std::string& name, const std::string& file,
                                           int code, int rows_first, int rows_last) {
    const int k = free_grid_index();
    if (k == grid_pool::no_free_entry) {
        log() << "FATAL: no free grid left of " << name << " " << grid_pool::reported_capacity << "[end-entry]";
        throw no_free_grid_code;
    }
    out.owner = matrix(rows_first, rows_last, 1, ncols, nrows);
    double** m = out.owner.rows();
    for_each_row(nullptr, row_range{rows_first, rows_last, ncols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) m[i][j] = selected(i, j) ? 0.0 : nodata;
    });
    register_grid(k, file, m, nullptr, 0, name, code, rows_first, rows_last);
    out.index = k;
}

// The statistic reports failure through its error argument; throwing that number hands it on
// unchanged as the constructor's error. The header is written once, here, before a step can add
// rows.
void verdunstungsmodellklasse::make_statistic(output_grid& out, const statistic_line& line, const std::string& title,
                                              const std::string& text, int decimals) {
    int error = 0;
    out.statistic = std::make_unique<zonalstatistic>(error, log(), output_files, output_file_count, rel_cell_area,
                                                     nrows, ncols, zone_table, zone_count, line.code, decimals,
                                                     line.file, default_output_directory, output_list_count,
                                                     output_list);
    if (error != 0) throw error;
    out.statistic->write_header(title, text, output_files, output_file_count);
}

void verdunstungsmodellklasse::register_outputs() {
    const auto n = static_cast<std::size_t>(layers + 1);
    pot_transpiration.resize(n);
    real_transpiration.resize(n);
    pot_interception.resize(n);
    // These working copies carry the names of the current layer. Layer 0, the totals, uses the
    // names as read. At the end of a pass the next names are made from the originals, not from the
    // copies, so changes do not pile up.
    std::string etp = etp_file, etr = etr_file, eip = eip_file;
    statistic_line etps = etp_stat, etrs = etr_stat, eips = eip_stat;
    // Instance 0 holds the real transpiration for all rows, the other instances for their own
    // rows. The remaining grids span first_row to last_row in every instance.
    const int real_first = instance_number == 0 ? 1 : first_row;
    const int real_last = instance_number == 0 ? nrows : last_row;
    for (int i = 0; i <= layers; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::string etp_name = "pot_transpiration" + std::to_string(i);
        const std::string etr_name = "real_transpiration" + std::to_string(i);
        const std::string eip_name = "potential_InterceptionEvap" + std::to_string(i);
        make_output(pot_transpiration[k], etp_name, etp, etp_code, first_row, last_row);
        make_statistic(pot_transpiration[k], etps, etp_name + method_tag(method), name(), 4);
        make_output(real_transpiration[k], etr_name, etr, etr_code, real_first, real_last);
        make_statistic(real_transpiration[k], etrs,
                       i == 0 ? "total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS_" : etr_name,
                       name(), 4);
        make_output(pot_interception[k], eip_name, eip, eip_code, first_row, last_row);
        make_statistic(pot_interception[k], eips, eip_name, name(), 4);
        etp = layer_file_name(etp_file, i + 1);
        etr = layer_file_name(etr_file, i + 1);
        eip = layer_file_name(eip_file, i + 1);
        etps.file = layer_file_name(etp_stat.file, i + 1);
        etrs.file = layer_file_name(etr_stat.file, i + 1);
        eips.file = layer_file_name(eip_stat.file, i + 1);
    }
    make_output(pot_evaporation, "potential_evaporation", evap_file, evap_code, first_row, last_row);
    make_output(real_evaporation, "real_evaporation", evar_file, evar_code, first_row, last_row);
    make_output(snow_evaporation, "snow_evaporation", snow_file, snow_code, first_row, last_row);
    make_output(corrected_radiation, "AspectCorrectedGlobalRadiation", "correctedradiation", 0, first_row, last_row);
    make_output(cloudiness, "cloudiness", "cloudiness", 0, first_row, last_row);
    make_output(ssd_temp, "SSDTemp", "SSDTemp", 0, first_row, last_row);
    // 0.5 serves as the mean sunshine until a first day has been summed, so a run that begins at
    // night has a value to use.
    double** ssd = ssd_temp.rows();
    for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) {
            if (selected(i, j)) ssd[i][j] = 0.5;
        }
    });
    make_statistic(pot_evaporation, evap_stat, "potential_evaporation", "", 4);
    make_statistic(real_evaporation, evar_stat, "real_evaporation", "", 4);
    make_statistic(snow_evaporation, snow_stat, "snow_evaporation", "", 4);
    make_statistic(corrected_radiation, rgex_stat, "Global_Radiation_corrected_by_Exposition_", name(), 1);
    make_statistic(cloudiness, cloud_stat, "cloudiness", name(), 1);
}

// The grids are looked up by name at the time of the call, so they have to be registered by then.
// A module that is off returns null without a lookup.
read_only_grid verdunstungsmodellklasse::TakeSoilGrids() {
    if (module_switch <= 0) return nullptr;
    soil_storage = grid(grid_index(grid_names::soil_storage)).data;
    available_soil_moisture = grid(grid_index(grid_names::available_soil_moisture)).data;
    return available_soil_moisture;
}

// The pointer is kept, not the values: potential_row reads the grid anew in each step, so it has
// to stay valid as long as steps run. The return value tells the caller whether the module is on.
int verdunstungsmodellklasse::SetRadiationCorrection(read_only_grid grid_data) {
    if (module_switch > 0) radiation_correction = grid_data;
    return module_switch;
}

int verdunstungsmodellklasse::SetSnowStorage(double** grid_data) {
    if (module_switch > 0) snow_storage = grid_data;
    return module_switch;
}

// Grids without a statistic are passed over, which also covers a setup that ended early. ssd_temp
// is left out because it is given no statistic.
void verdunstungsmodellklasse::FlushStatistics() {
    if (module_switch == 0) return;
    auto flush = [](output_grid& g) {
        if (g.statistic) g.statistic->write_rows();
    };
    for (auto* v : {&pot_transpiration, &real_transpiration, &pot_interception})
        for (output_grid& g : *v) flush(g);
    for (output_grid* g : {&pot_evaporation, &real_evaporation, &snow_evaporation, &corrected_radiation, &cloudiness})
        flush(*g);
}

// Takes the statistic down first, then gives the pool index back, and frees the memory last, since
// the pool entry points into it. The cleared indices and pointers leave a second call nothing to
// drop here. The base class releases its part after these grids.
void verdunstungsmodellklasse::release() {
    if (module_switch != 0) {
        auto drop = [&](output_grid& g) {
            if (g.statistic) g.statistic->release_statistic();
            g.statistic.reset();
            if (g.index != 0 && has_pool()) release_grid(g.index);
            g.index = 0;
            g.owner.reset();
        };
        for (auto* v : {&pot_transpiration, &real_transpiration, &pot_interception})
            for (output_grid& g : *v) drop(g);
        for (output_grid* g :
             {&pot_evaporation, &real_evaporation, &snow_evaporation, &corrected_radiation, &cloudiness, &ssd_temp})
            drop(*g);
    }
    teilmodellklasse::release();
}

// Runs in a fixed order: the values shared by the step, the sunshine memory, the layer pointers,
// the rows, then statistics and output. The shared values must be complete before for_each_row
// starts the rows, which read them and do not change them.
void verdunstungsmodellklasse::PotentialStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                             std::int64_t year) {
    if (module_switch == 0) return;
    start_step(hour, day, month, year);
    if (method < 1 || method > 4) return;  // nothing new: the grids keep their values
    const int m = static_cast<int>(std::clamp<std::int64_t>(month, 1, 12));
    const int d = static_cast<int>(day);
    const std::int64_t doy = day_of_year(day, month);
    // The sun is followed on the local clock: the stored hour takes the
    // shift of the data time to local time, until the sun's part is done.
    step_hour = static_cast<std::int64_t>(std::trunc(static_cast<double>(hour) + local_time_shift(configuration)));
    day_share();

    step_values v;
    v.step_hours = time_step / 60.0;
    v.day_share = day_share_value;
    v.night_share = night_share;
    v.night = night_step != 0 || method == 2 || method == 4;
    // With both grids present potential_cell needs no clear-sky sum, so the sun is followed just
    // when one of them is absent.
    if ((method == 1 || method == 3) && !v.night && !(sunshine != nullptr && radiation != nullptr)) {
        const double daylight_hours = v.step_hours * v.day_share;
        // Sub-steps last about an hour at most: 9.6 h of light give 10 of 0.96 h. The 0.001
        // absorbs rounding, so 12.0000001 h gives 12 sub-steps and not 13, and a step with next to
        // no light gives 0.
        v.substeps = static_cast<int>(std::ceil(daylight_hours - 0.001));
        if (v.substeps > 0) {
            v.substep_length = daylight_hours / v.substeps;
            // The table follows the step: a step of several days has as many sub-steps as it needs.
            cos_zenith.assign(static_cast<std::size_t>(v.substeps), 0.0);
            const double start = static_cast<double>(step_hour) + time_shift - v.step_hours + night_before_sunrise;
            for (int i = 0; i < v.substeps; ++i) {
                double azimuth = 0, elevation_angle = 0;
                sun_position(step_day, step_month, azimuth, elevation_angle, latitude, longitude,
                             start + (i + 0.5) * v.substep_length);
                cos_zenith[static_cast<std::size_t>(i)] = std::cos(pi / 2.0 - elevation_angle);
            }
            // 30.5 days per month make a rough day of the year, and the 10 puts the peak of the
            // cosine near 21 December: 21 + 10 + 30.5 · 11 = 366.5, about one full turn. A
            // positive tau_b thus makes the air clearer in winter.
            tau = tau_a + tau_b * std::cos(2.0 * pi * (d + 10.0 + 30.5 * (m - 1)) / 365.0);
        }
    }
    // The unshifted hour comes back before the rest of the step runs.
    step_hour = hour;
    // Short steps tell day from night, so sunshine is summed over the bright steps and averaged
    // for the dark ones. The first step with a day share above 0.05 clears the sum, potential_cell
    // adds to it, and the first step at or below that share closes the day.
    if (time_step < 720.0) {
        double** ssd = ssd_temp.rows();
        if (v.day_share > 0.05) {
            if (!in_day) {
                for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
                    for (int j = 1; j <= ncols; ++j)
                        if (selected(i, j)) ssd[i][j] = 0.0;
                });
                day_steps = 1;
                in_day = true;
            } else {
                ++day_steps;
            }
        } else if (in_day) {
            // A sum of 3 over 6 steps leaves a mean of 0.5 for the night. The division happens
            // once per day because in_day is cleared below; without that, each night step would
            // divide again.
            const double divisor = day_steps >= 1 ? day_steps : 0.0;
            for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
                for (int j = 1; j <= ncols; ++j)
                    if (selected(i, j)) ssd[i][j] = divisor > 0 ? ssd[i][j] / divisor : 0.5;
            });
            in_day = false;
        }
    }
    const int dim = month_length(m);
    // penman_monteith_cell corrects the temperatures under the same two conditions, so both places
    // have to change together.
    if (time_step > 720.0 && method == 1) {
        v.amplitude = mid_month_value(amplitude, m, d, dim, -15.5, 15.0);
        v.annual_term = annual * std::cos(2.0 * pi * static_cast<double>(doy) / 365.0);
    }
    if (method == 2) v.pec = mid_month_value(pec, m, d, dim, -15.0, 16.0);
    if (method == 4) v.fh = fh[static_cast<std::size_t>(m)];

    take_step_layers();

    // Statistics: the zone sums of every grid, gathered row by row behind the
    // cells of the row, then the statistics one after the other (they share
    // the zone table).
    std::vector<statistic_grid> grids;
    auto statistic = [&](output_grid& g) { grids.push_back({g.statistic.get(), g.rows()}); };
    for (int l = 0; l <= layers; ++l) {
        statistic(pot_transpiration[static_cast<std::size_t>(l)]);
        statistic(pot_interception[static_cast<std::size_t>(l)]);
    }
    statistic(pot_evaporation);
    statistic(corrected_radiation);
    statistic(cloudiness);
    // Filtered before sums is sized, because position k in this list is also the place of the grid
    // in sums, both for potential_row and for the loop that hands the sums over. The list must not
    // change in between.
    grids = active_statistics(grids);
    sums.reset(first_row, last_row, static_cast<int>(grids.size()));

    for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) { potential_row(i, v, grids); });

    for (std::size_t k = 0; k < grids.size(); ++k) {
        zonalstatistic& s = *grids[k].statistic;
        s.begin_step();
        s.add_row_sums(sums, static_cast<int>(k));
        s.end_step(year, month, day, hour);
    }
    for (int l = 0; l <= layers; ++l) {
        write_result_grids(pot_transpiration[static_cast<std::size_t>(l)].index, 1, false);
        write_result_grids(pot_interception[static_cast<std::size_t>(l)].index, 1, false);
    }
    write_result_grids(pot_evaporation.index, 1, false);
}

// Gathers the row pointers of each layer, so that the cell code need not go through the grid
// objects. Layer 0 has outputs but no inputs: its input pointers keep their defaults and may not
// be used.
void verdunstungsmodellklasse::take_step_layers() {
    step_layers.assign(static_cast<std::size_t>(layers) + 1, step_layer{});
    for (int l = 0; l <= layers; ++l) {
        const auto k = static_cast<std::size_t>(l);
        step_layer& s = step_layers[k];
        if (l >= 1) s.in = layer_grids[k];
        s.pot_transpiration = pot_transpiration[k].rows();
        s.pot_interception = pot_interception[k].rows();
        s.real_transpiration = real_transpiration[k].rows();
    }
}

namespace {

// The last few arguments and results of a costly call: the cells of a row
// take their land-use terms from a few land uses, and the same arguments (bit
// for bit) give the same result.
template <std::size_t N>
class recent_calls {
public:
    // Searches the kept argument sets one by one and runs compute on a miss. compute has to depend
    // on args and on nothing else that changes while the object lives, otherwise a hit returns an
    // outdated value.
    template <class F>
    double get(const std::array<double, N>& args, F&& compute) {
        // Comparing bits rather than numbers lets a NaN match itself and keeps 0.0 apart from
        // -0.0, so a hit returns just what compute gave for the same input.
        std::array<std::uint64_t, N> key;
        for (std::size_t k = 0; k < N; ++k) key[k] = std::bit_cast<std::uint64_t>(args[k]);
        for (std::size_t e = 0; e < used_; ++e)
            if (keys_[e] == key) return values_[e];
        // Free slots fill first, then the entries are replaced in turn: the fifth distinct
        // argument set takes slot 0, the sixth slot 1.
        const std::size_t e = used_ < kept ? used_++ : next_++ % kept;
        keys_[e] = key;
        values_[e] = compute();
        return values_[e];
    }

private:
    static constexpr std::size_t kept = 4;
    std::size_t used_ = 0, next_ = 0;
    std::array<std::array<std::uint64_t, N>, kept> keys_{};
    std::array<double, kept> values_{};
};

}  // namespace

// The land-use dependent terms of the cells of one row.
struct verdunstungsmodellklasse::cell_memo {
    // potential_row makes a new memo for its row, so rows that run side by side share none of
    // this.
    recent_calls<1> roughness;
    recent_calls<2> absorbed;
    // Split in two because the day flag is an argument of canopy_resistance but not part of the
    // key.
    recent_calls<3> canopy[2];  // by night, by day (or open water)
};

// Row i of the grids of the potential step (null where a grid is absent).
struct verdunstungsmodellklasse::potential_rows {
    // Not const, since cells write corrected values back: both temperatures in
    // penman_monteith_cell, radiation in potential_cell.
    double* temperature = nullptr;
    double* temperature_night = nullptr;
    double* radiation = nullptr;
    const double* temperature_14 = nullptr;
    const double* elevation = nullptr;
    const double* sunshine = nullptr;
    const double* vapour_pressure = nullptr;
    const double* humidity = nullptr;
    const double* air_pressure = nullptr;
    const double* wind = nullptr;
    const double* albedo = nullptr;
    const double* evaporation_resistance = nullptr;
    const double* landuse0 = nullptr;
    const double* radiation_correction = nullptr;
    const double* lake_codes = nullptr;
    const double* ponding = nullptr;
    double* ssd = nullptr;
    double* cloudiness = nullptr;
    double* corrected_radiation = nullptr;
    double* pot_evaporation = nullptr;
    double* real_evaporation = nullptr;
    double* snow_evaporation = nullptr;

    // Open water: both lake grids set, "lake_codes" above 0 and water in the pond.
    bool lake(int j) const { return lake_codes != nullptr && ponding != nullptr && lake_codes[j] > 0 && ponding[j] > 0; }
};

void verdunstungsmodellklasse::potential_row(int i, const step_values& v, const std::vector<statistic_grid>& stats) {
    // A null grid gives a null row, which the cells test to see whether an input exists.
    auto row_of = [i](auto grid) { return grid != nullptr ? grid[i] : nullptr; };
    potential_rows g;
    g.temperature = row_of(temperature);
    g.temperature_night = row_of(temperature_night);
    g.radiation = row_of(radiation);
    g.temperature_14 = row_of(temperature_14);
    g.elevation = row_of(elevation);
    g.sunshine = row_of(sunshine);
    g.vapour_pressure = row_of(vapour_pressure);
    g.humidity = row_of(humidity);
    g.air_pressure = row_of(air_pressure);
    g.wind = row_of(wind);
    g.albedo = row_of(albedo);
    g.evaporation_resistance = row_of(evaporation_resistance);
    g.landuse0 = row_of(landuse0);
    g.radiation_correction = row_of(radiation_correction);
    if (lake_codes != nullptr && ponding != nullptr) {
        g.lake_codes = lake_codes[i];
        g.ponding = ponding[i];
    }
    g.ssd = ssd_temp.rows()[i];
    g.cloudiness = cloudiness.rows()[i];
    g.corrected_radiation = corrected_radiation.rows()[i];
    g.pot_evaporation = pot_evaporation.rows()[i];
    g.real_evaporation = real_evaporation.rows()[i];
    g.snow_evaporation = snow_evaporation.rows()[i];
    cell_memo memo;

    const int c0 = row_extent.empty() ? 1 : row_extent[static_cast<std::size_t>(i)].first;
    const int c1 = row_extent.empty() ? ncols : row_extent[static_cast<std::size_t>(i)].second;
    if (stats.empty()) {
        for (int j = c0; j <= c1; ++j) potential_cell(i, j, v, g, memo);
        return;
    }
    // The module's statistics share its zone table and weight grid.
    const zonalstatistic& first = *stats.front().statistic;
    const double* const weight_row = first.weight_row(i);
    // Each statistic's row of values and number of zones, for the row's cells.
    struct statistic_row {
        const double* values;
        int zones;
    };
    // thread_local keeps the vector's storage from row to row without sharing it between threads.
    // It is cleared first because it still holds the pointers of an earlier row.
    thread_local std::vector<statistic_row> rows;
    rows.clear();
    for (const statistic_grid& s : stats) rows.push_back({s.values[i], s.statistic->zone_count()});
    const int n = static_cast<int>(rows.size());
    open_zone_runs runs(sums, i, n);
    // Runs over the full width, not from c0 to c1: a selected cell outside the extent is not
    // computed, but it still counts in the sums with the value its grid holds.
    for (int j = 1; j <= ncols; ++j) {
        if (j >= c0 && j <= c1) potential_cell(i, j, v, g, memo);
        if (!selected(i, j)) continue;
        const int z = zone_of(i, j);
        if (z <= 0) continue;
        const double w = first.cell_weight_in(weight_row, j);
        for (int k = 0; k < n; ++k) {
            const statistic_row& r = rows[static_cast<std::size_t>(k)];
            // The statistics may have different zone counts; a zone beyond the count of one is
            // left out for that one alone.
            if (z > r.zones) continue;
            runs.add(k, z, r.values[j], 1.0, w);
        }
    }
    runs.finish();
}

// Settles sunshine s, radiation share r, corrected radiation rgc and absorbed short-wave rsn, then
// runs the method. On the night branch r, rgc and rsn stay 0 and s comes from ssd_temp.
void verdunstungsmodellklasse::potential_cell(int i, int j, const step_values& v, const potential_rows& g,
                                              cell_memo& memo) {
    // Inactive cells get nodata again in the layer grids, totals included; the other outputs keep
    // the nodata that make_output gave them.
    if (!selected(i, j)) {
        for (const step_layer& l : step_layers) {
            l.pot_transpiration[i][j] = nodata;
            l.pot_interception[i][j] = nodata;
        }
        return;
    }
    double s = 0, r = 0, rgc = 0, rsn = 0;
    const double t = g.temperature != nullptr ? g.temperature[j] : 0.0;
    if (v.night) {
        s = g.ssd[j];
        g.cloudiness[j] = 0.5;
    } else {
        double rg_max = 0.0;
        const bool both = g.sunshine != nullptr && g.radiation != nullptr;
        // The sun at the middle of the light has to stand about 1 degree high, cos z > 0.017. A
        // lower sun leaves rg_max at 0, and with it the radiation derived from it.
        if (!both && v.substeps > 0 && cos_zenith[static_cast<std::size_t>(v.substeps / 2)] > 0.017) {
            const double p = g.air_pressure != nullptr ? g.air_pressure[j] : barometric_air_pressure(g.elevation[j], t);
            // The exponent is the relative path through the air: at 1013 hPa and cos z = 0.5 it is
            // 2, so tau = 0.7 lets 0.49 pass, and one hour adds 1367 · 0.49 · 0.5 = 335 Wh/m².
            for (double cz : cos_zenith) {
                // A sub-step with the sun below the horizon brings nothing.
                if (cz > 0.0) rg_max += 1367.0 * v.substep_length * std::pow(tau, p / (1013.0 * cz)) * cz;
            }
        }
        if (g.sunshine != nullptr) {
            s = g.sunshine[j];
            r = c[0] + c[1] * s + c[2] * s * s + c[3] * s * s * s;
        } else if (g.radiation != nullptr && rg_max > 0.0) {
            // Measured radiation may exceed the clear-sky sum, hence the clamp. The test against
            // x0 is needed because the cubic can rise again towards 0: with the coefficients
            // suggested in check_coefficients, x = 0 would give a sunshine of 0.072.
            const double x = std::clamp(g.radiation[j] / rg_max, 0.0, 1.0);
            r = x;
            s = x > x0 ? std::clamp(cs[0] + cs[1] * x + cs[2] * x * x + cs[3] * x * x * x, 0.0, 1.0) : 0.0;
        }
        const double f = g.radiation_correction != nullptr ? g.radiation_correction[j] : 1.0;
        if (g.radiation != nullptr) {
            rgc = g.radiation[j];
            if (g.radiation_correction != nullptr) {
                // The diffuse share c[0] does not follow the slope. With c[0] = 0.2, s = 0.5 and f
                // = 1.5 the factor is 1 + 0.8 · 0.5 · 0.5 = 1.2.
                rgc = g.radiation[j] * (1.0 + (1.0 - c[0]) * s * (f - 1.0));
                // The corrected value replaces the input, and penman_monteith_cell reads it from
                // there when it is net radiation. Running a step twice on the same input values
                // would apply the factor twice.
                g.radiation[j] = rgc;
            }
        } else if (g.radiation_correction != nullptr) {
            // Without measured radiation the slope factor f acts on the terms that grow with
            // sunshine, and c[0] is left as it is.
            rgc = rg_max * (c[0] + f * (c[1] * s + c[2] * s * s + c[3] * s * s * s));
        } else {
            rgc = rg_max * r;
        }
        // The cap is 1260 W/m² over the bright hours: 24 h with a day share of 0.5 allow 15120
        // Wh/m².
        rgc = std::min(rgc, 1260.0 * v.step_hours * v.day_share);
        g.corrected_radiation[j] = rgc;
        g.ssd[j] += s;
        if (g.albedo != nullptr) rsn = rgc * (1.0 - (g.lake(j) ? albedo_open_water : g.albedo[j]));
        // r = 0 gives 0.997, r = 0.16 would give 1.03 and is cut to 1, and r = 1 gives 0.04; above
        // 1 the sky counts as cloudless.
        g.cloudiness[j] = r > 1.0 ? 0.0 : std::min(1.0, 0.997 + 0.4473 * r - 1.4059 * r * r);
    }
    if (v.night) g.corrected_radiation[j] = 0.0;
    g.real_evaporation[j] = 0.0;
    g.snow_evaporation[j] = 0.0;

    if (method == 1) {
        penman_monteith_cell(i, j, v, g, memo, r, rsn, s);
        return;
    }
    g.pot_evaporation[j] = 0.0;
    double etp = 0.0;
    if (method == 2) {
        etp = hamon_pet(v.pec, v.day_share, t);
    } else if (method == 3) {
        etp = wendling_pet(g.corrected_radiation[j], g.albedo[j], fk, t);
    } else {
        const double t14 = g.temperature_14[j];
        double h = 0.0;
        if (g.humidity != nullptr) {
            h = g.humidity[j];
        } else {
            // The vapour pressure is turned back into a relative humidity with the saturation
            // formula that belongs to this method, not the one method 1 uses.
            h = g.vapour_pressure[j] / haude_saturation_vapour_pressure(t14);
        }
        etp = haude_pet(v.fh, t14, h);
    }
    etp = std::max(etp, 0.0);
    // read_section refuses more than one layer for these methods, so index 1 is the single layer.
    // It gets the same amount as the total in 0, for transpiration and interception alike.
    for (std::size_t l : {std::size_t{0}, std::size_t{1}}) {
        const step_layer& out = step_layers[l];
        out.pot_transpiration[i][j] = etp;
        out.pot_interception[i][j] = etp;
        out.real_transpiration[i][j] = 0.0;
    }
}

// Works from the top layer down and treats night and day as two parts with their own air and
// energy. The top layer takes its energy from the radiation; what it leaves in a part is the
// supply of the next layer, so the layer order may not change.
void verdunstungsmodellklasse::penman_monteith_cell(int i, int j, const step_values& v, const potential_rows& g,
                                                    cell_memo& memo, double r, double rsn, double s) {
    double t = g.temperature[j];
    double tn = g.temperature_night[j];
    const double z = g.elevation[j];
    if (time_step > 720.0) {
        // r is 0 by night, so the split never depends on an earlier cell.
        const double a = r * v.amplitude * std::exp(-z / z_a);
        t += a * (f_day + v.annual_term);
        tn -= a * ((1.0 - f_day) - v.annual_term);
        g.temperature[j] = t;
        g.temperature_night[j] = tn;
    }
    double evaporation = 0.0;  // of the soil, from the bottom layer
    double transpiration_total = 0.0, interception_total = 0.0;
    step_layers[0].real_transpiration[i][j] = 0.0;
    double lai_above = 0.0;
    double pool_day = 0.0, pool_night = 0.0, ra_top = 0.0;
    // These values hold unless the multi-layer list covers the land use; a negative code or one
    // beyond the list keeps them.
    double k = 0.3, increment = 10.0;
    if (layers > 1 && g.landuse0 != nullptr) {
        const double code = g.landuse0[j];
        if (code >= 0 && code < static_cast<double>(multilayer_values.size())) {
            const auto& e = multilayer_values[static_cast<std::size_t>(code)];
            k = e[0];
            increment = e[1];
        }
    }
    // What the air of each part gives every layer: temperature, vapour
    // pressures, air pressure and D.
    struct part {
        double share, temperature, vapour_pressure, air_pressure;
        part_air air;
    };
    part parts[2];
    // Night comes first, because the day part may copy its air.
    for (int p = 0; p <= 1; ++p) {
        part& a = parts[p];
        a.share = p == 1 ? v.day_share : v.night_share;
        // A part below one per cent, under 14.4 minutes of a whole day, is skipped. The layer loop
        // tests the same limit, so the air terms left unset here are not used.
        if (a.share < 0.01) {
            a.temperature = a.vapour_pressure = a.air_pressure = 0.0;
            continue;
        }
        a.temperature = p == 1 ? t : tn;
        const part& night_part = parts[0];
        if (p == 1 && night_part.share >= 0.01 &&
            std::bit_cast<std::uint64_t>(night_part.temperature) == std::bit_cast<std::uint64_t>(t)) {
            // Both parts at one temperature (hourly steps have one grid for
            // both): the same air.
            a.vapour_pressure = night_part.vapour_pressure;
            a.air_pressure = night_part.air_pressure;
            a.air = night_part.air;
            continue;
        }
        const double es = saturation_vapour_pressure(a.temperature);
        // A given vapour pressure goes before humidity, which is read as a fraction of 1, not in
        // per cent.
        a.vapour_pressure = g.vapour_pressure != nullptr ? g.vapour_pressure[j] : es * g.humidity[j];
        a.air_pressure = g.air_pressure != nullptr ? g.air_pressure[j] : barometric_air_pressure(z, a.temperature);
        a.air.saturation = es;
        a.air.slope_ratio =
            saturation_vapour_pressure_slope(a.temperature) / psychrometric_constant(a.air_pressure, a.temperature);
    }
    const double wind_speed = g.wind[j];
    const double soil_resistance = g.evaporation_resistance[j];
    for (int m = 1; m <= layers; ++m) {
        const auto mi = static_cast<std::size_t>(m);
        const step_layer& layer = step_layers[mi];
        const layer_inputs& l = layer.in;
        // A layer without land use gets 0 rather than being left alone, so no values of an earlier
        // step remain.
        if (l.landuse[i][j] == nodata) {
            layer.pot_transpiration[i][j] = 0.0;
            layer.pot_interception[i][j] = 0.0;
            continue;
        }
        if (m > 1) lai_above += step_layers[mi - 1].in.lai[i][j];
        // The first test keeps mi + 1 inside step_layers, whose last index is layers. The second
        // finds the lowest layer in cells that use fewer layers than configured.
        const bool bottom = m == layers || step_layers[mi + 1].in.lai[i][j] == nodata;
        // The bottom layer of a lake cell is open water.
        const bool open_water = bottom && g.lake(j);
        const double lai = open_water ? 0.0 : l.lai[i][j], cov = open_water ? 0.0 : l.coverage[i][j];
        const double rs = open_water ? 0.0 : l.canopy[i][j], ri = l.interception[i][j];
        const double z0 = open_water ? z0_open_water : l.roughness[i][j];
        if (m == 1) {
            // Wind stays out of the key because it is applied afterwards; cells of equal roughness
            // share the term even when their wind differs.
            const double term = memo.roughness.get({z0}, [&] { return roughness_term(z0); });
            ra_top = top_aerodynamic_resistance_of(term, wind_speed);
        }
        // Lower layers build on the resistance of the top layer and the leaf area summed above
        // them, which is why ra_top and lai_above live outside the loop.
        const double ra = m == 1 ? ra_top : lower_aerodynamic_resistance(ra_top, increment, lai_above);
        const double absorbed = memo.absorbed.get({k, lai}, [&] { return absorbed_share(k, lai); });

        double transpiration = 0, interception = 0;
        for (int p = 0; p <= 1; ++p) {
            const bool day = p == 1;
            const part& a = parts[p];
            const double share = a.share;
            if (share < 0.01) continue;
            const double tp = a.temperature;
            const double e = a.vapour_pressure;
            // A reference, so that what this layer leaves goes back into the pool of the same
            // part.
            double& energy_pool = day ? pool_day : pool_night;
            double energy = energy_pool;
            if (m == 1) {
                top_layer_radiation rad;
                rad.net_radiation_given = radiation_is_net;
                rad.net_radiation = radiation_is_net ? g.radiation[j] : 0.0;
                rad.day = day;
                rad.absorbed_shortwave = rsn;
                rad.relative_sunshine = s;
                rad.diffuse_share = c[0];
                rad.step_hours = v.step_hours;
                rad.share = share;
                energy = top_layer_energy(rad, tp, e);
            }
            const bool leaf_day = day || open_water;
            penman_monteith_inputs in;
            in.temperature = tp;
            in.share = share;
            in.step_minutes = time_step;
            in.vapour_pressure = e;
            in.air_pressure = a.air_pressure;
            in.energy = energy;
            in.leaf_area_index = lai;
            in.coverage = cov;
            in.extinction = k;
            in.aerodynamic = ra;
            in.canopy = memo.canopy[leaf_day ? 1 : 0].get(
                {lai, cov, rs}, [&] { return canopy_resistance(leaf_day, lai, cov, rs); });
            in.interception = ri;
            in.soil = soil_resistance;
            in.bottom = bottom;
            in.open_water = open_water;
            const penman_monteith_fluxes f = penman_monteith_layer(in, a.air, absorbed);
            energy_pool = f.energy_left;
            transpiration += f.transpiration;
            interception += f.interception;
            evaporation += f.soil_evaporation;
        }
        // The cut at 0 comes after night and day are added, so -0.1 by night and 0.5 by day give
        // 0.4, not 0.5.
        const double pt = std::max(transpiration, 0.0), pi = std::max(interception, 0.0);
        layer.pot_transpiration[i][j] = pt;
        layer.pot_interception[i][j] = pi;
        layer.real_transpiration[i][j] = 0.0;
        // Soil evaporation joins the total, so layer 0 holds transpiration plus evaporation, while
        // pot_evaporation holds the evaporation alone.
        transpiration_total += pt + evaporation;
        interception_total += pi;
    }
    g.pot_evaporation[j] = evaporation;
    step_layers[0].pot_transpiration[i][j] = transpiration_total;
    step_layers[0].pot_interception[i][j] = interception_total;
}

}  // namespace vandra
