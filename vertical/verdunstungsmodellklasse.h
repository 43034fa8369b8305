#pragma once
// The evapotranspiration ("[evapotranspiration]"): potential
// evapotranspiration and snow evaporation before the snow and soil models,
// real evapotranspiration after the soil model.  Its time step is the one
// the configuration's per-step services use.
//
// Grids of others it changes in place: it replaces "global_radiation" by the
// exposure-corrected value and, for daily Penman-Monteith steps, writes the
// day temperature into the temperature grid (both the interpolators');
// the real evapotranspiration lowers "soil_storage" and the ponding storage
// (the soil model's), the snow evaporation the snow model's solid storage.
//
// This header is the interface the driver works with; the computation comes
// in a later build.  A section that switches the module on is refused with
// the not-built code (core/not_built.h); without the section it is off.

#include <cstdint>
#include <string_view>

#include "core/teilmodellklasse.h"

namespace vandra {

class verdunstungsmodellklasse : public teilmodellklasse {
public:
    verdunstungsmodellklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~verdunstungsmodellklasse() override = default;

    // When on: finds "soil_storage" and "available_soil_moisture" and keeps
    // them; returns the second (null when off).
    virtual read_only_grid TakeSoilGrids();
    // When on, keeps the grid; returns the switch.
    virtual int SetRadiationCorrection(read_only_grid grid);
    // When on, keeps the snow model's solid snow storage; returns the switch.
    virtual int SetSnowStorage(double** grid);
    virtual void SetSnowMethod(int method) { snow_method = method; }
    // The open-water parameters of the lake section, when a grid "lake_codes" exists.
    virtual void ReadLakeSection(std::string_view section);
    virtual void PotentialStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void SnowEvaporationStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void RealStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Writes the buffered lines of every statistic of the module.
    virtual void FlushStatistics();

    read_only_grid radiation_correction = nullptr;  // the radiation correction's
    double** snow_storage = nullptr;  // the snow model's; lowered here by the snow evaporation
    double** soil_storage = nullptr;  // the soil model's "soil_storage"; lowered here by the real evapotranspiration
    read_only_grid available_soil_moisture = nullptr;
    int snow_method = 0;
};

}  // namespace vandra
