#include "vertical/infiltrationsmodellklasse.h"

#include "app/diagnostics_log.h"
#include "core/not_built.h"

namespace vandra {

namespace {

constexpr const char* soil_section_name = "soil_model";

module_setup soil_setup(module_setup s) {
    s.module_name = soil_section_name;
    return s;
}

}  // namespace

infiltrationsmodellklasse::infiltrationsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup) try
    : bodenmodellklasse(log, soil_setup(setup)), infiltration_name(setup.module_name) {
    error = 0;
    if (setup.zone_index == nullptr) return;  // a bare object
    try {
        read_infiltration_section();
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
    // A failed section leaves nothing open.
    if (error != 0 && control_file_is_open()) {
        try {
            close_control_file();
        } catch (int) {
        }
    }
} catch (int code) {
    error = code;
}

void infiltrationsmodellklasse::read_infiltration_section() {
    log() << "initialisieren " << infiltration_name << "[end-entry]";
    open_control_file();
    find_section("[" + infiltration_name + "]", true);
    read_value(infiltration_switch, "ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ");
    if (module_switch == 0 && infiltration_switch == 1) {
        close_control_file();
        log() << "ERROR: ------------ Fehler in der Steuerdatei! ----------------\n"
                 "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"
                 "auch das Bodenmodell ausgefuehrt wird. Da hier das Bodenmodell\n"
                 "nicht ausgefuehrt werden soll, kann das Modell nicht ordentlich\n"
                 "abgearbeitet werden. Ende..."
              << "[end-entry]";
        throw 47;
    }
    close_control_file();
    if (infiltration_switch != 0) report_not_built(log(), "the infiltration model");
}

void infiltrationsmodellklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                            std::int64_t year) {
    // The infiltration itself is not part of this build (its switch is
    // refused at construction), so the step is the soil step.
    bodenmodellklasse::ComputeStep(hour, day, month, year);
}

}  // namespace vandra
