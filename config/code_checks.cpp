// The checks of the land-use, multilayer land-use and soil codes in their
// grids, and the renumbering of the grids to table positions.

#include "config/code_checks.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Turns the user's codes in the land-use and soil grids into table positions, and the layer codes
// of the multilayer table into land-use positions. Each grid goes through two passes: the first
// stops with an integer exception at an unknown code inside the domain, the second rewrites the
// cells. The checks must therefore run on a freshly read grid, because a renumbered cell looks
// just like a code. The multilayer layers follow after their grid and are all checked before the
// first one is changed.
const std::string rule(71, '-');

// Slot 0 of a table is not an entry, so its code is skipped and codes[0] belongs to position 1. A
// table with no slots or only slot 0 gives an empty map, in which every code is unknown.
template <class Entry>
code_map map_of(const std::vector<Entry>& table) {
    std::vector<int> codes;
    for (std::size_t j = 1; j < table.size(); ++j) codes.push_back(table[j].code);
    return code_map(std::move(codes));
}

// The views refer to string literals, which live for the whole run. The number at the end is the
// exception value, so callers can tell which table lacked the code.
constexpr code_check_text multilayer_text{"1.: checking codes in land use grid", "2.:replacing codes in land use grid ",
                                          "land use ",
                                          "is not present in the multilayer-landuse-table in the control file ", 311};
constexpr code_check_text landuse_text{"1.: checking codes in land use grid", "2.:replacing codes in land use grid ",
                                       "land use ", "is not present in the land use table in the control file ", 31};
constexpr code_check_text soil_text{"1.: checking soil type codes", "2.:replacing soil type codes ", "soil type ",
                                    "is not present in the control file ", 32};

}  // namespace

int grid_code(double value) {
    // The negated test also catches not-a-number, for which both comparisons are false. Converting
    // a value outside the int range would be undefined, so it has to be sorted out before the
    // cast.
    if (!(value > -2147483648.0 && value < 2147483648.0)) return no_code;
    return static_cast<int>(value);
}

code_map::code_map(std::vector<int> codes) : codes_(std::move(codes)) {
    for (std::size_t j = 0; j < codes_.size(); ++j) sorted_.emplace_back(codes_[j], static_cast<int>(j) + 1);
    // Stable: equal codes stay in table order.
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<int, int>> kept;
    for (std::size_t k = 0; k < sorted_.size();) {
        const int code = sorted_[k].first;
        int position = 0;
        // Walks one run of equal codes. Codes {7, 7} give position 2, since the later entry
        // overwrites; codes {2, 2} give position 1, since entry 2 already stands at its own code
        // and does not replace the 1.
        for (; k < sorted_.size() && sorted_[k].first == code; ++k) {
            const int j = sorted_[k].second;
            if (j != code || position == 0) position = j;
        }
        kept.emplace_back(code, position);
    }
    sorted_.swap(kept);
}

int code_map::position(int code) const {
    if (code == no_code) return 0;
    // Relies on the constructor leaving one pair per code in ascending order. A miss can be
    // reported as 0 because positions start at 1.
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), code,
                                     [](const auto& entry, int c) { return entry.first < c; });
    return it != sorted_.end() && it->first == code ? it->second : 0;
}

void check_and_renumber(defaultini& d, int grid_index, const code_map& map, const code_check_text& text,
                        bool log_steps) {
    grid_entry& e = d.pool()[grid_index];
    double** g = e.data;
    double** zones = zone_data(d);
    // Without the grid or the zone grid nothing is checked, changed or logged.
    if (g == nullptr || zones == nullptr) return;
    const int r0 = static_cast<int>(std::max<std::int64_t>(e.first_row, 1));
    const int r1 = static_cast<int>(std::min<std::int64_t>(e.last_row, d.nrows));
    const int columns = d.ncols;
    const double nodata = d.nodata;

    if (log_steps) d.log() << std::string(text.first_step) << "[end-entry]";
    // The first unknown code in row order is reported, whatever the threads did.
    for_each_row(&d.log(), row_range{r0, r1, columns}, [&](int i, row_report& report) {
        if (g[i] == nullptr || zones[i] == nullptr) return;
        for (int j = 1; j <= columns; ++j) {
            // The throw leaves before the second pass, so a grid with an unknown code in the
            // domain keeps all its values.
            if (zones[i][j] > nodata && map.position(grid_code(g[i][j])) == 0) {
                report.add("FATAL: \n" + rule + "\n" + std::string(text.what) + printed("%g", g[i][j]) + " in grid " +
                           e.file_name + " (" + e.name + ")\n" + std::string(text.missing) + "\n" + rule + "\n\n");
                throw text.code;
            }
        }
    });

    if (log_steps) {
        d.log() << std::string(text.second_step) << e.file_name << "[end-entry]";
        // These lines come from the table, not from the cells, so an entry is listed even if no
        // cell holds its code.
        for (int j = 1; j <= map.size(); ++j) {
            const int c = map.code_at(j);
            if (c != j) d.log() << c << " replaced by " << j << " ..." << "[end-entry]";
        }
    }
    // Every cell with a known code, inside the domain or not, gets its position.
    for_each_row(nullptr, row_range{r0, r1, columns}, [&](int i) {
        if (g[i] == nullptr) return;
        for (int j = 1; j <= columns; ++j) {
            // Each cell is looked up once. With codes {3, 1} a 3 becomes 1 and stays 1; a second
            // run over the same grid would turn that 1 into 2. Unknown codes outside the domain
            // keep their value.
            const int position = map.position(grid_code(g[i][j]));
            if (position > 0) g[i][j] = position;
        }
    });
}

