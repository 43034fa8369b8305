#pragma once
// The regional superposition ("[RegionalSuperposition]"): combines grids of
// the pool region by region into further grids, one per entity of the
// section (see meteo/superposition_entity.h), in every step after the
// interpolation.
//
// After the module head (switch and time interval) the section holds a line
// "NumberOfEntities = n;" and n blocks, each from the line with its name and
// "{" to the first line with "}" (see meteo/superposition_block.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/teilmodellklasse.h"
#include "meteo/superposition_entity.h"

namespace vandra {

class RegionalSuperposition : public teilmodellklasse {
public:
    // error: 0 on success, else the code after its FATAL entry (133 no entity
    // count, 134 region list, 135 weights, 12 no free grid entry); 103 for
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
    void release() override;

    int region_count = 0;
    const std::vector<int>* region_ranks = nullptr;
    std::vector<std::unique_ptr<cSuperposition>> entities;

private:
    void read_entities();
    void release_entities();
};

}  // namespace vandra
