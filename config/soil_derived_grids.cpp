// Available soil moisture, hydraulic conductivity and fillable porosity of
// every cell from the soil table, once the soil grid holds table positions.

#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "config/code_checks.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"

namespace vandra {

void defaultini::make_nFK_kWert_and_Na() {
    const int soil_index = find_grid(grid_names::soil_types, false);
    if (soil_index <= 0) return;
    const grid_entry& soil_entry_of_grid = pool()[soil_index];
    double** soil = soil_entry_of_grid.data;
    double** zones = zone_data(*this);
    const int soil_count = static_cast<int>(soilTable.size()) - 1;

    struct made_grid {
        derived_grid* grid;
        std::string_view name;
        const char* extension;
        const char* no_free_head;
    };
    const made_grid grids[] = {
        {&availableSoilMoisture, grid_names::available_soil_moisture, ".$fk", "no free grid found in memory (at position "},
        {&hydraulicConductivity, grid_names::hydraulic_conductivity, ".$k", "no free grid found in memeory (at position "},
        {&fillablePorosity, grid_names::fillable_porosity, ".$na", "no free grid found in memeory (at position "},
    };
    for (const made_grid& m : grids) {
        derived_grid& g = *m.grid;
        if (take_given_grid(*this, g, m.name)) continue;
        const int k = new_entry_index(*this, m.no_free_head, &m == &grids[0] ? "" : ")");
        create_derived_grid(*this, g, k, std::string(m.name), derived_file_name(soil_entry_of_grid.file_name, m.extension), 1,
                            nrows);
        // The root depth of the first land-use layer only matters for the
        // available soil moisture; a missing one is a missing required grid.
        double** root_depth = nullptr;
        if (&g == &availableSoilMoisture) root_depth = pool()[grid_index(grid_names::of_layer(grid_names::root_depth, 1))].data;

        double** out = g.data;
        // A position outside the table cannot be looked up: the soil code
        // check's message for the first such cell in row order.
        for_each_row(&log(), row_range{1, nrows, ncols}, [&](int i, row_report& report) {
            for (int j = 1; j <= ncols; ++j) out[i][j] = nodata;
            if (static_cast<std::size_t>(i) >= row_extent.size()) return;
            const auto& extent = row_extent[static_cast<std::size_t>(i)];
            for (int j = extent.first; j <= extent.second; ++j) {
                if (zones[i][j] == nodata) continue;
                const int s = soil[i] != nullptr ? grid_code(soil[i][j]) : no_code;
                if (s < 1 || s > soil_count) {
                    const std::string rule(71, '-');
                    report.add("FATAL: \n" + rule + "\n" + "soil type " +
                               printed("%g", soil[i] != nullptr ? soil[i][j] : nodata) + " in grid " +
                               soil_entry_of_grid.file_name + " (" + soil_entry_of_grid.name + ")\n" +
                               "is not present in the control file \n" + rule + "\n\n");
                    throw 32;
                }
                const soil_entry& e = soilTable[static_cast<std::size_t>(s)];
                if (&g == &availableSoilMoisture) {
                    const double depth = root_depth[i] != nullptr ? root_depth[i][j] : nodata;
                    out[i][j] = depth > nodata ? e.FCap * depth * 10 : nodata;
                } else if (&g == &hydraulicConductivity) {
                    out[i][j] = e.ksat_strovel;
                } else {
                    out[i][j] = e.mSB * 0.01;
                }
            }
        });
        write_once(*this, k);
    }
}

}  // namespace vandra
