// The evapotranspiration's snow evaporation (before the snow model), its real
// evapotranspiration (after the soil model) and the open-water settings of
// the lake section.  The per-cell physics is vertical/real_et.h.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "app/diagnostics_log.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace vandra {

namespace {

// ReadLakeSection throws these two codes as plain int values after logging a FATAL entry, so a
// caller has to catch int to see them.
constexpr int lake_file_code = 28;
constexpr int lake_method_code = 211;

const char* const lake_rule = "\n=======================================\n";

// Snow methods whose snow cover does not evaporate: the potentials vanish under it.
bool snow_without_evaporation(int method) { return method == 5 || method == 6 || method == 7 || method == 11; }

// Balance quantities of the real step, after its statistics in the row sums.
// r_snow_model: the vapour exchange the energy balance of the snow model
// wrote into "snow_evaporation" after the snow step, which the total takes in.
enum real_quantity {
    // The enumerators are offsets, added to the number of statistics (layers + 2) to find a slot
    // in the row sums. real_quantities is the count and must stay last, because it sizes the sums
    // and bounds the loop in RealStep.
    r_from_soil,
    r_from_pond,
    r_soil_evaporation,
    r_interception,
    r_snow_model,
    r_total,
    real_quantities
};
// And of the snow step, after its one statistic.
enum snow_quantity { s_snow, s_glacier, snow_quantities };

}  // namespace

// Looks for the glacier grid under two names, the second only if the first gives index 0; with
// neither, the glacier pointer is left as it was. The balance gets zone_count + 1 entries so that
// zone numbers index it directly, the same size as the totals in both steps. Calling this again
// discards everything accumulated so far.
void verdunstungsmodellklasse::take_real_inputs() {
    int k = find_grid(grid_names::glacierized_cells, false);
    if (k == 0) k = find_grid(grid_names::ice_firn, false);
    if (k != 0) glacier = grid(k).data;
    balance.assign(static_cast<std::size_t>(zone_count) + 1, real_et_balance{});
}

// Needs both a positive lake code and water standing in the cell, so a lake cell that has run dry
// gives false, as does a missing grid.
bool verdunstungsmodellklasse::lake_cell(int i, int j) const {
    return lake_codes != nullptr && ponding != nullptr && lake_codes[i][j] > 0 && ponding[i][j] > 0;
}

// Negative values, and a missing grid, count as no glacier. There is no upper limit here, which is
// why snow_cell caps the result at 1.
double verdunstungsmodellklasse::glacier_share(int i, int j) const {
    return glacier != nullptr ? std::max(glacier[i][j], 0.0) : 0.0;
}

double verdunstungsmodellklasse::cell_weight(int i, int j) const { return statistic_cell_weight(rel_cell_area, i, j); }

// Stays silent inside a parallel region. The max keeps the interval at 1 or more, so the fmod
// never divides by zero.
void verdunstungsmodellklasse::log_step(const char* label) const {
#ifdef _OPENMP
    if (omp_in_parallel()) return;
#endif
    const int interval = std::max(1, get_log_interval());
    // The interval is tested on the shifted hour, while the entry prints the unshifted one. With
    // an interval of 6, hour 17 and a shift of 1, trunc(18) is divisible by 6 and the step is
    // logged as hour 17.
    const double hour_at_end = std::trunc(static_cast<double>(hour()) + time_shift);
    if (interval == 1 || std::fmod(hour_at_end, static_cast<double>(interval)) == 0) {
        log() << log_width{20} << label << " " << day() << "." << month() << "." << year() << " " << hour()
              << ". h " << "(time of meteo data)" << "[end-entry]";
    }
}

// Runs after the row loop, when the sums of all rows are complete, and stamps the step with the
// date that set_date stored. The statistic pointer is not tested here: the active flag stands for
// that test, so a slot may be active only if its grid has a statistic.
void verdunstungsmodellklasse::close_statistic(output_grid& g, int quantity) {
    if (active[static_cast<std::size_t>(quantity)] == 0) return;
    g.statistic->begin_step();
    sums.add_to(zone_table, quantity);
    g.statistic->end_step(year(), month(), day(), hour());
}

