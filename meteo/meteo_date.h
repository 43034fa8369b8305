#pragma once
// The date of a meteorological record (year, month, day and hour as read)
// and the model period the interpolators work in.

#include <cstdint>

namespace vandra {

struct meteo_date {
    std::int64_t year = 0, month = 0, day = 0, hour = 0;

    std::int64_t key() const { return year * 93000 + month * 7750 + day * 250 + hour; }
    bool operator==(const meteo_date&) const = default;
    // The end marker of station and regression files: year, month and day 0.
    bool is_end_marker() const { return year == 0 && month == 0 && day == 0; }
    static meteo_date all(std::int64_t v) { return {v, v, v, v}; }

    // A date read from a file is kept only when each field lies within
    // +-field_limit: then its key cannot overflow.
    static constexpr std::int64_t field_limit = 1'000'000'000'000;
    bool key_fits() const {
        const auto in = [](std::int64_t v) { return v >= -field_limit && v <= field_limit; };
        return in(year) && in(month) && in(day) && in(hour);
    }
};

// The model period and time step handed to every interpolator.
struct meteo_period {
    meteo_date start;
    meteo_date end;
    double step_minutes = 0;
};

}  // namespace vandra
