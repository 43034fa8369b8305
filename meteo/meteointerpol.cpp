#include "meteo/meteointerpol.h"

#include <utility>

#include "config/defaultini.h"
#include "core/not_built.h"

namespace vandra {

meteointerpol::meteointerpol(int& error, diagnostics_log& log, output_file_table* /*files*/, int /*file_count*/,
                             std::string name, const configuration_settings& settings,
                             std::string control_file_name, grid_pool* pool, int pool_index)
    : modelobject(log, std::move(control_file_name), settings.write_ascii_grids, settings.write_double_grids,
                  settings.initial_state_directory, settings.default_output_directory, pool, nullptr, nullptr,
                  nullptr),
      result_index(pool_index) {
    error = 0;
    try {
        set_name(std::move(name));
        report_not_built(this->log(), "the meteorological interpolation of " + this->name());
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
}

meteointerpol::meteointerpol(diagnostics_log& log, std::string name, grid_pool* pool)
    : modelobject(log, std::string(), false, false, std::string(), std::string(), pool, nullptr, nullptr, nullptr) {
    set_name(std::move(name));
}

void meteointerpol::SetRadiusWarning(int warning) { radius_warning = warning > 1 ? 1 : warning; }

double meteointerpol::SetStepHours(double hours) {
    step_hours = hours;
    return step_hours;
}

void meteointerpol::GetCurrentDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                   std::int64_t& year) const {
    hour = current_hour;
    day = current_day;
    month = current_month;
    year = current_year;
}

void meteointerpol::FitElevationRegression(int) {}
void meteointerpol::InterpolateStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}
void meteointerpol::WriteResult() {}
void meteointerpol::ReadNextDate() { end_of_data = true; }
void meteointerpol::EndAtCurrentDate() {
    set_end_of_period(current_year, current_month, current_day, current_hour);
}
void meteointerpol::FlushStatistic() {}

}  // namespace vandra
