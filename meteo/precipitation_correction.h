#pragma once
// The catch correction of measured precipitation: a factor that grows
// linearly with wind speed, with one constant and slope for rain and one for
// snow, rain above the threshold temperature; and the refit of a regression
// set of precipitation against elevation to corrected values.

#include <functional>
#include <optional>

#include "meteo/regression_coefficients.h"

namespace vandra {

struct correction_factors {
    double threshold = 0;  // TG: above it rain, at or below it snow
    double rain_constant = 1, rain_slope = 0;
    double snow_constant = 1, snow_slope = 0;
};

// k(T, W); without a temperature the rain factor.
double correction_factor(const correction_factors& f, std::optional<double> temperature, double wind);

// What is missing in a cell or at a station: values below -bound, and the
// grid nodata value (never a temperature, a wind speed or a precipitation).
struct missing_bounds {
    double precipitation = 0;  // N_P
    double temperature = 0;    // N_T
    double wind = 0;           // N_W
    double grid_nodata = -9999;
};

// The corrected precipitation of one cell or station.  A missing
// precipitation stays as it is; a missing temperature counts as rain, a
// missing wind speed as calm.
double corrected_precipitation(const correction_factors& f, const missing_bounds& b, double precipitation,
                               std::optional<double> temperature, std::optional<double> wind);

// What a refit left out, because the data of the step gave no range to sample.
struct refit_report {
    bool lower_skipped = false;   // neither z1 (with b1 not 0) nor z2 above 0
    bool middle_skipped = false;  // the middle segment between z1 and z2 with z2 not above z1
};

// The factor at an elevation, from the temperature and wind speed there.
using factor_at_elevation = std::function<double(double)>;

// Refits the segments of the set to the corrected values k(e) (a + b e) at
// sample elevations: the lower one (or the middle one for a set without a
// lower break) at eleven elevations from 0 to its break, the upper one from z2
// to the highest elevation (or 2 z2 when that is higher) in tenths of the
// span, at most upper_sample_limit samples; then the middle segment joins the
// others, or the upper break moves to the crossing.  Nothing changes when a1
// is below -nodata_bound.
inline constexpr int upper_sample_limit = 1001;
regression_coefficients refit_regression(const regression_coefficients& set, double nodata_bound,
                                         double highest_elevation, const factor_at_elevation& factor,
                                         refit_report& report);

}  // namespace vandra
