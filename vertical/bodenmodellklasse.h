#pragma once
// The soil model ("[soil_model]"): soil water, runoff components per
// subbasin and the soil section of the storage (state) file.  It is built by
// the infiltration module (vertical/infiltrationsmodellklasse.h), whose
// object the driver holds.
//
// The storage file: the routing writes its section first when it is
// released, then the soil model appends "[soil_model]" when it is released;
// WriteStatistics writes buffered statistics only, never the storage section.
//
// This header is the interface the driver works with; the computation comes
// in a later build.

#include <array>
#include <cstdint>
#include <string>

#include "config/soil_redistribution_grids.h"
#include "core/teilmodellklasse.h"

namespace vandra {

class bodenmodellklasse : public teilmodellklasse {
public:
    ~bodenmodellklasse() override = default;

    // The name of the storage content file when the module is on, else empty.
    virtual std::string GetStorageFileName() const { return module_switch != 0 ? storage_file_name : std::string(); }
    // The read-grid control value (1: state grids are read from files; 0, 2
    // and 4: no storage section is read).
    virtual int GetStorageFlag() const { return tracers.read_initial_state; }
    // The per-subbasin runoff table (rows 0 and 1, columns 0..n) when the switch is exactly 1, else null.
    virtual double** GetSubbasinRunoff() const { return module_switch == 1 ? subbasin_runoff : nullptr; }
    // Writes the buffered lines of the statistic files.
    virtual void WriteStatistics();
    // Stores the interception-order flag and chooses the input water grid.
    virtual void SetWaterInputSource(bool interception_first);

    std::string storage_file_name;
    // Read by the routing; the snow model writes the glacier runoff of
    // glaciated subbasins into it in every step.
    double** subbasin_runoff = nullptr;
    bool interception_first = false;
    // Handed to the configuration's land-use update in every step, which
    // writes them when a root depth changes (the soil redistribution).
    soil_redistribution_grids redistribution_grids;

protected:
    explicit bodenmodellklasse(diagnostics_log& log, const module_setup& setup);
};

}  // namespace vandra
