#include "meteo/precipitation_correction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vandra {

double correction_factor(const correction_factors& f, std::optional<double> temperature, double wind) {
    if (!temperature || *temperature > f.threshold) return wind * f.rain_slope + f.rain_constant;
    return wind * f.snow_slope + f.snow_constant;
}

double corrected_precipitation(const correction_factors& f, const missing_bounds& b, double precipitation,
                               std::optional<double> temperature, std::optional<double> wind) {
    if (precipitation < -b.precipitation || precipitation == b.grid_nodata) return precipitation;
    if (temperature && (*temperature < -b.temperature || *temperature == b.grid_nodata)) temperature.reset();
    double w = wind.value_or(0.0);
    if (w < -b.wind || w == b.grid_nodata) w = 0.0;
    return precipitation * correction_factor(f, temperature, w);
}

namespace {

// Least-squares line through the corrected values of segment (a, b) at
// e = first + i step, i = 0 .. count - 1.  The sums are taken about the
// samples' mean, which keeps a short range far from elevation 0 exact.  False
// (nothing changed) when the samples do not span a range.
bool refit_segment(double& a, double& b, double first, double step, int count, const factor_at_elevation& factor) {
    if (count < 2) return false;
    std::vector<double> e(static_cast<std::size_t>(count)), p(e.size());
    double mean_e = 0, mean_p = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        e[i] = first + static_cast<double>(i) * step;
        p[i] = factor(e[i]) * (a + b * e[i]);
        mean_e += e[i];
        mean_p += p[i];
    }
    mean_e /= count;
    mean_p /= count;
    double see = 0, sep = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        see += (e[i] - mean_e) * (e[i] - mean_e);
        sep += (e[i] - mean_e) * (p[i] - mean_p);
    }
    if (!(see > 0)) return false;
    b = sep / see;
    a = mean_p - b * mean_e;
    return true;
}

}  // namespace

regression_coefficients refit_regression(const regression_coefficients& set, double nodata_bound,
                                         double highest_elevation, const factor_at_elevation& factor,
                                         refit_report& report) {
    report = {};
    regression_coefficients r = set;
    if (r.a1 < -nodata_bound) return r;
    const double z1 = set.z1, z2 = set.z2, zmax = highest_elevation;

    // Lower segment, or the middle one from elevation 0 when there is no lower one.
    if (z1 > 0 && r.b1 != 0) {
        if (!refit_segment(r.a1, r.b1, 0.0, z1 / 10, 11, factor)) report.lower_skipped = true;
    } else if (z2 > 0) {
        if (!refit_segment(r.a2, r.b2, 0.0, z2 / 10, 11, factor)) report.lower_skipped = true;
    } else {
        report.lower_skipped = true;
    }

    // Upper segment, sampled in tenths of the span above z2 up to the higher of zmax and 2 z2.
    if (r.b3 != 0 && z2 < zmax) {
        const double step = (zmax - z2) / 10;
        const double top = std::max(2 * z2, zmax);
        const double steps = std::floor((top - z2) / step + 1e-9);
        const int count = steps + 1 >= upper_sample_limit ? upper_sample_limit : static_cast<int>(steps) + 1;
        refit_segment(r.a3, r.b3, z2, step, count, factor);
    }

    // Breaks.
    if (z1 > 0) {
        if (z2 > z1) {
            r.b2 = (r.b3 * z2 + r.a3 - (r.b1 * z1 + r.a1)) / (z2 - z1);
            r.a2 = (r.b1 - r.b2) * z1 + r.a1;
        } else {
            report.middle_skipped = true;
        }
    } else if (std::fabs(r.b3 - r.b2) > 0.0001) {
        r.z2 = (r.a2 - r.a3) / (r.b3 - r.b2);
    }
    return r;
}

}  // namespace vandra
