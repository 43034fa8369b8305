#pragma once
// Names under which grids are exchanged through the grid pool.  A grid that
// one part of the model offers and another looks up is named here once, so
// that a misspelt name cannot make a silent "grid not found".

#include <string>
#include <string_view>

namespace vandra::grid_names {

// Static grids of the configuration.  The elevation model keeps its section
// name as its grid name.
inline constexpr std::string_view elevation_model = "[elevation_model]";
inline constexpr std::string_view cell_size_x = "CellSizeX";
inline constexpr std::string_view cell_size_y = "CellSizeY";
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
inline constexpr std::string_view river_links = "river_links";
inline constexpr std::string_view irrigation_codes = "irrigation_codes";

// Standard grids of the soil model.
inline constexpr std::string_view soil_types = "soil_types";
inline constexpr std::string_view hydraulic_conductivity = "hydraulic_conductivity";
inline constexpr std::string_view fillable_porosity = "fillable_porosity";
inline constexpr std::string_view topographic_factor = "topographic_faktor";
inline constexpr std::string_view flow_times = "flow_times";
inline constexpr std::string_view lake_codes = "lake_codes";
inline constexpr std::string_view ponding_storage_top = "ponding_storage_top";
inline constexpr std::string_view max_ponding_storage = "max_ponding_storage";  // m as read, mm once the soil model has the lakes

// Partitions and hydrologic response units.
inline constexpr std::string_view mpi_regions = "MPIRegions";
inline constexpr std::string_view mpi_helper = "MPIHelper";
inline constexpr std::string_view mpi_halo = "MPIHalo";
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
inline constexpr std::string_view surface_canopy_resistance = "SurfaceCanopyResistance";
inline constexpr std::string_view surface_intercep_resistance = "SurfaceIntercepResistance";
inline constexpr std::string_view roughness_length = "RoughnessLength";
inline constexpr std::string_view surface_evaporation_resistance = "SurfaceEvaporationResistance";
inline constexpr std::string_view temperature_avg = "TemperatureAVG";
inline constexpr std::string_view temperature_movavg7 = "TemperatureMOVAVG7";

// Meteorological grids the vertical modules read (the interpolators' result
// grids carry the variable's name).
inline constexpr std::string_view temperature = "temperature";
inline constexpr std::string_view temperature_14 = "temperature_14";
inline constexpr std::string_view sunshine_duration = "sunshine_duration";
inline constexpr std::string_view global_radiation = "global_radiation";
inline constexpr std::string_view net_radiation = "net_radiation";
inline constexpr std::string_view vapor_pressure = "vapor_pressure";
inline constexpr std::string_view air_humidity = "air_humidity";
inline constexpr std::string_view vapor_pressure_14 = "vapor_pressure_14";
inline constexpr std::string_view air_humidity_14 = "air_humidity_14";
inline constexpr std::string_view air_pressure = "air_pressure";
inline constexpr std::string_view wind_speed = "wind_speed";

// Results of the radiation correction.
inline constexpr std::string_view radiation_correction = "radiation_correction";
inline constexpr std::string_view shadow = "Shadow";
inline constexpr std::string_view ieff_max = "Ieff_max";
inline constexpr std::string_view corr_temperature = "corr_temperature";
inline constexpr std::string_view temperature_night = "temperature_night";

// Vegetation period of a layer (the layer number appended).
inline constexpr std::string_view vegetation_start = "VegetationStart";
inline constexpr std::string_view vegetation_stop = "VegetationStop";
inline constexpr std::string_view vegetation_duration = "VegetationDuration";

// The grid of a vegetation layer: the base name with the layer number 1..N appended.
inline std::string of_layer(std::string_view base, int layer) { return std::string(base) + std::to_string(layer); }

}  // namespace vandra::grid_names
