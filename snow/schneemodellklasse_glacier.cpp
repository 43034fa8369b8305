// The glacier part of the snow model: "[ice_firn]", the glacier grids and
// statistics, the step of a glacierized cell and the per-subbasin storages.

#include <algorithm>
#include <cmath>
#include <iostream>

#include "app/diagnostics_log.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"
#include "core/layer_file_name.h"
#include "core/parallel_rows.h"
#include "core/result_grids.h"
#include "core/stack_io.h"
#include "snow/glacier_change.h"
#include "snow/schneemodellklasse.h"

namespace vandra {

namespace {

// Thrown as a plain int once the message is in the log. The refused settings in
// read_glacier_section and the refused grids in check_glacier_grids end with this code; a glacier
// in two subbasins has a code of its own.
constexpr int glacier_code = glacier_setup_refused_code;
constexpr int no_free_grid_code = 12;
// The pack and surface temperatures a warm start takes where their files have none, K.
constexpr double stored_temperature_default = 273.16;

const char* const fatal_rule = "FATAL: \n-----------Fatal Error:----------\n";

// Indexed by the glacier_grid enumerators, so the order here must follow theirs.
// make_glacier_grids also uses two of these names as file names, for the copies of the old cells
// and the old codes.
constexpr const char* glacier_grid_names[] = {
    "melt_from_firn",
    "melt_from_ice",
    "GlacierMassBalance",
    "OldGlacierMassBalance",
    "SolidSnowStorage_onGlacier",
    "LiquidSnowStorage_onGlacier",
    "TotalSnowStorage_onGlacier",
    "surftemp_onGlacier",
    "snowtemp_onGlacier",
    "GlacierizedCellsOld",
    "GlacierCodesOld",
    "SnowMelt_onGlacier",
    "SnowEvaporation_onGlacier",
};

// Title and number of decimals per statistic, indexed by the glacier_statistic enumerators. An
// entry in the wrong place would put a wrong title over a file without any error.
constexpr statistic_head glacier_statistic_heads[] = {
    {"glacier_melt_from_firn_areas__", 5},
    {"glacier_melt_from_ice_areas__", 5},
    {"snow_melt_from_ice_areas__", 5},
    {"glacier_melt_total(firn+ice)__", 5},
    {"snow_storage_in_mm_WITHOUT_GLACIERS_", 3},
    {"WE_in_firn_[mm_per_subbasin]", 4},
    {"glacier_mass_balance_[mm_per_subbasin]", 5},
    {"glacier_mass_balance_[mm_GlacierPartOfSubbasin]", 5},
};

// What the statistics pass gathers per subbasin: the inflows of the three
// storages (the statistics' values), the firn, the mass balances, and for
// the balance the melt of the firn layers and of all snow on the glacier.
enum glacier_quantity { gq_firn, gq_ice, gq_snow, gq_firn_we, gq_balance_subbasin, gq_balance_glacier,
                        // gq_firn can hold snow melt as well, since snow melting above firn flows
                        // into the firn storage. gq_firn_layers and gq_snow_all therefore keep the
                        // two melts apart for the balance. The last enumerator is the count that
                        // sizes the sums and the totals, so a new quantity belongs before it.
                        gq_firn_layers, gq_snow_all, gq_input, gq_evaporation, glacier_quantities };

}  // namespace

// The month is forced into 1 to 12 before its length is looked up, so 0 is taken as January and 13
// as December. The day is passed on as it comes.
double schneemodellklasse::SnowRadiationFactor(std::int64_t day, std::int64_t month) const {
    const int m = static_cast<int>(std::clamp<std::int64_t>(month, 1, 12));
    return seasonal_factor(static_cast<int>(day), m, month_length(m), Asnow_min, Asnow_max);
}

// The same seasonal curve as for snow, between the limits for ice. The two factors differ in their
// limits alone.
double schneemodellklasse::IceRadiationFactor(std::int64_t day, std::int64_t month) const {
    const int m = static_cast<int>(std::clamp<std::int64_t>(month, 1, 12));
    return seasonal_factor(static_cast<int>(day), m, month_length(m), Aice_min, Aice_max);
}

// Returns the index of the subbasin, or 0 for a cell that belongs to none. The negated comparison
// also sends NaN to 0, and a zone beyond the table gives 0 instead of a read past its end. Because
// 0 means "none", the arrays per subbasin have zone_count + 1 entries and their loops start at 1.
int schneemodellklasse::subbasin_of(int i, int j) const {
    const double z = subbasins.zone_grid[i][j];
    if (z == nodata || !(z >= 0) || z >= static_cast<double>(subbasins.zone_index.size())) return 0;
    return subbasins.zone_index[static_cast<std::size_t>(z)];
}

double schneemodellklasse::glacier_fraction(int i, int j) const {
    const double v = glacier_grid_values[i][j];
    // Any positive code of the ice/firn grid makes the whole cell glacier.
    if (!dynamic_glaciers()) return v > 0 ? 1.0 : 0.0;
    // A value of 1.2 counts as 1 and a negative one as 0, so that f and 1 - f can both serve as
    // weights of the two parts of a cell.
    return std::clamp(v, 0.0, 1.0);
}

// The section comes first because the method read there decides which grids and statistics exist,
// and because the storages and recession factors below are built from its values.
void schneemodellklasse::setup_glaciers() {
    read_glacier_section();
    const int n = subbasins.zone_count;
    const auto count = static_cast<std::size_t>(n) + 1;
    glacier_storages.assign(count, initial_storage);
    // Entry 0 stands for cells outside the subbasins. It must not start with the initial storage
    // from the control file, as no step ever drains it.
    glacier_storages[0] = glacier_storage{};
    glacier_balances.assign(count, glacier_balance{});
    recession = glacier_recession{recession_factor(kice_els), recession_factor(kfirn_els), recession_factor(ksnow_els)};

    // Builds one statistic and writes its header. The constructor reports failure through error,
    // which is thrown on as an int before the object is stored. The flag chooses between the
    // subbasins' zone table, which several statistics share, and the zones of the snow model
    // itself.
    auto make = [&](glacier_statistic k, const file_line& line, bool subbasin_zones) {
        int error = 0;
        zone_records& zones = subbasin_zones ? subbasins.zone_table : zone_table;
        const int zone_number = subbasin_zones ? subbasins.zone_count : zone_count;
        auto s = std::make_unique<zonalstatistic>(error, log(), output_files, output_file_count, rel_cell_area,
                                                  nrows, ncols, zones, zone_number, line.code,
                                                  glacier_statistic_heads[k].decimals, line.file,
                                                  default_output_directory, output_list_count, output_list);
        if (error != 0) throw error;
        s->write_header(glacier_statistic_heads[k].title, name(), output_files, output_file_count);
        glacier_stats[static_cast<std::size_t>(k)] = std::move(s);
    };
    for (glacier_statistic k : {gs_firn, gs_ice, gs_snow_on_ice, gs_total})
        make(k, glacier_statistic_files[k], true);
    // Not read for the static glaciers, so off.
    if (dynamic_glaciers()) make(gs_without, glacier_statistic_files[gs_without], false);
    glacier.T0 = melt.T0;
    glacier.steps_per_day = steps_per_day;
    // For the other methods no radiation grid is looked up. glacierized_cell therefore tests the
    // pointer before it reads the cell's radiation.
    if (glacier_method == 2 || glacier_method >= 12) {
        const int k = grid_index_of_three(grid_names::global_radiation, "Ieff_max", "Ieff_max");
        glacier_radiation = grid(k).data;
    }
    build_glacier_records();
    // These statistics belong to the dynamic glaciers. With the static ones their pointers stay
    // null, which begin_glacier_step turns into a flag that is off.
    if (dynamic_glaciers()) {
        for (glacier_statistic k : {gs_firn_we, gs_balance_subbasin, gs_balance_glacier})
            make(k, glacier_statistic_files[k], true);
    }
}

// The values are read one after the other, so the order of the calls is the order of the entries
// in the section. A new entry has to be read at the place where it stands in the file, or the
// values after it end up in the wrong members.
void schneemodellklasse::read_glacier_section() {
    // The debris grid is optional: index 0 means there is none, the pointer is then not set, and
    // glacierized_cell leaves the debris input at its default.
    if (const int k = find_grid("debris_on_glaciers", false); k != 0) debris = grid(k).data;
    open_control_file();
    find_section("[ice_firn]", true);
    std::string rest;
    read_value(glacier_method, "Glacier-Method for ", rest);
    // Checked before anything else is read, because the choice of grids and the length of the
    // section both depend on the method.
    if (!is_glacier_method(glacier_method)) {
        log() << fatal_rule
              << "Method for glacier melt must be 1(resp 11 for dynamic model; t-index)\n or 2 (resp. 12 for dynamic "
                 "model; t-index with correction by radiation) or 13 (dynamic glaciers with T-Index for ice and firn "
                 "and the melt method used for snow as in the snow model)"
              << "[end-entry]";
        throw glacier_code;
    }
    glacier.method = glacier_method;
    const bool dynamic = dynamic_glaciers();
    // The same pointer means two things: a glacierized fraction per cell with the dynamic
    // glaciers, and an ice or firn code with the static ones. That is why glacier_fraction and
    // glacierized_cell treat it differently for each kind.
    glacier_grid_values = grid(grid_index(dynamic ? grid_names::glacierized_cells : grid_names::ice_firn)).data;
    if (dynamic) {
        glacier_codes = grid(grid_index("GlacierCodes")).data;
        check_glacier_grids();
    }
    read_value(glacier.DDFice, "DDFice  for ", rest);
    read_value(glacier.DDFfirn, "DDFfirn for ", rest);
    read_value(glacier.DDFsnow, "DDFsnow for ", rest);
    read_value(glacier.MF, "MF  for ", rest);
    read_value(Aice_min, "Aice_min for ", rest);
    read_value(Aice_max, "Aice_max for ", rest);
    read_value(Asnow_min, "Asnow_min for ", rest);
    read_value(Asnow_max, "Asnow_max for ", rest);
    // NaN needs its own test, since NaN < 0 is false and would pass as a valid constant.
    const auto recession_constant = [&](double& k, const char* prompt, const char* label) {
        read_value(k, prompt, rest);
        // 0 passes the inflow straight on; below 0 the storage would grow without end.
        if (k < 0 || std::isnan(k)) {
            log() << fatal_rule << "The recession constant " << label
                  << " of the glacier storages must not be negative (0: no retention). Here: " << k << "[end-entry]";
            throw glacier_code;
        }
    };
    recession_constant(kice_els, "kice_els for ", "kice_els");
    recession_constant(kfirn_els, "kfirn_els ", "kfirn_els");
    recession_constant(ksnow_els, "ksnow_els for ", "ksnow_els");
    read_value(initial_storage.ice, "initial Qice_els for ", rest);
    read_value(initial_storage.firn, "initial Qfirn_els ", rest);
    read_value(initial_storage.snow, "initial Qsnow_els for ", rest);
    read_value(glacier_files[gg_firn_melt].file, "name of the firn grid for ", rest);
    read_value(glacier_files[gg_firn_melt].code, "write code for firn grid for ", rest);
    auto stat_line = [&](glacier_statistic k, const char* prompt) {
        read_two_values(glacier_statistic_files[k].file, glacier_statistic_files[k].code, prompt, rest);
    };
    stat_line(gs_firn, "name of the qfirn-statistic-file for ");
    read_value(glacier_files[gg_ice_melt].file, "name of the ice grid for ", rest);
    read_value(glacier_files[gg_ice_melt].code, "write code for ice grid for ", rest);
    stat_line(gs_ice, "name of the qice-statistic-file for ");
    stat_line(gs_total, "name of the qglac-statistic-file for ");
    // The section ends here for the static glaciers. They have no entry for the statistic of snow
    // on ice, so its file name is made from that of the total with a tag, and it takes over the
    // total's write code.
    if (!dynamic) {
        glacier_statistic_files[gs_snow_on_ice].file = file_name_with_tag(glacier_statistic_files[gs_total].file, "_qsgl_");
        glacier_statistic_files[gs_snow_on_ice].code = glacier_statistic_files[gs_total].code;
        close_control_file();
        return;
    }
    stat_line(gs_snow_on_ice, "name of the qSnowOnGlac-statistic-file for ");
    read_value(read_glacier_grids, "read grid parameter for glacier model ", rest);
    // Writes the pieces as one log entry and always throws, so the calls below need no branch for
    // going on after a failed read.
    const auto fatal_line = [&](std::initializer_list<const char*> pieces) {
        log() << "FATAL: \n------------- Fatal Error: -------------\n";
        for (const char* p : pieces) log() << p;
        log() << "[end-entry]";
        throw glacier_code;
    };
    // scan_values returns how many values it could read. Anything but the full number stops the
    // run, so the model does not start with part of the three values.
    if (scan_values(control_file(), rest, {&firn_levels, &firn_base, &deltafirnper100m}) != 3)
        fatal_line({"Could not read the three parameters firn_levels (int),\n",
                    "firn_base (double), and deltafirnper100m (double)  \n", "for dynamic glacier modelling "});
    if (scan_values(control_file(), rest, {&GMBEvalDay, &GMBEvalMonth}) != 2)
        fatal_line({"Could not read the two parameters GMBEvalDay (int 1...31)\n",
                    "and GMBEvalMonth (int 1..12) for dynamic glacier modelling "});
    if (scan_values(control_file(), rest, {&VAscaling, &VAexponent, &numElevBands, &extraWeightFactorBand0}) != 4)
        fatal_line({"Could not read the four parameters VAscaling, VAexponent, numElevBands and extraWeightFactorBand0\n",
                    "for Volume-Area-Relation in dynamic glacier modelling "});
    // The annual change spreads over the bands; without one it could not change any cell.
    if (!is_valid_band_count(numElevBands)) {
        log() << fatal_rule << "The number of elevation bands numElevBands of the glaciers must be at least 1. Here: "
              << numElevBands << "[end-entry]";
        throw glacier_code;
    }
    // The volume-area relation needs positive constants (else areas of NaN or
    // infinity), and a negative weight of the lowest band would turn its
    // share of the change against the mass balance.
    if (!(VAscaling > 0) || !(VAexponent > 0) || !(extraWeightFactorBand0 >= 0)) {
        // The conditions are written as negated comparisons so that NaN is refused too: VAscaling
        // <= 0 would be false for NaN and let it through.
        log() << fatal_rule << "VAscaling and VAexponent of the glaciers must be above 0 and extraWeightFactorBand0 "
              << "must not be negative. Here: " << VAscaling << " " << VAexponent << " " << extraWeightFactorBand0
              << "[end-entry]";
        throw glacier_code;
    }
    // Zero levels are allowed. A stack built from the settings then has just its sum layer, which
    // is 0 on glacier cells and nodata elsewhere.
    if (firn_levels < 0) {
        log() << fatal_rule << "The number of firn levels firn_levels must not be negative. Here: " << firn_levels
              << "[end-entry]";
        throw glacier_code;
    }
    read_value(firn_file.file, "name of the firn stack for ", rest);
    read_value(firn_file.code, "write code for the firn stack in ", rest);
    stat_line(gs_firn_we, "name of the firn-statistic-file for ");
    read_value(glacier_files[gg_mass_balance].file, "name of the glacier mass balance grid for ", rest);
    read_value(glacier_files[gg_mass_balance].code, "write code for glacier mass balance grid in ", rest);
    read_value(glacier_files[gg_old_mass_balance].file,
               "name of the glacier mass balance grid (old reference) for ", rest);
    read_value(glacier_files[gg_old_mass_balance].code,
               "write code for glacier mass balance grid (old reference) in ", rest);
    stat_line(gs_balance_subbasin, "name of the glacier mass balance statistics file (1) for ");
    stat_line(gs_balance_glacier, "name of the glacier mass balance statistics file (2) for ");
    read_value(debris_scaling,
               "global debris scaling factor (requirede when using a debris_on_glaciers grid) ", rest);
    stat_line(gs_without, "name of the sow statistics for snow on glacier for ");
    // Each grid has two entries in the control file, the name and then the write code. The order
    // of the rows is the order of these entries in the file, not that of the glacier_grid
    // enumerators.
    const struct {
        glacier_grid grid;
        const char* name;
        const char* code;
    } pairs[] = {
        {gg_solid_on, "name of the snow storage grid (solid fraction of WE, glacierized fraction of cell) for ",
         "write code for snow storage grid (solid fraction of WE, glacierized fraction of cell) in "},
        {gg_liquid_on, "name of the snow storage grid (liquid fraction of WE, glacierized fraction of cell) for ",
         "write code for snow storage grid (liquid fraction of WE, glacierized fraction of cell) in "},
        {gg_total_on, "name of the snow storage grid (total on glacierized fraction of cell) for ",
         "write code for snow storage grid (total on glacierized fraction of cell) in "},
        {gg_snowmelt_on, "name of the snow snow melt grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow melt grid (incl. rain, total on glacierized fraction of cell) in "},
        {gg_surftemp_on,
         "name of the snow surface temperature grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow surface temperature  (incl. rain, total on glacierized fraction of cell) in "},
        {gg_snowtemp_on, "name of the snow temperature grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow temperature grid (incl. rain, total on glacierized fraction of cell) in "},
        {gg_evaporation_on,
         "name of the snow evaporation grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow evaporation grid (incl. rain, total on glacierized fraction of cell) in "},
    };
    for (const auto& p : pairs) {
        read_value(glacier_files[p.grid].file, p.name, rest);
        read_value(glacier_files[p.grid].code, p.code, rest);
    }
    // Both values go into locals first and reach the members together. If only one can be read,
    // scan_values returns 1, neither member changes and the warning is logged. Values that can be
    // read but lie out of range stop the run instead.
    double most = 0, share = 0;
    if (scan_values(control_file(), rest, {&most, &share}) == 2) {
        // A new glacier takes a share of its cell from snow above a threshold:
        // a share outside (0, 1] or a negative threshold would make water.
        if (!(most >= 0) || !(share > 0 && share <= 1)) {
            log() << fatal_rule << "maxSnowPackToCreateGlacier must not be negative and relSizeNewGlacier must lie "
                  << "in (0, 1]. Here: " << most << " " << share << "[end-entry]";
            throw glacier_code;
        }
        maxSnowPackToCreateGlacier = most;
        relSizeNewGlacier = share;
    } else {
        log() << "WARNING: \n------------- warning: -------------\n"
              << "Could not read the two optional parameters maxSnowPackToCreateGlacier (double),\n"
              << "and relSizeNewGlacier (double) for dynamic glacier modelling that will be used for creating new "
                 "glaciers\n"
              << "For cells with no existing glacier, the amount > 1000 will be used to create a glacier that "
                 "encompasses 25% of the cell"
              << "[end-entry]";
    }
    close_control_file();
}

// Refuses grids the dynamic glaciers cannot work with: a glacierized cell without a code, an
// invalid code, no glacierized cell at all, or no glacier code inside the subbasins. It runs as
// soon as the two grids are found, before the remaining settings are read.
void schneemodellklasse::check_glacier_grids() {
    bool glacierized = false, coded = false;
    for (int i = 1; i <= nrows; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            const double f = glacier_grid_values[i][j], code = glacier_codes[i][j];
            if (f > 0 && code == nodata) {
                log() << fatal_rule << "There is a cell in the GlacierizedCells-grid having no valid value in \n"
                      << "GlacierCodes" << " (must be an integer ID for each separate glacier) at row " << i
                      << " and col " << j << "[end-entry]";
                throw glacier_code;
            }
            if (f > 0) glacierized = true;
            // A code counts here only if it is above 0 and its cell lies in a subbasin. Codes
            // outside the subbasins, or cells marked -1, are not enough to pass the last check.
            if (subbasins.zone_grid[i][j] != nodata && code > 0) coded = true;
        }
    }
    // 0 is neither a glacier nor a cell to become one nor no glacier: every
    // such cell would become a new glacier at the close of the year.
    glacier_grids codes;
    // Filled by hand with just what the check of the codes is given. glacier_view cannot be used
    // yet, because it takes the firn stack and the copies of the old grids, which
    // make_glacier_grids creates later.
    codes.nrows = nrows;
    codes.ncols = ncols;
    codes.nodata = nodata;
    codes.row_extent = &row_extent;
    codes.subbasin = subbasins.zone_grid;
    codes.codes = glacier_codes;
    if (const std::optional<glacier_cell> bad = first_invalid_glacier_code(codes)) {
        log() << fatal_rule << "The GlacierCodes grid holds the code " << glacier_codes[bad->row][bad->col]
              << " at row " << bad->row << " and col " << bad->col
              << ": glacier codes must be whole numbers above 0 (a glacier), -1 (a cell to become glacier), or below "
                 "-1 or nodata (no glacier)"
              << "[end-entry]";
        throw glacier_code;
    }
    // Tested after the codes, so a bad code is reported even if the fraction grid holds no
    // glacier.
    if (!glacierized) {
        log() << fatal_rule << "There are no glacierized cells in GlacierizedCells-grid (all nodata or equal to 0)!"
              << "[end-entry]";
        throw glacier_code;
    }
    if (!coded) {
        log() << "FATAL: \n----------- Fatal Error: ----------\nThe " << "GlacierCodes" << " grid ("
              << grid(grid_index("GlacierCodes")).file_name << ")contains nodata values only. \n"
              << "Dynamic glacier modelling will not be possible without \n"
              << "distinct glacier codes for each glacier" << "[end-entry]";
        throw glacier_code;
    }
}

