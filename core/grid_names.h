#pragma once
// Names under which grids are exchanged through the grid pool.  A grid that
// one part of the model offers and another looks up is named here once, so
// that a misspelt name cannot make a silent "grid not found".

#include <string_view>

namespace vandra::grid_names {

// Static grids of the configuration.
inline constexpr std::string_view rel_cell_area = "RelCellArea";
inline constexpr std::string_view coord_x = "CoordX";
inline constexpr std::string_view coord_y = "CoordY";
inline constexpr std::string_view slope_aspect = "slope_aspect";
inline constexpr std::string_view slope_angle = "slope_angle";
inline constexpr std::string_view zone_grid_soil_model = "zonegrid_soilmodel";
inline constexpr std::string_view soil_storage = "soil_storage";
inline constexpr std::string_view available_soil_moisture = "available_soil_moisture";
inline constexpr std::string_view ice_firn = "ice_firn";
inline constexpr std::string_view glacierized_cells = "GlacierizedCells";

// Partitions and hydrologic response units.
inline constexpr std::string_view mpi_regions = "MPIRegions";
inline constexpr std::string_view mpi_helper = "MPIHelper";
inline constexpr std::string_view response_units = "HydrologicResponseUnits";
inline constexpr std::string_view master_response_units = "MasterHydrologicResponseUnits";

// Region layers of the regression regions.
inline constexpr std::string_view regression_regions = "regression_regions";
inline constexpr std::string_view regression_regions2 = "regression_regions2";
inline constexpr std::string_view regression_regions3 = "regression_regions3";
inline constexpr std::string_view regression_weights1 = "regression_weights1";
inline constexpr std::string_view regression_weights2 = "regression_weights2";
inline constexpr std::string_view regression_weights3 = "regression_weights3";

// Land-use parameter grids by date (per layer with the layer number appended).
inline constexpr std::string_view landuse = "landuse";
inline constexpr std::string_view albedo = "albedo";
inline constexpr std::string_view leaf_area_index = "leaf_area_index";
inline constexpr std::string_view root_depth = "root_depth";
inline constexpr std::string_view vegetation_coverage_degree = "vegetation_coverage_degree";
inline constexpr std::string_view temperature_avg = "TemperatureAVG";
inline constexpr std::string_view temperature_movavg7 = "TemperatureMOVAVG7";

}  // namespace vandra::grid_names
