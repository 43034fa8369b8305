#include "meteo/precicorrclass.h"

#include <utility>

#include "config/defaultini.h"
#include "core/not_built.h"

namespace vandra {

precicorrclass::precicorrclass(int& error, diagnostics_log& log, const std::vector<meteointerpol*>& /*interpolators*/,
                               const std::vector<std::string>& /*names*/, std::string control_file_name,
                               const configuration_settings& settings, grid_pool* pool)
    : modelobject(log, std::move(control_file_name), settings.write_ascii_grids, settings.write_double_grids,
                  settings.initial_state_directory, settings.default_output_directory, pool, nullptr, nullptr,
                  nullptr) {
    error = 0;
    try {
        set_name("precipitation_correction");
        open_control_file();
        if (find_section("[precipitation_correction]", false) == 1)
            read_value(correction_switch, "flow control parameter for ");
        close_control_file();
        if (correction_switch > 0) report_not_built(this->log(), "the precipitation correction");
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
}

precicorrclass::precicorrclass(diagnostics_log& log, grid_pool* pool)
    : modelobject(log, std::string(), false, false, std::string(), std::string(), pool, nullptr, nullptr, nullptr) {
    set_name("precipitation_correction");
}

double precicorrclass::SetHighestElevation(double z) {
    highest_elevation = z;
    return highest_elevation;
}

void precicorrclass::CorrectStations() {}
void precicorrclass::CorrectGrid() {}

}  // namespace vandra
