#pragma once
// The computations of the meteorological interpolation, the vertical water
// balance, snow and glacier and the routing come in later builds.  Until a
// module's own computation exists, a control file that switches it on is
// refused with a FATAL entry instead of running as if the module had worked.

#include <string_view>

namespace vandra {

class diagnostics_log;

// Code thrown for a part of the model that this build does not contain.
inline constexpr int not_built_code = 100;

// Logs "FATAL: <what> is not part of this build of Vandra; ..." and throws not_built_code.
[[noreturn]] void report_not_built(diagnostics_log& log, std::string_view what);

}  // namespace vandra

namespace vandra {

class teilmodellklasse;

// For a module whose computation this build lacks: when its section switches
// it on, closes the control file, logs the FATAL entry and stores
// not_built_code in error; a module that is off is left alone.
void refuse_switched_on_module(teilmodellklasse& module, std::string_view what, int& error);

}  // namespace vandra
