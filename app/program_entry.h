#pragma once
// The program's entry: the diagnostics options, the banner, one simulation
// per control file, and the top-level handler that turns a thrown code into
// the exit status.

#include <functional>
#include <iosfwd>
#include <memory>

namespace vandra {

class diagnostics_log;
class ModellApplication;

// Makes the simulation object for one control file; tests hand in a double.
using application_factory = std::function<std::unique_ptr<ModellApplication>(diagnostics_log&)>;

// The simulation being run: null before the first run, between runs and after the last.
extern ModellApplication* current_application;
// 0 before each run, then what run() returned.
extern int exit_code;

// Exit status for a failure code: the code itself, or 1 when its low byte is 0,
// so that no failure reads as success.
int failure_exit_status(int code) noexcept;

// The whole program with the real driver, console on standard output.
int program_entry(int argc, char** argv);
int program_entry(int argc, char** argv, const application_factory& make_application, std::ostream& console);

}  // namespace vandra
