// TEMPORARY GUARD: weak stand-ins for the irrigation and coupling operations
// of the configuration object until their definitions are built; a strong
// definition in the libraries replaces them.  Remove this file then.
#include "config/defaultini.h"

namespace vandra {

[[gnu::weak]] void defaultini::readIrrigationTable(int) { throw 9001; }
[[gnu::weak]] void defaultini::check_irrig_Codes(int) { throw 9002; }
[[gnu::weak]] void defaultini::GetCouplingParameters() {}

}  // namespace vandra