// Without the module or a lake grid it returns before the control file is opened. Otherwise the
// switch is read first, and the remaining lake values only when it is above 0.
void verdunstungsmodellklasse::ReadLakeSection(std::string_view section) {
    if (module_switch == 0) return;
    const int codes = find_grid(grid_names::lake_codes, false);
    if (codes == 0) {
        log() << "INFO: no LAKE-grid was found in " << name() << "\n"
              << "Lake modelling is switched off for " << name() << ".\n" << "[end-entry]";
        return;
    }
    open_control_file();
    find_section(section, true);
    read_value(lake_switch, "flow control parameter for ");
    if (lake_switch > 0) {
        read_value(lake_initialisation, "initialization method for ");
        read_value(albedo_open_water, "Albedo_OpenWater for ");
        read_value(z0_open_water, "z0_OpenWater for ");
        // The pond grid is accepted under either name; the second is tried only if the first is
        // not found.
        int pond = find_grid("ponding_storage", false);
        if (pond == 0) pond = find_grid("ponding_storage_top", false);
        if (pond == 0) {
            log() << "FATAL: " << lake_rule << "!!!! ERROR !!!! \n\n"
                  << "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                  << "\nboth grids as well as the MAXPOND grid must be present." << "\n" << lake_rule
                  << "[end-entry]";
            throw lake_file_code;
        }
        if (lake_initialisation != 1 && lake_initialisation != 2) {
            log() << "FATAL: " << lake_rule << "!!!! ERROR !!!! \n\n "
                  << "Error in initialization method for " << std::string(section) << ".\n"
                  << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
                  << "In either case, theta_soil will be set to saturated, if the cell is marked as lake and POND "
                     "is > 0."
                  << "\n" << lake_rule << "[end-entry]";
            throw lake_method_code;
        }
        // The grids are taken only after the pond and method checks have passed.
        lake_codes = grid(codes).data;
        ponding = grid(pond).data;
    }
    close_control_file();
}

// Must run before RealStep in a time step: it lowers the potentials that real_cell then works
// with, and fills the snow evaporation that real_cell adds to the total.
void verdunstungsmodellklasse::SnowEvaporationStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                   std::int64_t year) {
    if (module_switch == 0 || snow_storage == nullptr) return;
    set_date(year, month, day, hour);
    log_step("snow_evaporation");
    // The glacier grids are searched for once, in the first step that gets here; the flag is set
    // even if they are absent, so later steps do not search again.
    if (!glacier_grids_looked_up) {
        glacier_grids_looked_up = true;
        const int e = find_grid("SnowEvaporation_onGlacier", false);
        if (e != 0 && find_grid("TotalSnowStorage_onGlacier", false) != 0) {
            // The storage pointer can stay null although the evaporation grid was found; snow_cell
            // then sets that grid to 0 and evaporates nothing on the glacier.
            glacier_snow_evaporation = grid(e).data;
            const int m = find_grid("SolidSnowStorage_onGlacier", false);
            glacier_snow_storage = m != 0 ? grid(m).data : nullptr;
        }
    }
    // Slot 0 holds the snow evaporation statistic, and slots 1 and 2 hold the balance quantities
    // s_snow and s_glacier. Only slot 0 can be inactive.
    sums.reset(first_row, last_row, 1 + snow_quantities);
    const zonalstatistic* s = snow_evaporation.statistic.get();
    active.assign(1 + snow_quantities, 1);
    active[0] = s != nullptr && s->ok() && s->mode() >= 1;

    // The cells read step_layers, so it has to be filled before the rows are shared out.
    take_step_layers();
    for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
        // Declared inside the row function, so rows running at the same time do not share it,
        // while the cells of one row reuse its memory.
        std::vector<double> potentials;
        potentials.reserve(static_cast<std::size_t>(layers) + 1);
        // Columns count from 1 and both ends are included. Without row extents the whole row is
        // visited.
        const int c0 = row_extent.empty() ? 1 : row_extent[static_cast<std::size_t>(i)].first;
        const int c1 = row_extent.empty() ? ncols : row_extent[static_cast<std::size_t>(i)].second;
        open_zone_runs runs(sums, i, 1 + snow_quantities);
        for (int j = c0; j <= c1; ++j) snow_cell(i, j, potentials, runs);
        runs.finish();
    });

    close_statistic(snow_evaporation, 0);
    zone_records totals(static_cast<std::size_t>(zone_count) + 1, zone_record{});
    for (int b = 0; b < snow_quantities; ++b) {
        for (zone_record& z : totals) z.fill(0);
        sums.add_to(totals, 1 + b);
        // The balance is added to, not replaced, so it grows from step to step, while totals is
        // cleared for each quantity.
        for (std::size_t z = 0; z < totals.size(); ++z) {
            const double v = totals[z][zone_field::cell_count];
            (b == s_snow ? balance[z].snow_evaporation : balance[z].glacier_snow_evaporation) += v;
        }
    }
    write_result_grids(snow_evaporation.index, 1, false);
}

