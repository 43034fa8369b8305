// The zonal statistic files of the elevation model and the standard grids,
// made once the static data exist and before the first step.

#include <algorithm>
#include <memory>
#include <string>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"

namespace vandra {

void defaultini::createStandardGridStatistics() {
    const int last = std::min(standardGridCount + 2, grid_pool::last_usable);
    for (int k = 2; k <= last; ++k) {
        standard_grid_settings& s = gridSettings[static_cast<std::size_t>(k)];
        if (s.statFile.empty()) continue;
        // The statistic accumulates in a table of its own, shaped like the zone table.
        if (zoneTable.empty()) {
            log() << "FATAL: memory allocation error 1 in matrix()" << "[end-entry]";
            throw 1;
        }
        s.statisticZones.assign(static_cast<std::size_t>(zoneCount) + 1, zone_record{});
        for (int z = 0; z <= zoneCount && static_cast<std::size_t>(z) < zoneTable.size(); ++z) {
            const zone_record& from = zoneTable[static_cast<std::size_t>(z)];
            s.statisticZones[static_cast<std::size_t>(z)] = {0.0, 0.0, from[zone_field::number],
                                                             from[zone_field::share], from[zone_field::weight]};
        }
        int error = 0;
        s.statistic = std::make_unique<zonalstatistic>(error, log(), outputFiles, outputFileCapacity, rel_cell_area,
                                                       nrows, ncols, s.statisticZones, zoneCount, s.statCode, 5,
                                                       s.statFile, default_output_directory, outputListCount,
                                                       outputListCodes);
        if (error != 0) throw error;
        s.statistic->write_header(pool()[k].name, "(default)", outputFiles, outputFileCapacity);
    }
}

}  // namespace vandra
