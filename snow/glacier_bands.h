#pragma once
// The volume–area relation of a glacier, V = c·A^γ (A in km², V in 10⁶ m³),
// and the elevation bands its changeable cells are sorted into.  Pure
// functions: the glacier list of the snow model uses them.

#include <vector>

namespace vandra {

// The smallest area and volume the relation works with; with c = 28.5 and
// γ = 1.36 they correspond to each other.
inline constexpr double smallest_glacier_area = 0.01;     // km²
inline constexpr double smallest_glacier_volume = 0.0543; // 10⁶ m³

// c·max(area, 0.01)^γ (an area of 0.01 or less counts as 0.01).
double volume_from_area(double area, double scaling, double exponent);
// (max(volume, 0.0543)/c)^(1/γ).
double area_from_volume(double volume, double scaling, double exponent);

struct elevation_band {
    double lower = 0, upper = 0, width = 0;
};

// N equal bands from the lowest elevation up; none when N <= 0.
std::vector<elevation_band> elevation_bands(double lowest, double highest, int count);

// The band of a cell at elevation x: the first with lower <= x < upper, the
// last when x >= highest, band 0 when x <= lowest; -1 when none fits.
int band_of(const std::vector<elevation_band>& bands, double lowest, double highest, double x);

}  // namespace vandra
