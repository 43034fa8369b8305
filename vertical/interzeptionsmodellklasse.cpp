/*
 * Passes the water of each selected cell down through its vegetation layers, the throughfall of
 * one being the input of the next, and keeps the held water in the storage grids of layers 1 and
 * up from step to step. Index 0 stands for all layers together and is refilled from them in the
 * cell loop. Construction reads the section before it looks up the inputs and registers the
 * outputs, since the method and the file entries decide both. A step also reduces the potential
 * transpiration grids in place. Sums collected row by row during the cell loop feed the zone
 * statistics and a running balance per zone.
 */
#include "vertical/interzeptionsmodellklasse.h"

#include <algorithm>

#include "app/diagnostics_log.h"
#include "config/configuration_settings.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"
#include "core/layer_file_name.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Both codes are thrown as int during construction and come out in the constructor's error
// argument.
constexpr int method_code = 10;
constexpr int no_free_grid_code = 12;

// A glacier share from here on clears the cell's interception.
constexpr double full_glacier = 0.99999;

// Subscripted with the quantity enum, as is statistic_title, so the entries of both arrays must
// stay in the order of its values.
constexpr const char* grid_base[] = {"interception_evaporation", "interception_storage", "throughfall"};
constexpr const char* statistic_title[] = {"interception_evaporation_in_mm_layer_", "interception_storage_in_mm_layer_",
                                           "throughfall_in_mm_layer_"};

// Balance quantities, after the statistics in the row sums.
enum balance_quantity { b_input, b_evaporation, b_throughfall, b_dropped, balance_quantities };

}  // namespace

// Without a zone grid or with a switch of 0 or less nothing is built and error stays 0. Otherwise
// a thrown int becomes the error code, and any other exception, such as a failed allocation,
// becomes 103; none leaves the constructor.
interzeptionsmodellklasse::interzeptionsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup)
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

void interzeptionsmodellklasse::construct() {
    take_partition_grids();
    // At least one layer, even without a configuration or with a count of 0: the cell loop relies
    // on layer 1 being there.
    layers = configuration != nullptr ? std::max(1, configuration->landuseLayerCount) : 1;
    read_section();
    close_control_file();
    take_inputs();
    register_outputs();
    // One entry more than there are zones, because the zone number itself is the subscript.
    balance.assign(static_cast<std::size_t>(zone_count) + 1, interception_balance{});
}

void interzeptionsmodellklasse::read_section() {
    std::string rest;
    read_value(method, " method for ", rest);
    // Checked before the remaining entries are read; it also sets kind, which intercept_layer()
    // needs for every layer.
    if (!interception_kind(method, kind)) {
        log() << "FATAL: the interception method " << method << " of [" << name()
              << "] is not one of 1, 2 (snow first) and 11, 12 (interception first)" << "[end-entry]";
        throw method_code;
    }
    read_value(throughfall_grid.file, "name outflow grid for ", rest);
    read_value(throughfall_grid.code, "write code outflow grid for ", rest);
    read_two_values(throughfall_stat.file, throughfall_stat.code, "name outflow statistics file for ", rest);
    read_value(evaporation_grid.file, "name potential interception evaporation grid for ", rest);
    read_value(evaporation_grid.code, "write code potential interception evaporation grid for ", rest);
    read_two_values(evaporation_stat.file, evaporation_stat.code, "name potential interception statistics file for ",
                    rest);
    read_value(storage_grid.file, "name interception storage grid for ", rest);
    read_value(storage_grid.code, "write code interception storage grid for ", rest);
    read_two_values(storage_stat.file, storage_stat.code, "name interception storage statistics file for ", rest);
    read_value(h, "parameter interception storage maximum water layer thickness for ", rest);
    read_value(read_storage, "readgrid parameter for ", rest);
}

