#pragma once
// The date of a step as the routing's files write it, and its place on the
// civil calendar (no local time, no daylight saving).

#include <cstdint>
#include <string>

namespace vandra {

struct step_date {
    std::int64_t year = 0, month = 0, day = 0, hour = 0;
};

// Minutes from 1.1.1970, 0 h of the civil calendar (hour 24 is the next day's 0).
std::int64_t civil_minutes(const step_date& d);
// "d.m.yyyy, h h".
std::string date_text(const step_date& d);

}  // namespace vandra
