#pragma once
// Inverse distance weighting of station values at one point, in plain
// coordinates or in the anisotropy frame (distances along the rotated x axis
// shortened by the ratio b/a).

#include <span>

#include "meteo/station_view.h"

namespace vandra {

// The weighting as the section gives it, with the kernel chosen once.
struct idw_settings {
    int mode = 0;               // floor(1000 w): 2000 squared inverse, 1000 plain inverse, else d^-w
    double weight = 2.0;        // w
    double radius = 0;          // maximum distance
    double radius_squared = 0;  // its square, compared with the squared distance in mode 2000
};

// w and the maximum distance as the section stores it: squared when w is 2.0
// exactly, as read otherwise.
idw_settings make_idw_settings(double weight, double stored_max_distance);

// Weight of a station at squared distance d2 (0 counts as 1: a station on the
// point weighs 1, not infinitely).
double idw_station_weight(const idw_settings& s, double d2);

// Sum of weight * value over the sum of the weights of the stations whose
// value is not below -nodata; -nodata - 1 when none has a positive weight.
// Plain kernel: the station coordinates of the view.
double idw_value(const station_view& stations, double nodata, const idw_settings& s, double x, double y);

// Anisotropic kernel: (x, y) and the station coordinates xr, yr are rotated
// ones; the x difference is scaled by ratio (b/a).
double idw_value_rotated(std::span<const double> values, std::span<const double> xr, std::span<const double> yr,
                         double ratio, double nodata, const idw_settings& s, double x, double y);

}  // namespace vandra
