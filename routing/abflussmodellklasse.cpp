#include "routing/abflussmodellklasse.h"

#include "app/diagnostics_log.h"
#include "core/not_built.h"

namespace vandra {

abflussmodellklasse::abflussmodellklasse(int& error, diagnostics_log& log, const module_setup& setup,
                                         const soil_model_values& soil_values) try
    : teilmodellklasse(log, setup), soil(soil_values) {
    error = 0;
    refuse_switched_on_module(*this, "the routing", error);
} catch (int code) {
    error = code;
}

void abflussmodellklasse::LinkLakeGrids(bool flag) { interception_first = flag; }

void abflussmodellklasse::BindSubbasinRunoff(read_only_grid table) {
    if (module_switch <= 0) return;
    if (table == nullptr) {
        log() << "FATAL: No valid discharges for discharge routing!\nYou have to run the model including at least "
                 "precipitation interpolation and soil model\nif discharges are wished."
              << "[end-entry]";
        throw 43;
    }
    subbasin_runoff = table;
}

void abflussmodellklasse::InitialiseRouting() {}

void abflussmodellklasse::BindRiverflowTable(read_only_grid table) {
    if (module_switch > 0) riverflow_table = table;
}

void abflussmodellklasse::ReadStorageSection(const std::string& file_name, int) { storage_file_name = file_name; }

void abflussmodellklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    start_step(hour, day, month, year);
}

void abflussmodellklasse::FinishRun() {}

}  // namespace vandra
