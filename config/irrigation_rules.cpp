#include "config/irrigation_rules.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "config/key_text.h"

namespace vandra {

namespace {

// Distances from the start of a keyword to where its number is read.
constexpr std::size_t after_starting_from = 14;
constexpr std::size_t after_to = 3;
constexpr std::size_t after_with = 5;
constexpr std::size_t after_mm = 3;
constexpr std::size_t after_every = 6;

bool holds(std::string_view text, std::string_view keyword) { return text.find(keyword) != std::string_view::npos; }

// Cuts the text so that it begins at the keyword; false when it is absent.
bool cut_at(std::string_view& text, std::string_view keyword) {
    const std::size_t at = text.find(keyword);
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at);
    return true;
}

bool int_behind(std::string_view text, std::size_t distance, int& value) {
    std::size_t pos = distance;
    return distance <= text.size() && key_text::next_int(text, pos, value);
}

bool two_ints_behind(std::string_view text, std::size_t distance, int& first, int& second) {
    std::size_t pos = distance;
    return distance <= text.size() && key_text::next_int(text, pos, first) && key_text::next_int(text, pos, second);
}

bool double_behind(std::string_view text, std::size_t distance, double& value) {
    std::size_t pos = distance;
    return distance <= text.size() && key_text::next_double(text, pos, value);
}

struct month_day {
    int month = 1;
    int day = 1;
};

class calendar {
public:
    explicit calendar(const std::array<int, 13>& month_days) : days_(month_days) {
        year_length_ = std::accumulate(days_.begin() + 1, days_.end(), 0);
    }

    // Month into 1..12, day into 1..days of that month.
    month_day limited(int month, int day) const {
        month_day d;
        d.month = std::clamp(month, 1, 12);
        d.day = std::clamp(day, 1, std::max(1, days_[static_cast<std::size_t>(d.month)]));
        return d;
    }

    // The date `step` days later; December is followed by January.  Whole
    // years bring the same date back, so only the remainder is walked.
    month_day advanced(month_day d, std::int64_t step) const {
        std::int64_t day = d.day + (year_length_ > 0 ? step % year_length_ : 0);
        int month = d.month;
        while (day > days_[static_cast<std::size_t>(month)] && days_[static_cast<std::size_t>(month)] > 0) {
            day -= days_[static_cast<std::size_t>(month)];
            month = month % 12 + 1;
        }
        return {month, static_cast<int>(day)};
    }

    int year_length() const { return year_length_; }

    // Days from `from` forward to the next `to` (0 when they are the same day).
    std::int64_t days_until(month_day from, month_day to) const {
        std::int64_t span = day_of_year(to) - day_of_year(from);
        return span < 0 ? span + year_length_ : span;
    }

private:
    std::int64_t day_of_year(month_day d) const {
        return std::accumulate(days_.begin() + 1, days_.begin() + d.month, std::int64_t{0}) + d.day;
    }

    const std::array<int, 13>& days_;
    int year_length_ = 0;
};

struct rule {
    month_day start;
    month_day end;        // first form only
    double first_amount = 0;
    double last_amount = 0;
    int repeats = 1;      // second form only
    int interval = 0;     // days
    bool until_end = false;  // first form
};

// Reads the rule at the start of `text` (which begins with "starting from")
// and leaves `text` at its last keyword.
schedule_fault read_rule(std::string_view& text, const calendar& cal, rule& r) {
    if (!holds(text, "to") && !holds(text, "times")) return schedule_fault::unreadable;
    int month = 0, day = 0;
    if (!two_ints_behind(text, after_starting_from, month, day)) return schedule_fault::unreadable;
    r.start = cal.limited(month, day);
    if (!cut_at(text, "with") || !double_behind(text, after_with, r.first_amount)) return schedule_fault::unreadable;

    if (holds(text, "to")) {
        r.until_end = true;
        cut_at(text, "to");
        if (!two_ints_behind(text, after_to, month, day)) return schedule_fault::unreadable;
        r.end = cal.limited(month, day);
        if (!cut_at(text, "with") || !double_behind(text, after_with, r.last_amount)) return schedule_fault::unreadable;
    } else if (holds(text, "times")) {
        r.last_amount = r.first_amount;
        if (!cut_at(text, "mm") || !int_behind(text, after_mm, r.repeats)) return schedule_fault::unreadable;
        // More events than the year has days must give one day twice; a count
        // far beyond would only exhaust the memory.
        if (r.repeats > cal.year_length()) return schedule_fault::too_many_repeats;
    } else {
        return schedule_fault::no_form_keyword;
    }
    if (!cut_at(text, "every") || !int_behind(text, after_every, r.interval)) return schedule_fault::unreadable;
    // An interval of no days would never leave the start date.
    if (r.interval < 1) return schedule_fault::short_interval;
    return schedule_fault::none;
}

void add_rule_events(const rule& r, const calendar& cal, irrigation_entry& entry) {
    const int first = entry.eventCount + 1;
    month_day date = r.start;
    entry.add_event(date.month, date.day, 0);
    if (r.until_end) {
        // The rule stops at the first date past its end date, wherever in the
        // year that lies; the end is the next end day on or after the start.
        const std::int64_t span = cal.days_until(r.start, r.end);
        for (std::int64_t elapsed = r.interval; elapsed <= span; elapsed += r.interval) {
            date = cal.advanced(date, r.interval);
            entry.add_event(date.month, date.day, 0);
        }
    } else {
        for (int k = 2; k <= r.repeats; ++k) {
            date = cal.advanced(date, r.interval);
            entry.add_event(date.month, date.day, 0);
        }
    }

    const int last = entry.eventCount;
    for (int k = first; k <= last; ++k) {
        double amount = r.first_amount;
        if (r.until_end) {
            if (last == first) {
                amount = r.last_amount;
            } else {
                const double span = last - first;
                amount = r.last_amount * (k - first) / span + r.first_amount * (last - k) / span;
            }
        }
        entry.eventAmounts[static_cast<std::size_t>(k)] = amount;
    }
}

}  // namespace

schedule_fault add_schedule_events(std::string_view rules, const std::array<int, 13>& month_days,
                                   irrigation_entry& entry) {
    const calendar cal(month_days);
    std::string_view text = rules;
    // A row without any rule is as wrong as a rule that cannot be read.
    if (!holds(text, "starting from")) return schedule_fault::unreadable;
    while (cut_at(text, "starting from")) {
        rule r;
        const schedule_fault fault = read_rule(text, cal, r);
        if (fault != schedule_fault::none) return fault;
        add_rule_events(r, cal, entry);
    }
    return schedule_fault::none;
}

}  // namespace vandra
