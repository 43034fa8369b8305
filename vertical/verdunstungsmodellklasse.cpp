#include "vertical/verdunstungsmodellklasse.h"

#include "core/grid_names.h"
#include "core/not_built.h"

namespace vandra {

verdunstungsmodellklasse::verdunstungsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup) try
    : teilmodellklasse(log, setup) {
    error = 0;
    refuse_switched_on_module(*this, "the evapotranspiration", error);
} catch (int code) {
    error = code;
}

read_only_grid verdunstungsmodellklasse::TakeSoilGrids() {
    if (module_switch <= 0) return nullptr;
    soil_storage = grid(grid_index(grid_names::soil_storage)).data;
    available_soil_moisture = grid(grid_index(grid_names::available_soil_moisture)).data;
    return available_soil_moisture;
}

int verdunstungsmodellklasse::SetRadiationCorrection(read_only_grid grid_data) {
    if (module_switch > 0) radiation_correction = grid_data;
    return module_switch;
}

int verdunstungsmodellklasse::SetSnowStorage(double** grid_data) {
    if (module_switch > 0) snow_storage = grid_data;
    return module_switch;
}

void verdunstungsmodellklasse::ReadLakeSection(std::string_view) {}
void verdunstungsmodellklasse::PotentialStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                             std::int64_t year) {
    start_step(hour, day, month, year);
}
void verdunstungsmodellklasse::SnowEvaporationStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}
void verdunstungsmodellklasse::RealStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}
void verdunstungsmodellklasse::FlushStatistics() {}

}  // namespace vandra
