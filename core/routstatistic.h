#pragma once
// The discharge statistic of the routing: one line per output interval with
// the routed discharge of each subbasin (no whole-area column), a header
// whose area line carries a value per subbasin given by the routing, and at
// the end of the run the goodness-of-fit block against the observed
// discharge for time shifts of -10 to +10 steps.
//
// The routing fills the zone records itself each step (begin_step, then the
// fields [0], [1], [4]) and calls end_discharge_step; it also builds the fit
// sums that write_fit evaluates.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fit_measures.h"
#include "core/zonalstatistic.h"

namespace vandra {

// Per shift k (-10..+10, at index k + 10) the sums of subbasins 1..zone_count
// (element 0 unused).
using fit_sums = std::array<std::vector<fit_sum>, 21>;

class routstatistic : public zonalstatistic {
public:
    static constexpr int max_shift = 10;
    static constexpr const char* observed_title = "observed Runoff";

    // As zonalstatistic; area_values holds per subbasin (1..zone_count,
    // element 0 unused) the value of the header's area line.  A shorter table
    // is refused (error 1).
    routstatistic(int& error, diagnostics_log& log, output_file_table* files, int file_count, double** weights,
                  std::int64_t weight_rows, std::int64_t weight_cols, zone_records& zones, int zone_count,
                  int statistic_code, int precision, const std::string& file_name,
                  const std::string& default_output_directory, int list_code_count,
                  const std::vector<int>& output_list, const std::vector<double>& area_values);

    // Header of the discharge file.  Registers the simulated block and, in the
    // record after it, the observed block: the first pair of free records in
    // 1..table_size.  Returns the first of them, 0 when there is no free pair
    // or no column, -1 when the statistic is off.
    int write_header(const std::string& title, const std::string& module, output_file_table* table,
                     int table_size) override;
    void release_statistic() override;
    // Appends the goodness-of-fit block from the sums of the values and of
    // their logarithms, then closes the file.  The coefficient of variation
    // of the values at shift 0 also goes into each column subbasin's zone
    // record ([0] = 1, [1] = the value).  Sums that do not cover every column
    // subbasin: "FATAL: write error ..." and 18.
    virtual void write_fit(const fit_sums& values, const fit_sums& logarithms);
    // Aggregates a step of discharge; at the end of an interval appends a line.
    virtual void end_discharge_step(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);

    // The observed block, per column; the routing fills values and weights.
    std::vector<double>& observed_values() { return observed_values_; }
    std::vector<double>& observed_weights() { return observed_weights_; }
    const std::vector<double>& observed_shares() const { return observed_shares_; }
    const std::vector<double>& observed_zone_numbers() const { return observed_zone_numbers_; }
    const std::array<std::int64_t, 4>& observed_last_date() const { return observed_last_date_; }

private:
    std::vector<double> observed_values_, observed_weights_, observed_shares_, observed_zone_numbers_;
    std::array<std::int64_t, 4> observed_last_date_{};
};

}  // namespace vandra
