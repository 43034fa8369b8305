// The release of the static data at clear-down, in the order that lets each
// matrix be freed exactly once by its owner: the coupling state, the tables,
// the references into the grids, the end state of the multiple start times
// (written before its stack goes), the statistics, then every grid of the pool
// (the derived grids included).

#include <algorithm>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "core/stack_io.h"

namespace vandra {

void defaultini::releaseStaticData() {
    // The coupling lists, grid tables, statistic tables and accumulation grids.
    coupling = coupling_settings{};

    for (multilayer_landuse_entry& e : multilayerTable) releaseMultilayerEntry(e);
    std::vector<multilayer_landuse_entry>().swap(multilayerTable);
    for (landuse_entry& e : landuseTable) releaseLanduseEntry(e);
    std::vector<landuse_entry>().swap(landuseTable);
    for (soil_entry& e : soilTable) releaseSoilEntry(e);
    std::vector<soil_entry>().swap(soilTable);
    std::vector<irrigation_entry>().swap(irrigationTable);

    // References only: the grids themselves belong to their pool entries.
    std::vector<double**>().swap(landuseLayerGrids);
    for (auto& grids : layerParameterGrids) std::vector<double**>().swap(grids);
    for (auto& indices : layerParameterIndices) std::vector<int>().swap(indices);
    albedoGrid = surfaceEvaporationResistanceGrid = nullptr;
    temperatureAvgGrid = startDayOfLeaveFallGrid = temperatureMovAvg7Grid = nullptr;
    temperatureMovAvg7History = nullptr;

    if (multipleStartTimesIndex > 0 && static_cast<std::size_t>(multipleStartTimesIndex) < stackOwners.size()) {
        const matrix_3d& stack = stackOwners[static_cast<std::size_t>(multipleStartTimesIndex)];
        if (stack) {
            write_stack(*this, pool()[multipleStartTimesIndex].file_name + "_End", stack, highestFixPointCount,
                        write_ascii_grids, write_double_grids);
        }
        stackOwners[static_cast<std::size_t>(multipleStartTimesIndex)].reset();
    }
    multipleStartTimesIndex = 0;
    std::vector<double***>().swap(multipleStartTimesStacks);

    std::vector<int>().swap(variableGridReadCodes);
    soilStorageGrid = nullptr;

    const int last = std::min(standardGridCount + 2, grid_pool::last_usable);
    for (int k = 2; k <= last; ++k) {
        standard_grid_settings& s = gridSettings[static_cast<std::size_t>(k)];
        if (s.statistic) {
            s.statistic->release_statistic();
            s.statistic.reset();
        }
        zone_records().swap(s.statisticZones);
    }

    const bool has_pool_entries = has_pool();
    for (int k = 1; k <= last; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        if (uk < gridOwners.size()) gridOwners[uk].reset();
        if (uk < stackOwners.size()) stackOwners[uk].reset();
        gridSettings[uk].savedCopy.reset();
        if (has_pool_entries) release_grid(k);
    }
    // The derived grids are entries of that range too; their matrices are
    // owned by their members and go with the rest of the pool's grids.
    releaseDerivedGrids();
    partitionRegions.reset();
    partitionHelper.reset();
    partitionHalo.reset();
    zoneGrid = elevationGrid = regionGrid = regionWorkGrid = nullptr;
    partition_regions = partition_helper = partition_halo = nullptr;
    rel_cell_area = nullptr;

    row_extent_table().swap(row_extent);
    std::vector<int>().swap(outputListCodes);
    std::string().swap(line_buffer);
    std::string().swap(section_buffer);
}

}  // namespace vandra
