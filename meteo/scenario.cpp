/*
 * Interpolates monthly values linearly to a day and picks the value of the nearest point by a
 * plain search over the points.
 */
#include "meteo/scenario.h"

#include <cstddef>

namespace vandra {

namespace {

// The remainder of a negative number is negative in C++, so 12 is added before the second one:
// month 0 gives 12, month 13 gives 1.
int wrap(int month) { return ((month - 1) % 12 + 12) % 12 + 1; }

}  // namespace

double scenario_day_value(std::span<const double, 12> monthly, int month, int day,
                          const std::array<int, 13>& month_days) {
    const auto v = [&](int m) { return monthly[static_cast<std::size_t>(wrap(m) - 1)]; };
    const auto days = [&](int m) { return static_cast<double>(month_days[static_cast<std::size_t>(wrap(m))]); };
    if (day > 15) {
        const double dm = days(month);
        // The weights add up to 1: 20 April takes 25/30 of April and 5/30 of May.
        return v(month) * (dm - day + 15) / dm + v(month + 1) * (day - 15) / dm;
    }
    const double dp = days(month - 1);
    // 10 April takes 6/31 of March and 25/31 of April.
    return v(month - 1) * (16 - day) / dp + v(month) * (day + dp - 16) / dp;
}

double nearest_scenario_value(std::span<const double> px, std::span<const double> py,
                              std::span<const double> day_value, double x, double y) {
    double best = 1e15, result = 0;
    for (std::size_t k = 0; k < day_value.size(); ++k) {
        const double dx = px[k] - x, dy = py[k] - y;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= best) {
            best = d2;
            result = day_value[k];
        }
    }
    return result;
}

}  // namespace vandra
