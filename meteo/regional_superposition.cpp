#include "meteo/regional_superposition.h"

#include "core/not_built.h"

namespace vandra {

RegionalSuperposition::RegionalSuperposition(int& error, diagnostics_log& log, const module_setup& setup,
                                             int regions, const std::vector<int>* ranks) try
    : teilmodellklasse(log, setup), region_count(regions), region_ranks(ranks) {
    error = 0;
    try {
        if (module_switch > 0) {
            close_control_file();
            report_not_built(this->log(), "the regional superposition");
        }
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
} catch (int code) {
    error = code;
}

void RegionalSuperposition::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                        std::int64_t year) {
    set_date(year, month, day, hour);
}

void RegionalSuperposition::WriteEntityOutputs() {}
void RegionalSuperposition::FlushEntityStatistics() {}

}  // namespace vandra
