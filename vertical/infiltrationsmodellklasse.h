#pragma once
// The infiltration ("[infiltration_model]"), built on the soil model: its
// construction builds the soil model on "[soil_model]" first and then reads
// its own section, whose switch decides whether the infiltration runs.  The
// driver makes this object and calls the soil model's operations on it.
//
// The infiltration's computation comes in a later build: a section that
// switches it on is refused with the not-built code (core/not_built.h), and
// its step is the soil step alone.  The soil model is off without its
// section; a missing "[infiltration_model]" is FATAL (17).
//
// Grids of others it changes in place: it overwrites "fillable_porosity"
// (the configuration's) in every step and reduces the soil model's input
// water grid by the infiltration excess.

#include <cstdint>
#include <string>

#include "vertical/bodenmodellklasse.h"

namespace vandra {

class infiltrationsmodellklasse : public bodenmodellklasse {
public:
    // setup.module_name is the infiltration's name ("infiltration_model");
    // the soil model is built under "soil_model".  error: 0, or the code of
    // the failure after its entry: 47 the infiltration switched on (1) while
    // the soil model is off.
    infiltrationsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~infiltrationsmodellklasse() override = default;

    // Infiltration, then the soil step.
    void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;

    std::string infiltration_name;  // the section name of the infiltration
    int infiltration_switch = 0;    // the infiltration is computed only with 1

private:
    void read_infiltration_section();
};

}  // namespace vandra
