#pragma once
// The precipitation correction ("[precipitation_correction]"): corrects
// measured precipitation for the catch error of the gauges, by temperature
// (rain or snow) and wind speed.  Before the interpolation it corrects the
// precipitation stations (and refits the precipitation regression); where
// that is not possible, or with the regional superposition on, it corrects
// the precipitation grid after the interpolation instead.
//
// Sources by name: the interpolators "precipitation", "temperature" and
// "wind_speed", else the grids of those names.  Precipitation is required;
// without temperature all precipitation counts as rain, without wind speed
// the wind is calm.  The station correction is not possible when a source is
// only a grid or its interpolator reads whole grids (method 9).

#include <optional>
#include <string>
#include <vector>

#include "core/modelobject.h"
#include "meteo/precipitation_correction.h"

namespace vandra {

class meteointerpol;
struct configuration_settings;

class precicorrclass : public modelobject {
public:
    // interpolators and names: elements 1..n (element 0 unused).  error: 0 on
    // success, else the code after its FATAL entry; 103 for anything
    // unexpected.  A missing section is FATAL 17.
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
    void release() override;

    int correction_switch = 0;  // above 0: on
    bool correct_on_grid = false;
    double highest_elevation = 0;
    correction_factors factors;

    meteointerpol* precipitation = nullptr;
    meteointerpol* temperature = nullptr;
    meteointerpol* wind = nullptr;
    int precipitation_grid = 0, temperature_grid = 0, wind_grid = 0;  // pool entries, 0: none
    missing_bounds bounds;
    // Steps in which a segment of the precipitation regression had no range to refit.
    int skipped_refits = 0;

protected:
    // A correction that reads nothing.
    precicorrclass(diagnostics_log& log, grid_pool* pool);

private:
    void read_section();
    void find_sources(const std::vector<meteointerpol*>& interpolators, const std::vector<std::string>& names);
    // The value of an interpolator at a point, or none when it has none there.
    static std::optional<double> value_of(meteointerpol* source, double bound, double x, double y, double z);
    void refit_regression_set();
    int regions_index = 0;  // "MPIRegions", once found
};

}  // namespace vandra
