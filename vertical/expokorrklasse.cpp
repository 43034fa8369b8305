#include "vertical/expokorrklasse.h"

#include "core/not_built.h"

namespace vandra {

expokorrklasse::expokorrklasse(int& error, diagnostics_log& log, const module_setup& setup) try
    : teilmodellklasse(log, setup) {
    error = 0;
    refuse_switched_on_module(*this, "the radiation correction", error);
} catch (int code) {
    error = code;
}

void expokorrklasse::ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    start_step(hour, day, month, year);
}

}  // namespace vandra
