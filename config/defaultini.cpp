#include "config/defaultini.h"

#include <utility>

#include "app/diagnostics_log.h"

namespace vandra {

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

    s.landuseTable = &landuseTable;
    s.soilTable = &soilTable;
    s.standardGridCount = standardGridCount;

    s.write_ascii_grids = write_ascii_grids;
    s.write_double_grids = write_double_grids;
    s.initial_state_directory = initial_state_directory;
    s.default_output_directory = default_output_directory;
}

// The release of the static data belongs to the initialisation stage, which
// this build does not have yet; refuse rather than leave half of it behind.
void defaultini::release() {
    log() << "FATAL: the release of the static data of " << name() << " is not available in this build"
          << "[end-entry]";
    throw 100;
}

}  // namespace vandra
