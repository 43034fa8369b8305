/*
 * Measures the hours of daylight in a time window and where their centre lies, and estimates
 * clear-sky beam energy from the sun's elevation. The functions keep no state.
 */
#include "vertical/sun_course.h"

#include <algorithm>
#include <cmath>

#include "config/configuration_settings.h"

namespace vandra {

double local_time_shift(const configuration_settings* configuration) {
    return configuration != nullptr ? configuration->timeShift : 0.0;
}

daylit_part daylight_within(double a, double b, double rise, double daylight) {
    daylit_part out;
    out.middle = 0.5 * (a + b);
    if (!(b > a) || daylight <= 0.0) return out;
    if (daylight >= 24.0) {
        out.hours = b - a;
        return out;
    }
    double sum = 0.0, moment = 0.0;
    // Daylight may start before a or run past midnight, so several days are tried. With a = 0, b =
    // 24, rise = 20 and daylight = 10, k = -1 gives 6 h and k = 0 gives 4 h; the middle is (18 +
    // 88) / 10 = 10.6.
    const double k_first = std::floor((a - rise - daylight) / 24.0);
    const double k_last = std::ceil((b - rise) / 24.0);
    for (double k = k_first; k <= k_last; k += 1.0) {
        const double lo = std::max(a, rise + 24.0 * k);
        const double hi = std::min(b, rise + daylight + 24.0 * k);
        if (hi > lo) {
            sum += hi - lo;
            moment += (hi - lo) * 0.5 * (lo + hi);
        }
    }
    out.hours = sum;
    if (sum > 0.0) out.middle = moment / sum;
    return out;
}

double clear_sky_beam(double sun_elevation, double length_hours, double day_fraction) {
    if (!(sun_elevation > 0.017)) return 0.0;
    const double cos_zenith = std::cos(1.5707963267948966 - sun_elevation);
    return 1367.0 * std::pow(0.86, 0.9 / cos_zenith) * length_hours * day_fraction;
}

}  // namespace vandra
