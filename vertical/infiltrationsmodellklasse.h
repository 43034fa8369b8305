#pragma once
// The infiltration ("[infiltration_model]"), which is also the soil model:
// the driver makes this object and calls the soil model's operations on it.
//
// This header is the interface the driver works with; the computation comes
// in a later build.  A section that switches the module on is refused with
// the not-built code (core/not_built.h); without the section it is off.

#include <cstdint>

#include "vertical/bodenmodellklasse.h"

namespace vandra {

class infiltrationsmodellklasse : public bodenmodellklasse {
public:
    infiltrationsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~infiltrationsmodellklasse() override = default;

    // Infiltration, then the soil step.
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
};

}  // namespace vandra
