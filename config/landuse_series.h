#pragma once
// Land-use parameters for a day: the series of a land-use entry evaluated at
// its fix points, with the altitude correction of the fix-point days, the
// dynamic start of the vegetation period, the wrap over the turn of the year
// and the monthly interpolation of the old table form.
//
// Evaluation only reads the entry (the corrected days live in a per-thread
// work array), so cell loops may evaluate one entry from several threads.
// Failures throw after their message: 150 day of year above 366, 152 a
// corrected fix point outside -1..366, 153 and 154 monthly day or month.
// The forms taking a series_failure instead of the log keep the message for
// the caller, so that a parallel cell loop can report the first failure in
// cell order after its region, whatever the thread count.

#include <cstdint>
#include <vector>

#include "tables/landuse_entry.h"

namespace vandra {

class diagnostics_log;

// The FATAL entries of a failed evaluation, kept until the caller logs them.
struct series_failure {
    // 152: the corrected day of a fix point lies outside -1..366.
    bool fix_point_out_of_range = false;
    long long corrected_day = 0;
    int fix_point = 0;
    // A root depth whose fix points fail names its cell as well.
    bool cell_named = false;
    int row = 0;
    int column = 0;
    int layer = 0;
    double altitude = 0;
    int day_of_year = 0;
    int landuse_code = 0;
    double start_day = 0;
};

// Logs the entries of a failure in the order the evaluation found them;
// nothing when it holds none.
void logSeriesFailure(diagnostics_log& log, const series_failure& failure);

// Day of the year (Gregorian leap years); months above 12 count as 12.
// A result above 366 throws 150.
int dayOfYear(std::int64_t day, std::int64_t month, std::int64_t year);

// Fix-point days of an entry after altitude correction (reference 400 m) and,
// for the methods with a dynamic start, the start day (negative: not known),
// elements 0..n with element 0 = element n - 366.  Out of range: FATAL, 152.
void correctFixPoints(diagnostics_log& log, const landuse_entry& e, double startDay, double altitude,
                      std::vector<int>& corrected);
// The first fix point i in 1..n whose corrected day is negative or not before
// the day; n + 1 when there is none.  `corrected` receives the corrected days.
int findFixPoint(diagnostics_log& log, const landuse_entry& e, int dayOfYear, double startDay, double altitude,
                 std::vector<int>& corrected);

// Monthly interpolation of an old-form series (anchored on day 15 of each
// month) with the entry's month lengths.  A month outside 1..12 throws 154.
double monthlyValue(const landuse_entry& e, landuse_parameter p, int dayOfMonth, int month);

// The value of a parameter on a day of the year for one cell and land-use
// layer (row and column select the per-cell phenology state, when the entry
// has one; altitude in metres).
double valueAtDay(diagnostics_log& log, const landuse_entry& e, landuse_parameter p, int dayOfYear, int layer,
                  int row, int column, double altitude);
double valueAtDay(series_failure& failure, const landuse_entry& e, landuse_parameter p, int dayOfYear, int layer,
                  int row, int column, double altitude);
// The same for a date; monthly series of the old form take the monthly value.
double valueAtDate(diagnostics_log& log, const landuse_entry& e, landuse_parameter p, std::int64_t dayOfMonth,
                   std::int64_t month, std::int64_t year, int layer, double altitude, int row, int column);
double valueAtDate(series_failure& failure, const landuse_entry& e, landuse_parameter p, std::int64_t dayOfMonth,
                   std::int64_t month, std::int64_t year, int layer, double altitude, int row, int column);

// The day when it starts (stops) the balance vegetation period of the entry,
// -1 when it does not, 0 when the entry defines no start (stop) fix point.
int vegetationStartDay(diagnostics_log& log, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                       double altitude);
int vegetationStartDay(series_failure& failure, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                       double altitude);
int vegetationStartDay(diagnostics_log& log, const landuse_entry& e, std::int64_t dayOfMonth, std::int64_t month,
                       std::int64_t year, int layer, double altitude, int row, int column);
int vegetationStopDay(diagnostics_log& log, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                      double altitude);
int vegetationStopDay(series_failure& failure, const landuse_entry& e, int dayOfYear, int layer, int row, int column,
                      double altitude);
int vegetationStopDay(diagnostics_log& log, const landuse_entry& e, std::int64_t dayOfMonth, std::int64_t month,
                      std::int64_t year, int layer, double altitude, int row, int column);

// All parameters of one cell and land-use layer on one day.  The altitude
// correction of the fix points and the search for the day run once, at the
// first evaluation that needs them, instead of once per parameter; the
// results are those of the functions above, failures included (a failed
// correction fails every evaluation that needs it, each with its own
// messages).  The cell's phenology state must not change while the object
// is in use.  One object per thread.
class cell_day {
public:
    cell_day(const landuse_entry& e, int dayOfYear, int layer, int row, int column, double altitude);

    double valueAtDay(series_failure& failure, landuse_parameter p);
    // A date on another day than the object's is evaluated without the cache.
    double valueAtDate(series_failure& failure, landuse_parameter p, std::int64_t dayOfMonth, std::int64_t month,
                       std::int64_t year);
    int vegetationStartDay(series_failure& failure);
    int vegetationStopDay(series_failure& failure);

private:
    bool by_cell_stages() const;
    void locate(series_failure& failure);

    const landuse_entry* entry_;
    int day_;
    int layer_;
    int row_;
    int column_;
    double altitude_;
    bool located_ = false;
    int code_ = 0;  // the failure of the correction, thrown again at every use
    series_failure located_failure_;
    double start_ = -1;
    int index_ = 0;
    int wrapped_day_ = 0;
    int lower_ = 0;
    int upper_ = 0;
};

// The "n-factor" series on the uncorrected fix-point days.
double nFactorAtDay(const landuse_entry& e, int dayOfYear);
double nFactorAtDate(const landuse_entry& e, std::int64_t dayOfMonth, std::int64_t month, std::int64_t year);

}  // namespace vandra
