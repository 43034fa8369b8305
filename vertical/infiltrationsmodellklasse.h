#pragma once
// The infiltration ("[infiltration_model]"), built on the soil model: its
// construction builds the soil model on "[soil_model]" first and then reads
// its own section, whose switch decides whether the infiltration runs.  The
// driver makes this object and calls the soil model's operations on it.
//
// In every step with the switch 1 the infiltration of every cell is computed
// after Green and Ampt (vertical/green_ampt.h) before the soil step: what the
// soil surface cannot take once it has saturated is split into the share
// the macropores take all the same and the infiltration excess, which the
// soil step adds to the cell's direct runoff.  With another switch other
// than 0 the grids and the statistic exist but stay 0.  The soil model is off
// without its section; a missing "[infiltration_model]" is FATAL (17).
//
// Grids of others it changes in place: it overwrites "fillable_porosity"
// (the configuration's) in every step and reduces the soil model's input
// water grid by the infiltration excess.
//
// Storage: the saturation marker is part of the soil model's storage
// section, and a warm start takes it from there.  Water balance per cell:
// input water = what goes on into the soil + excess; the soil model's sums
// count both (vertical/bodenmodellklasse.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/zonalstatistic.h"
#include "vertical/bodenmodellklasse.h"

namespace vandra {

class infiltrationsmodellklasse : public bodenmodellklasse {
public:
    // setup.module_name is the infiltration's name ("infiltration_model");
    // the soil model is built under "soil_model".  error: 0, or the code of
    // the failure after its entry: 28 control file not opened, 47 the
    // infiltration switched on (1) while the soil model is off, an interval
    // other than the soil model's time step, or a negative suction in the
    // soil table; 12 no free grid; 11 control file not closed; any code of
    // the soil model's construction; 103 anything else.
    infiltrationsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~infiltrationsmodellklasse() override = default;

    // Infiltration (switch 1), then the soil step.
    void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
    // The infiltration-excess statistic (switch above 0), then the soil model's.
    void WriteStatistics() override;
    // The statistic, then the soil model's release, then the two grids.
    void release() override;

    std::string infiltration_name;  // the section name of the infiltration
    int infiltration_switch = 0;    // the infiltration is computed only with 1
    double interval = 0;            // minutes, as the section gives it
    double macropore_share = 0;     // P
    matrix_2d excess;               // "infiltration_excess", mm per step
    matrix_2d marker;               // "infiltration_saturation": 1 after saturation in the last step
    int excess_index = 0, marker_index = 0;
    std::unique_ptr<zonalstatistic> excess_statistic;

private:
    void read_infiltration_section();
    void check_soil_table();
    void register_grids(const std::string& excess_file, int excess_code, const std::string& marker_file,
                        int marker_code);
    void infiltration_step();

    double** fillable = nullptr;  // "fillable_porosity"
    std::vector<double> suction;  // per soil table position, mm
};

}  // namespace vandra