// Rebuilds the glacier flag and the two sums of shares per subbasin. Each cell adds f to one sum
// and 1 - f to the other, without its area. Four cells with fractions 1, 0.5, 0 and 0 give 1.5 and
// 2.5, so the glacier share is 1.5 / 4 = 0.375. The sums start from 0 on every call, so
// annual_glacier_pass can call it again after the glaciers have changed.
void schneemodellklasse::build_glacier_records() {
    const auto count = static_cast<std::size_t>(subbasins.zone_count) + 1;
    glaciated.assign(count, 0);
    glacier_share_sum.assign(count, 0);
    other_share_sum.assign(count, 0);
    for (int i = 1; i <= nrows; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            const int k = subbasin_of(i, j);
            if (k == 0) continue;
            const double f = glacier_fraction(i, j);
            if (f > 0) glaciated[static_cast<std::size_t>(k)] = 1;
            glacier_share_sum[static_cast<std::size_t>(k)] += f;
            other_share_sum[static_cast<std::size_t>(k)] += 1 - f;
        }
    }
}

// Needs the values of read_glacier_section, above all the method, the file names and the number of
// firn levels. The static glaciers stop after the two melt grids. For the dynamic ones the glacier
// list comes last, since its setup takes a view of the grids made before it.
void schneemodellklasse::make_glacier_grids() {
    const bool dynamic = dynamic_glaciers();
    const bool read = dynamic && read_glacier_grids == 1;
    auto make = [&](glacier_grid g, bool from_file, double hole = 0.0, double start = 0.0) {
        make_grid(glacier_grid_data[g], glacier_grid_names[g], glacier_files[g], from_file, hole, start);
    };
    make(gg_firn_melt, false);
    make(gg_ice_melt, false);
    if (!dynamic) return;

    // The firn stack gets its pool entry by hand through register_grid, so a free index has to be
    // found here and a full pool ends the run.
    const int k = free_grid_index();
    if (k == grid_pool::no_free_entry) {
        log() << "FATAL: no free grid left. Please contact the author to set the number of available grids to a "
                 "larger number "
              << grid_pool::reported_capacity << "[end-entry]";
        throw no_free_grid_code;
    }
    // A stack from a file brings its own number of levels, which replaces the one from the control
    // file. The loops over the layers and both views rely on firn_levels matching the stack.
    if (read) {
        firn_levels = read_stack(*this, firn_file.file, firn_stack, true);
    } else {
        // Level 0 holds the sum of the firn and levels 1 to firn_levels hold the layers. Whoever
        // changes a layer has to renew level 0, as glacierized_cell does.
        firn_stack = three_d_matrix(0, firn_levels, 1, nrows, ncols);
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) {
                const bool glacier_cell = subbasins.zone_grid[i][j] != nodata && glacier_fraction(i, j) > 0;
                // The elevation difference is taken as it is, not per 100 m.
                const double layer = glacier_cell ? std::max(0.0, deltafirnper100m * (elevation[i][j] - firn_base)) : nodata;
                // Every layer of a cell starts with the same amount. With deltafirnper100m 0.5,
                // firn_base 2800 and an elevation of 3000, a layer gets 0.5 * 200 = 100, and three
                // levels give a sum of 300. A glacier cell below firn_base gets 0, not nodata.
                double sum = 0;
                for (int l = 1; l <= firn_levels; ++l) {
                    firn_stack[l][i][j] = layer;
                    sum += layer;
                }
                // Off the glacier sum has added up nodata once per level, which is no longer
                // nodata, so the marker itself is stored.
                firn_stack[0][i][j] = glacier_cell ? sum : nodata;
            }
        });
    }
    // The pool's grid is the sum layer, with the whole stack attached. The index is kept for
    // writing and releasing, since the firn is not part of glacier_grid_data.
    register_grid(k, firn_file.file, firn_stack[0], &firn_stack, firn_levels, "firn_WE_stack", firn_file.code, 1,
                  nrows);
    firn_index = k;

    make(gg_mass_balance, read, nodata);
    make(gg_old_mass_balance, read, nodata);
    // The two balance files may cover different cells. A cell with a value in just one of them
    // gets it in both: 120 in the current grid and nodata in the old one gives 120 twice. A cell
    // missing in both stays nodata, and its balance starts from 0 in add_glacier_statistics.
    if (read) {
        double** b = glacier_rows(gg_mass_balance);
        double** old = glacier_rows(gg_old_mass_balance);
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) {
                if (b[i][j] != nodata && old[i][j] == nodata) old[i][j] = b[i][j];
                if (old[i][j] != nodata && b[i][j] == nodata) b[i][j] = old[i][j];
            }
        });
    }
    make(gg_solid_on, read);
    make(gg_liquid_on, read);
    make(gg_total_on, read);
    // Without these temperatures the two grids do not exist. glacierized_cell has to make the same
    // test before it touches them, and write_glacier_grids goes by the grid index.
    if (onglacier_temperatures()) {
        make(gg_surftemp_on, read, stored_temperature_default, nodata);
        make(gg_snowtemp_on, read, stored_temperature_default, nodata);
    }
    // Copies of the fractions and codes the run starts with. They need memory of their own,
    // because the yearly change compares the current grids with the old ones. They must be filled
    // before the glacier list is set up, since its view includes them. They have no entry in the
    // control file and get write code 0.
    for (glacier_grid g : {gg_cells_old, gg_codes_old}) {
        glacier_files[g] = file_line{glacier_grid_names[g], 0};
        make(g, false);
        double** copy = glacier_rows(g);
        double** from = g == gg_cells_old ? glacier_grid_values : glacier_codes;
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) copy[i][j] = from[i][j];
        });
    }
    make(gg_snowmelt_on, false);
    make(gg_evaporation_on, false);
    // Firn dropped per cell at the close of a year. annual_glacier_pass sums it by subbasin and
    // sets it back to 0.
    dropped_firn = matrix(1, nrows, 1, ncols, nrows);

    glaciers = std::make_unique<glacier_list>(
        glacier_list_settings{VAscaling, VAexponent, numElevBands, extraWeightFactorBand0, relSizeNewGlacier});
    // SetUp returns a value only if a glacier has cells in two subbasins. The run then ends, with
    // both the first subbasin and the offending cell in the message.
    if (const std::optional<glacier_subbasin_conflict> c = glaciers->SetUp(glacier_view())) {
        log() << "FATAL: \n\n=======================================\n" << "!!!! ERROR !!!! \n\n" << "glacier "
              << c->glacier << " is located in more than one subbasin:\n" << "First cell was found in subbasin "
              << c->glacier_subbasin << ",\n" << "whereas the cell in row " << c->row << " and col " << c->col
              << " belongs to subbasin " << c->cell_subbasin
              << ".\nPlease make sure that each single glacier belongs to one specific subbasin only." << "[end-entry]";
        throw glacier_in_two_subbasins_code;
    }
}

