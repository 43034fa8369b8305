#include "config/landuse_series.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "app/diagnostics_log.h"
#include "core/modelobject.h"

namespace vandra {

namespace {

constexpr int reference_altitude = 400;

// The entry's month lengths with February of that year.
std::array<int, 13> month_lengths_of_year(const std::array<int, 13>& table, std::int64_t year) {
    std::array<int, 13> lengths = table;
    lengths[2] = modelobject::days_in_month(year, 2);
    return lengths;
}

bool has_dynamic_start(const landuse_entry& e) {
    return e.method == landuse_method_dynamic_1 || e.method == landuse_method_dynamic_2 ||
           e.method == landuse_method_dynamic_4;
}

// The series must hold the elements the evaluation reads.
const parameter_series& checked_series(const landuse_entry& e, landuse_parameter p) {
    const parameter_series& v = e.series(p);
    const std::size_t needed = v.monthly ? 14 : static_cast<std::size_t>(std::max(e.fixPointCount, 0)) + 1;
    if (e.fixPointCount < 1 || v.size() < needed)
        throw std::logic_error("land-use series evaluated before its entry was read");
    return v;
}

// The per-cell stage days q[0..n] of the cell, when the entry has them.
const double* const* const* cell_start_times(const landuse_entry& e, int layer) {
    const auto& st = e.phenology.startTimes;
    if (layer < 0 || static_cast<std::size_t>(layer) >= st.size()) return nullptr;
    return st[static_cast<std::size_t>(layer)];
}

bool uses_cell_fix_points(const landuse_entry& e, int layer) {
    return (e.method == landuse_method_dynamic_3 || e.method == landuse_method_dynamic_4) &&
           cell_start_times(e, layer) != nullptr;
}

// The stage days q[0..n] of one cell, read in place: cell loops call this
// from many threads, and a work array per call would be written per cell.
class cell_stage_days {
public:
    cell_stage_days(const double* const* const* levels, int row, int column)
        : levels_(levels), row_(row), column_(column) {}
    double operator[](std::size_t m) const { return levels_[m][row_][column_]; }

private:
    const double* const* const* levels_;
    int row_;
    int column_;
};

cell_stage_days cell_fix_points(const landuse_entry& e, int layer, int row, int column) {
    return {cell_start_times(e, layer), row, column};
}

double cell_value(const std::vector<double**>& grids, int layer, int row, int column, double fallback) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= grids.size()) return fallback;
    double** g = grids[static_cast<std::size_t>(layer)];
    return g == nullptr ? fallback : g[row][column];
}

// The start day s of the cell for the methods with a dynamic start, -1 otherwise.
double cell_start_day(const landuse_entry& e, int layer, int row, int column) {
    if (!has_dynamic_start(e)) return -1.0;
    return cell_value(e.phenology.startDay, layer, row, column, -1.0);
}

double blend(double lower, double upper, double w) { return lower * (1.0 - w) + upper * w; }

// Methods 5 and 6: between the stages the cell has reached.  A stage that is
// not reached yet holds the value of the last reached one, and after the last
// stage the value stays at it.
double value_by_cell_stages(const landuse_entry& e, const parameter_series& v, int d, int layer, int row,
                            int column) {
    const int n = e.fixPointCount;
    const cell_stage_days q = cell_fix_points(e, layer, row, column);
    int u = 1;
    if (!(d < q[1] || n <= 1 || q[1] <= 0)) {
        u = n;
        for (int m = 2; m <= n; ++m) {
            if (d < q[static_cast<std::size_t>(m)] || q[static_cast<std::size_t>(m)] <= 0) {
                u = m;
                break;
            }
        }
    }
    const auto uu = static_cast<std::size_t>(u);
    if (e.method == landuse_method_dynamic_3 && e.ForcingThreshold.size() > uu && e.ForcingThreshold[uu] > 0) {
        const double ft = e.ForcingThreshold[uu];
        const double f = cell_value(e.phenology.forcingSum, layer, row, column, q[0]);
        if (ft == q[0]) return v[uu - 1];
        return blend(v[uu - 1], v[uu], std::clamp((f - q[0]) / (ft - q[0]), 0.0, 1.0));
    }
    if (q[uu] <= 0 || q[uu] == q[uu - 1]) return v[uu - 1];
    return blend(v[uu - 1], v[uu], std::clamp((d - q[uu - 1]) / (q[uu] - q[uu - 1]), 0.0, 1.0));
}

