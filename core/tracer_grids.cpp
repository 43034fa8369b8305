/*
 * Builds and tears down, for each tracer, a storage grid, a flux grid and a zonal statistic, all
 * held in one heap-allocated entry. setup first releases whatever an earlier call left, then runs
 * setup_tracer for tracers 1 to tracer_count and turns whatever is thrown into an error code. A
 * failed set-up stays half built until release, which takes each entry apart by checking what it
 * holds. The module class at the end forwards to these two methods and passes itself in, because
 * the pool, the matrices and the zone table belong to it.
 */
#include "core/tracer_grids.h"

#include <cmath>
#include <string_view>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "core/grid_reader.h"
#include "core/teilmodellklasse.h"
#include "core/zonalstatistic.h"

namespace vandra {

namespace {

// <path><3 chars of the tracer><5 chars of the module>.<3 chars of the extension>
std::string tracer_file_name(const tracer_record& t, const std::string& module, const std::string& extension) {
    // Shorter strings are taken whole, since substr from 0 cannot throw. Path "out/", tracer
    // "chloride", module "soilmodel" and extension "grid" give "out/chlsoilm.gri", so tracers that
    // agree in path, extension and first three letters share a file name within one module.
    return t.path + t.name.substr(0, 3) + module.substr(0, 5) + "." + extension.substr(0, 3);
}

// The first free pool entry; none is FATAL 12.
int free_entry(const teilmodellklasse& module) {
    const int index = module.free_grid_index();
    if (index == grid_pool::no_free_entry) {
        module.log() << "FATAL: no free grid left. Please contact the author to set the number of available grids "
                        "to a larger value "
                     << grid_pool::reported_capacity << "[end-entry]";
        throw 12;
    }
    return index;
}

// Frees the pool entry when it still holds this grid.
void release_entry(teilmodellklasse& module, int& index, const matrix_2d& grid) {
    // The pointer comparison keeps a pool entry that meanwhile holds another grid from being
    // released. An empty grid skips the release, so this has to run before the matrix is freed.
    if (index > 0 && module.has_pool() && !grid.empty() && module.grid(index).data == grid.rows())
        module.release_grid(index);
    // Back to 0, the mark for not registered, so a second call leaves the pool alone.
    index = 0;
}

}  // namespace

// Constructors and destructors are defined here because the header only forward-declares
// zonalstatistic, and unique_ptr needs the complete type to delete it.
tracer_entry::tracer_entry() = default;
tracer_entry::~tracer_entry() = default;

tracer_grids::tracer_grids() = default;
tracer_grids::~tracer_grids() = default;

void tracer_grids::setup(int& error, teilmodellklasse& module, int tracer_count, const tracer_table& table,
                         output_file_table* files, int file_count) {
    error = 0;
    try {
        release(module);
        // Set before any tracer is built, so after a failure count() still gives the number asked
        // for, while entries() gives the tracers that were begun.
        count_ = tracer_count;
        table_ = &table;
        if (tracer_count < 1) return;
        // Element 0 is a null pointer that shifts the entries, so that tracer j sits at index j.
        // Loops over entries_ must start at 1.
        entries_.resize(1);
        for (int j = 1; j <= tracer_count; ++j)
            setup_tracer(module, j, table.at(static_cast<std::size_t>(j)), files, file_count);
    } catch (int code) {
        // Codes thrown as int, such as 12 from free_entry, reach the caller unchanged. Other
        // exceptions, such as the out_of_range of a table shorter than tracer_count, become 103.
        error = code;
    } catch (...) {
        error = 103;
    }
}

void tracer_grids::setup_tracer(teilmodellklasse& module, int j, const tracer_record& tracer,
                                output_file_table* files, int file_count) {
    // The entry joins the vector before anything in it can fail, so release finds a partly built
    // tracer too. It lives on the heap, so its address holds when the vector grows.
    entries_.push_back(std::make_unique<tracer_entry>());
    tracer_entry& e = *entries_.back();
    const std::string& module_name = module.name();

    // time_step is divided from minutes down to days to match half_time. With a step of 1440 and a
    // half-life of 2 days the factor is exp(-1 / 2.885) = 0.707, and two such steps leave one
    // half.
    if (tracer.radioactive == 1)
        e.decay_factor = std::exp(-(module.time_step / 60.0 / 24.0) / (mean_life_per_half_life * tracer.half_time));

    // Each tracer gets its own copy of the zone table, because the statistic zeroes and
    // accumulates in the table it is given. A shared one would mix the sums of the tracers.
    e.zone_table.assign(static_cast<std::size_t>(module.zone_count) + 1, zone_record{});
    for (int z = 0; z <= module.zone_count; ++z) {
        const zone_record& from = module.zone_table.at(static_cast<std::size_t>(z));
        e.zone_table[static_cast<std::size_t>(z)] = {0.0, 0.0, from[zone_field::number], from[zone_field::share], 0.0};
    }

    e.statistic_file_name = tracer_file_name(tracer, module_name, tracer.statext);
    int statistic_error = 0;
    // The statistic keeps the address of e.zone_table, so that vector must stay in place and keep
    // its size until the statistic is gone.
    e.statistic = std::make_unique<zonalstatistic>(
        statistic_error, module.log(), files, file_count, module.rel_cell_area, module.nrows, module.ncols,
        e.zone_table, module.zone_count, tracer.statcode, zonalstatistic::wide_precision, e.statistic_file_name,
        module.default_output_directory, module.output_list_count, module.output_list);
    // The constructor reports through its argument. Throwing the code here takes it to the handler
    // in setup.
    if (statistic_error != 0) throw statistic_error;
    // Built piece by piece: the tracer's name is data, never a format.
    e.statistic->write_header("tracer concentration for tracer " + std::to_string(j) + " (" + tracer.name + ") ",
                              module_name, files, file_count);

    // The index is held in a local until the grid is filled. If reading or allocating throws,
    // e.storage_index is still 0 and release leaves the pool entry alone.
    const int storage_index = free_entry(module);
    e.storage_file_name = tracer_file_name(tracer, module_name, tracer.gridext);
    const std::string storage_name = "concstor_tracer_" + std::to_string(j) + "_" + module_name;
    if (read_initial_state == 1) {
        read_grid(module, e.storage_file_name, e.storage_grid, fill_from_neighbour_cells, true, true, 0.0, true,
                  true, 0, true);
    } else {
        e.storage_grid = module.matrix(1, module.nrows, 1, module.ncols, module.nrows);
        // Filled before it is registered, so a grid written at registration
        // already shows the model area.
        for (int r = module.first_row; r <= module.last_row; ++r) {
            // first_row and last_row may reach beyond the matrix, whose rows run from 1 to nrows.
            if (r < 1 || r > module.nrows) continue;
            // Without a reference grid, or without this row of it, the whole row starts at 0.
            const double* ref = module.reference_grid != nullptr ? module.reference_grid[r] : nullptr;
            double* row = e.storage_grid[r];
            for (int c = 1; c <= module.ncols; ++c)
                row[c] = ref != nullptr && ref[c] == module.nodata ? module.nodata : 0.0;
        }
    }
    // Stored before registration, so release can check the pool entry even if register_grid
    // throws.
    e.storage_index = storage_index;
    module.register_grid(storage_index, e.storage_file_name, e.storage_grid.rows(), nullptr, 1, storage_name,
                         tracer.gridcode, 1, module.nrows);

    // Searched again: the entry after the storage grid may be taken.
    const int flux_index = free_entry(module);
    e.flux_grid = module.matrix(1, module.nrows, 1, module.ncols, module.nrows);
    e.flux_index = flux_index;
    module.register_grid(flux_index, e.storage_file_name, e.flux_grid.rows(), nullptr, 1,
                         "concflux_tracer_" + std::to_string(j) + "_" + module_name, 0, 1, module.nrows);
}

void tracer_grids::release(teilmodellklasse& module) {
    for (std::size_t j = 1; j < entries_.size(); ++j) {
        tracer_entry& e = *entries_[j];
        // For both grids the pool entry goes first, since the check in release_entry compares the
        // entry with the rows that free_matrix gives up.
        release_entry(module, e.storage_index, e.storage_grid);
        module.free_matrix(e.storage_grid);
        release_entry(module, e.flux_index, e.flux_grid);
        module.free_matrix(e.flux_grid);
        e.storage_file_name.clear();
        if (e.statistic) {
            // Writes the lines still waiting, so it can throw 15, 16 or 18.
            e.statistic->release_statistic();
            e.statistic.reset();
        }
        e.statistic_file_name.clear();
        // Cleared after the statistic is destroyed, as the statistic accumulates in this table.
        e.zone_table.clear();
    }
    entries_.clear();
    count_ = 0;
    table_ = nullptr;
}

}  // namespace vandra

namespace vandra {

// The module base's tracer operations live here, beside the grids they manage.
void teilmodellklasse::setup_tracers(int& error, int tracer_count, const tracer_table& table,
                                     output_file_table* files, int file_count) {
    tracers.setup(error, *this, tracer_count, table, files, file_count);
}

void teilmodellklasse::release_tracers() { tracers.release(*this); }

}  // namespace vandra