// The view holds pointers to the model's own grids, so what is changed through it changes the
// model. Scalars such as firn_levels are copied and would go stale if they changed later. It takes
// the firn stack and the copies of the old grids, so it works for the dynamic glaciers once
// make_glacier_grids has built them.
glacier_grids schneemodellklasse::glacier_view() {
    glacier_grids g;
    g.nrows = nrows;
    g.ncols = ncols;
    g.nodata = nodata;
    g.cellsize = cellsize;
    g.row_extent = &row_extent;
    g.subbasin = subbasins.zone_grid;
    g.elevation = elevation;
    g.fraction = glacier_grid_values;
    g.fraction_old = glacier_rows(gg_cells_old);
    g.codes = glacier_codes;
    g.codes_old = glacier_rows(gg_codes_old);
    g.mass_balance = glacier_rows(gg_mass_balance);
    g.old_mass_balance = glacier_rows(gg_old_mass_balance);
    g.firn_sum = firn_stack[0];
    g.firn = firn_stack.levels();
    g.firn_levels = firn_levels;
    return g;
}

// Like glacier_view it points into the model's grids, but it covers the rows from first_row to
// last_row. It brings together the snow of the cell, the snow on the glacier and the firn layers,
// along with the grid for the dropped firn.
firn_grids schneemodellklasse::firn_view() {
    firn_grids g;
    g.first_row = first_row;
    g.last_row = last_row;
    g.ncols = ncols;
    g.nodata = nodata;
    g.row_extent = &row_extent;
    g.reference = reference_grid;
    g.fraction = glacier_grid_values;
    g.codes = glacier_codes;
    g.codes_old = glacier_rows(gg_codes_old);
    g.total = grid_rows(g_total);
    g.solid = grid_rows(g_solid);
    g.liquid = grid_rows(g_liquid);
    g.glacier_total = glacier_rows(gg_total_on);
    g.glacier_solid = glacier_rows(gg_solid_on);
    g.glacier_liquid = glacier_rows(gg_liquid_on);
    g.firn = firn_stack.levels();
    g.firn_levels = firn_levels;
    g.firn_sum = firn_stack[0];
    g.mass_balance = glacier_rows(gg_mass_balance);
    g.old_mass_balance = glacier_rows(gg_old_mass_balance);
    g.dropped_firn = dropped_firn.rows();
    return g;
}