void renumber_landuse_grid(defaultini& d, int grid_index, bool log_steps) {
    // A size of 1 means only the unused slot 0, hence no multilayer table.
    if (d.multilayerTable.size() > 1) {
        check_and_renumber(d, grid_index, map_of(d.multilayerTable), multilayer_text, log_steps);
    } else {
        check_and_renumber(d, grid_index, map_of(d.landuseTable), landuse_text, log_steps);
    }
}

void renumber_soil_grid(defaultini& d, int grid_index, bool log_steps) {
    check_and_renumber(d, grid_index, map_of(d.soilTable), soil_text, log_steps);
}

void defaultini::checkLanduseCodes(int landuse_index) {
    if (landuse_index <= 0 || instance_count > 1) return;
    renumber_landuse_grid(*this, landuse_index, true);
    if (multilayerTable.size() <= 1) return;

    // Every layer must name a land-use class; the first one must be there.
    const code_map landuse = map_of(landuseTable);
    for (std::size_t m = 1; m < multilayerTable.size(); ++m) {
        const multilayer_landuse_entry& e = multilayerTable[m];
        // Slot 0 of layerCodes is unused, so a count of 3 with only three slots gives 2 layers. An
        // empty vector gives -1, which makes the first code nodata and ends in the error below.
        const int layers = std::min<int>(e.mlLayerCount, static_cast<int>(e.layerCodes.size()) - 1);
        const double first = layers >= 1 ? e.layerCodes[1] : nodata;
        if (!(first > nodata)) {
            log() << "FATAL: \n\n" << rule << "\nError: the first Layer code of each MultiLayer-Landuse Entry \n"
                  << "must be a valid entry of the landuse-table (it must not be -9999 or 9999 or larger).\n"
                  << "Here, line " << static_cast<int>(m) << " contains " << first << " as first layer code.\n"
                  << rule << "\n\n" << "[end-entry]";
            throw 312;
        }
        for (int k = 1; k <= layers; ++k) {
            const int c = e.layerCodes[static_cast<std::size_t>(k)];
            // Layers after the first may be nodata and are then passed over.
            if (c > nodata && landuse.position(c) == 0) {
                log() << "FATAL: \n" << rule << "\nError: not all layer codes from landuse " << e.code
                      << " from MultiLayer_Landuse-Table\nare present in the landuse-table in the control file: "
                         "Here, code "
                      << c << " is missing.\n" << rule << "\n\n" << "[end-entry]";
                throw 312;
            }
        }
    }

    // Layer codes as read become land-use positions.
    for (int h = 1; h <= landuse.size(); ++h) {
        const int code = landuse.code_at(h);
        // Nothing is written here, so landuseLayers must already hold the code as read. Skipping
        // also keeps duplicates in line with code_map: codes {2, 2} leave position 1.
        if (code == h) continue;
        for (std::size_t m = 1; m < multilayerTable.size(); ++m) {
            multilayer_landuse_entry& e = multilayerTable[m];
            // Both vectors are indexed by the same k, so the shorter one sets the limit.
            const std::size_t layers = std::min(e.layerCodes.size(), e.landuseLayers.size());
            for (std::size_t k = 1; k < layers; ++k) {
                if (e.layerCodes[k] != code) continue;
                e.landuseLayers[k] = h;
                log() << "Code replacement in MultiLayer-Landuse " << static_cast<int>(m)
                      << ": changed Layer-Code #" << static_cast<int>(k) << " from " << code << " to " << h
                      << "[end-entry]";
            }
        }
    }
}

void defaultini::check_SOIL_Codes(int soil_index) {
    // An index of 0 or less, or more than one instance, leaves the soil grid with its codes, under
    // the same condition as for land use.
    if (soil_index <= 0 || instance_count > 1) return;
    renumber_soil_grid(*this, soil_index, true);
}

}  // namespace vandra
