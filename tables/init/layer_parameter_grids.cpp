// The per-layer land-use parameter grids (root_depth1, leaf_area_index2 ...),
// the single grids of albedo and soil-evaporation resistance and the state
// grids of the dynamic phenology, filled with their values at the start of
// the model period.  The per-step update keeps them current afterwards.

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "config/code_checks.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "config/landuse_series.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Rows are addressed with the same index p as layerParameterGrids and layerParameterIndices, so a
// row can't be moved without its lp_ constant. The layer number is appended to base_name to give
// the pool name: "root_depth" of layer 2 is "root_depth2".
struct layer_grid_spec {
    const char* base_name;
    int mask_bit;  // 0: the value is not taken from the table
    // For rows with mask bit 0 the Z0 entered here is just a filler: the fill loop ends at
    // lp_RoughnessLength and tests the bit before it evaluates the parameter.
    landuse_parameter parameter;
};

// In the order of creation for each layer.
constexpr std::array<layer_grid_spec, defaultini::layer_parameter_count> layer_grid_specs{{
    {"root_depth", 64, landuse_parameter::RootDepth},
    {"vegetation_coverage_degree", 32, landuse_parameter::VCF},
    {"leaf_area_index", 16, landuse_parameter::LAI},
    {"SurfaceCanopyResistance", 4, landuse_parameter::rsc},
    {"SurfaceIntercepResistance", 8, landuse_parameter::rs_interception},
    {"RoughnessLength", 128, landuse_parameter::Z0},
    {"VegetationStart", 0, landuse_parameter::Z0},
    {"VegetationStop", 0, landuse_parameter::Z0},
    {"VegetationDuration", 0, landuse_parameter::Z0},
    {"SumOfForcingUnits", 0, landuse_parameter::Z0},
    {"Pheno_start", 0, landuse_parameter::Z0},
    {"SumOfChillingUnits", 0, landuse_parameter::Z0},
    {"FStar_ForcingThreshold", 0, landuse_parameter::Z0},
}};
// Rows 0 to 8, up to VegetationDuration. The four rows from index 9 on hold phenology state and
// get grids when at least one entry of the table has a dynamic method.
constexpr int plain_grid_count = 9;  // the grids every layer has
// These two bits belong to the same useInternalMask as those in the table above, but their
// parameters have one grid for all layers, so they are tested separately and for layer 1.
constexpr int mask_rs_evaporation = 2;
constexpr int mask_albedo = 1;

// A range test: it depends on the dynamic method constants being consecutive, with dynamic_1
// lowest and dynamic_4 highest.
bool is_dynamic(int method) { return method >= landuse_method_dynamic_1 && method <= landuse_method_dynamic_4; }
// Entries that keep per-cell state in the four phenology grids. dynamic_3 is left out, so its
// cells keep the -1 with which a new state grid is filled.
bool has_start_grids(int method) {
    return method == landuse_method_dynamic_1 || method == landuse_method_dynamic_2 ||
           method == landuse_method_dynamic_4;
}
// Entries whose cells need fix point days of their own in a MultipleStartTimes stack. dynamic_4 is
// in this group and in the one above.
bool has_start_times(int method) {
    return method == landuse_method_dynamic_3 || method == landuse_method_dynamic_4;
}

// Day of the year of a date with the given month lengths (at most 11 months summed).
std::int64_t day_of_year_with(const std::array<int, 13>& lengths, std::int64_t day, std::int64_t month) {
    // Adds the full months before the date: 1 March with a February of 28 days is 1 + 31 + 28 =
    // 60. A month above 12 counts like December, and a month of 1 or less returns the day
    // unchanged.
    std::int64_t result = day;
    const std::int64_t last = std::min<std::int64_t>(month, 12);
    for (std::int64_t m = 1; m < last; ++m) result += lengths[static_cast<std::size_t>(m)];
    return result;
}

[[noreturn]] void day_of_year_too_large(const defaultini& d, std::int64_t day) {
    d.log() << "FATAL: the start date " << d.startDay << "." << d.startMonth << "." << d.startYear
            << " gives day " << day << " of the year (at most 366)" << "[end-entry]";
    throw 150;
}