void interzeptionsmodellklasse::take_inputs() {
    auto required = [&](const std::string& name) -> double** { return grid(grid_index(name)).data; };
    layer_grids.assign(static_cast<std::size_t>(layers) + 1, layer_inputs{});
    for (int l = 1; l <= layers; ++l) {
        layer_inputs& g = layer_grids[static_cast<std::size_t>(l)];
        g.landuse = required(grid_names::of_layer(grid_names::landuse, l));
        g.lai = required(grid_names::of_layer(grid_names::leaf_area_index, l));
        g.coverage = required(grid_names::of_layer(grid_names::vegetation_coverage_degree, l));
    }
    // Subscript 0 is the potential for all layers together, 1 and up the single layers, so these
    // two lists start at 0 while the land use inputs start at 1.
    pot_transpiration.assign(static_cast<std::size_t>(layers) + 1, nullptr);
    pot_interception.assign(static_cast<std::size_t>(layers) + 1, nullptr);
    for (int l = 0; l <= layers; ++l) {
        pot_transpiration[static_cast<std::size_t>(l)] = required(grid_names::of_layer("pot_transpiration", l));
        pot_interception[static_cast<std::size_t>(l)] = required(grid_names::of_layer("potential_InterceptionEvap", l));
        required(grid_names::of_layer("real_transpiration", l));
    }
    // Methods 1 and 2 work behind the snow cover and name its outflow first, with precipitation as
    // the next name; 11 and 12 take the precipitation directly.
    const int input = method < 10 ? grid_index_of_three("snowcover_outflow", "precipitation", "ungueltiger_Name")
                                  : grid_index("precipitation");
    input_water = grid(input).data;
    required(std::string(grid_names::elevation_model));

    // A glacier grid is optional: the second name is tried when the first gives 0, and when both
    // do, glacier stays null and the cells count as free of ice.
    int k = find_grid(grid_names::glacierized_cells, false);
    if (k == 0) k = find_grid(grid_names::ice_firn, false);
    if (k != 0) glacier = grid(k).data;

    if (configuration != nullptr && configuration->landuseTable != nullptr) {
        const std::vector<landuse_entry>& table = *configuration->landuseTable;
        // The land use code is the subscript. Entry 0 keeps -1, and without a table the list stays
        // empty; in both cases capacity_of() falls back on h.
        intercep_cap.assign(table.size(), -1.0);
        for (std::size_t j = 1; j < table.size(); ++j) intercep_cap[j] = table[j].IntercepCap;
    }
}

// Gives one output its memory and enters it in the pool under name. The pool gets the pointer
// while out.owner keeps the memory, so the grid has to leave the pool before the owner is reset,
// as release() does.
void interzeptionsmodellklasse::make_grid(output_grid& out, const std::string& name, const file_line& file,
                                          bool read) {
    const int k = free_grid_index();
    if (k == grid_pool::no_free_entry) {
        log() << "FATAL: no free grid left" << " " << grid_pool::reported_capacity << "[end-entry]";
        throw no_free_grid_code;
    }
    if (read) {
        // A hole in the file is an empty storage.
        read_grid(*this, file.file, out.owner, fill_with_value, true, true, 0.0, false, true, 0, true);
    } else {
        // A cold start: 0 where the reference grid has a value and nodata elsewhere, over all rows
        // and not just those the step computes.
        out.owner = matrix(1, nrows, 1, ncols, nrows);
        double** m = out.owner.rows();
        const double nd = nodata;
        for_each_row(nullptr, row_range{1, nrows, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) m[i][j] = reference_grid[i][j] == nd ? nd : 0.0;
        });
    }
    register_grid(k, file.file, out.owner.rows(), nullptr, 0, name, file.code, 1, nrows);
    out.index = k;
}

void interzeptionsmodellklasse::make_statistic(output_grid& out, const file_line& line, const std::string& title) {
    int error = 0;
    out.statistic = std::make_unique<zonalstatistic>(error, log(), output_files, output_file_count, rel_cell_area,
                                                     nrows, ncols, zone_table, zone_count, line.code, 5, line.file,
                                                     default_output_directory, output_list_count, output_list);
    // The statistic's own error code goes on as an int exception, so no header is written for a
    // statistic that failed to open.
    if (error != 0) throw error;
    out.statistic->write_header(title, name(), output_files, output_file_count);
}

