#pragma once
// The anisotropy frame of inverse distance weighting: the plane turned about
// the grid's lower-left corner so that its x axis follows the main axis of the
// anisotropy ellipse; the checks of slope and ratio; the average spacing of the
// stations in that frame; and slope and ratio derived from the station network.

#include <span>
#include <string>
#include <vector>

namespace vandra {

// pi/2 of the rotation and the checks, pi of the derivation, at the precision
// the model has always used.
inline constexpr double anisotropy_half_pi = 1.570796326795;
inline constexpr double anisotropy_pi = 3.14159265359;

struct rotated_point {
    double x = 0;
    double y = 0;
    double radius = 0;  // distance from the lower-left corner
};

// (x, y) turned by -alpha (radians) about (xll, yll).
rotated_point rotate_point(double x, double y, double xll, double yll, double alpha);

// 0 when the slope (radians) lies in [-pi/2, pi/2] and the ratio b/a in (0, 1];
// else 54 with the FATAL text in message.
int check_anisotropy(double alpha, double ratio, std::string& message);

// The stations of a file in the anisotropy frame: rotated when the ratio is
// below 1 (radius filled), the plain coordinates otherwise (radius empty).
struct rotated_stations {
    std::vector<double> x, y, radius;
};
rotated_stations rotate_stations(std::span<const double> x, std::span<const double> y, double xll, double yll,
                                 double alpha, double ratio);

// Mean distance to the nearest station to the right (horizontal) and above
// (vertical) in the given frame; -9999 when no station has such a neighbour.
struct station_spacing {
    double horizontal = -9999;
    double vertical = -9999;
};
station_spacing mean_station_spacing(std::span<const double> x, std::span<const double> y);

// Slope (degrees) and ratio of the anisotropy from the directions between
// nearest neighbours: slope 0 and ratio 1 without a dominant direction.
struct derived_anisotropy {
    double slope_degrees = 0;
    double ratio = 1;
};
derived_anisotropy derive_anisotropy(std::span<const double> x, std::span<const double> y);

}  // namespace vandra
