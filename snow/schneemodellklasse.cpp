#include "snow/schneemodellklasse.h"

#include "core/not_built.h"

namespace vandra {

schneemodellklasse::schneemodellklasse(int& error, diagnostics_log& log, const module_setup& setup) try
    : teilmodellklasse(log, setup) {
    error = 0;
    refuse_switched_on_module(*this, "the snow and glacier model", error);
} catch (int code) {
    error = code;
}

int schneemodellklasse::SetRadiationCorrection(read_only_grid grid_data) {
    if (module_switch > 0) radiation_correction = grid_data;
    return module_switch;
}

void schneemodellklasse::SetPrecipitationSource(bool flag) {
    if (module_switch > 0) interception_first = flag;
}

void schneemodellklasse::ConnectLakes(std::string_view) {}

int schneemodellklasse::SetGlacierRunoffTarget(double** table) {
    if (module_switch > 0) {
        glacier_runoff = table;
        write_storage = true;
    }
    return module_switch;
}

void schneemodellklasse::ReadSnowStorage(const std::string& file_name, int) { storage_file_name = file_name; }

void schneemodellklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    start_step(hour, day, month, year);
}

void schneemodellklasse::WriteStatistics() {}

}  // namespace vandra
