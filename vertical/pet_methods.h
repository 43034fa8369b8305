#pragma once
// The one-layer potential evapotranspiration methods for steps of a day or
// more, mm per step, and the daily value of a table of mid-month values.

#include <array>

namespace vandra {

// Monthly table: December, January … December, January (14 entries).
using monthly_table = std::array<double, 14>;

// The value of day.month, linear between mid-month points: before the
// middle between (before, previous month) and (15, this month), after it
// between (16, this month) and (days + after, next month).
double mid_month_value(const monthly_table& table, int month, int day, int days_in_month, double before,
                       double after);

// Hamon: 0.1651 · PEC · (2 · day share) · 216.7 · es(T) / (T + 273.3); the
// day length counts in units of 12 hours.
double hamon_pet(double pec, double day_share, double temperature);

// Wendling: (0.36 · RGc · (1.1 − α) + 93 · fk) · (T + 22) / (150 · (T + 123)),
// RGc in Wh/m² per day.
double wendling_pet(double corrected_radiation, double albedo, double coast_factor, double temperature);

// Haude's saturation vapour pressure (Magnus over water, over ice below 0 °C), hPa.
double haude_saturation_vapour_pressure(double temperature);
// Haude: fh · es(T14) · (1 − h), h the relative humidity at 14 h limited to
// 0..1, at most 7 mm.
double haude_pet(double fh, double temperature_14, double relative_humidity_14);

}  // namespace vandra
