#pragma once
// Inverse distance weighting of station values at one point, in plain
// coordinates or in the anisotropy frame (distances along the rotated x axis
// shortened by the ratio b/a).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// Cells of a row that share one list of near stations (idw_near_box).
inline constexpr int idw_block_cells = 64;

// The stations (indices into xs, ys, in their order) that may lie within the
// maximum distance of some point of the box x0..x1, y0..y1, the x differences
// scaled by x_scale.  Every other station weighs 0 at each point of the box,
// so the kernels below give there the value of the kernels above, bit for bit.
void idw_near_box(std::span<const double> xs, std::span<const double> ys, double x_scale, const idw_settings& s,
                  double x0, double x1, double y0, double y1, std::vector<int>& near);

// The kernels above over the stations `near` alone.
double idw_value(const station_view& stations, std::span<const int> near, double nodata, const idw_settings& s,
                 double x, double y);
double idw_value_rotated(std::span<const double> values, std::span<const double> xr, std::span<const double> yr,
                         std::span<const int> near, double ratio, double nodata, const idw_settings& s, double x,
                         double y);

// The stations of `near` (indices below 65536) that weigh more than 0 at the
// point, in the order of near, appended to station, and their weights to
// weight: the weights the kernels above give them there, bit for bit.
void idw_point_weights(std::span<const double> xs, std::span<const double> ys, std::span<const int> near,
                       double x_scale, const idw_settings& s, double x, double y,
                       std::vector<std::uint16_t>& station, std::vector<double>& weight);

}  // namespace vandra
