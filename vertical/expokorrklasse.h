#pragma once
// The radiation correction ("[radiation_correction]"): the correction of
// radiation for slope, exposure and shading, offered as the grid
// "radiation_correction".
//
// This header is the interface the driver works with; the computation comes
// in a later build.  A section that switches the module on is refused with
// the not-built code (core/not_built.h); without the section it is off.

#include <cstdint>

#include "core/teilmodellklasse.h"

namespace vandra {

class expokorrklasse : public teilmodellklasse {
public:
    // error: 0 on success, else the code after its FATAL entry; 103 for
    // anything unexpected.  Failures of the module base are thrown as well.
    expokorrklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~expokorrklasse() override = default;

    // The correction grid when the switch is exactly 1, else null.
    virtual double** GetCorrectionGrid() const { return module_switch == 1 ? correction_grid : nullptr; }
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);

    double** correction_grid = nullptr;
};

}  // namespace vandra
