/*
 * Converts between glacier area and volume by a power law and cuts an elevation range into equal
 * bands.
 */
#include "snow/glacier_bands.h"

#include <algorithm>
#include <cmath>

namespace vandra {

double volume_from_area(double area, double scaling, double exponent) {
    return scaling * std::pow(std::max(area, smallest_glacier_area), exponent);
}

double area_from_volume(double volume, double scaling, double exponent) {
    return std::pow(std::max(volume, smallest_glacier_volume) / scaling, 1.0 / exponent);
}

std::vector<elevation_band> elevation_bands(double lowest, double highest, int count) {
    std::vector<elevation_band> bands;
    if (count <= 0) return bands;
    const double e = (highest - lowest) / count;
    bands.reserve(static_cast<std::size_t>(count));
    // Each upper limit uses the same expression as the next lower one, so rounding leaves no gap
    // between bands. From 2000 to 3000 with 4 bands, e is 250 and the second band is 2250 to 2500.
    for (int i = 0; i < count; ++i) bands.push_back({lowest + i * e, lowest + (i + 1) * e, e});
    return bands;
}

int band_of(const std::vector<elevation_band>& bands, double lowest, double highest, double x) {
    const int n = static_cast<int>(bands.size());
    for (int i = 0; i < n; ++i) {
        const elevation_band& b = bands[static_cast<std::size_t>(i)];
        // The end tests catch cells on or beyond the limits, and also cells at the one elevation
        // of a range of zero width, where no half-open band holds anything.
        if ((b.lower <= x && x < b.upper) || (i == n - 1 && x >= highest) || (i == 0 && x <= lowest)) return i;
    }
    return -1;
}

}  // namespace vandra
