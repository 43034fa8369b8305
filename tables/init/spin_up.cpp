/*
 * Divides the model area into hydrologic response units: cells whose values fall into the same
 * classes of all chosen grids share one number. run() reads the settings from the control file,
 * looks up the named grids in the pool and passes them to classify(), which builds a text key per
 * cell and numbers the distinct keys. The two results, the unit numbers and the class of the first
 * grid, are then registered in the pool. Their matrices stay owned by the SpinUp object, so
 * release() must take the entries out before the memory goes.
 */
#include "tables/init/spin_up.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "app/text_format.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// A class as it stands in a key: at least four digits and an apostrophe.
std::string class_text(double c) { return printed("%04.0f'", c); }
std::string number_text(double v) { return printed("%0.f", v); }

}  // namespace

// The destructor goes back to the configuration to return pool entries, so the configuration has
// to outlive this object.
SpinUp::SpinUp(defaultini& configuration) : d_(configuration) {}

SpinUp::~SpinUp() { release(); }

void SpinUp::release() {
    if (d_.has_pool()) {
        // The pointer comparison makes sure that the entry still shows this object's matrix; an
        // index taken over by another grid is left alone. The entries go before the matrices are
        // reset, so the pool keeps no pointer to freed rows.
        if (hruIndex > 0 && d_.pool()[hruIndex].data == hru_.rows()) d_.release_grid(hruIndex);
        if (masterIndex > 0 && d_.pool()[masterIndex].data == master_.rows()) d_.release_grid(masterIndex);
    }
    hruIndex = masterIndex = 0;
    hruCount = 0;
    hru_.reset();
    master_.reset();
}

void SpinUp::readSettings() {
    d_.find_section("[SpinUp]", true);
    auto read_key = [this](const char* key) {
        int value = 0;
        std::string rest;
        // The key name serves the error message alone. Values are taken in reading order, so the
        // four keys must stand in the section in the order of the calls below.
        if (d_.scan_values(d_.control_file(), rest, {&value}) != 1)
            d_.key_not_found("[SpinUp]", std::string(key) + " ");
        return value;
    };
    spinUpSwitch = read_key("SpinUp-switch");
    doTemperaturePreSpinUp = read_key("doTemperaturePreSpinUp");
    repeatCnt = read_key("repeatCnt");
    const int count = read_key("numGrids");

    auto refuse = [this] {
        d_.log() << "FATAL: error reading HRU defintions " << "[end-entry]";
        throw 17;
    };
    definitions.clear();
    // A count of 0 is accepted: there are then no definitions, every key stays empty and both
    // result grids hold nodata throughout.
    if (count < 0) refuse();
    for (int n = 0; n < count; ++n) {
        definition def;
        std::string rest;
        if (d_.scan_values(d_.control_file(), rest, {&def.identifier, &def.classWidth, &def.spacing}) != 3) refuse();
        // A class width that is not a positive number gives no classes (0/0, or one class for everything).
        if (!(def.classWidth > 0) || !std::isfinite(def.classWidth)) refuse();
        definitions.push_back(std::move(def));
    }
}

void SpinUp::run() {
    // Returns the entries of an earlier run and sets hruCount back to 0, from where classify()
    // counts on.
    release();
    // Treated as a single instance with number 0. If a region grid exists, classify() therefore
    // takes just the cells marked 0.
    d_.instance_number = 0;
    d_.instance_count = 1;

    const bool was_open = d_.control_file_is_open();
    if (!was_open) {
        const std::string& path = d_.control_file_name();
        if (!std::ifstream(path)) {
            // Saved at once, since the logging that follows could change errno.
            const int err = errno;
            d_.log() << "FATAL: Error opening " << path << file_failure_text(path, err) << "[end-entry]";
            throw 28;
        }
        d_.open_control_file();
    }
    try {
        readSettings();
    } catch (...) {
        if (!was_open) {
            try {
                d_.close_control_file();
            } catch (int) {
                // The reading error is the one to report.
            }
        }
        throw;
    }
    if (!was_open) d_.close_control_file();

    d_.log() << "DEBUG: Creating HRUs" << "[end-entry]";
    std::vector<double**> grids;
    // The search starts at pool index 3, so a count of 10 standard grids ends it at index 12.
    const int last_standard = std::min(d_.standardGridCount + 2, grid_pool::last_usable);
    for (const definition& def : definitions) {
        int found = 0;
        for (int k = 3; k <= last_standard && found == 0; ++k) {
            const grid_entry& e = d_.pool()[k];
            if (e.name == def.identifier && e.data != nullptr) found = k;
        }
        if (found == 0) {
            d_.log() << "FATAL: standard grid with identifier " << def.identifier
                     << " not found (Hydrologic Respond Units, HRU; used for SpinUp mode)" << "[end-entry]";
            throw 33;
        }
        grids.push_back(d_.pool()[found].data);
    }
    // The grids stand in the order of the definitions, and classify() pairs them by index. It also
    // has to precede the registrations, which need the row pointers of the matrices it creates.
    classify(grids);

    hruIndex = new_entry_index(d_, "when trying to create HRU grid: no free grid found in memory (max position ", ")");
    d_.register_grid(hruIndex, "All_HydrologicResponseUnits", hru_.rows(), nullptr, 0,
                     std::string(grid_names::response_units), 0, 1,
                     d_.nrows);
    masterIndex =
        new_entry_index(d_, "when trying to create HRUMaster grid: no free grid found in memory (max position ", ")");
    d_.register_grid(masterIndex, "Master_HydrologicResponseUnits", master_.rows(), nullptr, 0,
                     std::string(grid_names::master_response_units), 0, 1, d_.nrows);
}