void interzeptionsmodellklasse::register_outputs() {
    outputs.resize(static_cast<std::size_t>(layers) + 1);
    for (int l = 0; l <= layers; ++l) {
        // Takes the entry by value, so the member keeps the name from the section: layer 0 uses
        // that name as it stands, and the others derive theirs from it.
        auto per_layer = [&](file_line f) {
            if (l >= 1) f.file = layer_file_name(f.file, l);
            return f;
        };
        const std::string n = std::to_string(l);
        // Storage alone can be read from a file, since it carries over from the step before;
        // evaporation and throughfall are computed anew. Layer 2, for example, registers
        // "interception_storage2".
        make_grid(grid_of(l, q_storage), grid_base[q_storage] + n, per_layer(storage_grid), read_storage == 1);
        make_grid(grid_of(l, q_evaporation), grid_base[q_evaporation] + n, per_layer(evaporation_grid), false);
        make_grid(grid_of(l, q_throughfall), grid_base[q_throughfall] + n, per_layer(throughfall_grid), false);
    }
    for (int l = 0; l <= layers; ++l) {
        const std::string n = std::to_string(l) + "_";
        auto per_layer = [&](file_line f) {
            if (l >= 1) f.file = layer_file_name(f.file, l);
            return f;
        };
        make_statistic(grid_of(l, q_evaporation), per_layer(evaporation_stat), statistic_title[q_evaporation] + n);
        make_statistic(grid_of(l, q_storage), per_layer(storage_stat), statistic_title[q_storage] + n);
        make_statistic(grid_of(l, q_throughfall), per_layer(throughfall_stat), statistic_title[q_throughfall] + n);
    }
}

// Used for the step sums and for zone_storage() alike, so that the two can be set against each
// other in a balance.
double interzeptionsmodellklasse::cell_weight(int row, int col) const {
    return statistic_cell_weight(rel_cell_area, row, col);
}

// A code outside the table leaves cap at -1, which selects h. With a leaf area index of 4, a table
// value of 0.3 gives 1.2 mm, while a code outside it with h = 0.5 gives 2 mm.
double interzeptionsmodellklasse::capacity_of(double landuse_code, double leaf_area_index) const {
    double cap = -1;
    if (landuse_code >= 1 && landuse_code < static_cast<double>(intercep_cap.size()))
        cap = intercep_cap[static_cast<std::size_t>(landuse_code)];
    return interception_capacity(cap, leaf_area_index, h);
}

void interzeptionsmodellklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                            std::int64_t year) {
    if (module_switch <= 0) return;
    start_step(hour, day, month, year);
    // Sums lie layer by layer at l * layer_quantities + q, with the balance quantities behind
    // them. Two layers with three quantities each take 0 to 8, and the balance takes 9 to 12.
    const int statistics = (layers + 1) * layer_quantities;
    sums.reset(first_row, last_row, statistics + balance_quantities);
    active.assign(static_cast<std::size_t>(statistics + balance_quantities), 1);
    for (int l = 0; l <= layers; ++l) {
        for (int q = 0; q < layer_quantities; ++q) {
            const zonalstatistic* s = grid_of(l, static_cast<quantity>(q)).statistic.get();
            // A statistic that is missing, not ok or of a mode below 1 is neither summed in the
            // cells nor written below. The balance sums do not depend on these flags.
            active[static_cast<std::size_t>(l * layer_quantities + q)] = s != nullptr && s->ok() && s->mode() >= 1;
        }
    }

    // The row pointers are gathered once per step, before the loop over the rows, which then just
    // reads this list. Entry 0 gets no land use inputs.
    step_layers.assign(static_cast<std::size_t>(layers) + 1, step_layer{});
    for (int l = 0; l <= layers; ++l) {
        const auto k = static_cast<std::size_t>(l);
        step_layer& s = step_layers[k];
        if (l >= 1) s.in = layer_grids[k];
        s.pot_transpiration = pot_transpiration[k];
        s.pot_interception = pot_interception[k];
        s.evaporation = grid_of(l, q_evaporation).rows();
        s.storage = grid_of(l, q_storage).rows();
        s.throughfall = grid_of(l, q_throughfall).rows();
    }
    // A row writes to its own cells and has its own open_zone_runs, so the result of one row does
    // not depend on another.
    for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int i) {
        const int c0 = row_extent.empty() ? 1 : row_extent[static_cast<std::size_t>(i)].first;
        const int c1 = row_extent.empty() ? ncols : row_extent[static_cast<std::size_t>(i)].second;
        const double* input_row = input_water[i];
        const double* glacier_row = glacier != nullptr ? glacier[i] : nullptr;
        open_zone_runs runs(sums, i, statistics + balance_quantities);
        for (int j = c0; j <= c1; ++j) {
            if (selected(i, j)) {
                cell(i, j, input_row, glacier_row, runs);
                continue;
            }
            // The storage of an unselected cell is left as it is.
            for (const step_layer& s : step_layers) {
                s.evaporation[i][j] = nodata;
                s.throughfall[i][j] = nodata;
            }
        }
        runs.finish();
    });

    // Statistics one after the other: they share the zone table.
    for (int l = 0; l <= layers; ++l) {
        for (int q = 0; q < layer_quantities; ++q) {
            const int k = l * layer_quantities + q;
            if (active[static_cast<std::size_t>(k)] == 0) continue;
            zonalstatistic& s = *grid_of(l, static_cast<quantity>(q)).statistic;
            // The sums must enter the zone table between begin_step and end_step of their own
            // statistic, before the next one uses the same table.
            s.begin_step();
            sums.add_to(zone_table, k);
            s.end_step(year, month, day, hour);
        }
    }
    zone_records totals(static_cast<std::size_t>(zone_count) + 1, zone_record{});
    for (int b = 0; b < balance_quantities; ++b) {
        // The same records serve each balance quantity in turn, so they are emptied first;
        // otherwise the evaporation would still contain the input.
        for (zone_record& z : totals) z.fill(0);
        sums.add_to(totals, statistics + b);
        for (std::size_t z = 0; z < totals.size(); ++z) {
            const double v = totals[z][zone_field::cell_count];
            // Adds to the totals of the earlier steps; balance is set to zero at construction and
            // runs on from there.
            interception_balance& t = balance[z];
            switch (b) {
                case b_input: t.input += v; break;
                case b_evaporation: t.evaporation += v; break;
                case b_throughfall: t.throughfall += v; break;
                default: t.glacier_dropped += v; break;
            }
        }
    }
    for (int l = 0; l <= layers; ++l) {
        write_result_grids(grid_of(l, q_throughfall).index, 1, false);
        write_result_grids(grid_of(l, q_evaporation).index, 1, false);
        write_result_grids(grid_of(l, q_storage).index, 1, false);
    }
}

