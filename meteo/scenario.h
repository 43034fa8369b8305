#pragma once
// Scenario change of an interpolated field: the value of a scenario point on
// a day between its monthly values, and the value at a cell from the nearest
// scenario point.

#include <array>
#include <span>

namespace vandra {

// monthly: January .. December.  A day after the 15th lies between its month
// and the next, up to the 15th between the previous month and its own;
// month_days[1..12] are the month lengths.  Months wrap around the year.
double scenario_day_value(std::span<const double, 12> monthly, int month, int day,
                          const std::array<int, 13>& month_days);

// Day value of the scenario point nearest to (x, y) by squared distance (of
// two equally near the later); 0 without points.
double nearest_scenario_value(std::span<const double> px, std::span<const double> py,
                              std::span<const double> day_value, double x, double y);

}  // namespace vandra
