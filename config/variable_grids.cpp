// The grids of "[variable_grids]", the land-use layer grids of the multilayer
// land use and the switch of "[radiation_correction]".
//
// Variable grids are made once, while the static data are built: read from
// their file or set to a default value inside the domain.  They follow the
// grids counted so far in the pool, so each one raises standardGridCount.

#include <string>

#include "app/diagnostics_log.h"
#include "config/code_checks.h"
#include "config/defaultini.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Rows a grid of this instance covers: all of them for a single instance,
// else the band widened by one row on each side where possible.
std::pair<int, int> instance_rows(const defaultini& d) {
    if (d.instance_number == 0) return {1, d.nrows};
    const int first = d.first_row >= 2 ? d.first_row - 1 : d.first_row;
    const int last = d.last_row < d.nrows ? d.last_row + 1 : d.last_row;
    return {first, last};
}

}  // namespace

void defaultini::fillLanduseLayer(int layer, int rows_first, int rows_last, bool domain_columns_only) {
    double** layer_grid = landuseLayerGrids[static_cast<std::size_t>(layer)];
    double** landuse = landuseLayerGrids[0];
    const int entries = static_cast<int>(multilayerTable.size()) - 1;
    for (int r = rows_first; r <= rows_last; ++r) {
        int c_first = 1;
        int c_last = ncols;
        if (domain_columns_only) {
            if (static_cast<std::size_t>(r) >= row_extent.size()) continue;
            c_first = row_extent[static_cast<std::size_t>(r)].first;
            c_last = row_extent[static_cast<std::size_t>(r)].second;
        }
        for (int c = c_first; c <= c_last; ++c) {
            const bool ours = regionGrid == nullptr || regionGrid[r][c] == instance_number;
            if (!(zoneGrid[r][c] > nodata) || !ours) {
                layer_grid[r][c] = nodata;
                continue;
            }
            // The land-use grid holds positions in the multilayer table by now.
            const double value = landuse[r][c];
            const int position = grid_code(value);
            if (position < 1 || position > entries) {
                log() << "FATAL: land use " << value << " in row " << r << ", column " << c
                      << " is no position of the multilayer-landuse-table (1.." << entries << ")"
                      << "[end-entry]";
                throw 311;
            }
            const multilayer_landuse_entry& e = multilayerTable[static_cast<std::size_t>(position)];
            const bool has_layer =
                e.mlLayerCount >= layer && e.landuseLayers.size() > static_cast<std::size_t>(layer);
            layer_grid[r][c] = has_layer ? e.landuseLayers[static_cast<std::size_t>(layer)] : -9999.0;
        }
    }
}

void defaultini::renewLanduseLayerGrids() {
    if (multilayerTable.size() < 2) return;
    const int layers = multilayerTable[1].mlLayerCount;
    for (int k = 1; k <= layers && static_cast<std::size_t>(k) < landuseLayerGrids.size(); ++k) {
        if (landuseLayerGrids[static_cast<std::size_t>(k)] == nullptr) continue;
        fillLanduseLayer(k, first_row, last_row, true);
    }
}

int defaultini::readRadiationCorrection() {
    find_section("[radiation_correction]", true);
    std::string rest;
    return scan_values(control_file(), rest, {&radiationCorrectionSwitch}) > 0 ? 1 : 0;
}