double monthly_value(const std::array<int, 13>& lengths, const parameter_series& v, int t, int m) {
    if (m < 1 || m > 12) throw 154;
    const auto mm = static_cast<std::size_t>(m);
    const double length = lengths[mm];
    if (t >= 15) {
        if (length == 0) return v[mm];
        return v[mm] * (length + 15 - t) / length + v[mm + 1] * (t - 15) / length;
    }
    // Before day 15 the day is counted in the frame of the previous month; the
    // divisor stays the length of this month.
    const double shifted = t + lengths[mm - 1] - 1;
    if (length == 0) return v[mm - 1];
    return v[mm - 1] * (length + 15 - shifted) / length + v[mm] * (shifted - 15) / length;
}

// Method 1: the day of the year as a day of a month, February as the entry has it.
double monthly_value_by_day(const landuse_entry& e, const parameter_series& v, int d) {
    if (d > 365) d %= 365;
    if (d == 0) d = 1;
    if (d < 0) throw 153;
    int m = 1;
    while (m <= 12 && d > e.monthDays[static_cast<std::size_t>(m)]) {
        d -= e.monthDays[static_cast<std::size_t>(m)];
        ++m;
    }
    if (m > 12) throw 153;
    return monthly_value(e.monthDays, v, d, m);
}

// The corrected day of fix point i (1..n) before its range check: shifted
// by the altitude, or the dynamic start and the day after it.  Computed per
// fix point, without a work array, so that cell loops on many threads write
// nothing but their own cells.
class fix_point_days {
public:
    fix_point_days(const landuse_entry& e, double startDay, double altitude) : e_(e), altitude_(altitude) {
        const int n = e.fixPointCount;
        if (n < 1 || e.julDays.size() < static_cast<std::size_t>(n) + 1 ||
            e.AltDep.size() < static_cast<std::size_t>(n) + 1)
            throw std::logic_error("fix points corrected before the entry was read");
        const int p = e.phenoFixIndex;
        if (has_dynamic_start(e) && p >= 1 && p <= n - 1) {
            start_index_ = p;
            // A negative start (any) means the start is not known yet.
            start_ = startDay >= 0 ? static_cast<std::int64_t>(std::min(startDay, far)) : -1;
        }
    }

    std::int64_t operator()(int i) const {
        const auto ii = static_cast<std::size_t>(i);
        if (start_index_ > 0 && i == start_index_) return start_;
        if (start_index_ > 0 && i == start_index_ + 1) return start_ + e_.julDays[ii];
        double shift = std::trunc(e_.AltDep[ii] * (altitude_ - reference_altitude));
        if (!(std::fabs(shift) < far)) shift = far;
        return static_cast<std::int64_t>(shift) + e_.julDays[ii];
    }

    // 152 with the failure kept when the day of fix point i is out of range.
    static int checked(series_failure& failure, std::int64_t d, int i) {
        if (d < -1 || d > 366) {
            failure.fix_point_out_of_range = true;
            failure.corrected_day = static_cast<long long>(d);
            failure.fix_point = i;
            throw 152;
        }
        return static_cast<int>(d);
    }

private:
    // Far outside the day range but safe to convert; the range check refuses it.
    static constexpr double far = 1.0e7;
    const landuse_entry& e_;
    double altitude_;
    int start_index_ = 0;
    std::int64_t start_ = -1;
};

void correct_fix_points(series_failure& failure, const landuse_entry& e, double startDay, double altitude,
                        std::vector<int>& corrected) {
    const fix_point_days days(e, startDay, altitude);
    const int n = e.fixPointCount;
    std::vector<std::int64_t> raw(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) raw[static_cast<std::size_t>(i)] = days(i);
    for (int i = 1; i <= n; ++i) fix_point_days::checked(failure, raw[static_cast<std::size_t>(i)], i);
    corrected.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) corrected[static_cast<std::size_t>(i)] = static_cast<int>(raw[static_cast<std::size_t>(i)]);
    corrected[0] = corrected[static_cast<std::size_t>(n)] - 366;
}