void interzeptionsmodellklasse::cell(int i, int j, const double* input_row, const double* glacier_row,
                                     open_zone_runs& runs) {
    // The clamp turns a negative nodata value into a share of 0, and a missing glacier grid gives
    // 0 as well.
    const double e = glacier_row != nullptr ? std::clamp(glacier_row[j], 0.0, 1.0) : 0.0;
    const double p = input_row[j];
    const int zone = zone_of(i, j);
    const double w = cell_weight(i, j);
    const bool cleared = e >= full_glacier;
    double held = 0;  // storage of the layers at the start, where the glacier clears it
    // Has to come before the layer loop, which overwrites the storage.
    if (cleared)
        for (int l = 1; l <= layers; ++l) held += step_layers[static_cast<std::size_t>(l)].storage[i][j];
    // Takes two weights: the share of the cell the value stands for, and w, the weight of the cell
    // in its zone.
    auto add = [&](int layer, quantity q, double value, double weight) {
        const int k = layer * layer_quantities + q;
        if (active[static_cast<std::size_t>(k)] != 0) runs.add(k, zone, value, weight, w);
    };
    const step_layer& total = step_layers[0];

    if (e < 1) {
        // The layers are computed for the full input; the ice-free share o enters just as the
        // weight in the statistics. With e = 0.25 an evaporation of 2 mm counts with 0.75 and a 0
        // with 0.25, which makes a mean of 1.5 mm.
        const double o = 1 - e;
        double water = p, evaporation = 0, storage = 0;
        double& etp0 = total.pot_transpiration[i][j];
        for (int l = 1; l <= layers; ++l) {
            const step_layer& s = step_layers[static_cast<std::size_t>(l)];
            double& si = s.storage[i][j];
            interception_layer_result r;
            const double code = s.in.landuse[i][j];
            if (code > nodata) {
                double& etp = s.pot_transpiration[i][j];
                interception_layer_inputs in;
                in.input = water;
                in.capacity = capacity_of(code, s.in.lai[i][j]);
                in.coverage = s.in.coverage[i][j];
                in.potential_transpiration = etp;
                in.potential_interception = s.pot_interception[i][j];
                // Example: storage 1, input 10, coverage 0.8, capacity 2 and a demand of 1.5 let 2
                // fall past the leaves and 7 overflow. Of the 2 held, 1.5 evaporate and 0.5 stay,
                // so 1 + 10 = 0.5 + 1.5 + 9.
                r = intercept_layer(si, in, kind);
                // Changes the grid itself, so whoever reads it later in the step finds the reduced
                // potential. With several layers, each one's share also comes off the potential of
                // layer 0.
                etp -= r.transpiration_taken;
                if (layers > 1) etp0 -= r.transpiration_taken;
            } else {
                // No land use: the layer holds nothing and passes on what reaches it.
                r.throughfall = water + si;
            }
            // si refers to the grid, so this is the state the next step starts from. In a layer
            // without land use r still has its zeros here, which empties the storage.
            si = r.storage;
            s.evaporation[i][j] = r.evaporation;
            s.throughfall[i][j] = r.throughfall;
            water = r.throughfall;
            evaporation += r.evaporation;
            storage += r.storage;
            if (layers > 1) {
                add(l, q_evaporation, r.evaporation, o);
                add(l, q_storage, r.storage, o);
                add(l, q_throughfall, r.throughfall, o);
            }
        }
        // Evaporation and storage are sums over the layers, but the throughfall is that of the
        // last layer, because the layers pass the same water on.
        total.evaporation[i][j] = evaporation;
        total.storage[i][j] = storage;
        total.throughfall[i][j] = water;
        // A single layer equals the total, so its potential is copied instead of reduced twice,
        // and its statistics are added here because the loop adds them just for several layers.
        if (layers == 1) {
            etp0 = step_layers[1].pot_transpiration[i][j];
            add(1, q_evaporation, evaporation, o);
            add(1, q_storage, storage, o);
            add(1, q_throughfall, water, o);
        }
        add(0, q_evaporation, evaporation, o);
        add(0, q_storage, storage, o);
        add(0, q_throughfall, water, o);
    }
    double dropped = 0;
    if (e > 0) {
        if (cleared) {
            // The glacier takes the cell: what came in and what was held leave the interception here.
            dropped = p + held;
            // Cleared before the balance below reads the totals, so the water counts once, as
            // dropped: an input of 4 and 1.5 held give 5.5 dropped, with no evaporation or
            // throughfall.
            for (const step_layer& s : step_layers) {
                s.evaporation[i][j] = 0;
                s.storage[i][j] = 0;
            }
            total.throughfall[i][j] = 0;
        }
        // The glacier share enters every statistic as 0, so the weights of a cell add up to 1.
        for (int l = 0; l <= layers; ++l)
            for (int q = 0; q < layer_quantities; ++q) add(l, static_cast<quantity>(q), 0.0, e);
    }
    // The balance takes the cell with weight 1, whatever the glacier share: input + storage before
    // = evaporation + throughfall + dropped + storage after.
    const int b = (layers + 1) * layer_quantities;
    runs.add(b + b_input, zone, p, 1, w);
    runs.add(b + b_evaporation, zone, total.evaporation[i][j], 1, w);
    runs.add(b + b_throughfall, zone, total.throughfall[i][j], 1, w);
    if (dropped != 0) runs.add(b + b_dropped, zone, dropped, 1, w);
}

