#pragma once
// The radiation correction ("[radiation_correction]"): how much more or less
// clear-sky direct radiation a sloped cell receives over the step than a flat
// one, with cells in the shadow of higher terrain left dark.  It offers the
// factor as "radiation_correction", the shading of the step's last
// sub-interval as "Shadow", the beam on the slope as "Ieff_max", where asked
// the exposure-corrected temperature "corr_temperature", and for steps of
// more than 720 minutes the step's temperature as "temperature_night".
//
// The sun's course is followed in sub-intervals of the step; the correction is
// recomputed at the recompute interval and kept in between, while the
// corrected temperature follows every step's temperature.

#include <cstdint>
#include <string>

#include "app/memory_handling.h"
#include "core/teilmodellklasse.h"
#include "vertical/shading.h"

namespace vandra {

class expokorrklasse : public teilmodellklasse {
public:
    // error: 0 on success, else the code after its FATAL entry; 103 for
    // anything unexpected.  Failures of the module base are thrown as well.
    expokorrklasse(int& error, diagnostics_log& log, const module_setup& setup);
    ~expokorrklasse() override = default;

    // The correction grid when the switch is exactly 1, else null.
    virtual double** GetCorrectionGrid() const { return module_switch == 1 ? correction_grid : nullptr; }
    virtual void ComputeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    void release() override;

    // Settings of the section.
    int method = 2;
    std::string corr_temperature_file, correction_file, shadow_file;
    int corr_temperature_code = 0, correction_code = 0, shadow_code = 0;
    double temperature_scaling = 0;
    int recompute_interval = 1;
    int splittings = 1;

    double** correction_grid = nullptr;
    double** shadow_grid = nullptr;
    double** ieff_grid = nullptr;
    double** corr_temperature_grid = nullptr;
    double** temperature_night_grid = nullptr;  // or the temperature grid itself for short steps

private:
    // Everything after the module base: settings, lookups, own grids.
    void construct();
    bool shading() const { return (method == 1 || method == 2) && instance_number == 0; }
    bool corrects_temperature() const { return method == 2 || method == 4; }
    int register_owned(matrix_2d& owner, const std::string& name, const std::string& file, int code,
                       int rows_first, int rows_last);
    // The sub-intervals of the step: sun, shading and the beam on every cell.
    void accumulate_sub_intervals(double sunrise_hour, double daylight);
    // corr_temperature from the step's temperature and the kept factor.
    void correct_temperature();
    void corrected_temperature_cell(int row, int col);

    matrix_2d correction_, shadow_, ieff_, corr_temperature_, temperature_night_;
    int correction_index = 0, shadow_index = 0, ieff_index = 0, corr_temperature_index = 0,
        temperature_night_index = 0;
    int shadow_first = 0, shadow_last = 0;
    const double* const* elevation = nullptr;
    const double* const* aspect = nullptr;
    const double* const* slope = nullptr;
    const double* const* sunshine = nullptr;
    double** temperature = nullptr;
    int step_counter = 0;
    bool sun_was_up = false;  // S > 0 in the last computed step
};

}  // namespace vandra