int find_fix_point(series_failure& failure, const landuse_entry& e, int dayOfYear, double startDay, double altitude,
                   std::vector<int>& corrected) {
    correct_fix_points(failure, e, startDay, altitude, corrected);
    const int n = e.fixPointCount;
    for (int i = 1; i <= n; ++i) {
        const int c = corrected[static_cast<std::size_t>(i)];
        if (c < 0 || c >= dayOfYear) return i;
    }
    return n + 1;
}

// The lower stage index k of the cell: the last reached stage not after the day (at most n - 1).
int reached_stage(const cell_stage_days& q, int n, int d) {
    if (d < q[1] || n <= 1 || q[1] <= 0) return 0;
    int k = 1;
    while (k + 1 <= n - 1 && q[static_cast<std::size_t>(k) + 1] > 0 && q[static_cast<std::size_t>(k) + 1] <= d) ++k;
    return k;
}

// The fix points around a day: the index i of the upper one, the day (one
// year earlier after the last fix point) and the corrected days of fix
// points i - 1 and i.
struct located_day {
    int index = 0;
    int day = 0;
    int lower = 0;
    int upper = 0;
};

// What find_fix_point and the wrap give, in one pass over the fix points
// (each corrected day is checked before any is used, as there).
located_day locate_day(series_failure& failure, const landuse_entry& e, int dayOfYear, double startDay,
                       double altitude) {
    const fix_point_days days(e, startDay, altitude);
    const int n = e.fixPointCount;
    int found = 0, before_found = 0, at_found = 0, previous = 0, first = 0, last = 0;
    for (int i = 1; i <= n; ++i) {
        const int c = fix_point_days::checked(failure, days(i), i);
        if (i == 1) first = c;
        if (found == 0 && (c < 0 || c >= dayOfYear)) {
            found = i;
            before_found = previous;
            at_found = c;
        }
        previous = c;
        last = c;
    }
    located_day at;
    at.day = dayOfYear;
    if (found == 0) {
        // After the last fix point: the first one of the next year.
        found = 1;
        at.day -= 366;
        at_found = first;
    }
    at.index = found;
    // Fix point 0 is fix point n one year earlier.
    at.lower = found == 1 ? last - 366 : before_found;
    at.upper = at_found;
    return at;
}

// A root depth whose fix points fail names its cell as well.
void name_cell(series_failure& failure, const landuse_entry& e, landuse_parameter p, int dayOfYear, int layer,
               int row, int column, double altitude, double startDay) {
    if (p != landuse_parameter::RootDepth) return;
    failure.cell_named = true;
    failure.row = row;
    failure.column = column;
    failure.layer = layer;
    failure.altitude = altitude;
    failure.day_of_year = dayOfYear;
    failure.landuse_code = e.code;
    failure.start_day = startDay;
}

double value_between(const landuse_entry& e, const parameter_series& v, const located_day& at) {
    const auto ii = static_cast<std::size_t>(at.index);
    // Until the dynamic start is reached the value stays at the fix point before it.
    if (has_dynamic_start(e) && at.index == e.phenoFixIndex) return v[ii - 1];
    const double lower = at.lower, upper = at.upper;
    if (upper == lower) return v[ii - 1];
    return v[ii - 1] * (upper - at.day) / (upper - lower) + v[ii] * (at.day - lower) / (upper - lower);
}

int start_between(const landuse_entry& e, const located_day& at, int d) {
    const int start = e.StartVegetationPeriodForBalance;
    const int stop = e.StopVegetationPeriodForBalance;
    const int i = at.index;
    return start <= i && (i < stop || stop < start) && at.upper > 0 && at.day >= at.upper ? d : -1;
}

int stop_between(const landuse_entry& e, const located_day& at, int d) {
    return at.index == e.StopVegetationPeriodForBalance && at.day == at.upper ? d : -1;
}