// Snow and firn on the glaciers as a mean over the whole subbasin. With two cells of weight 1, one
// of them half glacier with 200 of snow and 600 of firn, the stock is 0.5 * 800 / 2 = 200.
std::vector<double> schneemodellklasse::glacier_stock() const {
    const auto count = static_cast<std::size_t>(subbasins.zone_count) + 1;
    std::vector<double> stock(count, 0.0), weight(count, 0.0);
    // The static glaciers keep no snow or firn of their own.
    if (!dynamic_glaciers()) return stock;
    for (int i = 1; i <= nrows; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            const auto k = static_cast<std::size_t>(subbasin_of(i, j));
            if (k == 0) continue;
            const double w = statistic_cell_weight(rel_cell_area, i, j);
            // The weight is added before cells without glacier are left out, because the mean
            // refers to the entire subbasin.
            weight[k] += w;
            const double f = glacier_fraction(i, j);
            if (!(f > 0)) continue;
            // A firn sum that is not above 0, such as a negative nodata, counts as no firn and
            // does not lower the stock.
            const double firn = firn_stack[0][i][j] > 0 ? firn_stack[0][i][j] : 0.0;
            stock[k] += w * f * (glacier_rows(gg_total_on)[i][j] + firn);
        }
    }
    for (std::size_t k = 1; k < count; ++k) stock[k] = weight[k] > 0 ? stock[k] / weight[k] : 0.0;
    return stock;
}