// Day of the year of the start date by the calendar of its year.
std::int64_t start_day_of_year(const defaultini& d) {
    // Element 0 is a filler, so that the month number 1..12 can serve as the index.
    std::array<int, 13> lengths{31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    lengths[2] = modelobject::is_leap_year(d.startYear) ? 29 : 28;
    const std::int64_t day = day_of_year_with(lengths, d.startDay, d.startMonth);
    // 31 December of a leap year gives 366 and passes; a start day of 40 in December gives at
    // least 374 and stops the run.
    if (day > 366) day_of_year_too_large(d, day);
    return day;
}

// A grid of the pool by name, or a new one registered in the next free entry
// (write code 0, rows first..last) filled with the value on valid cells and
// nodata elsewhere.  Returns its pool index.
int find_or_make(defaultini& d, const std::string& grid_name, int rows_first, int rows_last, double valid_value,
                 bool& made) {
    // A grid already in the pool is returned untouched, which is how values read from input
    // survive the initialisation. The fill value matters for new grids alone.
    const int found = d.find_grid(grid_name, false);
    made = false;
    if (found > 0) return found;
    const int k = d.free_grid_index();
    if (k >= grid_pool::no_free_entry) {
        // The registration refuses the index with its own report.
        d.register_grid(k, grid_name, nullptr, nullptr, 0, grid_name, 0, rows_first, rows_last);
    }
    // The matrix lives in the owner slot with the same index as its pool entry. The pool gets just
    // the row pointers, so this slot must not be reassigned while the entry is in use.
    matrix_2d& m = d.gridOwners[static_cast<std::size_t>(k)];
    m = d.matrix(rows_first, rows_last, 1, d.ncols, d.nrows);
    for_each_row(nullptr, {rows_first, rows_last, d.ncols}, [&](int r) {
        // Valid means greater than nodata; a NaN in the zone grid fails the comparison too and
        // counts as outside.
        for (int c = 1; c <= d.ncols; ++c) m[r][c] = d.zoneGrid[r][c] > d.nodata ? valid_value : d.nodata;
    });
    d.register_grid(k, grid_name, m.rows(), nullptr, 0, grid_name, 0, rows_first, rows_last);
    // SpinUp::run derives the end of its grid search from this count, so it has to grow with each
    // grid added here.
    ++d.standardGridCount;
    made = true;
    return k;
}

int find_or_make(defaultini& d, const std::string& grid_name, int rows_first, int rows_last, double valid_value) {
    bool made = false;
    return find_or_make(d, grid_name, rows_first, rows_last, valid_value, made);
}

// The land-use position of a layer code, 0 when the code is nodata, -1 when
// the code is no position of the table.
int position_of(const defaultini& d, double code) {
    // Written as a negated comparison so that a NaN code is treated like nodata and gives 0.
    if (!(code > d.nodata)) return 0;
    // Slot 0 of the table is not an entry: a table of size 21 has the positions 1 to 20, and code
    // 21 gives -1.
    const int entries = static_cast<int>(d.landuseTable.size()) - 1;
    const int position = grid_code(code);
    return position >= 1 && position <= entries ? position : -1;
}

// Building the text is kept apart from logging it, because check_layer_codes has to store it
// inside a parallel loop and log it afterwards.
std::string unknown_code_message(const defaultini& d, double code, int layer, int row, int column) {
    const int entries = static_cast<int>(d.landuseTable.size()) - 1;
    std::ostringstream text;
    text << "FATAL: land use " << code << " of layer " << layer << " in row " << row << ", column " << column
         << " is no entry of the land use table (1.." << entries << ")";
    return text.str();
}

// The same; a code that is no position of the table is refused.
int landuse_position(const defaultini& d, double code, int layer, int row, int column) {
    // Both fill loops run check_layer_codes over the same cells beforehand, so by then an unknown
    // code has already stopped the run; the refusal here backs that up.
    const int position = position_of(d, code);
    if (position >= 0) return position;
    d.log() << unknown_code_message(d, code, layer, row, column) << "[end-entry]";
    throw 31;
}

// The layer codes of this instance's domain cells, row by row: the first
// code that is no entry of the table stops the run with its message (in
// cell order, whatever the thread count).  With `stopped`, an entry with
// start grids whose cell holds a chilling state is marked as not started.
void check_layer_codes(const defaultini& d, double** codes, int layer, double** chilling,
                       std::vector<char>* stopped = nullptr) {
    const std::size_t entries = d.landuseTable.size();
    // An empty band (last_row below first_row) gives zero rows instead of a negative size.
    const int rows = std::max(0, d.last_row - d.first_row + 1);
    // Each row collects its marks in a vector of its own, so threads share no element; the rows
    // are merged after the loop.
    std::vector<std::vector<char>> row_stopped(stopped != nullptr ? static_cast<std::size_t>(rows) : 0);
    std::vector<std::string> refusal(static_cast<std::size_t>(rows));
    try {
        for_each_row(nullptr, {d.first_row, d.last_row, d.ncols}, [&](int r) {
            const auto row = static_cast<std::size_t>(r - d.first_row);
            std::vector<char>* marks = stopped != nullptr ? &row_stopped[row] : nullptr;
            for (int c = 1; c <= d.ncols; ++c) {
                // Without a region grid every cell counts as belonging to this instance.
                const bool ours = d.regionGrid == nullptr || d.regionGrid[r][c] == d.instance_number;
                if (!(d.zoneGrid[r][c] > d.nodata) || !ours) continue;
                const int position = position_of(d, codes[r][c]);
                if (position < 0) {
                    // The exception carries just the number 31, so the text has to be stored in
                    // the row's slot before the throw.
                    refusal[row] = unknown_code_message(d, codes[r][c], layer, r, c);
                    throw 31;
                }
                if (position == 0 || marks == nullptr) continue;
                const landuse_entry& e = d.landuseTable[static_cast<std::size_t>(position)];
                // A newly made chilling grid holds -1 and sets no mark; a value of 0 or more must
                // have come with an existing grid. The chilling pointer is read here without a
                // check, so a caller that passes `stopped` must also pass that grid.
                if (has_start_grids(e.method) && chilling[r][c] >= 0) {
                    // Allocated at the first hit of a row. Rows without one stay empty and add
                    // nothing to the merge below.
                    if (marks->empty()) marks->assign(entries, 0);
                    (*marks)[static_cast<std::size_t>(position)] = 1;
                }
            }
        });
    } catch (int) {
        // The first refused row in row order is the one whose code goes on.
        for (const std::string& message : refusal) {
            if (message.empty()) continue;
            d.log() << message.c_str() << "[end-entry]";
            break;
        }
        throw;
    }
    if (stopped == nullptr) return;
    stopped->assign(entries, 0);
    for (const std::vector<char>& marks : row_stopped) {
        for (std::size_t j = 0; j < marks.size(); ++j) (*stopped)[j] = static_cast<char>((*stopped)[j] | marks[j]);
    }
}

// Builds the fix point days of layer m, cell by cell. Level 0 holds a forcing threshold or 0, and
// levels 1 to highestFixPointCount hold the day of each fix point. The level pointers go into
// multipleStartTimesStacks, from where hand_over_references passes them to the entries.
void make_start_times(defaultini& d, int m, int k) {
    const int levels = d.highestFixPointCount;
    matrix_3d& stack = d.stackOwners[static_cast<std::size_t>(k)];
    stack = d.three_d_matrix(0, levels, 1, d.nrows, d.ncols);
    d.multipleStartTimesStacks[static_cast<std::size_t>(m)] = stack.levels();

    static constexpr std::array<int, 13> fixed_lengths{31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counted with a February of 28 days in every year, so 1 March is day 60 here in a leap year
    // as well, where start_day_of_year gives 61.
    const std::int64_t start_day = day_of_year_with(fixed_lengths, d.startDay, d.startMonth);
    double** layer_codes = d.landuseLayerGrids[static_cast<std::size_t>(m)];
    // Codes are checked in cell order first, so that an unknown one stops
    // the run with the message of the first.
    check_layer_codes(d, layer_codes, m, nullptr);
    // Runs over all rows of the model, not just the band, so that cells of other rows hold nodata
    // instead of being left unset. The third value is the number of values written per row.
    for_each_row(nullptr, {1, d.nrows, static_cast<std::int64_t>(d.ncols) * (levels + 1)}, [&](int r) {
        const bool band = r >= d.first_row && r <= d.last_row;
        for (int c = 1; c <= d.ncols; ++c) {
            for (int i = 0; i <= levels; ++i) stack[i][r][c] = d.nodata;
            const bool ours = d.regionGrid == nullptr || d.regionGrid[r][c] == d.instance_number;
            if (!band || !(d.zoneGrid[r][c] > d.nodata) || !ours) continue;
            const int position = landuse_position(d, layer_codes[r][c], m, r, c);
            // A cell without land use keeps nodata in level 0 too, whereas a covered cell has 0 or
            // a threshold there.
            if (position == 0) continue;
            const landuse_entry& e = d.landuseTable[static_cast<std::size_t>(position)];
            // 400 is the reference height of the altitude correction, so without an elevation grid
            // the correction is zero.
            const double elevation = d.elevationGrid != nullptr ? d.elevationGrid[r][c] : 400.0;
            const bool method5 = e.method == landuse_method_dynamic_3;
            stack[0][r][c] = 0;
            for (int i = 1; i <= levels; ++i) {
                const auto ui = static_cast<std::size_t>(i);
                // Entries may have fewer fix points than the highest count that sets the stack
                // depth; their surplus levels stay nodata.
                if (i > e.fixPointCount || ui >= e.julDays.size() || ui >= e.AltDep.size()) {
                    stack[i][r][c] = d.nodata;
                    continue;
                }
                // The shift is cut toward zero to whole days. Day 110 with an altitude factor of
                // 0.03 at elevation 650 gives 7.5, cut to 7, so day 117; at elevation 150 it gives
                // day 103.
                double value = e.julDays[ui] + static_cast<int>(e.AltDep[ui] * (elevation - 400));
                if (method5 && ui < e.ForcingThreshold.size()) {
                    const double threshold = e.ForcingThreshold[ui];
                    // A fix point with a threshold that lies after the start day gets -1 in place
                    // of a day. The test uses the table day without the altitude shift.
                    if (threshold >= 0 && start_day < e.julDays[ui]) value = -1;
                    // The last fix point already reached that has a threshold wins. With start day
                    // 60, days 30 and 110 and thresholds 40 and 50, level 0 becomes 40, level 1
                    // keeps its day and level 2 becomes -1.
                    if (e.julDays[ui] <= start_day && threshold > 0) stack[0][r][c] = threshold;
                }
                stack[i][r][c] = value;
            }
        }
    });
}

// The references the phenology of the entries reads, for the layers made so far.
void hand_over_references(defaultini& d) {
    for (std::size_t j = 1; j < d.landuseTable.size(); ++j) {
        landuse_entry& e = d.landuseTable[j];
        if (!is_dynamic(e.method)) continue;
        e.phenology.startDay = d.layerParameterGrids[defaultini::lp_Pheno_start];
        e.phenology.forcingSum = d.layerParameterGrids[defaultini::lp_SumOfForcingUnits];
        e.phenology.forcingThreshold = d.layerParameterGrids[defaultini::lp_FStar_ForcingThreshold];
        e.phenology.startTimes = d.multipleStartTimesStacks;
        e.phenology.highestFixPointCount = d.highestFixPointCount;
    }
}

}  // namespace

// Sizes the per-layer arrays from the land use table, finds or creates the single grids, then for
// each layer finds or creates its grids and fills them. landuseLayerGrids must already hold the
// code grids under the indices 1 to n. With n of zero or less the single grids are still set up,
// but no layer is.
void defaultini::generateMultiLayerParameterGrids(int n) {
    log() << "1" << "[end-entry]";
    if (landuseLayerGrids.empty()) return;
    n = std::max(n, 0);
    // Owner slots are indexed by pool index, so both vectors need the full pool size before the
    // first grid is created. They are not shrunk or cleared, which keeps matrices that are already
    // registered alive.
    if (gridOwners.size() < static_cast<std::size_t>(grid_pool::entry_count)) {
        gridOwners.resize(static_cast<std::size_t>(grid_pool::entry_count));
        stackOwners.resize(static_cast<std::size_t>(grid_pool::entry_count));
    }

    // One element more than there are layers, so that the layer number is the index; element 0
    // stays null.
    for (int p = 0; p < plain_grid_count; ++p) {
        layerParameterGrids[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(n) + 1, nullptr);
        layerParameterIndices[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(n) + 1, 0);
    }
    // Derived afresh from the whole table before anything is allocated: the count sets the stack
    // depth, and the two flags decide which optional grids exist.
    highestFixPointCount = 0;
    dynamicPhenologyUsed = false;
    cellFixPointsUsed = false;
    for (std::size_t j = 1; j < landuseTable.size(); ++j) {
        const landuse_entry& e = landuseTable[j];
        highestFixPointCount = std::max(highestFixPointCount, e.fixPointCount);
        if (is_dynamic(e.method)) dynamicPhenologyUsed = true;
        if (has_start_times(e.method)) cellFixPointsUsed = true;
    }

    for (std::size_t j = 1; j < landuseTable.size(); ++j) {
        landuse_entry& e = landuseTable[j];
        if (!has_start_grids(e.method)) continue;
        // Provisional: fillLayerParameterGrids takes it back for an entry when a cell brings a
        // chilling state.
        e.phenoStarted = true;
        e.monthDays[2] = modelobject::is_leap_year(startYear) ? 29 : 28;
        const std::int64_t start = day_of_year_with(e.monthDays, startDay, startMonth);
        if (start > 366) day_of_year_too_large(*this, start);
        // Without a phenology fix point the start day stays unknown.
        const int next = e.phenoFixIndex + 1;
        // The result is a distance in days, not a date. With a latest start of 80, a model start
        // on day 100, fix index 2 of 6 and a following fix point on day 95, it is 80 - 95 = -15.
        if (e.maxStartJDforDP1 < start && e.phenoFixIndex >= 1 && e.phenoFixIndex < e.fixPointCount &&
            static_cast<std::size_t>(next) < e.julDays.size()) {
            e.phenoStartDay = e.maxStartJDforDP1 - e.julDays[static_cast<std::size_t>(next)];
        }
    }

    // Cleared first, so that without a dynamic entry these vectors stay empty.
    // fillLayerParameterGrids recognises missing state grids by that.
    for (int p = plain_grid_count; p < layer_parameter_count; ++p) {
        layerParameterGrids[static_cast<std::size_t>(p)].clear();
        layerParameterIndices[static_cast<std::size_t>(p)].clear();
        if (dynamicPhenologyUsed) {
            layerParameterGrids[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(n) + 1, nullptr);
            layerParameterIndices[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(n) + 1, 0);
        }
    }
    multipleStartTimesStacks.clear();
    multipleStartTimesIndex = 0;
    if (cellFixPointsUsed) multipleStartTimesStacks.assign(static_cast<std::size_t>(n) + 1, nullptr);

    // Unlike the other single grids, albedo is not created here; it must already be registered or
    // the run stops.
    albedoIndex = find_grid("albedo", false);
    if (albedoIndex <= 0) {
        log() << "FATAL: Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard "
                 "or variable grid (there, it can be created automatically)"
              << "[end-entry]";
        throw 12;
    }
    albedoGrid = pool()[albedoIndex].data;
    if (free_grid_index() >= grid_pool::no_free_entry) {
        log() << "FATAL: no free grid found in memory (at position " << grid_pool::reported_capacity << ")\n"
              << "[end-entry]";
        throw 12;
    }

    surfaceEvaporationResistanceIndex = find_or_make(*this, "SurfaceEvaporationResistance", first_row, last_row, 0);
    surfaceEvaporationResistanceGrid = pool()[surfaceEvaporationResistanceIndex].data;
    // Reset before the test, so that a call without dynamic entries leaves no pointers from an
    // earlier one.
    temperatureAvgGrid = startDayOfLeaveFallGrid = temperatureMovAvg7Grid = nullptr;
    temperatureMovAvg7History = nullptr;
    temperatureAvgIndex = startDayOfLeaveFallIndex = temperatureMovAvg7Index = 0;
    if (dynamicPhenologyUsed) {
        temperatureAvgIndex = find_or_make(*this, "TemperatureAVG", first_row, last_row, 0);
        temperatureAvgGrid = pool()[temperatureAvgIndex].data;
        startDayOfLeaveFallIndex = find_or_make(*this, "StartDayOfLeaveFall", first_row, last_row, 0);
        startDayOfLeaveFallGrid = pool()[startDayOfLeaveFallIndex].data;
        // This grid needs a history stack of eight levels beside it, which find_or_make does not
        // provide, so it is created by hand.
        temperatureMovAvg7Index = find_grid("TemperatureMOVAVG7", false);
        if (temperatureMovAvg7Index <= 0) {
            const int k = free_grid_index();
            // Takes over the write code of TemperatureAVG, so that lookup or creation has to come
            // first.
            const int write_code = gridSettings[static_cast<std::size_t>(temperatureAvgIndex)].writeCode;
            if (k >= grid_pool::no_free_entry) {
                register_grid(k, "TemperatureMOVAVG7", nullptr, nullptr, 0, "TemperatureMOVAVG7", write_code,
                              first_row, last_row);
            }
            matrix_2d& m = gridOwners[static_cast<std::size_t>(k)];
            matrix_3d& h = stackOwners[static_cast<std::size_t>(k)];
            m = matrix(first_row, last_row, 1, ncols, nrows);
            h = three_d_matrix(1, 8, first_row, last_row, ncols);
            // Nine values per cell are written: the grid itself and the eight history levels.
            for_each_row(nullptr, {first_row, last_row, static_cast<std::int64_t>(ncols) * 9}, [&](int r) {
                for (int c = 1; c <= ncols; ++c) {
                    const double v = zoneGrid[r][c] > nodata ? 0.0 : nodata;
                    m[r][c] = v;
                    for (int l = 1; l <= 8; ++l) h[l][r][c] = v;
                }
            });
            register_grid(k, "TemperatureMOVAVG7", m.rows(), &h, 8, "TemperatureMOVAVG7", write_code, first_row,
                          last_row);
            ++standardGridCount;
            temperatureMovAvg7Index = k;
        }
        temperatureMovAvg7Grid = pool()[temperatureMovAvg7Index].data;
        temperatureMovAvg7History = pool()[temperatureMovAvg7Index].aux_data;
    }

    // The band widened by one row on each side: all rows for a single instance.
    const auto [rows_first, rows_last] = covered_rows(*this);
    const int grid_count = dynamicPhenologyUsed ? layer_parameter_count : plain_grid_count;
    for (int m = 1; m <= n; ++m) {
        const auto um = static_cast<std::size_t>(m);
        for (int p = 0; p < grid_count; ++p) {
            const auto up = static_cast<std::size_t>(p);
            // A new phenology state grid starts as "not started" on valid cells.
            const double start_value = p >= plain_grid_count ? -1.0 : 0.0;
            const std::string grid_name = layer_grid_specs[up].base_name + std::to_string(m);
            const int k = find_or_make(*this, grid_name, rows_first, rows_last, start_value);
            layerParameterIndices[up][um] = k;
            layerParameterGrids[up][um] = pool()[k].data;
        }
        if (cellFixPointsUsed) {
            const std::string grid_name = "MultipleStartTimes" + std::to_string(m);
            // A stack already in the pool is used as it is and its days are not recomputed; an
            // entry without a stack leaves the layer's pointer null.
            const int found = find_grid(grid_name, false);
            if (found > 0) {
                matrix_3d* stack = pool()[found].aux_data;
                multipleStartTimesStacks[um] = stack != nullptr ? stack->levels() : nullptr;
                if (m == 1) multipleStartTimesIndex = found;
            } else {
                const int k = free_grid_index();
                if (k >= grid_pool::no_free_entry) {
                    register_grid(k, grid_name, nullptr, nullptr, 0, grid_name, 3, 1, nrows);
                }
                gridOwners[static_cast<std::size_t>(k)] = matrix(1, nrows, 1, ncols, nrows);
                // Must run before the registration, which hands out the finished stack, and after
                // the layer codes are in place, because they select the entry of each cell.
                make_start_times(*this, m, k);
                // Level 0 counts as well: with at most 5 fix points the stack has 6 levels.
                register_grid(k, grid_name, gridOwners[static_cast<std::size_t>(k)].rows(),
                              &stackOwners[static_cast<std::size_t>(k)], highestFixPointCount + 1, grid_name, 3, 1,
                              nrows);
                ++standardGridCount;
                if (m == 1) multipleStartTimesIndex = k;
            }
        }
        // Repeated for each layer, ahead of the fill, because the fill evaluates the entries and
        // their phenology should by then refer to the grids of layer m.
        hand_over_references(*this);
        fillLayerParameterGrids(m);
    }
}

// Evaluates the table entry of each cell of layer m at the start date and writes the results into
// the grids registered for that layer. Parameters whose mask bit is off keep what their grid
// holds, but the limits at the end apply to them too. An unknown code or a failed evaluation is
// logged once and ends in an exception.
void defaultini::fillLayerParameterGrids(int m) {
    const auto um = static_cast<std::size_t>(m);
    const auto grid_of = [&](int p) -> double** {
        const auto& grids = layerParameterGrids[static_cast<std::size_t>(p)];
        // Gives null for the phenology grids when their vectors are empty, which the code below
        // tests before using them.
        return um < grids.size() ? grids[um] : nullptr;
    };
    std::array<double**, layer_parameter_count> g{};
    for (int p = 0; p < layer_parameter_count; ++p) g[static_cast<std::size_t>(p)] = grid_of(p);
    double** codes = landuseLayerGrids[um];
    // Albedo and soil evaporation resistance exist once for all layers, so the first layer alone
    // sets them; otherwise each further layer would overwrite them.
    const bool first_layer = m == 1;
    const int doy = static_cast<int>(start_day_of_year(*this));

    // Settled before the cells are filled, in cell order: an unknown layer
    // code stops the run with the message of the first one, and a chilling
    // state given with the start grids means the phenology has not started.
    const bool chilling_given = dynamicPhenologyUsed && g[lp_SumOfChillingUnits] != nullptr;
    std::vector<char> stopped;
    // Has to precede the fill, which turns negative chilling sums into 0. Checked afterwards,
    // those cells would look as if a state had been given.
    check_layer_codes(*this, codes, m, g[lp_SumOfChillingUnits], chilling_given ? &stopped : nullptr);
    // The flag belongs to the entry, not to the cell: one cell with a chilling state switches it
    // off for every cell and layer with that land use.
    for (std::size_t j = 1; j < stopped.size(); ++j) {
        if (stopped[j]) landuseTable[j].phenoStarted = false;
    }

    // Cells outside the domain or of another instance leave albedo as it is; a domain cell without
    // land use loses its albedo as well.
    const auto nodata_cell = [&](int r, int c, bool with_albedo) {
        for (int p = 0; p < layer_parameter_count; ++p) {
            if (g[static_cast<std::size_t>(p)] != nullptr) g[static_cast<std::size_t>(p)][r][c] = nodata;
        }
        if (first_layer) {
            if (surfaceEvaporationResistanceGrid != nullptr) surfaceEvaporationResistanceGrid[r][c] = nodata;
            if (with_albedo && albedoGrid != nullptr) albedoGrid[r][c] = nodata;
        }
    };

    // A failing evaluation keeps its message in the row's failure; the
    // region logs nothing, so the log holds the same for every thread count.
    const auto fill_cell = [&](int r, int c, series_failure& failure) {
        const bool ours = regionGrid == nullptr || regionGrid[r][c] == instance_number;
        if (!(zoneGrid[r][c] > nodata) || !ours) {
            nodata_cell(r, c, false);
            return;
        }
        const int position = landuse_position(*this, codes[r][c], m, r, c);
        if (position == 0) {
            nodata_cell(r, c, true);
            return;
        }
        const landuse_entry& e = landuseTable[static_cast<std::size_t>(position)];
        const double elevation = elevationGrid != nullptr ? elevationGrid[r][c] : 400.0;
        if (has_start_grids(e.method) && dynamicPhenologyUsed) {
            // Negative means not set. A state of 0 or more that came with the grids is kept, which
            // allows a run to continue from given values.
            if (g[lp_SumOfForcingUnits][r][c] < 0) g[lp_SumOfForcingUnits][r][c] = 0;
            if (g[lp_Pheno_start][r][c] < 0) g[lp_Pheno_start][r][c] = e.phenoStartDay;
            if (g[lp_SumOfChillingUnits][r][c] < 0) g[lp_SumOfChillingUnits][r][c] = 0;
            if (g[lp_FStar_ForcingThreshold][r][c] < 0) g[lp_FStar_ForcingThreshold][r][c] = e.FStar;
        }
        // The fix points of the start day, found once for all parameters of the cell.
        cell_day on_start(e, doy, m, r, c, elevation);
        const auto at_start = [&](landuse_parameter p) {
            return on_start.valueAtDate(failure, p, startDay, startMonth, startYear);
        };
        // Example: a mask of 80 is 64 + 16, so root depth and leaf area index come from the table
        // and the other four grids keep their values.
        for (int p = 0; p <= lp_RoughnessLength; ++p) {
            const layer_grid_spec& grid = layer_grid_specs[static_cast<std::size_t>(p)];
            if ((e.useInternalMask & grid.mask_bit) != 0)
                g[static_cast<std::size_t>(p)][r][c] = at_start(grid.parameter);
        }
        // A positive start day already in the grid is kept; the 0 of a new grid, or a NaN, is
        // replaced by the computed day.
        if (!(g[lp_VegetationStart][r][c] > 0)) {
            g[lp_VegetationStart][r][c] = on_start.vegetationStartDay(failure);
        }
        g[lp_VegetationDuration][r][c] = 0;
        g[lp_VegetationStop][r][c] = -1;
        if (first_layer) {
            if ((e.useInternalMask & mask_rs_evaporation) != 0) {
                surfaceEvaporationResistanceGrid[r][c] = at_start(landuse_parameter::rs_evaporation);
            }
            if ((e.useInternalMask & mask_albedo) != 0) albedoGrid[r][c] = at_start(landuse_parameter::Albedo);
        }
        // From here on the limits act on table values and given values alike, so they must follow
        // the assignments above. Root depth and roughness length are raised to at least 0.01,
        // cover is held within 0 to 1 (1.2 becomes 1), and the remaining values may not be
        // negative.
        double& root_depth = g[lp_root_depth][r][c];
        root_depth = std::max(root_depth, 0.01);
        double& roughness = g[lp_RoughnessLength][r][c];
        roughness = std::max(roughness, 0.01);
        double& cover = g[lp_vegetation_coverage_degree][r][c];
        cover = std::clamp(cover, 0.0, 1.0);
        for (int p : {lp_leaf_area_index, lp_SurfaceCanopyResistance, lp_SurfaceIntercepResistance}) {
            double& v = g[static_cast<std::size_t>(p)][r][c];
            if (v < 0) v = 0;
        }
        if (first_layer && surfaceEvaporationResistanceGrid[r][c] < 0) surfaceEvaporationResistanceGrid[r][c] = 0;
    };

    // Each cell is written by one thread; the first failure in row order is
    // the one logged and thrown, whatever the thread count.
    const auto rows = static_cast<std::size_t>(std::max(0, last_row - first_row + 1));
    // One slot per row for the failure and its flag, so threads need no lock to record them.
    std::vector<series_failure> row_failure(rows);
    std::vector<char> row_failed(rows, 0);
    try {
        for_each_row(nullptr, {first_row, last_row, ncols}, [&](int r) {
            const auto row = static_cast<std::size_t>(r - first_row);
            try {
                for (int c = 1; c <= ncols; ++c) fill_cell(r, c, row_failure[row]);
            } catch (...) {
                // Marks the row whose failure may be logged. The exception is passed on so that
                // the loop as a whole still fails.
                row_failed[row] = 1;
                throw;
            }
        });
    } catch (int) {
        for (std::size_t row = 0; row < rows; ++row) {
            if (!row_failed[row]) continue;
            logSeriesFailure(log(), row_failure[row]);
            break;
        }
        throw;
    }
}

}  // namespace vandra
