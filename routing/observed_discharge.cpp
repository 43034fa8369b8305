/*
 * Holds a sliding window of observed discharge rows around the run's step, so that simulated
 * values can be paired with observations of earlier, equal and later times. The constructor finds
 * the start date and fills the slots from current on; begin_step compares the window with the
 * run's date, and advance shifts it by one row and reads the next. step_ is the time of slot
 * current, and each other slot stands for a multiple of dt before or after it. A row whose date
 * does not fit its slot is logged and marked invalid, and value then gives no_value.
 */
#include "routing/observed_discharge.h"

#include <chrono>
#include <cmath>

#include "app/diagnostics_log.h"

namespace vandra {

namespace {

constexpr const char* format_fault_end =
    " or before \n(e.g. due to wrong formatting or wrong number of columns or start date not found)";

// Days are checked only against 31, whatever the month.
bool plausible(const step_date& d) { return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31; }

// The date of a count of civil minutes, hour 0 written as hour 24 of the day
// before when the file writes its hours so.
step_date date_of(std::int64_t minutes, bool hour_24) {
    using namespace std::chrono;
    // Rounds down for negative counts too: -1 gives day -1 and a rest of 1439. The count must
    // start at midnight of 1970-01-01, as sys_days does.
    std::int64_t days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    std::int64_t rest = minutes - days * 1440;
    // With hour_24 a count of 2880 becomes hour 24 of day 1 instead of hour 0 of day 2.
    if (hour_24 && rest == 0) {
        days -= 1;
        rest = 1440;
    }
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            rest / 60};
}

}  // namespace

observed_discharge::observed_discharge(diagnostics_log& log, const std::string& file_name, const step_date& start,
                                       double dt)
    : log_(log), file_name_(file_name), dt_(dt), window_(rows) {
    const auto fault = [&](std::int64_t row) {
        log_ << "FATAL: error analysing or reading " << file_name_ << " at row " << static_cast<long long>(row)
             << format_fault_end << "[end-entry]";
        throw 203;
    };
    try {
        file_ = std::make_unique<series_file>(file_name_, 0, static_cast<std::int64_t>(buffer_bytes));
    } catch (int) {
        fault(1);
    }
    // A file that cannot be opened is no fault. The constructor leaves before opened_ is set, the
    // flag that advance checks before reading.
    if (file_->state() == series_file::open_failed) return;
    if (file_->state() == series_file::broken) fault(file_->line_number());
    opened_ = true;
    columns_ = static_cast<int>(file_->values_per_line());
    step_ = civil_minutes(start);

    // To the row of the start date; a file that does not hold it gives no pairs.
    bool found = false;
    for (;;) {
        observed_row r;
        read_current(r);
        if (!plausible(r.date)) fault(file_->line_number());
        // The reader is not moved on after a match, so the loop below reads the same row again
        // into slot current.
        if (civil_minutes(r.date) == step_) {
            found = true;
            break;
        }
        file_->next_record();
        if (file_->state() == series_file::broken) fault(file_->line_number());
        if (file_->state() == series_file::past_last) break;
    }
    past_end_ = !found;
    for (int r = current; r < rows; ++r) {
        observed_row& row = window_[static_cast<std::size_t>(r)];
        // Once the file has ended, the remaining slots stay unfilled.
        if (past_end_) continue;
        read_current(row);
        file_->next_record();
        if (file_->state() == series_file::broken) fault(file_->line_number());
        if (file_->state() == series_file::past_last) {
            log_ << "INFO: end of discharge file reached!" << "[end-entry]";
            past_end_ = true;
        }
    }
    for (int r = current; r < rows; ++r) {
        observed_row& row = window_[static_cast<std::size_t>(r)];
        if (!row.valid) continue;
        // With dt = 60, slot current + 2 must be dated 120 minutes after the start.
        const std::int64_t expected = step_ + static_cast<std::int64_t>(std::llround((r - current) * dt_));
        if (civil_minutes(row.date) != expected) {
            mismatch(row, expected);
        }
    }
}

