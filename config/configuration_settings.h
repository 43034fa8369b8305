#pragma once
// What the driver takes over from the configuration object after the
// initialisation and hands on to the interpolators and modules.

#include <cstdint>
#include <string>
#include <vector>

#include "core/modelobject.h"
#include "core/zone_record.h"
#include "tables/landuse_entry.h"
#include "tables/multilayer_landuse_entry.h"
#include "tables/soil_entry.h"

namespace vandra {

// Everything the driver takes over after the initialisation, in one piece.
// The tables, grids and zone tables stay owned by the configuration object.
struct configuration_settings {
    std::string preprocessedControlFileName;

    int outputControl = 0;
    int outputSwitch1 = 0;
    int outputSwitch2 = 0;
    double min_to_int_end = 0;
    int meteoCount = 0;
    double latitude = 0;
    double longitude = 0;
    double referenceMeridian = 0;
    double timeShift = 0;
    std::vector<std::string> meteoNames;  // 1..meteoCount
    int outputListCount = 0;
    std::vector<int> outputListCodes;  // 1..outputListCount; empty when the count is 0 or less

    int ncols = 0, nrows = 0;
    int first_row = 0, last_row = 0;
    double xllcorner = 0, yllcorner = 0, cellsize = 0, nodata = 0;
    double** rel_cell_area = nullptr;
    row_extent_table row_extent;
    double** zoneGrid = nullptr;
    const zone_records* zoneTable = nullptr;
    const std::vector<int>* zoneMap = nullptr;
    int zoneCount = 0;
    int maxZoneCode = 0;

    // The model period of "[model_time]" and the model time step in minutes.
    std::int64_t startHour = 0, startDay = 0, startMonth = 0, startYear = 0;
    std::int64_t endHour = 0, endDay = 0, endMonth = 0, endYear = 0;
    double timeStepMinutes = 0;

    // Read-only for the modules.  Land-use parameters by date: config/landuse_by_date.h.
    const std::vector<landuse_entry>* landuseTable = nullptr;
    const std::vector<soil_entry>* soilTable = nullptr;
    // Only with table mode 2; otherwise none.
    const std::vector<multilayer_landuse_entry>* multilayerTable = nullptr;
    int landuseLayerCount = 1;  // vegetation layers; 1 without the multilayer table
    int standardGridCount = 0;

    bool write_ascii_grids = false;
    bool write_double_grids = false;
    std::string initial_state_directory;
    std::string default_output_directory;
};

}  // namespace vandra
