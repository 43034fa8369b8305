/*
 * Builds the configuration object, hands its settings to the driver's settings structure and runs
 * the zonal statistics of the elevation model and the standard grids. The four statistics methods
 * share one walk over gridSettings, which skips grids without a statistic. Within a step the order
 * is start, accumulate, write; flushing is a separate call. Accumulation reads cell values from
 * the pool and finds each cell's zone through zoneMap and row_extent, so the zones must have been
 * ranked before it.
 */
#include "config/defaultini.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/diagnostics_log.h"
#include "core/grid_statistics.h"

namespace vandra {

namespace {

// Entries 2 .. count + 2 (the elevation model and the standard grids) that
// keep a zonal statistic.
template <class F>
void for_each_statistic(std::vector<standard_grid_settings>& settings, int standard_grid_count, F&& f) {
    // With 3 standard grids the walk covers entries 2 to 5; with none it still visits the
    // elevation model at entry 2.
    const int last = std::min(standard_grid_count + 2, grid_pool::last_usable);
    for (int k = 2; k <= last; ++k) {
        standard_grid_settings& s = settings[static_cast<std::size_t>(k)];
        if (s.statistic) f(k, *s.statistic);
    }
}

}  // namespace

// gridSettings gets one element per pool entry, so a pool index addresses it directly. The try
// block covers only the body: an exception from the base class or a member initialiser still
// reaches the caller.
defaultini::defaultini(int& error_code, diagnostics_log& log, std::string control_file_name,
                       output_file_table& output_files, int output_file_capacity, int table_mode, grid_pool*& pool)
    : modelobject(log, std::move(control_file_name), false, false, std::string(), std::string(), pool, nullptr,
                  nullptr, nullptr),
      gridSettings(static_cast<std::size_t>(grid_pool::entry_count)),
      soilModelVariant(table_mode),
      outputFiles(&output_files),
      outputFileCapacity(output_file_capacity) {
    error_code = 0;
    try {
        this->log() << "file " << "defltuzr" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
        set_name("defaults");
        line_buffer.reserve(max_line_length + 1);
        landuseLayerGrids.assign(1, nullptr);
    } catch (int code) {
        error_code = code;
    } catch (...) {
        error_code = 103;
    }
}

defaultini::~defaultini() = default;

// Plain values are copied as they stand at the call, but the zone, land-use and soil tables go
// over as pointers into this object. It must therefore outlive the receiver's use of them, and
// later changes to those tables show through. The preprocessed name is moved, so a second call
// hands over an empty one.
void defaultini::handOverSettings(configuration_settings& s) {
    s.preprocessedControlFileName = std::move(preprocessedControlFileName);
    preprocessedControlFileName.clear();
    preprocessedControlFileName.shrink_to_fit();

    s.outputControl = outputControl;
    s.outputSwitch1 = outputSwitch1;
    s.outputSwitch2 = outputSwitch2;
    s.min_to_int_end = min_to_int_end;
    s.meteoCount = meteoCount;
    s.latitude = latitude;
    s.longitude = longitude;
    s.referenceMeridian = referenceMeridian;
    s.timeShift = timeShift;
    s.meteoNames = meteoNames;
    s.outputListCount = outputListCount;
    s.outputListCodes = outputListCodes;

    s.ncols = ncols;
    s.nrows = nrows;
    s.first_row = first_row;
    s.last_row = last_row;
    s.xllcorner = xllcorner;
    s.yllcorner = yllcorner;
    s.cellsize = cellsize;
    s.nodata = nodata;
    s.rel_cell_area = rel_cell_area;
    s.row_extent = row_extent;
    s.zoneGrid = zoneGrid;
    s.zoneTable = &zoneTable;
    s.zoneMap = &zoneMap;
    s.zoneCount = zoneCount;
    s.maxZoneCode = maxZoneCode;

    s.startHour = startHour;
    s.startDay = startDay;
    s.startMonth = startMonth;
    s.startYear = startYear;
    s.endHour = endHour;
    s.endDay = endDay;
    s.endMonth = endMonth;
    s.endYear = endYear;
    s.timeStepMinutes = timeStepMinutes;
    s.landuseTable = &landuseTable;
    s.soilTable = &soilTable;
    s.multilayerTable = soilModelVariant == 2 ? &multilayerTable : nullptr;
    // A count of 0 is handed over as 1, so the receiver sees at least one layer.
    s.landuseLayerCount = std::max(1, landuseLayerCount);
    s.standardGridCount = standardGridCount;

    s.write_ascii_grids = write_ascii_grids;
    s.write_double_grids = write_double_grids;
    s.initial_state_directory = initial_state_directory;
    s.default_output_directory = default_output_directory;
}

void defaultini::startZonalStatistics() {
    for_each_statistic(gridSettings, standardGridCount, [](int, zonalstatistic& z) { z.begin_step(); });
}

// Goes through the cells once for all statistics together, then gives each one its share of the
// sums.
void defaultini::accumulateZonalStatistics() {
    double** zones = zoneGrid != nullptr ? zoneGrid : pool()[1].data;
    if (zones == nullptr) return;
    // Rows count from 1, so element 0 of row_extent is not a row and its size less one is the last
    // row covered.
    const int rows = std::min(nrows, static_cast<int>(row_extent.size()) - 1);
    std::vector<statistic_grid> grids;
    for_each_statistic(gridSettings, standardGridCount,
                       [&](int k, zonalstatistic& z) { grids.push_back({&z, pool()[k].data}); });
    // The sums are numbered by position in this reduced list, so gathering and the final loop must
    // both use it.
    grids = active_statistics(grids);
    row_zone_sums& sums = statisticSums;
    const double map_size = static_cast<double>(zoneMap.size());
    const int* const zone_of_code = zoneMap.data();
    gather_zone_sums(sums, grids, 1, rows, ncols, [&](int i, auto add) {
        const auto& extent = row_extent[static_cast<std::size_t>(i)];
        for (int j = extent.first; j <= extent.second; ++j) {
            if (zones[i][j] == nodata) continue;
            // The same rounding as the ranking (floor(code + 0.5), here the
            // truncation of a value known to be >= 0); a code the ranking
            // never saw has no zone.
            const double code = zones[i][j] + 0.5;
            // Tested as a double before the cast, because converting a NaN, negative or oversized
            // value to an index is undefined; the negated form also rejects NaN. With a map of 13
            // entries, 6.9999 becomes 7.4999 and looks up code 7, while 12.6 becomes 13.1 and is
            // skipped.
            if (!(code >= 0 && code < map_size)) continue;
            const int zone = zone_of_code[static_cast<std::size_t>(code)];
            if (zone > 0) add(j, zone);
        }
    });
    for (std::size_t q = 0; q < grids.size(); ++q) grids[q].statistic->add_row_sums(sums, static_cast<int>(q));
}

// The date arrives hour first but end_step takes it year first; all four share one type, so the
// compiler would not notice a swap.
void defaultini::writeZonalStatistics(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    for_each_statistic(gridSettings, standardGridCount, [&](int, zonalstatistic& z) { z.end_step(year, month, day, hour); });
}

void defaultini::flushZonalStatistics() {
    for_each_statistic(gridSettings, standardGridCount, [](int, zonalstatistic& z) { z.write_rows(); });
}

// Clear-down: the static data first, then the model-object part.
void defaultini::release() {
    releaseStaticData();
    modelobject::release();
}

}  // namespace vandra