int start_by_cell_stages(const landuse_entry& e, int d, int layer, int row, int column) {
    const int start = e.StartVegetationPeriodForBalance;
    const int stop = e.StopVegetationPeriodForBalance;
    const int k = reached_stage(cell_fix_points(e, layer, row, column), e.fixPointCount, d);
    return start <= k && (k < stop || stop < start) ? d : -1;
}

int stop_by_cell_stages(const landuse_entry& e, int d, int layer, int row, int column) {
    const int stop = e.StopVegetationPeriodForBalance;
    const int n = e.fixPointCount;
    const cell_stage_days q = cell_fix_points(e, layer, row, column);
    if (d < q[1] || n <= 1 || q[1] <= 0) return -1;
    int u = 2;
    while (d >= q[static_cast<std::size_t>(u)] && q[static_cast<std::size_t>(u)] > 0 && u != n) ++u;
    return stop >= 1 && stop <= n && u == stop + 1 && d == q[static_cast<std::size_t>(stop)] ? d : -1;
}

// The monthly value of an old-form series on a date, February of its year.
double monthly_value_at_date(const landuse_entry& e, const parameter_series& v, std::int64_t dayOfMonth,
                             std::int64_t month, std::int64_t year) {
    if (v.size() < 14) throw std::logic_error("monthly value of a series without monthly values");
    if (month < 1 || month > 12) throw 154;
    const int t = static_cast<int>(std::clamp<std::int64_t>(dayOfMonth, -1000, 1000));
    return monthly_value(month_lengths_of_year(e.monthDays, year), v, t, static_cast<int>(month));
}

}  // namespace

int dayOfYear(std::int64_t day, std::int64_t month, std::int64_t year) {
    if (day > 366) throw 150;  // also keeps the sum below from overflowing
    const std::int64_t last = std::min<std::int64_t>(month, 12);
    std::int64_t result = day;
    for (std::int64_t m = 1; m < last; ++m) result += modelobject::days_in_month(year, m);
    if (result > 366) throw 150;
    return static_cast<int>(std::max<std::int64_t>(result, -1000000));
}

double monthlyValue(const landuse_entry& e, landuse_parameter p, int dayOfMonth, int month) {
    const parameter_series& v = e.series(p);
    if (v.size() < 14) throw std::logic_error("monthly value of a series without monthly values");
    return monthly_value(e.monthDays, v, dayOfMonth, month);
}

namespace {

// Runs an evaluation that reports into a failure and logs what it left
// behind before its code goes on.
template <class F>
auto logged(diagnostics_log& log, F&& evaluate) {
    series_failure failure;
    try {
        return evaluate(failure);
    } catch (int) {
        logSeriesFailure(log, failure);
        throw;
    }
}

}  // namespace

void logSeriesFailure(diagnostics_log& log, const series_failure& f) {
    if (f.fix_point_out_of_range) {
        log << "FATAL: \n---ERROR--\naltitude correction resulted in a Julian day of " << f.corrected_day
            << " for fix point " << f.fix_point << " (JD should be between 1 and 366)" << "[end-entry]";
    }
    if (f.cell_named) {
        log << "FATAL: Coordinates: i=" << f.row << ", j=" << f.column << "\nLayer=" << f.layer << "\nAltitude="
            << f.altitude << "m\nJulday=" << f.day_of_year << "\nLanduse Code=" << f.landuse_code
            << "\nTStart=" << f.start_day << "[end-entry]";
    }
}

void correctFixPoints(diagnostics_log& log, const landuse_entry& e, double startDay, double altitude,
                      std::vector<int>& corrected) {
    logged(log, [&](series_failure& f) { correct_fix_points(f, e, startDay, altitude, corrected); });
}

int findFixPoint(diagnostics_log& log, const landuse_entry& e, int dayOfYear, double startDay, double altitude,
                 std::vector<int>& corrected) {
    return logged(log,
                  [&](series_failure& f) { return find_fix_point(f, e, dayOfYear, startDay, altitude, corrected); });
}

