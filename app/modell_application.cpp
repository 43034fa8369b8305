#include "app/modell_application.h"

#include <string>

#include "app/diagnostics_log.h"

namespace vandra {

namespace {

[[noreturn]] void driver_not_built(diagnostics_log& log, const std::string& what) {
    log << "FATAL: the simulation driver is not part of this build of Vandra; " << what
        << " cannot be simulated[end-entry]";
    throw driver_not_built_code;
}

}  // namespace

ModellApplication::ModellApplication(diagnostics_log& log) : memory_handling(log, "ModellApplication") {}

// This build has no simulation driver yet: every control file is refused
// openly instead of ending as if it had run.
void ModellApplication::init(diagnostics_log& log, int argc, char** argv, int index) {
    std::string name = "the control file";
    if (argv != nullptr && index > 0 && index < argc && argv[index] != nullptr)
        name = std::string("control file ") + argv[index];
    driver_not_built(log, name);
}

int ModellApplication::run() { driver_not_built(log(), "the run"); }

void ModellApplication::ClearMemory() {}

}  // namespace vandra
