#include "vertical/bodenmodellklasse.h"

namespace vandra {

bodenmodellklasse::bodenmodellklasse(diagnostics_log& log, const module_setup& setup)
    : teilmodellklasse(log, setup) {}

void bodenmodellklasse::WriteStatistics() {}

void bodenmodellklasse::SetWaterInputSource(bool flag) {
    if (module_switch > 0) interception_first = flag;
}

}  // namespace vandra