// Either evaporates snow against the cell's potentials, or, for the methods in
// snow_without_evaporation, sets those potentials to 0 wherever snow lies.
void verdunstungsmodellklasse::snow_cell(int i, int j, std::vector<double>& potentials, open_zone_runs& runs) {
    if (!selected(i, j)) return;
    const bool evaporates = !snow_without_evaporation(snow_method);
    // The zone and weight serve only the sums the cell adds to.
    const bool adds = evaporates || active[0] != 0;
    const int zone = adds ? zone_of(i, j) : 0;
    const double w = adds ? cell_weight(i, j) : 0.0;
    double& snow = snow_storage[i][j];
    double& evaporated = snow_evaporation.rows()[i][j];
    double& soil = pot_evaporation.rows()[i][j];
    // Reset first, so that a cell without snow does not keep the value of an earlier step.
    evaporated = 0;
    if (evaporates) {
        if (glacier_snow_evaporation != nullptr) glacier_snow_evaporation[i][j] = 0;
        const double g = std::min(glacier_share(i, j), 1.0);
        // The layers with a land use from the top, then the soil.
        potentials.clear();
        // Layers without land use are left out, so a position in the list is not a layer number.
        // With three layers and no land use in the second, the list is layer 1, layer 3, soil, and
        // n is 3.
        for (int m = 1; m <= layers; ++m) {
            const step_layer& l = step_layers[static_cast<std::size_t>(m)];
            if (l.in.landuse[i][j] > nodata) potentials.push_back(l.pot_transpiration[i][j]);
        }
        potentials.push_back(soil);
        const std::size_t n = potentials.size();
        // The glacier part works on the potentials as they were; they are not lowered by it.
        potentials.insert(potentials.end(), potentials.begin(), potentials.end());
        if (g < 1 && snow > 0) {
            evaporated = evaporate_snow(snow, std::span<double>(potentials.data(), n));
            // Writes the lowered potentials back in the order they were collected. The land use
            // test must match the one above, or k would give a layer its neighbour's value; after
            // the loop k points at the soil entry.
            std::size_t k = 0;
            for (int m = 1; m <= layers; ++m) {
                const step_layer& l = step_layers[static_cast<std::size_t>(m)];
                if (l.in.landuse[i][j] > nodata) l.pot_transpiration[i][j] = potentials[k++];
            }
            soil = potentials[k];
            runs.add(1 + s_snow, zone, evaporated, 1, w);
        }
        if (g > 0 && glacier_snow_evaporation != nullptr && glacier_snow_storage != nullptr) {
            // The second set of potentials starts at position n, untouched by the call for the
            // ice-free part. It is not written back to the grids.
            const double on_glacier = evaporate_snow(glacier_snow_storage[i][j], std::span<double>(potentials.data() + n, n));
            glacier_snow_evaporation[i][j] = on_glacier;
            runs.add(1 + s_glacier, zone, on_glacier, 1, w);
        }
    } else if (snow > 0) {
        for (int m = 1; m <= layers; ++m) {
            const step_layer& l = step_layers[static_cast<std::size_t>(m)];
            if (l.in.landuse[i][j] > nodata) l.pot_transpiration[i][j] = 0;
        }
        soil = 0;
    }
    // The statistic takes every selected cell, zeros included, whereas the balance slots get an
    // entry only where evaporation was computed.
    if (active[0] != 0) runs.add(0, zone, evaporated, 1, w);
}