// Does nothing until the step that ends the glacier year. It then closes the year for snow and
// firn, changes the glacier areas, redistributes the mass balance, and rebuilds the shares. The
// storages are fitted to the new shares next, and last come the differences for the balances. What
// is compared with the state before the change must be recorded before close_glacier_year.
void schneemodellklasse::annual_glacier_pass(std::int64_t hour, std::int64_t day, std::int64_t month) {
    if (!dynamic_glaciers() ||
        !ends_glacier_year(static_cast<int>(day), static_cast<int>(month), static_cast<int>(hour), time_step,
                           time_shift_minutes, GMBEvalDay, GMBEvalMonth))
        return;
    const auto count = static_cast<std::size_t>(subbasins.zone_count) + 1;
    const std::vector<double> cover_before = zone_storage(), stock_before = glacier_stock();
    // The old shares have to be saved now, since build_glacier_records overwrites the sums they
    // come from.
    std::vector<double> share_before(count, 0.0);
    for (std::size_t k = 1; k < count; ++k) {
        const double all = glacier_share_sum[k] + other_share_sum[k];
        share_before[k] = glaciated[k] != 0 && all > 0 ? glacier_share_sum[k] / all : 0.0;
    }

    // One view serves both the close of the year and the renewal of the reference balance below.
    // It can be reused because it points to the grids and thus shows their changed values.
    const firn_grids firn = firn_view();
    close_glacier_year(firn, firn_settings{maxSnowPackToCreateGlacier, relSizeNewGlacier});
    const glacier_grids view = glacier_view();
    const glacier_change_report report = AnnualGlacierChange(*glaciers, view);
    log() << "DEBUG: Glacierbalance\n" << "[end-entry]";
    for (const glacier_change_report::glacier& gl : report.glaciers) {
        log() << "DEBUG: " << "Glacier:\t" << gl.index << "\n" << "Old Volume:\t" << gl.old_volume << "\n"
              << "New Volume:\t" << gl.new_volume << "\n" << "Old Area:\t" << gl.old_area << "\n"
              << "New Area:\t" << gl.new_area << "\n" << "[end-entry]";
        for (const glacier_change_report::iteration& it : gl.iterations) {
            if (it.what == glacier_change_report::iteration::spread) {
                log() << "DEBUG: " << "number of cells to add: \t" << it.cells_to_add << "\n"
                      << "number of changeable cells: \t" << it.changeable << "\n"
                      << "fraction of cells to add per iteration: \t" << it.fraction << "[end-entry]";
            } else {
                log() << "DEBUG: "
                      << (it.what == glacier_change_report::iteration::grow ? "growing the glacier..."
                                                                            : "shrinking the glacier...")
                      << "[end-entry]";
            }
        }
        if (gl.too_many_iterations)
            log() << "WARNING: \n----------- WARNING: ----------\nThere were too many iterations when trying to "
                     "remove or add glacier areas for glacier"
                  << gl.index << "\n-----------------------------\n" << "[end-entry]";
        log() << "DEBUG: " << "---------------------------------\n\n" << "[end-entry]";
    }
    for (int n = 0; n < report.unconverged_band_applications; ++n)
        std::cerr << "error: could not remove or add the required number of cells for the glacier\n";
    RedistributeMassBalance(*glaciers, view, -1);
    log() << "DEBUG: glaciers changed, updating glaicerlist now..." << "[end-entry]";

    // New records and flags: the melt of a glacier that formed this year is routed from the next step on.
    build_glacier_records();
    std::vector<double> carried(count, 0.0);
    // A glacier share that changes from 0.4 to 0.3 alters what the same stored water means over
    // the subbasin, so each storage is handed over with its old and its new share.
    for (std::size_t k = 1; k < count; ++k) {
        const double all = glacier_share_sum[k] + other_share_sum[k];
        const double share = glaciated[k] != 0 && all > 0 ? glacier_share_sum[k] / all : 0.0;
        // The storages keep their water over the subbasin; a subbasin without glacier lets it go now.
        carried[k] = carry_glacier_storage(glacier_storages[k], recession, share_before[k], share);
        glacier_balances[k].runoff += carried[k];
        // Added to the runoff, not assigned. glacier_storage_step_all assigns this entry in each
        // step, so it has to run before this pass; the other way round the water let go here would
        // be lost.
        if (glacier_runoff != nullptr) glacier_runoff[0][k] += carried[k];
    }
    renew_reference_mass_balance(firn, subbasins.zone_grid);

    const std::vector<double> cover_after = zone_storage(), stock_after = glacier_stock();
    // The yearly pass changes the snow cover outside the normal step. The difference is booked per
    // zone so that the balance can account for it.
    for (std::size_t z = 0; z < cover_after.size() && z < balance.size(); ++z) balance[z].annual += cover_after[z] - cover_before[z];
    std::vector<double> dropped(count, 0.0), weight(count, 0.0);
    for (int i = 1; i <= nrows; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            const auto k = static_cast<std::size_t>(subbasin_of(i, j));
            if (k == 0) continue;
            const double w = statistic_cell_weight(rel_cell_area, i, j);
            weight[k] += w;
            // The dropped firn is weighted with the fraction in the grid of old cells, limited to
            // 1, and not with the current one. It then becomes a mean over the subbasin, like the
            // stock, so that the two can stand in the same balance.
            const double f = glacier_rows(gg_cells_old)[i][j];
            if (f > 0) dropped[k] += w * std::min(f, 1.0) * dropped_firn[i][j];
            // Set back after use; otherwise the next yearly pass would count the same firn again.
            dropped_firn[i][j] = 0;
        }
    }
    for (std::size_t k = 1; k < count; ++k) {
        glacier_balances[k].annual += stock_after[k] - stock_before[k];
        if (weight[k] > 0) glacier_balances[k].dropped_firn += dropped[k] / weight[k];
    }
}

