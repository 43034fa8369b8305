// The resumable initialisation sequence of the static data: one step per
// call, so the driver can loop on the completion flag.  Each step calls the
// operations of the configuration object in the order the later steps rely
// on (tables before code checks, the zone ranking before anything that
// scans the domain, the land-use layers before their parameter grids).

#include <algorithm>
#include <string>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "core/grid_names.h"
#include "core/grid_reader.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Steps count from 0, and the call after this one falls to the default branch, which reports
// completion. A step added at the end needs this number raised with it.
constexpr int last_step = 22;

// Declared ahead because the member function below calls them; the bodies follow in the second
// unnamed namespace.
void readZoneGrid(defaultini& d);
void readAndRegister(defaultini& d, int k, std::int64_t rows_first, std::int64_t rows_last);
void makeStandardGrids(defaultini& d);
void makeLanduseLayers(defaultini& d);
void keepRenumberedCopy(defaultini& d, int k);

// The rows of `to` (columns 0..its last) taken from `from`, shared among the threads.
void copy_rows(const matrix_2d& from, matrix_2d& to) {
    // Column 0 is copied too, so a last column of 10 means 11 values per row. The source must
    // cover every row and column of the target.
    const auto width = static_cast<std::size_t>(to.last_col()) + 1;
    for_each_row(nullptr, {static_cast<int>(to.first_row()), static_cast<int>(to.last_row()), to.last_col()},
                 [&](int r) { std::copy(from[r], from[r] + width, to[r]); });
}

}  // namespace

// Runs the step that initStep points to and returns 0; completion is told only through done. That
// flag is set in the default branch and not cleared anywhere here, so the caller has to start it
// at 0.
int defaultini::initialiseStaticData(unsigned char& done) {
    // Lets the steps index the owners by grid number. The vectors only grow, so later calls leave
    // the matrices already held in place.
    if (gridOwners.size() < static_cast<std::size_t>(grid_pool::entry_count)) {
        gridOwners.resize(static_cast<std::size_t>(grid_pool::entry_count));
        stackOwners.resize(static_cast<std::size_t>(grid_pool::entry_count));
    }
    const int step = initStep;
    // Advanced before the work, so a step left by an exception is not run again by the next call.
    ++initStep;
    switch (step) {
        case 0: {
            savedPath = control_file_name();
            std::string copy_name;
            compileSymbols(savedPath, copy_name);
            // From here on the control file is the one named by copy_name; the output settings
            // below are read under the new name.
            set_control_file_name(copy_name);
            savedPath = copy_name;
            preprocessedControlFileName = copy_name;
            readOutputSettings(control_file_name(), outputControl, outputSwitch1, outputSwitch2, min_to_int_end,
                               meteoCount, latitude, longitude, referenceMeridian, timeShift, meteoNames,
                               outputListCount, outputListCodes);
            timeStepMinutes = min_to_int_end;
            // Division by 60.0 keeps fractions: 90 minutes give 1.5 hours.
            timeStepHours = timeStepMinutes / 60.0;
            break;
        }
        case 1:
            // The control file opened here is closed at the end of step 5, so whatever reads from
            // it belongs in the steps between.
            open_control_file();
            readStandardGrids();
            break;
        case 2:
            readModelTime();
            // Built from the end date fields, so it has to follow readModelTime.
            endDateCode = date_key_of(endYear, endMonth, endDay, endHour);
            break;
        case 3:
            readMultilayerLanduse(soilModelVariant);
            readLanduseTable(soilModelVariant);
            break;
        case 4:
            readSoilTable(soilModelVariant);
            break;
        case 5:
            // Reset first, so that with soil model variant 1, where the irrigation table is not
            // read, step 15 takes the branch that empties the table.
            irrigationSwitch = 0;
            if (soilModelVariant > 1) readIrrigationTable(soilModelVariant);
            readRadiationCorrection();
            close_control_file();
            break;
        case 6:
            readZoneGrid(*this);
            break;
        case 7:
            // Works on grid 1, which step 6 has read and registered.
            rankZones(pool()[1], nullptr, ncols, nrows, nodata);
            break;
        case 8:
            makeStandardGrids(*this);
            log() << "before reading variable grids" << instance_number << "[end-entry]";
            readVariableGrids();
            break;
        case 9: {
            const int k = find_grid(grid_names::rel_cell_area, false);
            // A borrowed pointer into the pool, null when the grid is absent; users must test it.
            rel_cell_area = k > 0 ? pool()[k].data : nullptr;
            break;
        }
        case 10:
            makeCellSizeGrids();
            break;
        case 11:
            makeCoordinateGrids();
            break;
        case 12:
            // Step 6 set this pointer to null. It can be taken only now, after step 8 has filled
            // grid 2.
            elevationGrid = pool()[2].data;
            maximumElevation = gridMaximum(2);
            break;
        case 13:
            makeLanduseLayers(*this);
            break;
        case 14:
            // Layers start at element 1. Without a land-use grid step 13 leaves the list empty,
            // and no parameter grids are made.
            if (landuseLayerGrids.size() > 1 && landuseLayerGrids[1] != nullptr) {
                log() << "generateMultiLayerParameterGrids..." << "[end-entry]";
                generateMultiLayerParameterGrids(landuseLayerCount);
                log() << "...ok" << "[end-entry]";
            }
            break;
        case 15:
            if (irrigationSwitch != 0) {
                log() << "check_irrig_Codes" << "[end-entry]";
                const int k = find_grid(grid_names::irrigation_codes, false);
                if (k > 0) {
                    check_irrig_Codes(k);
                    keepRenumberedCopy(*this, k);
                }
                log() << "...ok" << "[end-entry]";
            } else {
                // Swapping with an empty temporary gives the memory back, whereas clear() would
                // keep the capacity.
                std::vector<irrigation_entry>().swap(irrigationTable);
            }
            break;
        case 16: {
            log() << "check_SOIL_Codes..." << "[end-entry]";
            // A negative search result becomes 0. The code check still runs then, while
            // keepRenumberedCopy returns at once for 0.
            const int k = std::max(0, find_grid(grid_names::soil_types, false));
            check_SOIL_Codes(k);
            keepRenumberedCopy(*this, k);
            log() << "...ok" << "[end-entry]";
            break;
        }
        case 17:
            if (soilModelVariant == 1) {
                log() << "make_nFK_kWert_and_Na..." << "[end-entry]";
                make_nFK_kWert_and_Na();
                log() << "...ok" << "[end-entry]";
            }
            break;
        case 18:
            log() << "make_Slope_and_Aspect..." << "[end-entry]";
            make_Slope_and_Aspect();
            log() << "...ok" << "[end-entry]";
            break;
        case 19:
            log() << "check_ice_firn_grid..." << "[end-entry]";
            check_ice_firn_grid();
            log() << "...ok" << "[end-entry]";
            break;
        case 20:
            log() << "MakeRegionWeightGrids..." << "[end-entry]";
            MakeRegionWeightGrids();
            log() << "...ok" << "[end-entry]";
            break;
        case 21:
            break;
        case last_step:
            log() << "GetCouplingParameters..." << "[end-entry]";
            GetCouplingParameters();
            log() << "...ok" << "[end-entry]";
            break;
        // initStep keeps counting, so further calls land here again and report completion once
        // more.
        default:
            close_control_file();
            initialised = 1;
            done = 1;
            break;
    }
    return 0;
}