double valueAtDay(series_failure& failure, const landuse_entry& e, landuse_parameter p, int dayOfYear, int layer,
                  int row, int column, double altitude) {
    const parameter_series& v = checked_series(e, p);
    if (uses_cell_fix_points(e, layer)) return value_by_cell_stages(e, v, dayOfYear, layer, row, column);
    if (e.method == landuse_method_old && v.monthly) return monthly_value_by_day(e, v, dayOfYear);

    const double s = cell_start_day(e, layer, row, column);
    located_day at;
    try {
        at = locate_day(failure, e, dayOfYear, s, altitude);
    } catch (int code) {
        if (code == 152) name_cell(failure, e, p, dayOfYear, layer, row, column, altitude, s);
        throw;
    }
    return value_between(e, v, at);
}

double valueAtDay(diagnostics_log& log, const landuse_entry& e, landuse_parameter p, int dayOfYear, int layer,
                  int row, int column, double altitude) {
    return logged(log,
                  [&](series_failure& f) { return valueAtDay(f, e, p, dayOfYear, layer, row, column, altitude); });
}

double valueAtDate(series_failure& failure, const landuse_entry& e, landuse_parameter p, std::int64_t dayOfMonth,
                   std::int64_t month, std::int64_t year, int layer, double altitude, int row, int column) {
    const parameter_series& v = e.series(p);
    if (e.method == landuse_method_old && v.monthly) return monthly_value_at_date(e, v, dayOfMonth, month, year);
    return valueAtDay(failure, e, p, dayOfYear(dayOfMonth, month, year), layer, row, column, altitude);
}

double valueAtDate(diagnostics_log& log, const landuse_entry& e, landuse_parameter p, std::int64_t dayOfMonth,
                   std::int64_t month, std::int64_t year, int layer, double altitude, int row, int column) {
    return logged(log, [&](series_failure& f) {
        return valueAtDate(f, e, p, dayOfMonth, month, year, layer, altitude, row, column);
    });
}

int vegetationStartDay(series_failure& failure, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                       double altitude) {
    if (e.StartVegetationPeriodForBalance == 0) return 0;
    if (uses_cell_fix_points(e, layer)) return start_by_cell_stages(e, dayOfYear, layer, row, column);
    return start_between(e, locate_day(failure, e, dayOfYear, cell_start_day(e, layer, row, column), altitude),
                         dayOfYear);
}

int vegetationStartDay(diagnostics_log& log, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                       double altitude) {
    return logged(log, [&](series_failure& f) {
        return vegetationStartDay(f, e, dayOfYear, layer, row, column, altitude);
    });
}

int vegetationStartDay(diagnostics_log& log, const landuse_entry& e, std::int64_t dayOfMonth, std::int64_t month,
                       std::int64_t year, int layer, double altitude, int row, int column) {
    return vegetationStartDay(log, e, vandra::dayOfYear(dayOfMonth, month, year), layer, row, column, altitude);
}

int vegetationStopDay(series_failure& failure, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                      double altitude) {
    if (e.StopVegetationPeriodForBalance == 0) return 0;
    if (uses_cell_fix_points(e, layer)) return stop_by_cell_stages(e, dayOfYear, layer, row, column);
    return stop_between(e, locate_day(failure, e, dayOfYear, cell_start_day(e, layer, row, column), altitude),
                        dayOfYear);
}

int vegetationStopDay(diagnostics_log& log, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                      double altitude) {
    return logged(log, [&](series_failure& f) {
        return vegetationStopDay(f, e, dayOfYear, layer, row, column, altitude);
    });
}

int vegetationStopDay(diagnostics_log& log, const landuse_entry& e, std::int64_t dayOfMonth, std::int64_t month,
                      std::int64_t year, int layer, double altitude, int row, int column) {
    return vegetationStopDay(log, e, vandra::dayOfYear(dayOfMonth, month, year), layer, row, column, altitude);
}

cell_day::cell_day(const landuse_entry& e, int dayOfYear, int layer, int row, int column, double altitude)
    : entry_(&e), day_(dayOfYear), layer_(layer), row_(row), column_(column), altitude_(altitude) {}

bool cell_day::by_cell_stages() const { return uses_cell_fix_points(*entry_, layer_); }

