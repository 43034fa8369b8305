/*
 * Refuses absent computations by logging a FATAL entry and throwing an int, which the module-level
 * check turns into an error code.
 */
#include "core/not_built.h"

#include <string>

#include "app/diagnostics_log.h"
#include "core/teilmodellklasse.h"

namespace vandra {

void report_not_built(diagnostics_log& log, std::string_view what) {
    log << "FATAL: " << std::string(what)
        << " is not part of this build of Vandra; remove it from the control file or switch it off"
        << "[end-entry]";
    throw not_built_code;
}

}  // namespace vandra

namespace vandra {

void refuse_switched_on_module(teilmodellklasse& module, std::string_view what, int& error) {
    if (module.get_module_switch() <= 0) return;
    try {
        module.close_control_file();
        report_not_built(module.log(), what);
    } catch (int code) {
        // Normally 100 from report_not_built; an int thrown by close_control_file also lands here,
        // with the FATAL entry skipped.
        error = code;
    } catch (...) {
        error = 103;
    }
}

}  // namespace vandra
