// The model period of "[model_time]" and the time-related services of the
// step: the date handed to the output of the grids this object owns, and the
// highest cell of a grid over the domain.

#include <algorithm>
#include <cstdint>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"

namespace vandra {

namespace {

std::int64_t clamp_to(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(v, hi)); }

// Years of the Gregorian calendar with four digits at most, and hours that
// stay far from the limits of the date key (year * 93000 + ... + hour) and of
// the step arithmetic on it.  Anything beyond is no date of a run.
constexpr std::int64_t first_year = 1, last_year = 9999;
constexpr std::int64_t hour_bound = 1000000000;

void check_range(defaultini& d, const char* what, std::int64_t value, std::int64_t lo, std::int64_t hi) {
    if (value >= lo && value <= hi) return;
    d.log() << "FATAL: error in control file, [model_time]: the " << what << " " << value << " lies outside " << lo
            << " .. " << hi << "[end-entry]";
    throw 17;
}

}  // namespace

void defaultini::readModelTime() {
    find_section("[model_time]", true);
    long v = 0;
    std::int64_t* targets[] = {&startHour, &startDay, &startMonth, &startYear, &endHour, &endDay, &endMonth, &endYear};
    const char* prompts[] = {"starting hour in ", "starting day in ", "starting month in ", "starting year in ",
                             "end hour in ",      "and day in ",      "end month in ",      "end year in "};
    for (std::size_t n = 0; n < 8; ++n) {
        read_value(v, prompts[n]);
        *targets[n] = v;
    }
    // Two-digit (and three-digit) years are years of the twentieth century.
    if (startYear <= 999) startYear += 1900;
    if (endYear <= 999) endYear += 1900;
    check_range(*this, "starting hour", startHour, -hour_bound, hour_bound);
    check_range(*this, "starting year", startYear, first_year, last_year);
    check_range(*this, "end hour", endHour, -hour_bound, hour_bound);
    check_range(*this, "end year", endYear, first_year, last_year);
    startMonth = clamp_to(startMonth, 1, 12);
    endMonth = clamp_to(endMonth, 1, 12);
    // February follows the end year for the whole run.
    month_days[2] = is_leap_year(endYear) ? 29 : 28;
    endDay = clamp_to(endDay, 1, month_days[static_cast<std::size_t>(endMonth)]);
    startDay = clamp_to(startDay, 1, month_days[static_cast<std::size_t>(startMonth)]);
}

void defaultini::writeStandardGridOutput(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    set_date(year, month, day, hour);
    // Variable grids have an output of their own; every other grid of this
    // object goes through the interval output once per step.
    const int last = std::min(standardGridCount + 2, grid_pool::last_usable);
    for (int k = 2; k <= last; ++k) {
        if (variableGridCount > 0 && k >= firstVariableGrid && k < firstVariableGrid + variableGridCount) continue;
        write_result_grids(k, 1, false);
    }
}

void defaultini::writeVariableGridOutput(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    set_date(year, month, day, hour);
    for (int k = firstVariableGrid; k < firstVariableGrid + variableGridCount; ++k) write_result_grids(k, 1, false);
}

double defaultini::gridMaximum(int k) const {
    double** g = pool()[k].data;
    double highest = nodata;
    if (g == nullptr) return highest;  // a grid not read yet has no cells
    const int rows = std::min<int>(last_row, static_cast<int>(row_extent.size()) - 1);
    for (int i = std::max(first_row, 1); i <= rows; ++i) {
        const auto& extent = row_extent[static_cast<std::size_t>(i)];
        for (int j = extent.first; j <= extent.second; ++j) highest = std::max(highest, g[i][j]);
    }
    return highest;
}

}  // namespace vandra
