#pragma once
// One irrigation type of "[irrigation_table]" and the turning of schedule
// rules in text form into its list of irrigation events.
//
// A rule reads "starting from MM DD with XX mm to MM DD with YY mm every ZZ
// days" (amounts interpolated linearly from XX to YY) or "starting from MM DD
// with XX mm AA times every ZZ days"; several rules of one form may stand in
// one row.  Each number is taken from a fixed distance behind its keyword.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vandra {

// Irrigation methods (field `method`); every other value is control by suction.
enum irrigation_method : int {
    irrigation_by_dates = 1,     // table of dates
    irrigation_by_schedule = 2,  // schedule rules in text form
    irrigation_by_etr_ratio = 4, // demand by the ratio of real to potential evapotranspiration
};

struct irrigation_entry {
    static constexpr std::size_t max_name_length = 50;
    static constexpr double etr_ratio_psi_dry = 20;
    static constexpr double etr_ratio_psi_wet = 3.45;

    int code = 0;  // header record: number of entries
    std::string name;
    int method = 0;
    int origin = 0;  // where the water comes from; kept for the soil model
    double psi_dry = 0;
    double psi_wet = 0;
    double minEtrEtp = 0;  // method 4: ratio at which irrigation starts
    int eventCount = 0;
    // Events 1..eventCount; element 0 is not used.
    std::vector<int> eventMonths{0};
    std::vector<int> eventDays{0};
    std::vector<double> eventAmounts{0.0};

    void add_event(int month, int day, double amount) {
        eventMonths.push_back(month);
        eventDays.push_back(day);
        eventAmounts.push_back(amount);
        eventCount = static_cast<int>(eventMonths.size()) - 1;
    }
};

// Why a row of schedule rules is refused.
enum class schedule_fault {
    none,
    unreadable,       // a keyword missing or a number that cannot be read
    no_form_keyword,  // neither "to" nor "times" behind the first amount
    short_interval,   // an interval below one day
    too_many_repeats, // second form: more events than the year has days
};

// Appends the events of every rule in `rules` to the entry, numbered on
// from its last event.  month_days: days of months 1..12 (element 0 unused).
// On a fault the entry may hold the events of the rules before it.
schedule_fault add_schedule_events(std::string_view rules, const std::array<int, 13>& month_days,
                                   irrigation_entry& entry);

}  // namespace vandra
