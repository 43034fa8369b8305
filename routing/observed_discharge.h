#pragma once
// Observed discharge beside the routed one: a table of one row per step
// (year, month, day, hour, then a column per gauge) read through a window of
// 21 rows around the step.  Row r holds the observation r - 10 steps after
// the step; row 10 is dated at the step itself (the first step is dated at
// the model start).  Shift k of the fit pairs the simulated value of the
// step with the observation k steps later, so a simulation that lags the
// observations by two steps fits best at shift -2.
//
// Every row knows whether it holds an observation: the rows before the
// first row and those after the last row of the file are padding and never
// count.  A row whose date is not the one its place in the window asks for
// is not used (WARNING naming both dates).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fit_measures.h"
#include "core/series_file.h"
#include "routing/step_date.h"

namespace vandra {

class diagnostics_log;

// One row of the window: the file's values from column 1 on (index 0 unused).
struct observed_row {
    bool valid = false;
    step_date date;
    std::vector<double> values;
};

class observed_discharge {
public:
    static constexpr int rows = 21;
    static constexpr int current = 10;
    static constexpr double buffer_bytes = 1000000;

    // Opens the file and fills the window for the step dated `start`.  Not
    // opened: opened() is false (the caller logs the INFO).  A malformed
    // file: its FATAL entry, then 203.
    observed_discharge(diagnostics_log& log, const std::string& file_name, const step_date& start, double dt);

    bool opened() const { return opened_; }
    int columns() const { return columns_; }
    // The observation of row r at a column (1..columns), or -9999 when the
    // row holds none there.
    double value(int r, int column) const;
    const observed_row& row(int r) const { return window_[static_cast<std::size_t>(r)]; }

    // Checks the rows against the step's date (rows dated otherwise lose
    // their flag, with a WARNING each); false when the file has ended for
    // good, with its INFO line.
    bool begin_step(const step_date& date);
    // Moves the window one row on: the next row of the file enters at row 20.
    void advance();

private:
    void read_current(observed_row& row);
    void mismatch(observed_row& row, std::int64_t expected);

    diagnostics_log& log_;
    std::string file_name_;
    double dt_ = 1440;
    std::unique_ptr<series_file> file_;
    bool opened_ = false;
    bool past_end_ = false;  // the reader has given its last row
    int columns_ = 0;
    step_date last_date_;    // of the last row read
    std::int64_t step_ = 0;  // civil minutes of the step the window stands at
    std::vector<observed_row> window_;
};

// The fit sums of every shift and subbasin: simulated[i] of subbasin i is
// paired, for every shift row r of the window, with the observation of row
// r at the subbasin's column (column[i], 0: none).
void add_window_pairs(const observed_discharge& window, const std::vector<int>& column,
                      const std::vector<double>& simulated, std::array<std::vector<fit_sum>, 21>& values,
                      std::array<std::vector<fit_sum>, 21>& logarithms);

}  // namespace vandra
