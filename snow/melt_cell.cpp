/*
 * Maps a date to a seasonal day and swings a factor sinusoidally between two limits, with the
 * month's length supplied by the caller.
 */
#include "snow/melt_cell.h"

#include <cmath>

namespace vandra {

int seasonal_day(int day, int month, int month_length) {
    return month == 1 ? day : day + (month - 1) * month_length;
}

double seasonal_factor(int day, int month, int month_length, double lowest, double highest) {
    const double a = (highest - lowest) / 2.0;
    const double m = a + lowest;
    return m + a * std::sin((seasonal_day(day, month, month_length) - 80) * 0.017214206);
}

}  // namespace vandra
