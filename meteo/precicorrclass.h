#pragma once
// The precipitation correction ("[precipitation_correction]"): corrects the
// precipitation station values before the interpolation, or the
// precipitation grid after it when the station correction is not possible.
//
// This header is the interface the driver works with.  The correction itself
// comes in a later build: a section that switches it on is refused with the
// not-built code (core/not_built.h); without the section it is off.

#include <string>
#include <vector>

#include "core/modelobject.h"

namespace vandra {

class meteointerpol;
struct configuration_settings;

class precicorrclass : public modelobject {
public:
    // interpolators and names: elements 1..n (element 0 unused).  error: 0 on
    // success, else the code after its FATAL entry; 103 for anything unexpected.
    precicorrclass(int& error, diagnostics_log& log, const std::vector<meteointerpol*>& interpolators,
                   const std::vector<std::string>& names, std::string control_file_name,
                   const configuration_settings& settings, grid_pool* pool);
    ~precicorrclass() override = default;

    // The highest elevation of the model area; returns it.
    virtual double SetHighestElevation(double z);
    // Before the interpolation: corrects the station values (when on and not on the grid).
    virtual void CorrectStations();
    // After the interpolation: corrects the precipitation grid (when on).
    virtual void CorrectGrid();

    int correction_switch = 0;  // above 0: on
    bool correct_on_grid = false;
    double highest_elevation = 0;

protected:
    // A correction that reads nothing.
    precicorrclass(diagnostics_log& log, grid_pool* pool);
};

}  // namespace vandra