// Returns the step of the cell's own snow. The glacier part is left as a side effect in the
// glacier grids and the firn stack, at this cell alone. The order is snow first, then firn and
// ice, because the melt of the glacier takes the snow left on it and the snow already melted as
// inputs.
snow_cell_result schneemodellklasse::glacierized_cell(int i, int j, const snow_cell_inputs& in,
                                                      const snow_cell_state& state) {
    snow_cell_result r;
    const bool dynamic = dynamic_glaciers();
    glacier_melt_inputs g;
    g.temperature = in.temperature;
    if (glacier_radiation != nullptr) g.radiation = glacier_radiation[i][j];
    g.ice_factor = step_ice_factor;
    g.snow_factor = step_snow_factor;
    // The margin of 1 above nodata treats values very close to the marker as missing too, so a
    // rounded nodata is not taken for debris.
    if (debris != nullptr && debris[i][j] > nodata + 1) g.debris = debris[i][j];
    // The scaling factor is read for the dynamic glaciers only, so the static ones use 1.
    g.debris_scaling = dynamic ? debris_scaling : 1.0;

    snow_pack on{};
    // The snow on the glacier as the last step left it. The static glaciers keep no such pack, so
    // it stays at zero for them.
    if (dynamic) on = {glacier_rows(gg_solid_on)[i][j], glacier_rows(gg_liquid_on)[i][j]};
    double onglacier_melt = 0;   // F
    double onglacier_solid = 0;  // the snow on the glacier after the step
    double onglacier_outflow = 0;
    if (glacier_method == 13) {
        // The cell's snow by the snow model's own method; the glacier part the same way.
        r = SnowCellStep(melt, albedo_values, in, state);
        snow_cell_inputs on_in = in;
        // The second run starts from the precipitation the first one returned, with the deposition
        // index at 0, so that the cell's index is not applied twice.
        on_in.precipitation = r.precipitation;
        on_in.deposition_index = 0;
        // The snow on the glacier has a pack of its own but shares the snow age of the cell.
        snow_cell_state on_state{on, state.age, {}};
        if (onglacier_temperatures())
            on_state.temperatures = {glacier_rows(gg_snowtemp_on)[i][j], glacier_rows(gg_surftemp_on)[i][j]};
        const snow_cell_result o = SnowCellStep(melt, albedo_values, on_in, on_state);
        on = o.state.pack;
        onglacier_melt = o.melted;
        onglacier_outflow = o.outflow;
        if (onglacier_temperatures()) {
            glacier_rows(gg_snowtemp_on)[i][j] = o.state.temperatures.pack;
            glacier_rows(gg_surftemp_on)[i][j] = o.state.temperatures.surface;
            glacier_rows(gg_evaporation_on)[i][j] = o.evaporation;
        }
        onglacier_solid = on.solid;
    } else {
        const double d = snow_share(in.temperature, melt.T0R, melt.transzone, false);
        const double p = in.precipitation;
        // The share d splits the precipitation without loss: with d = 0.3, 10 mm become 3 mm of
        // snow and 7 mm of rain.
        const double snow = d * p, rain = (1 - d) * p;
        const glacier_snow_step_result cover = glacier_snow_step(glacier, melt.CWH, g, snow, rain, state.pack);
        r.precipitation = p;
        r.snow = snow;
        r.rain = rain;
        r.outflow = cover.outflow;
        r.melt_only = cover.melt_only;
        r.melted = cover.melt;
        r.state.temperatures = state.temperatures;
        finish_snow_step(melt, albedo_values, in.temperature, p, in.landuse_albedo, state.age, cover.pack, r);
        // The same snow, rain and melt inputs act on the separate pack on the glacier. Its result
        // differs from that of the cell only through the pack it starts from.
        if (dynamic) {
            const glacier_snow_step_result o = glacier_snow_step(glacier, melt.CWH, g, snow, rain, on);
            on = o.pack;
            onglacier_melt = o.melt;
            onglacier_outflow = o.outflow;
            onglacier_solid = on.solid;
        } else {
            // Without a cover of its own the glacier's snow is the cell's.
            onglacier_melt = cover.melt;
            onglacier_solid = cover.pack.solid;
        }
    }
    // Both values describe the snow on the glacier after this step, so they can be set only now,
    // and they must be set before the melt of firn and ice is computed from g.
    g.onglacier_solid = onglacier_solid;
    g.onglacier_melt = onglacier_melt;

    glacier_melt m;
    if (dynamic) {
        // One buffer per thread: the cell loop runs in parallel.
        thread_local std::vector<double> layers;
        // The buffer keeps the layers of the cell this thread handled before, but the loop
        // overwrites all of them. It counts from 0 and the stack from 1, so layers[0] is
        // firn_stack[1]. After the melt the layers go back and level 0 gets their new sum.
        layers.resize(static_cast<std::size_t>(firn_levels));
        for (int l = 1; l <= firn_levels; ++l) layers[static_cast<std::size_t>(l - 1)] = firn_stack[l][i][j];
        m = dynamic_glacier_melt(glacier, g, layers, nodata);
        for (int l = 1; l <= firn_levels; ++l) firn_stack[l][i][j] = layers[static_cast<std::size_t>(l - 1)];
        firn_stack[0][i][j] = firn_sum(layers, nodata);
        glacier_rows(gg_solid_on)[i][j] = on.solid;
        glacier_rows(gg_liquid_on)[i][j] = on.liquid;
        glacier_rows(gg_total_on)[i][j] = on.solid + on.liquid;
        // This is the water that leaves the pack, not the melt alone, so rain that runs through is
        // included. The mass balance subtracts it from snow plus rain; with the melt alone, that
        // rain would count as a gain.
        glacier_rows(gg_snowmelt_on)[i][j] = onglacier_outflow;
    } else {
        m = static_glacier_melt(glacier, static_cast<int>(glacier_grid_values[i][j]), g);
    }
    glacier_rows(gg_ice_melt)[i][j] = m.ice;
    glacier_rows(gg_firn_melt)[i][j] = m.firn;
    return r;
}