void verdunstungsmodellklasse::RealStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    if (module_switch == 0) return;
    set_date(year, month, day, hour);
    log_step("real evapotranspir.");
    // Searched again in each step until the grid is found.
    if (interception_evaporation == nullptr) {
        const int k = find_grid("interception_evaporation0", false);
        if (k != 0) interception_evaporation = grid(k).data;
    }
    // Slot 0 is the total, 1 to N the layers, N + 1 the soil evaporation, and the balance
    // quantities follow. With three layers, statistics is 5, r_from_soil lies in slot 5 and
    // r_total in slot 10.
    const int statistics = layers + 2;  // real transpiration 0..N, soil evaporation
    sums.reset(first_row, last_row, statistics + real_quantities);
    active.assign(static_cast<std::size_t>(statistics + real_quantities), 1);
    for (int l = 0; l <= layers; ++l) {
        const zonalstatistic* s = real_transpiration[static_cast<std::size_t>(l)].statistic.get();
        active[static_cast<std::size_t>(l)] = s != nullptr && s->ok() && s->mode() >= 1;
    }
    const zonalstatistic* es = real_evaporation.statistic.get();
    active[static_cast<std::size_t>(layers + 1)] = es != nullptr && es->ok() && es->mode() >= 1;

    take_step_layers();
    for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) { real_row(i); });

    for (int l = 1; l <= layers; ++l) close_statistic(real_transpiration[static_cast<std::size_t>(l)], l);
    close_statistic(real_evaporation, layers + 1);
    close_statistic(real_transpiration[0], 0);
    zone_records totals(static_cast<std::size_t>(zone_count) + 1, zone_record{});
    for (int b = 0; b < real_quantities; ++b) {
        for (zone_record& z : totals) z.fill(0);
        sums.add_to(totals, statistics + b);
        for (std::size_t z = 0; z < totals.size(); ++z) {
            const double v = totals[z][zone_field::cell_count];
            real_et_balance& t = balance[z];
            // The default case is r_total, so a new quantity without a case of its own would be
            // added to the total.
            switch (b) {
                case r_from_soil: t.from_soil += v; break;
                case r_from_pond: t.from_pond += v; break;
                case r_soil_evaporation: t.soil_evaporation += v; break;
                case r_interception: t.interception += v; break;
                case r_snow_model: t.snow_evaporation += v; break;
                default: t.total += v; break;
            }
        }
    }
    for (int l = 0; l <= layers; ++l) write_result_grids(real_transpiration[static_cast<std::size_t>(l)].index, 1, false);
    write_result_grids(real_evaporation.index, 1, false);
}

// Row i of the grids of the real step (null where a grid is absent).
struct verdunstungsmodellklasse::real_rows {
    const double* glacier = nullptr;
    double* soil_storage = nullptr;
    double* ponding = nullptr;
    const double* available_soil_moisture = nullptr;
    const double* lake_codes = nullptr;
    const double* pot_evaporation = nullptr;
    double* real_evaporation = nullptr;
    const double* snow_evaporation = nullptr;
    const double* interception_evaporation = nullptr;
};

void verdunstungsmodellklasse::real_row(int i) {
    // Gives null for an absent grid. Soil storage and available soil moisture are indexed without
    // this test and must exist.
    auto row_of = [i](auto grid) { return grid != nullptr ? grid[i] : nullptr; };
    real_rows g;
    g.glacier = row_of(glacier);
    g.soil_storage = soil_storage[i];
    g.ponding = row_of(ponding);
    g.available_soil_moisture = available_soil_moisture[i];
    g.lake_codes = row_of(lake_codes);
    g.pot_evaporation = pot_evaporation.rows()[i];
    g.real_evaporation = real_evaporation.rows()[i];
    g.snow_evaporation = snow_evaporation.rows()[i];
    g.interception_evaporation = row_of(interception_evaporation);
    // The layers' values of a cell, on the stack for the usual few layers.
    constexpr std::size_t few = 8;
    // Up to eight layers need no allocation; from nine on, the vector is sized once per row and
    // reused by its cells.
    std::array<real_et_layer, few> on_stack;
    std::vector<real_et_layer> on_heap;
    const auto n = static_cast<std::size_t>(layers);
    if (n > few) on_heap.resize(n);
    const std::span<real_et_layer> layer_values = n > few ? std::span<real_et_layer>(on_heap)
                                                          : std::span<real_et_layer>(on_stack.data(), n);
    const int c0 = row_extent.empty() ? 1 : row_extent[static_cast<std::size_t>(i)].first;
    const int c1 = row_extent.empty() ? ncols : row_extent[static_cast<std::size_t>(i)].second;
    open_zone_runs runs(sums, i, layers + 2 + real_quantities);
    for (int j = c0; j <= c1; ++j) real_cell(i, j, g, layer_values, runs);
    runs.finish();
}

