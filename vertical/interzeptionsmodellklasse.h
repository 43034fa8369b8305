#pragma once
// The interception ("[interception_model]").  Its method decides the order
// of interception and snow in a step: from method 11 on, interception runs
// first and the snow model takes the throughfall as its input.  It lowers
// "pot_transpiration" of each layer (the evapotranspiration's) in place.
//
// This header is the interface the driver works with; the computation comes
// in a later build.  A section that switches the module on is refused with
// the not-built code (core/not_built.h); without the section it is off.

#include <cstdint>

#include "core/teilmodellklasse.h"

namespace vandra {

class interzeptionsmodellklasse : public teilmodellklasse {
public:
    interzeptionsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~interzeptionsmodellklasse() override = default;

    // The method when the module is on, else 0.
    virtual int GetInterceptionMethod() const { return module_switch > 0 ? method : 0; }
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of the statistic files.
    virtual void WriteStatistics();

    int method = 0;
};

}  // namespace vandra