// Clears the sums for the rows of this model and works out once which statistics are on, so that
// the cell loop has just a flag to test.
void schneemodellklasse::begin_glacier_step() {
    glacier_sums.reset(first_row, last_row, glacier_quantities);
    for (int k = 0; k < glacier_statistics; ++k) {
        const zonalstatistic* s = glacier_stats[static_cast<std::size_t>(k)].get();
        glacier_stat_on[static_cast<std::size_t>(k)] = s != nullptr && s->ok() && s->mode() >= 1;
    }
}

void schneemodellklasse::add_glacier_statistics(int i, int j) {
    const bool dynamic = dynamic_glaciers();
    const double f = glacier_fraction(i, j);
    const double w = statistic_cell_weight(rel_cell_area, i, j);
    // The reverse of the glacier quantities: the snow counts on the part without glacier and 0 on
    // the glacier part. It stands before the subbasin test because it uses the model's own zones,
    // and a cell without a subbasin can still belong to one.
    if (glacier_stat_on[gs_without] != 0) {
        const int zone = zone_of(i, j);
        sums.add(i, without_glaciers_quantity, zone, grid_rows(g_solid)[i][j] + grid_rows(g_liquid)[i][j], 1 - f, w);
        sums.add(i, without_glaciers_quantity, zone, 0.0, f, w);
    }
    const int k = subbasin_of(i, j);
    if (k == 0) return;
    // Adds the value for the glacier part and 0 for the rest, so the mean refers to the whole
    // subbasin. Melt of 8 mm on a cell with a fraction of 0.25 counts as 2 mm over that cell.
    // Without the second call the mean would refer to the glacier alone.
    auto both = [&](int q, double value) {
        glacier_sums.add(i, q, k, value, f, w);
        glacier_sums.add(i, q, k, 0.0, 1 - f, w);
    };
    // A cell without glacier adds zeros over its full area, which keeps it in the mean of the
    // subbasin. gq_balance_glacier is left out on purpose, since its mean covers the glacier part
    // only.
    if (!(f > 0)) {
        for (int q : {gq_firn, gq_ice, gq_snow, gq_firn_layers, gq_snow_all, gq_input, gq_evaporation})
            glacier_sums.add(i, q, k, 0.0, 1, w);
        if (dynamic)
            for (int q : {gq_firn_we, gq_balance_subbasin}) glacier_sums.add(i, q, k, 0.0, 1, w);
        return;
    }
    const double firn_melt = glacier_rows(gg_firn_melt)[i][j], ice_melt = glacier_rows(gg_ice_melt)[i][j];
    // Decides which storage gets the snow melt, so that it enters just one of them. With firn, 6
    // mm of snow melt and 2 mm of firn melt give 8 for the firn storage and 0 for the snow
    // storage. Without firn the 6 mm go to the snow storage.
    const bool has_firn = dynamic && firn_stack[0][i][j] > 0;
    const double snow_melt = dynamic ? glacier_rows(gg_snowmelt_on)[i][j] : 0.0;
    both(gq_firn, (has_firn ? snow_melt : 0.0) + firn_melt);
    both(gq_ice, ice_melt);
    both(gq_snow, has_firn ? 0.0 : snow_melt);
    both(gq_firn_layers, firn_melt);
    both(gq_snow_all, snow_melt);
    if (!dynamic) return;
    // A reference into the grid, so the balance grows from step to step and the method must run
    // once per cell and step. It also needs the results of the step to be in the grids already,
    // both those of the cell and those of the glacier.
    double& balance_value = glacier_rows(gg_mass_balance)[i][j];
    // What arrives minus what leaves: 10 of snow and 2 of rain, less 5 of snow melt, 1 of firn
    // melt and 3 of ice melt, give a change of +3. Evaporation is taken off below.
    double change = grid_rows(g_snow)[i][j] + grid_rows(g_rain)[i][j] - snow_melt - firn_melt - ice_melt;
    if (is_slide_method(method))
        change += grid_rows(g_mobile)[i][j] + grid_rows(g_deposition)[i][j] - grid_rows(g_input)[i][j];
    // Only a value above nodata counts as evaporation, so a cell without one leaves the balance
    // unchanged by it.
    const double evaporation = glacier_rows(gg_evaporation_on)[i][j] > nodata ? glacier_rows(gg_evaporation_on)[i][j] : 0.0;
    change -= evaporation;
    both(gq_input, grid_rows(g_snow)[i][j] + grid_rows(g_rain)[i][j]);
    both(gq_evaporation, evaporation);
    if (balance_value == nodata) balance_value = 0;
    balance_value += change;
    both(gq_firn_we, firn_stack[0][i][j]);
    // The two balances differ in the area they refer to. With a balance of -400 on a cell with a
    // fraction of 0.25, the first counts -100 over the cell, while the second gives -400 for the
    // glacier part.
    both(gq_balance_subbasin, balance_value);
    glacier_sums.add(i, gq_balance_glacier, k, balance_value, f, w);
}

