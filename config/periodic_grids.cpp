// Standard grids with a periodicity: re-read in the step in which they are
// due from the file of that step's date, and, when they are not persistent,
// returned to their initial values some steps after each reading.

#include <cstdio>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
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
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "_%04lld%02lld%02lld%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(hour));
    return file + stamp;
}

const std::string rule(71, '-');

// A code as the code checks take it: the value truncated to an integer;
// values no integer can hold match no code.
int codeOf(double value) {
    if (!(value > -2147483648.0 && value < 2147483648.0)) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

void defaultini::renumberRereadCodeGrid(int k) {
    grid_entry& e = pool()[k];
    // Positions of the user codes, in the order of the table's entries.
    std::vector<int> codes;
    const char* table_text = nullptr;
    const char* what = "land use ";
    int code = 0;
    if (e.name == "landuse" || (e.name == "landuse1" && multilayerTable.size() < 2)) {
        if (multilayerTable.size() > 1) {
            for (std::size_t j = 1; j < multilayerTable.size(); ++j) codes.push_back(multilayerTable[j].code);
            table_text = "multilayer-landuse-table in the control file";
            code = 311;
        } else {
            for (std::size_t j = 1; j < landuseTable.size(); ++j) codes.push_back(landuseTable[j].code);
            table_text = "land use table in the control file";
            code = 31;
        }
    } else if (e.name == "soil_types") {
        for (std::size_t j = 1; j < soilTable.size(); ++j) codes.push_back(soilTable[j].code);
        table_text = "control file";
        what = "soil type ";
        code = 32;
    } else {
        return;
    }
    double** g = e.data;
    if (g == nullptr) return;
    const auto position_of = [&](double value) {
        const int user_code = codeOf(value);
        for (std::size_t j = 0; j < codes.size(); ++j) {
            if (codes[j] == user_code) return static_cast<int>(j) + 1;
        }
        return 0;
    };
    // Refuse first, so that a refused file leaves no half-renumbered grid.
    for (std::int64_t r = e.first_row; r <= e.last_row; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            if (!(zoneGrid[r][c] > nodata) || position_of(g[r][c]) > 0) continue;
            log() << "FATAL: \n" << rule << "\n" << what << g[r][c] << " in grid "
                  << gridSettings[static_cast<std::size_t>(k)].periodicFileName << " (" << e.name
                  << ")\nis not present in the " << table_text << " \n" << rule << "\n\n" << "[end-entry]";
            throw code;
        }
    }
    for (std::int64_t r = e.first_row; r <= e.last_row; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            const int position = position_of(g[r][c]);
            if (position > 0) g[r][c] = position;
        }
    }
}

void defaultini::updatePeriodicGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                     double /*time_step_minutes*/) {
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
            if (pool()[k].name == "landuse" && multilayerTable.size() > 1 && landuseLayerGrids.size() > 1) {
                renewLanduseLayerGrids();
            }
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
        }
        s.restorePending = false;
    }
}

}  // namespace vandra
