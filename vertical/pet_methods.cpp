/*
 * Evaluates closed-form formulas that keep no state; the monthly interpolation turns table values
 * into a daily one, and Haude's method uses its own vapour pressure curve while Hamon's takes the
 * shared one.
 */
#include "vertical/pet_methods.h"

#include <algorithm>
#include <cmath>

#include "vertical/vapour_pressure.h"

namespace vandra {

namespace {

double linear(double x1, double y1, double x2, double y2, double x) {
    return x2 == x1 ? y1 : y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

}  // namespace

double mid_month_value(const monthly_table& table, int month, int day, int days_in_month, double before,
                       double after) {
    // Clamping to 1..12 keeps both neighbours, m - 1 and m + 1, inside the 14 entries.
    const auto m = static_cast<std::size_t>(std::clamp(month, 1, 12));
    const double d = day;
    // The branches meet at this month's value on days 15 and 16. With before = -15 and values 2
    // and 4, day 9 gives 2 + 2 * 24 / 30 = 3.6.
    if (day <= 15) return linear(before, table[m - 1], 15.0, table[m], d);
    return linear(16.0, table[m], days_in_month + after, table[m + 1], d);
}

double hamon_pet(double pec, double day_share, double temperature) {
    return 0.1651 * pec * (2.0 * day_share) * 216.7 * saturation_vapour_pressure(temperature) /
           (temperature + 273.3);
}

double wendling_pet(double corrected_radiation, double albedo, double coast_factor, double temperature) {
    return (0.36 * corrected_radiation * (1.1 - albedo) + 93.0 * coast_factor) * (temperature + 22.0) /
           (150.0 * (temperature + 123.0));
}

double haude_saturation_vapour_pressure(double temperature) {
    if (temperature >= 0.0) return 6.11 * std::exp(17.62 * temperature / (243.12 + temperature));
    // Both curves give 6.11 at 0 °C, so the change to ice causes no jump.
    return 6.11 * std::exp(22.46 * temperature / (272.46 + temperature));
}

double haude_pet(double fh, double temperature_14, double relative_humidity_14) {
    const double h = std::clamp(relative_humidity_14, 0.0, 1.0);
    return std::min(fh * haude_saturation_vapour_pressure(temperature_14) * (1.0 - h), 7.0);
}

}  // namespace vandra