// Runs after the cell loop, because it needs the complete sums of the step. It turns them into
// means per subbasin, sends these through the storages to get the runoff, books the balances and
// then writes the statistics from the same totals.
void schneemodellklasse::glacier_storage_step_all() {
    const auto count = static_cast<std::size_t>(subbasins.zone_count) + 1;
    std::array<zone_records, glacier_quantities> totals;
    for (int q = 0; q < glacier_quantities; ++q) {
        totals[static_cast<std::size_t>(q)].assign(count, zone_record{});
        glacier_sums.add_to(totals[static_cast<std::size_t>(q)], q);
    }
    // The field cell_count holds the weighted sum of the values here, so dividing it by the weight
    // gives the mean. A zone with no weight gives 0 and no division by zero.
    auto mean = [&](int q, std::size_t k) {
        const zone_record& z = totals[static_cast<std::size_t>(q)][k];
        return z[zone_field::weight] != 0 ? z[zone_field::cell_count] / z[zone_field::weight] : 0.0;
    };
    std::vector<double> runoff(count, 0.0);
    for (std::size_t k = 1; k < count; ++k) {
        // A subbasin without glacier keeps a runoff of 0, which is also what the loop below hands
        // on for it.
        if (glaciated[k] == 0) continue;
        const double all = glacier_share_sum[k] + other_share_sum[k];
        const double q = all > 0 ? glacier_share_sum[k] / all : 0.0;
        const glacier_melt_means means{mean(gq_ice, k), mean(gq_firn, k), mean(gq_snow, k)};
        runoff[k] = glacier_storage_step(glacier_storages[k], means, q, recession);
        glacier_balance& b = glacier_balances[k];
        if (q > 0) {
            b.ice_melt += means.ice;
            b.firn_melt += mean(gq_firn_layers, k);
            b.snow_melt += mean(gq_snow_all, k);
        }
        b.runoff += runoff[k];
    }
    for (std::size_t k = 1; k < count; ++k) {
        glacier_balances[k].input += mean(gq_input, k);
        glacier_balances[k].evaporation += mean(gq_evaporation, k);
    }
    // Assigned for every subbasin, so nothing of the previous step remains. The pointer may be
    // null, and the runoff then goes to the balances and the total statistic only.
    if (glacier_runoff != nullptr)
        for (std::size_t k = 1; k < count; ++k) glacier_runoff[0][k] = runoff[k];

    // The statistics one after the other: they share the subbasins' zone table.
    for (int s = 0; s < glacier_statistics; ++s) {
        // The snow without glaciers is left out, as its values went into the sums of the snow
        // model's own zones and not into glacier_sums.
        if (glacier_stat_on[static_cast<std::size_t>(s)] == 0 || s == gs_without) continue;
        zonalstatistic& stat = *glacier_stats[static_cast<std::size_t>(s)];
        stat.begin_step();
        if (s == gs_total) {
            // The subbasin's mean is its glacier runoff, on the zones of the ice statistic.
            for (std::size_t k = 1; k < count; ++k) {
                const zone_record& ice = totals[gq_ice][k];
                zone_record& z = subbasins.zone_table[k];
                z[zone_field::area] += ice[zone_field::area];
                z[zone_field::weight] += ice[zone_field::weight];
                // Multiplied by the weight so that the later division gives the runoff back: 2.5
                // with a weight of 40 is stored as 100, and 100 / 40 is 2.5 again.
                z[zone_field::cell_count] += runoff[k] * ice[zone_field::weight];
            }
        } else {
            // The last branch takes whatever is left, so a new statistic needs its own branch
            // before it, or it would be filled with the balance of the glacier part.
            const int q = s == gs_firn ? gq_firn
                        : s == gs_ice ? gq_ice
                        : s == gs_snow_on_ice ? gq_snow
                        : s == gs_firn_we ? gq_firn_we
                        : s == gs_balance_subbasin ? gq_balance_subbasin
                                                   : gq_balance_glacier;
            glacier_sums.add_to(subbasins.zone_table, q);
        }
        stat.end_step(step_year, step_month, step_day, step_hour);
    }
}

std::vector<double> schneemodellklasse::glacier_storage_volume() const {
    std::vector<double> v(glacier_storages.size(), 0.0);
    for (std::size_t k = 1; k < glacier_storages.size(); ++k) {
        const double all = glacier_share_sum[k] + other_share_sum[k];
        const double q = all > 0 ? glacier_share_sum[k] / all : 0.0;
        const glacier_storage& s = glacier_storages[k];
        v[k] = q * (linear_storage_volume(s.ice, recession.ice) + linear_storage_volume(s.firn, recession.firn) +
                    linear_storage_volume(s.snow, recession.snow));
    }
    return v;
}

// The static glaciers have no firn stack and none of the other grids, so they end after the two
// melt grids. The index test skips grids that were not made, such as the temperatures for methods
// that do not keep them.
void schneemodellklasse::write_glacier_grids() {
    write_result_grids(glacier_grid_data[gg_firn_melt].index, 1, false);
    write_result_grids(glacier_grid_data[gg_ice_melt].index, 1, false);
    if (!dynamic_glaciers()) return;
    // The firn as a stack, its layers with it.
    write_result_stack(*this, firn_index);
    for (glacier_grid g : {gg_mass_balance, gg_old_mass_balance, gg_solid_on, gg_liquid_on, gg_total_on,
                           gg_surftemp_on, gg_snowtemp_on, gg_snowmelt_on, gg_evaporation_on})
        if (glacier_grid_data[g].index != 0) write_result_grids(glacier_grid_data[g].index, 1, false);
}

// Each pool entry is released before the memory behind it, so that the pool is not left with an
// entry pointing to freed rows. The indices are set to 0, which makes a second call pass over
// them. Without a pool only the model's own memory is given up.
void schneemodellklasse::release_glaciers() {
    for (auto& s : glacier_stats) {
        if (s) s->release_statistic();
        s.reset();
    }
    for (output_grid& g : glacier_grid_data) {
        if (g.index != 0 && has_pool()) release_grid(g.index);
        g.index = 0;
        g.owner.reset();
    }
    if (firn_index != 0 && has_pool()) release_grid(firn_index);
    firn_index = 0;
    firn_stack.reset();
}

}  // namespace vandra