void defaultini::readVariableGrids() {
    open_control_file();
    find_section("[variable_grids]", true);
    int count = 0;
    read_value(count, " number of variable grids ");
    if (count <= 0) {
        close_control_file();
        return;
    }

    const int first_free = free_grid_index();
    if (first_free >= grid_pool::no_free_entry) {
        close_control_file();
        log() << "FATAL: no free grid found in memory (an Position " << grid_pool::reported_capacity << ")\n"
              << "[end-entry]";
        throw 12;
    }
    firstVariableGrid = first_free;
    // The table grows as the grids are read: a count far beyond the file
    // ends at the file's end without reserving memory for it.
    variableGridReadCodes.assign(1, 0);
    if (gridOwners.size() < static_cast<std::size_t>(grid_pool::entry_count)) {
        gridOwners.resize(static_cast<std::size_t>(grid_pool::entry_count));
    }

    const auto [rows_first, rows_last] = instance_rows(*this);
    for (int i = 1; i <= count; ++i) {
        const int n = standardGridCount + 2 + i;
        std::string file;
        std::string identifier;
        int fill_code = 0;
        double default_value = 0;
        std::string rest;
        if (scan_values(control_file(), rest, {&file, &identifier, &fill_code, &default_value}) != 4) {
            key_not_found("\nfile for vargrid " + std::to_string(i) +
                              " or the identifier or the fillcode or the defaultvalue (which is new in this "
                              "version) in ",
                          name());
        }
        int write_code = 0;
        int read_code = 0;
        read_value(write_code, "Writegrid for a variable grid ");
        read_value(read_code, "Readgrid for a variable grid ");
        variableGridReadCodes.push_back(read_code);

        // A pool index out of range is refused by the registration (12)
        // before anything is read for it; an entry in use is never overwritten.
        if (n < 1 || n > grid_pool::last_usable) {
            register_grid(n, file, nullptr, nullptr, 0, identifier, write_code, rows_first, rows_last);
        }
        if (pool()[n].in_use()) {
            close_control_file();
            log() << "FATAL: no free grid found in memory (an Position " << n << ")\n" << "[end-entry]";
            throw 12;
        }
        standard_grid_settings& s = gridSettings[static_cast<std::size_t>(n)];
        s = standard_grid_settings{};
        s.fileName = file;
        s.fillCode = fill_code;
        s.readCode = read_code;
        s.defaultValue = default_value;
        s.writeCode = write_code;
        s.outName = file;

        matrix_2d& holder = gridOwners[static_cast<std::size_t>(n)];
        if (read_code == 1) {
            read_grid(*this, file, holder, fill_code, true, true, 0.0, true, true, 0, true);
        } else {
            holder = matrix(rows_first, rows_last, 1, ncols, nrows);
            for_each_row(nullptr, row_range{rows_first, rows_last, ncols}, [&](int r) {
                for (int c = 1; c <= ncols; ++c) {
                    holder[r][c] = zoneGrid[r][c] > nodata ? default_value : nodata;
                }
            });
        }
        // Registered once the data exist, so an immediate output finds them.
        register_grid(n, file, holder.rows(), nullptr, 0, identifier, write_code, rows_first, rows_last);
        if (identifier == grid_names::soil_storage) soilStorageGrid = holder.rows();
    }
    close_control_file();
    standardGridCount += count;
    variableGridCount = count;
}

void defaultini::makeLanduseLayerGrids() {
    const int layers = multilayerTable.size() > 1 ? multilayerTable[1].mlLayerCount : 0;
    landuseLayerGrids.assign(static_cast<std::size_t>(layers) + 1, nullptr);
    const int landuse_index = find_grid(grid_names::landuse, false);
    if (landuse_index <= 0) return;
    landuseLayerGrids[0] = pool()[landuse_index].data;

    const int first_free = free_grid_index();
    if (first_free >= grid_pool::no_free_entry) {
        log() << "FATAL: no free grid found in memory (at position " << grid_pool::reported_capacity << ")\n"
              << "[end-entry]";
        throw 12;
    }
    if (gridOwners.size() < static_cast<std::size_t>(grid_pool::entry_count)) {
        gridOwners.resize(static_cast<std::size_t>(grid_pool::entry_count));
    }
    const auto [rows_first, rows_last] = instance_rows(*this);
    for (int k = 1; k <= layers; ++k) {
        // The next free entry: consecutive after the first one unless a
        // released entry left a gap, which must not overwrite a grid behind it.
        const int index = k == 1 ? first_free : free_grid_index();
        const std::string layer_name = grid_names::of_layer(grid_names::landuse, k);
        // The registration refuses an index beyond the pool (12) before the grid is made.
        if (index > grid_pool::last_usable) {
            register_grid(index, layer_name, nullptr, nullptr, 0, layer_name, 0, rows_first, rows_last);
        }
        matrix_2d& holder = gridOwners[static_cast<std::size_t>(index)];
        holder = matrix(rows_first, rows_last, 1, ncols, nrows);
        landuseLayerGrids[static_cast<std::size_t>(k)] = holder.rows();
        fillLanduseLayer(k, rows_first, rows_last, false);
        register_grid(index, layer_name, holder.rows(), nullptr, 0, layer_name, 0, rows_first, rows_last);
        ++standardGridCount;
    }
    landuseLayerCount = layers;
}

}  // namespace vandra