// Builds the keys in parallel, then numbers them in one thread. With class widths 100 and 10, the
// values 250 and 37 give classes 2 and 3, the key "0002'0003'" and a master value of 2.
void SpinUp::classify(const std::vector<double**>& grids) {
    const int rows = d_.nrows;
    const int columns = d_.ncols;
    const double nd = d_.nodata;
    const int instance = d_.instance_number;
    hru_ = d_.matrix(1, rows, 1, columns, rows);
    master_ = d_.matrix(1, rows, 1, columns, rows);
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) hru_[i][j] = master_[i][j] = nd;
    }

    double** reference = zone_data(d_);
    const int region_index = d_.find_grid(grid_names::mpi_regions, false);
    double** regions = region_index > 0 ? d_.pool()[region_index].data : nullptr;
    const auto cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    auto cell = [columns](int i, int j) {
        // Row by row from 0: with 10 columns, row 2 and column 3 give 10 + 2 = 12.
        return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j - 1);
    };
    std::vector<std::string> keys(reference != nullptr ? cells : 0);
    double** master = master_.rows();
    std::vector<char> sqrt_spacing;
    for (const definition& def : definitions) sqrt_spacing.push_back(def.sqrtSpacing() ? 1 : 0);

    // The first cell in row order is reported, whatever the threads did.
    if (reference != nullptr) {
        for_each_row(&d_.log(), row_range{1, rows, columns}, [&](int i, row_report& report) {
            if (reference[i] == nullptr) return;
            for (int j = 1; j <= columns; ++j) {
                if (!(reference[i][j] > nd)) continue;
                if (regions != nullptr && regions[i] != nullptr && regions[i][j] != instance) continue;
                std::string& key = keys[cell(i, j)];
                for (std::size_t g = 0; g < grids.size(); ++g) {
                    if (grids[g][i] == nullptr) break;
                    double v = grids[g][i][j];
                    // The key ends at the first grid without a value. A gap in the first grid
                    // leaves the key empty and the cell without a number; a gap in a later one
                    // puts the cell in a unit with the shorter key.
                    if (v == nd || std::isnan(v)) break;
                    // The root narrows the classes at small values: 250 with width 5 gives 15.8 /
                    // 5, class 3. The sign is dropped first, so -250 falls into the same class.
                    if (sqrt_spacing[g] != 0) v = std::sqrt(std::fabs(v));
                    const double c = std::floor(v / definitions[g].classWidth);
                    if (c > max_class) {
                        report.add("FATAL: Creating HRUs resulted in a re-classify result of " + number_text(c) +
                                   " for grid " + definitions[g].identifier + " at row=" + std::to_string(i) +
                                   " and col=" + std::to_string(j) +
                                   ". Only 10'000 Classes are allowed for each grid. Choose a larger class width or "
                                   "use lg2 spacing to reduce the amount of HRUs.");
                        throw 1031;
                    }
                    key += class_text(c);
                    if (g == 0) master[i][j] = c;
                }
            }
        });
    }

    // The map drops duplicates and sorts by key text, so the numbers 1, 2, ... depend on the keys
    // alone and not on the order in which threads finished.
    std::map<std::string, int> numbers;
    for (const std::string& key : keys) {
        if (!key.empty()) numbers.emplace(key, 0);
    }
    for (auto& [key, number] : numbers) number = ++hruCount;
    if (keys.empty()) return;
    double** hru = hru_.rows();
    // The map is complete by now and is just looked up, so the rows can share it without a lock.
    for_each_row(nullptr, row_range{1, rows, columns}, [&](int i) {
        for (int j = 1; j <= columns; ++j) {
            const std::string& key = keys[cell(i, j)];
            if (!key.empty()) hru[i][j] = numbers.at(key);
        }
    });
}

}  // namespace vandra
