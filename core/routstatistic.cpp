/*
 * Writes discharge as one column per subbasin and ends the output with a table of fit measures.
 * The constructor lets zonalstatistic set up the columns, then drops one and builds observed
 * arrays that run parallel to the rest. After write_header, end_discharge_step turns the zone
 * records into a line whenever step_counter_ reaches interval_, and write_fit appends its table
 * behind those lines. A failed constructor sets mode_ to -1, which turns these three methods into
 * no-ops.
 */
#include "core/routstatistic.h"

#include <algorithm>
#include <new>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/interrupt_handling.h"
#include "app/text_format.h"
#include "core/fit_measures.h"

namespace vandra {

namespace {

constexpr const char* separator = "----------------------\n";

}  // namespace

// The base constructor has already run when the body starts, so an error or a mode_ below 1 from
// there leaves the observed arrays empty.
routstatistic::routstatistic(int& error, diagnostics_log& log, output_file_table* files, int file_count,
                             double** weights, std::int64_t weight_rows, std::int64_t weight_cols,
                             zone_records& zones, int zone_count, int statistic_code, int precision,
                             const std::string& file_name, const std::string& default_output_directory,
                             int list_code_count, const std::vector<int>& output_list,
                             const std::vector<double>& area_values)
    : zonalstatistic(error, log, files, file_count, weights, weight_rows, weight_cols, zones, zone_count,
                     statistic_code, precision, file_name, default_output_directory, list_code_count,
                     output_list) {
    if (error != 0 || mode_ < 1) return;
    // Subbasins are numbered from 1 and index area_values directly, so 3 subbasins need 4
    // elements.
    if (area_values.size() < static_cast<std::size_t>(zone_count_) + 1) {
        log << "FATAL: the area values for " << file_name_ << " are fewer than its " << zone_count_
            << " subbasins" << "[end-entry]";
        error = 1;
        mode_ = -1;
        ok_ = 0;
        return;
    }
    try {
        // No whole-area column: the line ends after the subbasins.
        columns_ -= 1;
        const std::vector<int> zone_columns = column_zones();
        // Column c takes the value of the subbasin it shows: if column 0 shows subbasin 4, it gets
        // area_values[4].
        for (std::size_t c = 0; c < zone_columns.size(); ++c)
            area_share_[c] = area_values[static_cast<std::size_t>(zone_columns[c])];
        const auto n = static_cast<std::size_t>(columns_);
        observed_values_.assign(n, 0.0);
        observed_weights_.assign(n, 0.0);
        // Copied only after area_share_ holds the routing's values, so the simulated and observed
        // blocks carry the same ones.
        observed_shares_.assign(area_share_.begin(), area_share_.begin() + columns_);
        observed_zone_numbers_.assign(zone_numbers_.begin(), zone_numbers_.begin() + columns_);
    } catch (const std::bad_alloc&) {
        log << "FATAL: no free memory in zonalstatistik::zonalstatistik " << "[end-entry]";
        error = 1;
        mode_ = -1;
        ok_ = 0;
    }
}

int routstatistic::write_header(const std::string& title, const std::string& module, output_file_table* table,
                                int table_size) {
    if (mode_ < 1) return -1;
    label_ = title + "_submodel:" + module;
    write_header_file(header_text(false));

    int index = 0;
    if (table != nullptr && columns_ > 0) {
        // The observed block goes into the record after the simulated one, so
        // both must be free and within the table.
        const int last = std::min(table_size, output_file_table::capacity);
        // Stops at the first free neighbouring pair. With last = 5 and records 1 and 3 in use, 2
        // fails because 3 is taken, and index becomes 4.
        for (int i = 1; i + 1 <= last && index == 0; ++i)
            if (!(*table)[i].in_use && !(*table)[i + 1].in_use) index = i;
        if (index != 0) {
            fill_record(*table, index, label_, area_share_, current_.data());
            fill_record(*table, index + 1, observed_title, observed_shares_, observed_values_.data());
        }
    }
    return index;
}

void routstatistic::release_statistic() {
    observed_values_ = {};
    observed_weights_ = {};
    observed_shares_ = {};
    observed_zone_numbers_ = {};
    zonalstatistic::release_statistic();
}

// With interval_ 3, the steps at counter 1 and 2 end in store_carried_sums, and the step at 3
// writes the line and sets the counter back to 0. The counter is not advanced here. An interval
// below 2 carries no sums.
void routstatistic::end_discharge_step(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
    if (mode_ < 1) return;
    if (interval_ >= 2) {
        add_carried_sums();
        if (step_counter_ != interval_) {
            store_carried_sums();
            return;
        }
    } else if (step_counter_ != interval_) {
        return;
    }
    start_line(year, month, day, hour);
    observed_last_date_ = last_date_;
    // Walks list_zone_ in step with z, comparing only the next entry, so the list has to be
    // ascending. Entries 2 and 5 match at z = 2 and z = 5; in the order 5, 2 the 2 would never
    // match.
    int next_listed = 1;
    for (int z = 1; z <= zone_count_; ++z) {
        const zone_record& r = (*zones_)[static_cast<std::size_t>(z)];
        if (has_zone_columns()) {
            current_[static_cast<std::size_t>(column_++)] = zone_mean(r);
        } else if (has_list_columns() && next_listed <= list_count_ &&
                   z == list_zone_[static_cast<std::size_t>(next_listed)]) {
            current_[static_cast<std::size_t>(column_++)] = zone_mean(r);
            ++next_listed;
        }
    }
    if (interval_ > 1) clear_carried_sums();
    step_counter_ = 0;
    append_line();
}

void routstatistic::write_fit(const fit_sums& values, const fit_sums& logarithms) {
    if (mode_ < 1) return;
    const std::vector<int> zone_columns = column_zones();
    // The sums are indexed by subbasin number, not by column: columns for subbasins 2 and 5 need 6
    // elements. Without columns nothing is needed and the rows below hold labels only.
    const std::size_t needed =
        zone_columns.empty() ? 0 : static_cast<std::size_t>(*std::max_element(zone_columns.begin(), zone_columns.end())) + 1;
    // Checked before anything is written, so sums that are too short throw without leaving half a
    // block in the output.
    for (const fit_sums* sums : {&values, &logarithms})
        for (const auto& shift : *sums)
            if (shift.size() < needed) {
                *log_ << "FATAL: write error " << file_name_ << " ! (goodness-of-fit sums for "
                      << static_cast<long long>(shift.size()) << " of " << static_cast<long long>(needed)
                      << " subbasin records)" << "[end-entry]";
                throw 18;
            }

    // Comes before the block is written, so that the discharge lines stay ahead of it.
    write_rows();
    // Lives until the method returns and so spans the opening, writing and closing.
    sigint_guard hold_off_ctrl_c;
    if (!file_.is_open()) open_statistic("a+");

    const int decimals = precision_ - 1;
    std::string text = separator;
    // Appends 21 rows to text, one per shift; shift -10 reads element 0, shift 0 element 10 and
    // shift 10 element 20. The row of shift 0 stands out by its upper-case label.
    const auto block = [&](const fit_sums& sums, const char* lower, const char* upper, auto value, bool keep) {
        for (int k = -max_shift; k <= max_shift; ++k) {
            append_printed(text, k == 0 ? upper : lower, k);
            const auto& shift = sums[static_cast<std::size_t>(k + max_shift)];
            for (int z : zone_columns) {
                const double v = value(shift[static_cast<std::size_t>(z)]);
                append_printed(text, "\t%.*lf", decimals, v);
                // Only the third call passes keep, so the zone records end up with
                // explained_variance of the plain values, not of the logarithms. Whatever these
                // two fields held before is overwritten.
                if (keep && k == 0) {
                    zone_record& r = (*zones_)[static_cast<std::size_t>(z)];
                    r[zone_field::area] = 1.0;
                    r[zone_field::cell_count] = v;
                }
            }
            text += '\n';
        }
        text += separator;
    };
    block(values, "lin. R-square\t%d", "LIN. R-SQUARE\t%d", nash_sutcliffe, false);
    block(logarithms, "log. R-square\t%d", "LOG. R-SQUARE\t%d", nash_sutcliffe, false);
    block(values, "coeff.var.lin\t%d", "COEFF.VAR.LIN\t%d", explained_variance, true);
    block(logarithms, "coeff.var.log\t%d", "COEFF.VAR.LOG\t%d", explained_variance, false);
    write_text(text, 3);
    close_statistic();
}

}  // namespace vandra
