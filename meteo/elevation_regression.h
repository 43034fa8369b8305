#pragma once
// Fit of a regression set to the station values of one step: one line of
// value against elevation below a lower inversion and one above it, meeting at
// a break elevation (or joined between fixed breaks when they meet
// implausibly), an optional fixed lapse rate above the upper break, and a
// horizontal plane through what the lines leave over.

#include <array>

#include "meteo/regression_coefficients.h"
#include "meteo/station_view.h"

namespace vandra {

struct elevation_regression_settings {
    double lower_inversion = 0;     // splits the stations into a lower and an upper group
    double upper_inversion = 0;     // upper fixed break
    double tolerance = 0;           // how far the crossing of the lines may lie outside the two
    int overlap = 0;                // > 0: the stations next to the lower inversion join both groups
    double cluster_range = 0;       // a group spanning less altitude becomes one mean point
    double upper_lapse_rate = -9999;  // -9998 or below: not set
};

struct elevation_fit {
    regression_coefficients set;  // every coefficient -nodata - 1 when the set is invalid
    // A divisor of the fit was zero (stations on one straight line under the
    // plane, a single point at the lower inversion, coinciding altitudes, equal
    // breaks): the part it belongs to was made invalid instead of divided.
    bool degenerate = false;
};

// Stations take part when their value is above -nodata.  With no line usable
// the whole set is invalid; with three stations or fewer, or a singular
// plane, only the plane is.
elevation_fit fit_elevation_regression(const station_view& stations, double nodata,
                                       const elevation_regression_settings& s);

// Determinant of the 3x3 matrix with columns c1, c2, c3.
double determinant3(const std::array<double, 3>& c1, const std::array<double, 3>& c2, const std::array<double, 3>& c3);

}  // namespace vandra
