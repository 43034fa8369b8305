#pragma once
// The snow and glacier model ("[snow_model]"): snow cover, glaciers and
// permafrost, offering "snowstorage_solid" and its other grids.  At the end
// of a run it appends "[snow_model]" to the storage file when it is released,
// after the routing and the soil model.
//
// Grids of others it changes in place: it overwrites "albedo" and lowers the
// layer-1 "root_depth" to the thaw depth (the configuration's land-use
// grids), raises the precipitation grid by wind deposition, and writes the
// glacier runoff of glaciated subbasins into the soil model's per-subbasin
// table (SetGlacierRunoffTarget).
//
// This header is the interface the driver works with; the computation comes
// in a later build.  A section that switches the module on is refused with
// the not-built code (core/not_built.h); without the section it is off.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/teilmodellklasse.h"

namespace vandra {

class schneemodellklasse : public teilmodellklasse {
public:
    schneemodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~schneemodellklasse() override = default;

    // When on, keeps the grid; returns the switch.
    virtual int SetRadiationCorrection(read_only_grid grid);
    // "snowstorage_solid" when on, else null.
    virtual double** GetSolidSnowStorage() const { return module_switch > 0 ? solid_storage : nullptr; }
    // The snow method when the switch is above 0, else 0.
    virtual int GetSnowMethod() const { return module_switch > 0 ? method : 0; }
    // When on: keeps the flag and chooses the precipitation input (the
    // throughfall when interception runs first).
    virtual void SetPrecipitationSource(bool interception_first);
    // The lake switch of the lake section and the lake and pond grids.
    virtual void ConnectLakes(std::string_view section);
    // When on: keeps the soil model's per-subbasin table that receives the
    // glacier runoff, and writes the storage section at the end; returns the switch.
    virtual int SetGlacierRunoffTarget(double** table);
    // Keeps the name; unless mode is 0, 2 or 4 reads the glacier state from its section.
    virtual void ReadSnowStorage(const std::string& file_name, int mode);
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of the statistic files.
    virtual void WriteStatistics();

    int method = 0;
    read_only_grid radiation_correction = nullptr;  // the radiation correction's
    double** solid_storage = nullptr;  // "snowstorage_solid"; the evapotranspiration's snow evaporation lowers it
    double** glacier_runoff = nullptr;  // the soil model's per-subbasin table; written here
    bool interception_first = false;
    bool write_storage = false;
    std::string storage_file_name;
};

}  // namespace vandra