// Water held per zone at the moment of the call, weighted by cell. Layer 0 is left out because it
// already is the sum of the others and would count the water twice.
std::vector<double> interzeptionsmodellklasse::zone_storage() const {
    std::vector<double> sum(static_cast<std::size_t>(zone_count) + 1, 0.0);
    if (module_switch <= 0) return sum;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            if (!selected(i, j)) continue;
            double s = 0;
            for (int l = 1; l <= layers; ++l) s += outputs[static_cast<std::size_t>(l)][q_storage].rows()[i][j];
            sum[static_cast<std::size_t>(zone_of(i, j))] += cell_weight(i, j) * s;
        }
    }
    return sum;
}

// Tests the pointer because release() resets the statistics.
void interzeptionsmodellklasse::WriteStatistics() {
    if (module_switch <= 0) return;
    for (auto& layer : outputs)
        for (output_grid& g : layer)
            if (g.statistic) g.statistic->write_rows();
}

// Each statistic is released before it is destroyed, and each grid leaves the pool before its
// memory goes, as the pool holds a pointer into it. The base class comes last because the loop
// still needs its pool.
void interzeptionsmodellklasse::release() {
    if (module_switch >= 1) {
        for (auto& layer : outputs) {
            for (output_grid& g : layer) {
                if (g.statistic) g.statistic->release_statistic();
                g.statistic.reset();
                if (g.index != 0 && has_pool()) release_grid(g.index);
                g.index = 0;
                g.owner.reset();
            }
        }
    }
    teilmodellklasse::release();
}

}  // namespace vandra