void verdunstungsmodellklasse::real_cell(int i, int j, const real_rows& g, std::span<real_et_layer> layer_values,
                                         open_zone_runs& runs) {
    // The loop covers index 0 too, so the total is marked nodata along with the layers.
    if (!selected(i, j)) {
        for (const step_layer& l : step_layers) l.real_transpiration[i][j] = nodata;
        return;
    }
    const double share = g.glacier != nullptr ? std::max(g.glacier[j], 0.0) : 0.0;
    // Such a cell also adds nothing to the statistics or the balance.
    if (share >= 1) return;  // the glacier's: nothing evaporates from soil or vegetation here
    const int zone = zone_of(i, j);
    const double w = cell_weight(i, j);
    for (int m = 1; m <= layers; ++m) {
        real_et_layer& l = layer_values[static_cast<std::size_t>(m - 1)];
        const step_layer& s = step_layers[static_cast<std::size_t>(m)];
        l.has_landuse = s.in.landuse[i][j] > nodata;
        l.potential = s.pot_transpiration[i][j];
    }
    double& soil = g.soil_storage[j];
    real_et_cell_state state{soil, g.ponding != nullptr ? g.ponding[j] : 0.0};
    real_et_cell_inputs in;
    in.nfk = g.available_soil_moisture[j];
    // Any code other than nodata counts here, whatever the depth of the pond.
    in.lake = lake_switch > 0 && g.lake_codes != nullptr && g.ponding != nullptr && g.lake_codes[j] != nodata;
    in.potential_evaporation = g.pot_evaporation[j];
    // Works on copies: the remaining potentials and real values come back in layer_values, the
    // storages in state, and both are carried to the grids below.
    const real_et_cell_fluxes f = real_et_cell(layer_values, state, in);
    // Only what changed is written back: most cells give nothing to a pond.
    if (state.soil_storage != soil) soil = state.soil_storage;
    if (g.ponding != nullptr && state.ponding != g.ponding[j]) g.ponding[j] = state.ponding;

    // A statistic's share of the cell off the glacier, and the glacier's share at 0.
    auto add = [&](int quantity, double value) __attribute__((always_inline)) {
        if (active[static_cast<std::size_t>(quantity)] == 0) return;
        // Both entries together describe the whole cell: a value of 2 with a glacier share of 0.25
        // enters as 2 over 0.75 and 0 over 0.25, a cell mean of 1.5.
        runs.add(quantity, zone, value, 1 - share, w);
        if (share > 0) runs.add(quantity, zone, 0.0, share, w);
    };
    double total = 0;
    for (int m = 1; m <= layers; ++m) {
        const real_et_layer& l = layer_values[static_cast<std::size_t>(m - 1)];
        const step_layer& s = step_layers[static_cast<std::size_t>(m)];
        double& potential = s.pot_transpiration[i][j];
        if (l.potential != potential) potential = l.potential;
        s.real_transpiration[i][j] = l.real;
        total += l.real;
        if (!l.has_landuse) {
            // A layer without land use counts as 0 over the whole cell, so no split by glacier
            // share is needed.
            if (active[static_cast<std::size_t>(m)] != 0) runs.add(m, zone, 0.0, 1, w);
        } else {
            add(m, l.real);
        }
    }
    g.real_evaporation[j] = f.soil_evaporation;
    add(layers + 1, f.soil_evaporation);
    const double intercepted = g.interception_evaporation != nullptr ? g.interception_evaporation[j] : 0.0;
    // Either the value snow_cell computed or, for methods where snow_cell leaves it at 0, what the
    // snow model wrote since.
    const double snow = g.snow_evaporation[j];
    total += intercepted + snow + f.soil_evaporation;
    step_layers[0].real_transpiration[i][j] = total;
    add(0, total);

    const int b = layers + 2;
    // These slots are always active, so they bypass the check in add and are entered with a share
    // of 1.
    runs.add(b + r_from_soil, zone, f.from_soil, 1, w);
    runs.add(b + r_from_pond, zone, f.from_pond, 1, w);
    runs.add(b + r_soil_evaporation, zone, f.soil_evaporation, 1, w);
    runs.add(b + r_interception, zone, intercepted, 1, w);
    // Added only for the methods where snow_cell adds no s_snow. Both end in the balance's
    // snow_evaporation, so without this condition the other methods would count their snow
    // evaporation twice.
    if (snow_without_evaporation(snow_method)) runs.add(b + r_snow_model, zone, snow, 1, w);
    runs.add(b + r_total, zone, total, 1, w);
}

}  // namespace vandra
