/*
 * Turns a step's date into minutes on the civil calendar and into display text.
 */
#include "routing/step_date.h"

#include <chrono>

namespace vandra {

std::int64_t civil_minutes(const step_date& d) {
    using namespace std::chrono;
    const year_month_day ymd{year{static_cast<int>(d.year)}, month{static_cast<unsigned>(d.month)},
                             day{static_cast<unsigned>(d.day)}};
    const std::int64_t days = sys_days(ymd).time_since_epoch().count();
    // 2.1.1970, 3 h is one day after the epoch: 1 * 1440 + 3 * 60 = 1620.
    return days * 1440 + d.hour * 60;
}

std::string date_text(const step_date& d) {
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) + ", " +
           std::to_string(d.hour) + " h";
}

}  // namespace vandra
