// Standard grids with a periodicity: re-read in the step in which they are
// due from the file of that step's date, and, when they are not persistent,
// returned to their initial values some steps after each reading.

#include <string>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "config/code_checks.h"
#include "config/defaultini.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"

namespace vandra {

namespace {

// The date value a period unit watches; false when the unit names none.
bool watched_value(const std::string& unit, std::int64_t hour, std::int64_t day, std::int64_t month,
                   std::int64_t& value) {
    if (unit.find('H') != std::string::npos || unit.find('D') != std::string::npos) {
        value = hour;
    } else if (unit.find('M') != std::string::npos) {
        value = day;
    } else if (unit.find('Y') != std::string::npos) {
        value = month;
    } else {
        return false;
    }
    return true;
}

std::string dated_file_name(const std::string& file, std::int64_t year, std::int64_t month, std::int64_t day,
                            std::int64_t hour) {
    return file + printed("_%04lld%02lld%02lld%02lld", static_cast<long long>(year), static_cast<long long>(month),
                          static_cast<long long>(day), static_cast<long long>(hour));
}

}  // namespace

void defaultini::renumberRereadCodeGrid(int k) {
    const std::string& grid_name = pool()[k].name;
    // Without a multilayer table the land-use grid is layer 1 under that name.
    if (grid_name == grid_names::landuse ||
        (grid_name == grid_names::of_layer(grid_names::landuse, 1) && multilayerTable.size() < 2)) {
        renumber_landuse_grid(*this, k, false);
    } else if (grid_name == grid_names::soil_types) {
        renumber_soil_grid(*this, k, false);
    } else if (grid_name == grid_names::irrigation_codes && irrigationSwitch != 0) {
        check_irrig_Codes(k);
    }
}

void defaultini::updatePeriodicGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                     double /*time_step_minutes*/) {
    // With a multilayer table the layer grids are made from the land-use grid.
    const auto layers_follow = [this](int k) {
        return pool()[k].name == grid_names::landuse && multilayerTable.size() > 1 && landuseLayerGrids.size() > 1;
    };
    const int last = standardGridCount + 2;
    for (int k = 3; k <= last && k < grid_pool::entry_count; ++k) {
        standard_grid_settings& s = gridSettings[static_cast<std::size_t>(k)];
        if (s.periodCount <= 0) continue;

        std::int64_t v = 0;
        if (!watched_value(s.periodUnit, hour, day, month, v)) continue;
        int& w = s.lastDateValues[0];
        if (v > w) {
            ++s.stepCounter;
        } else if (v < w) {
            s.stepCounter = 1;
            ++s.periodCounter;
        }
        w = static_cast<int>(v);

        const bool due = s.periodCounter == s.periodCount && s.stepCounter == s.periodStep;
        if (due) {
            s.periodicFileName = dated_file_name(s.fileName, year, month, day, hour);
            matrix_2d& holder = gridOwners[static_cast<std::size_t>(k)];
            read_grid(*this, s.periodicFileName, holder, s.fillCode, false, true, s.defaultValue, true, true, 0,
                      true);
            renumberRereadCodeGrid(k);
            if (layers_follow(k)) renewLanduseLayerGrids();
            s.periodCounter = 0;
            s.stepCounter = 0;
            if (!s.persistent) {
                s.restoreCounter = 0;
                s.restorePending = true;
            }
            continue;
        }
        if (!s.restorePending) continue;
        ++s.restoreCounter;
        if (s.restoreCounter != s.restoreStepCount) continue;
        const matrix_2d& saved = s.savedCopy;
        const matrix_2d& grid = gridOwners[static_cast<std::size_t>(k)];
        if (saved && grid) {
            for (int r = first_row; r <= last_row; ++r) {
                if (static_cast<std::size_t>(r) >= row_extent.size()) break;
                if (saved[r] == nullptr || grid[r] == nullptr) continue;
                const auto [c_first, c_last] = row_extent[static_cast<std::size_t>(r)];
                for (int c = c_first; c <= c_last; ++c) grid[r][c] = saved[r][c];
            }
            // The layers follow the restored land use as they follow a reading.
            if (layers_follow(k)) renewLanduseLayerGrids();
        }
        s.restorePending = false;
    }
}

}  // namespace vandra
