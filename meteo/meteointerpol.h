#pragma once
// One meteorological interpolator: it reads the station or regression files
// of one variable and interpolates the variable onto its grid in every step.
// The driver makes one per name of "[meteo_names]"; the name is the
// interpolator's section and the name of its result grid.
//
// This header is the interface the driver works with.  The interpolation
// itself comes in a later build; until then construction fails with the
// not-built code (core/not_built.h).

#include <cstdint>
#include <string>

#include "core/modelobject.h"

namespace vandra {

class output_file_table;
struct configuration_settings;

class meteointerpol : public modelobject {
public:
    // error: 0 on success, else the code of the failure after its FATAL entry
    // (103 for anything unexpected).  pool_index is the free pool entry that
    // takes the result grid.
    meteointerpol(int& error, diagnostics_log& log, output_file_table* files, int file_count, std::string name,
                  const configuration_settings& settings, std::string control_file_name, grid_pool* pool,
                  int pool_index);
    ~meteointerpol() override = default;

    // The warning switch for cells without a station in range (0 or 1).
    virtual void SetRadiusWarning(int warning);
    // The shift from the hour of the data to the end of the step, hours; returns it.
    virtual double SetStepHours(double hours);
    // Interpolation method 1..12.
    virtual int GetMethod() const { return method; }

    // Date of the record last read.
    virtual void GetCurrentDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                std::int64_t& year) const;
    // Per-step fit of the elevation regressions of methods 10 and 11.
    virtual void FitElevationRegression(int mode);
    virtual void InterpolateStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // The result grid's output of the step.
    virtual void WriteResult();
    // Advances the input files by one record; sets the end-of-data flag at the
    // end of the period or of the files.
    virtual void ReadNextDate();
    virtual bool EndOfData() const { return end_of_data; }
    // The end of the period becomes the current date, so the next read ends the data.
    virtual void EndAtCurrentDate();
    // Writes the buffered lines of the zonal statistic, when there is one.
    virtual void FlushStatistic();

    int method = 0;
    int radius_warning = 0;
    double step_hours = 0;
    int result_index = 0;  // pool entry of the result grid
    bool end_of_data = false;
    std::int64_t current_hour = -9999, current_day = -9999, current_month = -9999, current_year = -9999;

protected:
    // An interpolator that reads nothing (for derived objects that supply their own data).
    meteointerpol(diagnostics_log& log, std::string name, grid_pool* pool);
};

}  // namespace vandra