// The first evaluation that needs the fix points locates the day; a failure
// is kept and given to every later one as its own.
void cell_day::locate(series_failure& failure) {
    if (!located_) {
        start_ = cell_start_day(*entry_, layer_, row_, column_);
        try {
            const located_day at = locate_day(located_failure_, *entry_, day_, start_, altitude_);
            index_ = at.index;
            wrapped_day_ = at.day;
            lower_ = at.lower;
            upper_ = at.upper;
        } catch (int code) {
            code_ = code;
        }
        located_ = true;
    }
    if (code_ != 0) {
        failure.fix_point_out_of_range = located_failure_.fix_point_out_of_range;
        failure.corrected_day = located_failure_.corrected_day;
        failure.fix_point = located_failure_.fix_point;
        throw code_;
    }
}

double cell_day::valueAtDay(series_failure& failure, landuse_parameter p) {
    const landuse_entry& e = *entry_;
    const parameter_series& v = checked_series(e, p);
    if (by_cell_stages()) return value_by_cell_stages(e, v, day_, layer_, row_, column_);
    if (e.method == landuse_method_old && v.monthly) return monthly_value_by_day(e, v, day_);
    try {
        locate(failure);
    } catch (int code) {
        if (code == 152) name_cell(failure, e, p, day_, layer_, row_, column_, altitude_, start_);
        throw;
    }
    return value_between(e, v, located_day{index_, wrapped_day_, lower_, upper_});
}

double cell_day::valueAtDate(series_failure& failure, landuse_parameter p, std::int64_t dayOfMonth,
                             std::int64_t month, std::int64_t year) {
    const landuse_entry& e = *entry_;
    const parameter_series& v = e.series(p);
    if (e.method == landuse_method_old && v.monthly) return monthly_value_at_date(e, v, dayOfMonth, month, year);
    const int d = dayOfYear(dayOfMonth, month, year);
    if (d != day_) return vandra::valueAtDay(failure, e, p, d, layer_, row_, column_, altitude_);
    return valueAtDay(failure, p);
}

int cell_day::vegetationStartDay(series_failure& failure) {
    const landuse_entry& e = *entry_;
    if (e.StartVegetationPeriodForBalance == 0) return 0;
    if (by_cell_stages()) return start_by_cell_stages(e, day_, layer_, row_, column_);
    locate(failure);
    return start_between(e, located_day{index_, wrapped_day_, lower_, upper_}, day_);
}

int cell_day::vegetationStopDay(series_failure& failure) {
    const landuse_entry& e = *entry_;
    if (e.StopVegetationPeriodForBalance == 0) return 0;
    if (by_cell_stages()) return stop_by_cell_stages(e, day_, layer_, row_, column_);
    locate(failure);
    return stop_between(e, located_day{index_, wrapped_day_, lower_, upper_}, day_);
}

double nFactorAtDay(const landuse_entry& e, int dayOfYear) {
    const parameter_series& v = checked_series(e, landuse_parameter::nFactor);
    const int n = e.fixPointCount;
    const std::vector<int>& jd = e.julDays;
    int d = dayOfYear;
    int i = n + 1;
    for (int k = 1; k <= n; ++k) {
        if (jd[static_cast<std::size_t>(k)] < 0 || jd[static_cast<std::size_t>(k)] >= d) {
            i = k;
            break;
        }
    }
    if (i == n + 1) {
        i = 1;
        d -= 366;
    }
    const auto ii = static_cast<std::size_t>(i);
    // A negative day marks the dynamic start, which this series does not know:
    // the value stays at the fix point before it.
    if (jd[ii] < 0) return v[ii - 1];
    const double lower = jd[ii - 1], upper = jd[ii];
    if (upper == lower) return v[ii - 1];
    return v[ii - 1] * (upper - d) / (upper - lower) + v[ii] * (d - lower) / (upper - lower);
}

double nFactorAtDate(const landuse_entry& e, std::int64_t dayOfMonth, std::int64_t month, std::int64_t year) {
    return nFactorAtDay(e, dayOfYear(dayOfMonth, month, year));
}

}  // namespace vandra