// Copies the reader's current row without moving it; callers move it afterwards. Values are stored
// from index 1, matching the column numbers, and index 0 keeps no_value. last_date_ also follows
// the rows passed over in the search, so the end-of-file message can name the file's last date.
void observed_discharge::read_current(observed_row& row) {
    std::int64_t y = 0, m = 0, d = 0, h = 0;
    file_->record_date(y, m, d, h);
    if (y < 1000) y += 1900;
    row.date = {y, m, d, h};
    last_date_ = row.date;
    row.values.assign(static_cast<std::size_t>(columns_) + 1, series_file::no_value);
    for (int c = 1; c <= columns_; ++c) row.values[static_cast<std::size_t>(c)] = file_->record_value(c - 1);
    row.valid = true;
}

void observed_discharge::mismatch(observed_row& row, std::int64_t expected) {
    // The expected date is written in the row's own style, with hour 24 if the row uses it.
    log_ << "WARNING: observed discharge in " << file_name_ << ": a row dated " << date_text(row.date)
         << " stands where the row of " << date_text(date_of(expected, row.date.hour == 24))
         << " belongs; it is not used" << "[end-entry]";
    row.valid = false;
}

// r must lie within the window and is not checked; a column outside 1 to columns_ gives no_value.
double observed_discharge::value(int r, int column) const {
    const observed_row& row = window_[static_cast<std::size_t>(r)];
    if (!row.valid || column < 1 || column > columns_) return series_file::no_value;
    return row.values[static_cast<std::size_t>(column)];
}

bool observed_discharge::begin_step(const step_date& date) {
    const std::int64_t now = civil_minutes(date);
    if (now != step_) {
        // The run's step is not the one the window stands at: no row fits.
        for (int r = 0; r < rows; ++r) {
            observed_row& row = window_[static_cast<std::size_t>(r)];
            if (row.valid) mismatch(row, now + static_cast<std::int64_t>(std::llround((r - current) * dt_)));
        }
        step_ = now;
    }
    bool any = false;
    for (const observed_row& row : window_) any = any || row.valid;
    // An empty window is reported only once the file is exhausted, and then at each step.
    if (!any && past_end_) {
        const step_date& last = last_date_;
        log_ << "INFO: observed runoff: actual date " << date.day << "." << date.month << "." << date.year << " "
             << date.hour << "h not found (end of discharge file at " << last.day << "." << last.month << "." << last.year
             << ", " << last.hour << "h)" << "[end-entry]";
    }
    return any;
}

void observed_discharge::advance() {
    for (int r = 0; r + 1 < rows; ++r) window_[static_cast<std::size_t>(r)] = std::move(window_[static_cast<std::size_t>(r) + 1]);
    observed_row& row = window_[rows - 1];
    // The last slot is reset because moving its row out does not clear the valid flag; with
    // nothing left to read, it would pass for a row again.
    row = observed_row{};
    step_ += static_cast<std::int64_t>(std::llround(dt_));
    if (!opened_ || past_end_) return;
    read_current(row);
    // The row has been copied before the reader moves, so reaching the end here still leaves it
    // usable; past_end_ only stops the next reading.
    file_->next_record();
    if (file_->state() == series_file::broken) {
        log_ << "FATAL: error analysing or reading " << file_name_ << " at row "
             << static_cast<long long>(file_->line_number()) << format_fault_end << "[end-entry]";
        throw 203;
    }
    if (file_->state() == series_file::past_last) {
        log_ << "INFO: end of discharge file reached!" << "[end-entry]";
        past_end_ = true;
    }
    const std::int64_t expected = step_ + static_cast<std::int64_t>(std::llround((rows - 1 - current) * dt_));
    // An implausible date only costs this row, whereas in the constructor it ends with 203. It is
    // tested first, so that such a date is not converted to minutes.
    if (!plausible(row.date) || civil_minutes(row.date) != expected) {
        mismatch(row, expected);
    }
}

void add_window_pairs(const observed_discharge& window, const std::vector<int>& column,
                      const std::vector<double>& simulated, std::array<std::vector<fit_sum>, 21>& values,
                      std::array<std::vector<fit_sum>, 21>& logarithms) {
    for (std::size_t i = 1; i < column.size() && i < simulated.size(); ++i) {
        // A column below 1 means that there is no observation for this element. Missing
        // observations are not filtered here but passed on as no_value.
        if (column[i] < 1) continue;
        for (int r = 0; r < observed_discharge::rows; ++r) {
            const auto k = static_cast<std::size_t>(r);
            add_fit_pair(values[k][i], logarithms[k][i], simulated[i], window.value(r, column[i]));
        }
    }
}

}  // namespace vandra