namespace {

void readZoneGrid(defaultini& d) {
    d.zoneGrid = nullptr;
    d.elevationGrid = nullptr;
    // The fills null the entries but keep the sizes, so no pointer to an earlier grid survives the
    // reading below.
    std::fill(d.landuseLayerGrids.begin(), d.landuseLayerGrids.end(), nullptr);
    for (auto& grids : d.layerParameterGrids) std::fill(grids.begin(), grids.end(), nullptr);

    // A file name from the grid settings takes precedence over the one in the pool.
    const std::string zone_file = d.gridSettings[1].fileName.empty() ? d.pool()[1].file_name : d.gridSettings[1].fileName;
    // Has to come before the registration, which uses nrows as the last row.
    d.readGridHeader(d.ncols, d.nrows, d.xllcorner, d.yllcorner, d.cellsize, d.nodata);
    read_grid(d, zone_file, d.gridOwners[1], d.gridSettings[1].fillCode, true, true, d.gridSettings[1].defaultValue,
              true, true, 0, true);
    d.register_grid(1, d.gridSettings[1].outName.empty() ? zone_file : d.gridSettings[1].outName, d.gridOwners[1].rows(),
                  nullptr, 0, d.pool()[1].name, d.gridSettings[1].writeCode, 1, d.nrows);
    // The matrix stays with gridOwners[1]; this is only a view of its rows, which
    // makeStandardGrids later uses as the mask of the domain.
    d.zoneGrid = d.gridOwners[1].rows();

    // River links are read ahead of the other grids and registered over all rows, before the
    // partition is built; step 8 passes over them.
    const int river = d.find_grid(grid_names::river_links, true);
    if (river > 0) readAndRegister(d, river, 1, d.nrows);

    std::vector<std::int64_t> cells_per_instance;
    std::vector<int> first_rows;
    std::vector<int> last_rows;
    int band_first = 0;
    int band_last = 0;
    // The vectors and band limits end with this function. Later steps see only what the call
    // leaves in the object.
    d.buildPartitionGrids(cells_per_instance, first_rows, last_rows, band_first, band_last);
}

// Reads grid k into its owner and registers it; the order matters, as registration takes the row
// pointers of the matrix just read. The row range goes to the registration only, not to read_grid.
void readAndRegister(defaultini& d, int k, std::int64_t rows_first, std::int64_t rows_last) {
    const standard_grid_settings& s = d.gridSettings[static_cast<std::size_t>(k)];
    grid_entry& e = d.pool()[k];
    const std::string file = s.fileName.empty() ? e.file_name : s.fileName;
    read_grid(d, file, d.gridOwners[static_cast<std::size_t>(k)], s.fillCode, true, true, s.defaultValue, true,
              true, 0, true);
    d.register_grid(k, s.outName.empty() ? file : s.outName, d.gridOwners[static_cast<std::size_t>(k)].rows(), nullptr,
                  0, e.name, s.writeCode, rows_first, rows_last);
}

void makeStandardGrids(defaultini& d) {
    const int river = d.find_grid(grid_names::river_links, true);
    // Grid 1 is the zone grid, so numbering starts at 2. With a count of 10 the loop covers 2 to
    // 12, unless the pool's last usable entry comes earlier.
    const int last = std::min(d.standardGridCount + 2, grid_pool::last_usable);
    for (int k = 2; k <= last; ++k) {
        grid_entry& e = d.pool()[k];
        // Grids that already have data are kept, and the river grid is left out even if it has
        // none.
        if (e.data != nullptr || k == river) continue;
        standard_grid_settings& s = d.gridSettings[static_cast<std::size_t>(k)];
        if (s.readCode > 0) {
            readAndRegister(d, k, d.first_row, d.last_row);
        } else {
            matrix_2d& m = d.gridOwners[static_cast<std::size_t>(k)];
            m = d.matrix(d.first_row, d.last_row, 1, d.ncols, d.nrows);
            const double value = s.defaultValue;
            for_each_row(nullptr, {d.first_row, d.last_row, d.ncols}, [&](int r) {
                // A grid that is not read becomes constant inside the domain: a default of 5 gives
                // 5 where the zone grid holds a value and nodata elsewhere.
                for (int c = 1; c <= d.ncols; ++c) m[r][c] = d.zoneGrid[r][c] != d.nodata ? value : d.nodata;
            });
            d.register_grid(k, s.outName.empty() ? e.file_name : s.outName, m.rows(), nullptr, 0, e.name,
                          s.writeCode, d.first_row, d.last_row);
        }
        // Grids not marked persistent get a second matrix of the same extent. It is taken before
        // the codes are renumbered, hence keepRenumberedCopy later on.
        if (!s.persistent) {
            const matrix_2d& m = d.gridOwners[static_cast<std::size_t>(k)];
            s.savedCopy = d.matrix(m.first_row(), m.last_row(), 1, m.last_col(), d.nrows);
            copy_rows(m, s.savedCopy);
        }
    }
}

// A code grid restored during the run must hold table positions like the
// grid itself: its saved copy follows the renumbering.
void keepRenumberedCopy(defaultini& d, int k) {
    // Callers pass search results on untested, so "not found" ends here.
    if (k <= 0) return;
    matrix_2d& saved = d.gridSettings[static_cast<std::size_t>(k)].savedCopy;
    const matrix_2d& grid = d.gridOwners[static_cast<std::size_t>(k)];
    // Persistent grids have no saved copy, and there is nothing to update for them.
    if (!saved || !grid) return;
    copy_rows(grid, saved);
}

void makeLanduseLayers(defaultini& d) {
    const int landuse = d.find_grid(grid_names::landuse, false);
    // Runs even without a land-use grid, then with 0. The saved copy is refreshed right after it,
    // before any layers are built.
    d.checkLanduseCodes(std::max(0, landuse));
    keepRenumberedCopy(d, landuse);
    if (landuse <= 0) {
        // The empty list is what makes step 14 skip the parameter grids.
        std::vector<double**>().swap(d.landuseLayerGrids);
        d.landuseLayerCount = 0;
        return;
    }
    // Element 0 is not an entry, so a size above 1 means at least one multilayer land use. The
    // layer count of entry 1 is taken for the whole domain.
    if (d.multilayerTable.size() > 1) {
        d.makeLanduseLayerGrids();
        d.landuseLayerCount = d.multilayerTable[1].mlLayerCount;
        return;
    }
    // One layer: the land-use grid is that layer, under the layer's name only.
    double** grid = d.pool()[landuse].data;
    // Elements 0 and 1 both point to the one grid, which the pool entry still refers to; no copy
    // is made, so a change through either shows in the other.
    d.landuseLayerGrids.assign(2, grid);
    d.pool()[landuse].name = "landuse1";
    d.landuseLayerCount = 1;
}

}  // namespace

}  // namespace vandra
