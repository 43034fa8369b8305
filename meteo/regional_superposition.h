#pragma once
// The regional superposition ("[RegionalSuperposition]"): combines
// interpolated grids region by region into further grids.
//
// This header is the interface the driver works with.  The superposition
// itself comes in a later build: a section that switches it on is refused
// with the not-built code (core/not_built.h); without the section it is off.

#include <cstdint>
#include <vector>

#include "core/teilmodellklasse.h"

namespace vandra {

class RegionalSuperposition : public teilmodellklasse {
public:
    // error: 0 on success, else the code after its FATAL entry; 103 for
    // anything unexpected.  Failures of the module base are thrown as well.
    // region_ranks: region code -> rank 1..region_count.
    RegionalSuperposition(int& error, diagnostics_log& log, const module_setup& setup, int region_count,
                          const std::vector<int>* region_ranks);
    ~RegionalSuperposition() override = default;

    // Stores the date; when on, computes every superposition of the step.
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // When on, the output of every superposition of the step.
    virtual void WriteEntityOutputs();
    // When on, writes the buffered statistic lines of every superposition.
    virtual void FlushEntityStatistics();

    int region_count = 0;
    const std::vector<int>* region_ranks = nullptr;
};

}  // namespace vandra
