/*
 * Computes the sun's position and the hours of daylight from date, place and clock hour. The
 * declination and the equation of time rest on the day count and february_days; elevation,
 * position and sunrise build on both. day_share combines sunrise and sunset with the step fields,
 * which have to be set before it is called, and stores its results in the object.
 */
#include "core/sun_geometry.h"

#include "core/modelobject.h"

#include <algorithm>
#include <cmath>

namespace vandra {

namespace {

// The clamp also keeps eot_minutes[m + 1] inside its 14 entries: month 12 reads index 13 at most.
std::int64_t month_index(std::int64_t month) { return std::clamp<std::int64_t>(month, 1, 12); }

// Hour of the day in [0, 24), also for hours more than a day off.
double wrap_hours(double h) {
    // fmod keeps the sign of its argument: -1.5 stays -1.5 and becomes 22.5 by the added day.
    double r = std::fmod(h, 24.0);
    if (r < 0) r += 24.0;
    return r + 0.0;  // no negative zero
}

// Rounding can push a computed cosine just past 1, where acos would give NaN.
double clamp_cosine(double c) { return std::clamp(c, -1.0, 1.0); }

// Hours of daylight within [a, b] when the days run from rise + 24k for
// `daylight` hours (0 < daylight < 24, 0 <= rise < 24).
double daylight_within(double a, double b, double rise, double daylight) {
    if (!(b > a)) return 0.0;
    double sum = 0.0;
    // The range of k covers each day whose daylight can touch [a, b]; days that miss it add
    // nothing. With a = 12, b = 36, rise 6 and daylight 12, day 0 adds 12 to 18 and day 1 adds 30
    // to 36, 12 hours in all.
    const double k_first = std::floor((a - rise - daylight) / 24.0);
    const double k_last = std::ceil((b - rise) / 24.0);
    for (double k = k_first; k <= k_last; k += 1.0) {
        const double lo = std::max(a, rise + 24.0 * k);
        const double hi = std::min(b, rise + daylight + 24.0 * k);
        if (hi > lo) sum += hi - lo;
    }
    return sum;
}

}  // namespace

int sun_geometry::month_length(std::int64_t month) const {
    // Any year without a 29 February: February comes from february_days.
    constexpr std::int64_t common_year = 2001;
    const std::int64_t m = month_index(month);
    return m == 2 ? february_days : modelobject::days_in_month(common_year, m);
}

// 1 March is 1 + 31 + 28 = 60, or 61 with february_days at 29. The day itself is not checked.
std::int64_t sun_geometry::day_of_year(std::int64_t day, std::int64_t month) const {
    std::int64_t n = day;
    for (std::int64_t m = 1; m < month_index(month); ++m) n += month_length(m);
    return n;
}

double sun_geometry::declination(std::int64_t day, std::int64_t month) const {
    const double n = static_cast<double>(day_of_year(day, month));
    // The divisor is 365 / (2 pi), so the cosine runs through one turn a year: 21 December, day
    // 355, gives 365 / 58.09 = 2 pi and the minimum of -23.4.
    return -23.4 * std::cos((n + 10.0) / 58.09155423);
}

double sun_geometry::equation_of_time(std::int64_t day, std::int64_t month) const {
    const std::int64_t m = month_index(month);
    const double length = month_length(m);
    const double d = static_cast<double>(day);
    // The weights add up to 1. On 16 January they are 16/31 and 15/31, so -3.2 and -13.6 minutes
    // give about -8.23 minutes, or -0.137 hours.
    return ((length - d + 1.0) / length) * eot_minutes[m] / 60.0 +
           ((d - 1.0) / length) * eot_minutes[m + 1] / 60.0;
}

double sun_geometry::sun_elevation(std::int64_t day, std::int64_t month, double phi, double lambda,
                                   double hour) const {
    const double rad = pi / 180.0;
    const double e = equation_of_time(day, month);
    const double delta = declination(day, month) * rad;
    // The sun moves 15 degrees an hour: at longitude 10 with a reference meridian of 15, solar
    // time runs 20 minutes behind the clock.
    const double t = hour - (reference_meridian - lambda) / 15.0;
    const double w = (12.0 - (t + e)) * 15.0 * rad;
    const double p = phi * rad;
    const double k = clamp_cosine(std::cos(p) * std::cos(delta) * std::cos(w) + std::sin(p) * std::sin(delta));
    const double zenith = std::acos(k) / rad;
    return k >= 0 ? 90.0 - zenith : zenith - 90.0;
}

void sun_geometry::sun_position(std::int64_t day, std::int64_t month, double& azimuth, double& elevation,
                                double phi, double lambda, double hour) const {
    const double rad = pi / 180.0;
    const double p = std::fmod(phi, 360.0) * rad;
    lambda = std::fmod(lambda, 360.0);
    const double e = equation_of_time(day, month);
    const double delta = declination(day, month) * rad;
    // Wrapped because the afternoon test below compares it with 12; an unwrapped 25 would pass for
    // afternoon instead of 1 at night.
    const double ts = wrap_hours(e + hour - (reference_meridian - lambda) / 15.0);
    const double w = (12.0 - ts) / 12.0 * pi;

    const double cos_z = clamp_cosine(std::cos(p) * std::cos(delta) * std::cos(w) + std::sin(p) * std::sin(delta));
    const double sin_z = std::sqrt(1.0 - cos_z * cos_z);
    // cos(w) is the same at 9 and 15 h solar time, so cos_a cannot tell morning from afternoon;
    // acos gives the morning side and the test on ts mirrors it.
    const double cos_a = (std::cos(p) * std::sin(delta) - std::sin(p) * std::cos(delta) * std::cos(w)) / sin_z;

    elevation = pi / 2.0 - std::acos(cos_z);
    // With the sun in the zenith (or nadir) the azimuth is undefined: take south.
    azimuth = (sin_z > 0 && !std::isnan(cos_a)) ? std::acos(clamp_cosine(cos_a)) : 3.14159265359;
    if (ts > 12.0) azimuth = 6.28318530718 - azimuth;  // afternoon: west of the meridian
}

double sun_geometry::incidence_cosine(double azimuth1, double zenith1, double azimuth2, double zenith2) const {
    return slope_incidence(direction_of_sun(azimuth1, zenith1), azimuth2, zenith2);
}

void sun_geometry::sunrise_sunset(std::int64_t day, std::int64_t month, double& rise, double& set, double phi,
                                  double lambda) const {
    const double rad = pi / 180.0;
    const double e = equation_of_time(day, month);
    const double delta = declination(day, month) * rad;
    const double p = std::fmod(phi, 360.0) * rad;
    lambda = std::fmod(lambda, 360.0);

    // x = -cos of the hour angle of sunset; x > 1: the sun stays up, x < -1: it
    // stays down.  Solar time, no shift, for both.
    const double x = std::sin(p) / std::cos(p) * std::sin(delta) / std::cos(delta);
    if (x > 1.0) {
        rise = 0.0;
        set = 24.0;
        return;
    }
    if (x < -1.0) {
        rise = 12.0;
        set = 12.0;
        return;
    }
    if (x == 0.0) {
        rise = 6.0;
        set = 18.0;
    } else {
        // Half a turn is 12 hours: x = 0.5 gives acos 60 degrees, so sunrise at 4 and sunset at 20
        // solar time.
        rise = 12.0 / pi * std::acos(x);
        set = 24.0 - rise;
    }
    // Turns solar into clock time, the reverse of the step to ts in sun_position. Both ends move
    // alike, so set - rise keeps the length of the day, but either may leave 0..24.
    const double shift = (reference_meridian - lambda) / 15.0 - e;
    rise += shift;
    set += shift;
}

void sun_geometry::day_share() {
    double rise = 0, set = 0;
    sunrise_sunset(step_day, step_month, rise, set, latitude, longitude);
    // Taken before the wrapping, after which sunset can be smaller than sunrise.
    const double daylight = set - rise;
    sunrise = wrap_hours(rise);
    sunset = wrap_hours(set);

    const double end = static_cast<double>(step_hour) + time_shift;
    // A step longer than a day is treated as its last 24 hours.
    const double length = time_step <= 1440.0 ? time_step / 60.0 : 24.0;
    const double start = end - length;

    double night = 0.0;
    double to_sunrise = 0.0;
    double night_before = 0.0;
    if (daylight >= 24.0) {
        night = 0.0;
    } else if (daylight <= 0.0) {
        night = length;
    } else {
        // The step may reach into the day before or after: count the night
        // against every day the step touches, not only against this day's clock.
        night = std::clamp(length - daylight_within(start, end, sunrise, daylight), 0.0, length);
        // First sunrise at or after the start. For a step from 12 to 36 with sunrise 6 and 12
        // hours of daylight it is 30: to_sunrise is 18, of which 6 hours are daylight, so
        // night_before is 12 and nothing is left for after sunset.
        const double first_rise = sunrise + 24.0 * std::ceil((start - sunrise) / 24.0);
        if (first_rise < end) {
            to_sunrise = first_rise - start;
            night_before = to_sunrise - daylight_within(start, first_rise, sunrise, daylight);
        }
    }
    night_before_sunrise = to_sunrise;
    night_after_sunset = std::max(0.0, night - night_before);

    const double v = night / length;
    // Only the shares are rounded to full night; the night hours stored above keep their values. A
    // night share of 0.04 is not rounded down to 0.
    if (v > 0.95) {
        night_share = 1.0;
        day_share_value = 0.0;
        night_step = 1;
    } else {
        night_share = v;
        day_share_value = 1.0 - v;
        night_step = day_share_value < 0.05 ? 1 : 0;
    }
}

}  // namespace vandra
