/*
 * Gathers weighted sums per zone, turns them into means or interval sums, and appends these as
 * text lines to a statistic file. The constructor decodes the statistic code and fixes the
 * columns; after that the cells of a step go into the caller's zone table, end_step adds the sums
 * carried over from earlier steps, and at the end of an interval a line goes into pending_.
 * write_rows puts the waiting lines into the file as one block. The constructor reports failure
 * through its error argument, while the later methods log a FATAL entry and throw an int. A mode_
 * below 1 marks the statistic as off.
 */
#include "core/zonalstatistic.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "app/text_format.h"

namespace vandra {

namespace {

constexpr double no_weight = -9999.0;

}  // namespace

zonalstatistic::zonalstatistic(int& error, diagnostics_log& log, output_file_table* /*files*/, int /*file_count*/,
                               double** weights, std::int64_t weight_rows, std::int64_t weight_cols,
                               zone_records& zones, int zone_count, int statistic_code, int precision,
                               const std::string& file_name, const std::string& default_output_directory,
                               int list_code_count, const std::vector<int>& output_list)
    : log_(&log) {
    error = 0;
    // Switched off is not a failure: ok_ becomes 1 while mode_ stays at -1, and that value makes
    // the later calls return early.
    if (statistic_code <= 1000) {
        ok_ = 1;
        return;
    }
    const auto fail = [&] {
        error = 1;
        mode_ = -1;
        ok_ = 0;
    };
    try {
        // Code 2024 gives mode 2 with an interval of 24 steps. Code 3000 gives an interval of 0
        // and is refused, as is 7001 for its mode.
        const int mode = statistic_code / 1000;
        const int interval = statistic_code % 1000;
        file_name_ = prefix_directory(default_output_directory, file_name);
        if (mode < 1 || mode > 6 || interval < 1) {
            log << "FATAL: wrong statistic code " << statistic_code << " for " << file_name_
                << " (mode 1 to 6 times 1000 plus an interval of 1 to 999 steps)" << "[end-entry]";
            fail();
            return;
        }
        if (file_name_.size() > max_file_name_length) {
            log << "FATAL: the name of the statistic file " << file_name_ << " is longer than "
                << static_cast<int>(max_file_name_length) << " characters!" << "[end-entry]";
            fail();
            return;
        }
        // Record 0 and element 0 exist besides the counted ones, hence the + 1. The loops below
        // index both tables without checking again.
        if (zone_count < 0 || zones.size() < static_cast<std::size_t>(zone_count) + 1 || list_code_count < 0 ||
            (list_code_count > 0 && output_list.size() < static_cast<std::size_t>(list_code_count) + 1)) {
            log << "FATAL: the zone table or the output list for " << file_name_
                << " is shorter than its count" << "[end-entry]";
            fail();
            return;
        }
        // Must be set before column_zones, has_zone_columns and has_list_columns are called, since
        // these choose by mode_.
        mode_ = mode;
        interval_ = interval;
        zones_ = &zones;
        zone_count_ = zone_count;
        weights_ = weights;
        // Without a weight grid both bounds are 0, so the range test in add_cell fails before
        // weights_ is dereferenced.
        weight_rows_ = weights != nullptr ? weight_rows : 0;
        weight_cols_ = weights != nullptr ? weight_cols : 0;
        precision_ = precision;

        // No more codes are used than there are zones; codes beyond that number get no column.
        list_count_ = std::min(list_code_count, zone_count);
        output_list_.assign(output_list.begin(),
                            output_list.begin() + (list_code_count > 0 ? list_code_count + 1 : 0));
        list_zone_.assign(static_cast<std::size_t>(list_count_) + 1, 0);
        for (int i = 1; i <= list_count_; ++i) {
            const int code = output_list_[static_cast<std::size_t>(i)];
            int found = 0;
            // The search for code i starts at record i, which relies on codes and zone numbers
            // both ascending. With codes 3, 7 and zones 1, 3, 7, code 3 is found at record 2, and
            // code 7, searched from record 2, at record 3.
            for (int j = i; j <= zone_count_ && found == 0; ++j)
                if (zones[static_cast<std::size_t>(j)][zone_field::number] == static_cast<double>(code)) found = j;
            if (found == 0) {
                log << "\n\n ------ error ------\n\n there is a code in the output list which no zone exists for ("
                    << code << ")" << "[end-entry]";
                fail();
                return;
            }
            list_zone_[static_cast<std::size_t>(i)] = found;
        }

        // Modes 1 and 3 have the whole-area column only, but their write
        // report is reckoned with lines of two values.
        const std::vector<int> zone_columns = column_zones();
        // The last column is the whole area, in every mode.
        columns_ = static_cast<int>(zone_columns.size()) + 1;
        const std::int64_t reckoned_columns = has_zone_columns() || has_list_columns() ? columns_ : 2;
        // Mode 2 with three zones has 4 columns, so a line counts as 4 * 8 + 32 = 64 bytes and
        // 32768 lines fit. Mode 1 counts 48 bytes and gets 43690 lines. The lower limit of 1 keeps
        // very wide lines writable one at a time.
        row_capacity_ = std::max<std::int64_t>(1, buffer_bytes / (reckoned_columns * 8 + 32));

        current_.assign(static_cast<std::size_t>(columns_), 0.0);
        // The loop below overwrites the zone columns, so the whole-area column at the end keeps
        // share 1 and number 0.
        area_share_.assign(static_cast<std::size_t>(columns_), 1.0);
        zone_numbers_.assign(static_cast<std::size_t>(columns_), 0.0);
        for (std::size_t c = 0; c < zone_columns.size(); ++c) {
            const zone_record& r = zones[static_cast<std::size_t>(zone_columns[c])];
            area_share_[c] = r[zone_field::share];
            zone_numbers_[c] = r[zone_field::number];
        }
        // Clears the sums in the caller's table, including record 0; zone number and share stay as
        // they are.
        for (int z = 0; z <= zone_count_; ++z) {
            zone_record& r = zones[static_cast<std::size_t>(z)];
            r[zone_field::area] = r[zone_field::cell_count] = r[zone_field::weight] = 0.0;
        }
        // With an interval of 1 these stay empty, and the methods that add or store carried sums
        // return before indexing them.
        if (interval_ > 1) {
            saved0_.assign(static_cast<std::size_t>(zone_count_) + 1, 0.0);
            saved1_.assign(static_cast<std::size_t>(zone_count_) + 1, 0.0);
            saved4_.assign(static_cast<std::size_t>(zone_count_) + 1, 0.0);
        }
        ok_ = 1;
    } catch (const std::bad_alloc&) {
        log << "FATAL: no free memory in zonalstatistik::zonalstatistik " << "[end-entry]";
        fail();
    } catch (int) {
        fail();
    }
}

// Detaches the output-file records but writes nothing. Lines still waiting need release_statistic
// before destruction.
zonalstatistic::~zonalstatistic() { unregister(); }

// The order given here is the order of the columns in the header, and end_step has to fill
// current_ in the same order.
std::vector<int> zonalstatistic::column_zones() const {
    std::vector<int> z;
    if (has_zone_columns()) {
        for (int j = 1; j <= zone_count_; ++j) z.push_back(j);
    } else if (has_list_columns()) {
        for (int i = 1; i <= list_count_; ++i) z.push_back(list_zone_[static_cast<std::size_t>(i)]);
    }
    return z;
}

void zonalstatistic::open_statistic(const char* mode) {
    if (!file_.open(file_name_, mode)) open_failed();
}

void zonalstatistic::close_statistic() {
    // Lets callers close without knowing whether the file is open.
    if (!file_.is_open()) return;
    if (!file_.close()) close_failed();
}

void zonalstatistic::open_failed() const {
    *log_ << "FATAL: error opening \n" << file_name_ << file_failure_text(file_name_, file_.error()) << "[end-entry]";
    throw 15;
}

void zonalstatistic::close_failed() const {
    *log_ << "FATAL: cannot close " << file_name_ << file_failure_text(file_name_, file_.error()) << "[end-entry]";
    throw 16;
}

void zonalstatistic::write_failed(int place) {
    // Read before the close, so that the report gives the reason of the failed write and not the
    // outcome of closing.
    const int err = file_.error();
    file_.close();
    *log_ << "FATAL: write error " << file_name_ << " ! (" << place << ")" << file_failure_text(file_name_, err)
          << "[end-entry]";
    throw 18;
}

void zonalstatistic::write_text(const std::string& text, int place) {
    if (!file_.write(text)) write_failed(place);
}

void zonalstatistic::write_rows() {
    if (mode_ < 1 || rows_ == 0) return;
    sigint_guard hold_off_ctrl_c;
    // The report stays open while the block is written; a failure ends it
    // first, so that the FATAL is an entry of its own.
    *log_ << "write " << file_name_;
    // Appending keeps the header and the earlier blocks in place.
    if (!file_.open(file_name_, "a+")) {
        *log_ << "[end-entry]";
        open_failed();
    }
    if (!file_.write(pending_)) {
        *log_ << "[end-entry]";
        write_failed(2);
    }
    if (!file_.close()) {
        *log_ << "[end-entry]";
        close_failed();
    }
    // A nominal size, 8 bytes for each value and 32 for each line, not the length of the text. Ten
    // lines of 4 columns are reported as 640 bytes.
    const long long bytes = (static_cast<long long>(columns_) * 8 + 32) * rows_;
    *log_ << "(" << bytes << " of " << static_cast<long long>(buffer_bytes) << " buffer-bytes)" << "[end-entry]";
    // Reached after the block is written and the file closed. When one of these steps throws, the
    // lines stay in pending_ and rows_ keeps their number.
    rows_ = 0;
    column_ = 0;
    pending_.clear();
}

// Zone 0 is accepted and accumulates in record 0, but end_step starts at record 1, so such cells
// enter neither a zone column nor the whole-area value.
void zonalstatistic::add_cell(std::int64_t row, std::int64_t col, int zone, double value, double weight) {
    if (mode_ < 1 || zone < 0 || zone > zone_count_) return;
    zone_record& r = (*zones_)[static_cast<std::size_t>(zone)];
    // Takes the contribution weight without the cell's own weight. zone_mean uses this sum just to
    // see whether the zone received anything.
    r[zone_field::area] += weight;
    if (row >= 1 && row <= weight_rows_ && col >= 1 && col <= weight_cols_ && weights_[row] != nullptr &&
        weights_[row][col] > no_weight) {
        const double w = weights_[row][col];
        // The field named cell_count holds the weighted sum of values, and weight holds its
        // divisor. Values 10 and 20 with grid weights 0.5 and 1 and contribution weight 1 give 25
        // / 1.5 = 16.67.
        r[zone_field::weight] += w * weight;
        r[zone_field::cell_count] += value * w * weight;
    } else {
        r[zone_field::cell_count] += value * weight;
        r[zone_field::weight] += weight;
    }
}

void zonalstatistic::add_row_sums(const row_zone_sums& sums, int quantity) {
    if (mode_ < 1) return;
    sums.add_to(*zones_, quantity);
}

// Has to come before the cells of each step: end_step leaves its sums, carried ones included, in
// the zone table, and they would be counted twice. The counter raised here tells end_step when the
// interval is complete.
void zonalstatistic::begin_step() {
    if (mode_ < 1) return;
    for (int z = 0; z <= zone_count_; ++z) {
        zone_record& r = (*zones_)[static_cast<std::size_t>(z)];
        r[zone_field::area] = r[zone_field::cell_count] = r[zone_field::weight] = 0.0;
    }
    ++step_counter_;
}

void zonalstatistic::add_carried_sums() {
    if (interval_ <= 1) return;
    // A sum over the interval keeps the weights of the current step alone, so
    // the quotient becomes the sum of the step means.
    const bool sum = is_sum_mode();
    // Take an interval of 2, a zone with weight 2 in both steps and value sums of 6 and 10. A mean
    // mode gives (6 + 10) / (2 + 2) = 4; a sum mode gives 16 / 2 = 8, which is 3 + 5.
    for (int z = 1; z <= zone_count_; ++z) {
        const auto i = static_cast<std::size_t>(z);
        zone_record& r = (*zones_)[i];
        if (!sum) {
            r[zone_field::area] += saved0_[i];
            r[zone_field::weight] += saved4_[i];
        }
        r[zone_field::cell_count] += saved1_[i];
    }
}

// Overwrites rather than adds, because add_carried_sums has already put the earlier steps into the
// zone table. Called without it, the earlier steps of the interval would be lost.
void zonalstatistic::store_carried_sums() {
    if (interval_ <= 1) return;
    for (int z = 1; z <= zone_count_; ++z) {
        const auto i = static_cast<std::size_t>(z);
        const zone_record& r = (*zones_)[i];
        saved0_[i] = r[zone_field::area];
        saved1_[i] = r[zone_field::cell_count];
        saved4_[i] = r[zone_field::weight];
    }
}

void zonalstatistic::clear_carried_sums() {
    std::fill(saved0_.begin(), saved0_.end(), 0.0);
    std::fill(saved1_.begin(), saved1_.end(), 0.0);
    std::fill(saved4_.begin(), saved4_.end(), 0.0);
}

double zonalstatistic::zone_mean(const zone_record& r) {
    // Divided by the weight actually counted: contributions without weight
    // (zero weights) give no value rather than a division by zero.
    return r[zone_field::area] > 0 && r[zone_field::weight] > 0
               ? r[zone_field::cell_count] / r[zone_field::weight]
               : 0.0;
}

void zonalstatistic::start_line(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
    column_ = 0;
    // Counted before the line is formatted, so the capacity check in append_line includes it.
    ++rows_;
    last_date_ = {year, month, day, hour};
}

void zonalstatistic::end_step(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
    if (mode_ < 1) return;
    add_carried_sums();
    // With an interval of 24, steps 1 to 23 just carry their sums on, and step 24 produces the
    // line.
    const bool line = step_counter_ == interval_;
    if (line) start_line(year, month, day, hour);

    double sum_values = 0.0, sum_weights = 0.0;
    int next_listed = 1;
    for (int z = 1; z <= zone_count_; ++z) {
        const zone_record& r = (*zones_)[static_cast<std::size_t>(z)];
        if (line) {
            if (has_zone_columns()) {
                // column_ starts at 0 for each line and moves on with each value, so zones are
                // placed by their order in the table.
                current_[static_cast<std::size_t>(column_++)] = zone_mean(r);
            } else if (has_list_columns() && next_listed <= list_count_ &&
                       r[zone_field::number] ==
                           static_cast<double>(output_list_[static_cast<std::size_t>(next_listed)])) {
                current_[static_cast<std::size_t>(column_++)] = zone_mean(r);
                ++next_listed;
            }
        }
        sum_values += r[zone_field::cell_count];
        sum_weights += r[zone_field::weight];
    }
    // The quotient of the totals, not the mean of the zone means. A zone with mean 2 and weight 1
    // and another with mean 5 and weight 3 give 17 / 4 = 4.25.
    const double whole_area = sum_weights > 0 ? sum_values / sum_weights : 0.0;
    store_carried_sums();
    if (line) {
        current_[static_cast<std::size_t>(column_++)] = whole_area;
        // Comes after store_carried_sums, which has just saved the finished interval; otherwise
        // that interval would run on into the next.
        if (interval_ > 1) clear_carried_sums();
        // Reset before append_line, which can throw when a full buffer has to be written.
        step_counter_ = 0;
        append_line();
    }
}

void zonalstatistic::append_line() {
    append_printed(pending_, "%2ld\t%2ld\t%2ld\t%2ld", static_cast<long>(last_date_[0]),
                  static_cast<long>(last_date_[1]), static_cast<long>(last_date_[2]),
                  static_cast<long>(last_date_[3]));
    for (int c = 0; c < columns_; ++c) {
        const double v = current_[static_cast<std::size_t>(c)];
        pending_ += '\t';
        // A precision of 99 or more prints six significant digits, so 12.345678 becomes 12.3457.
        // Smaller values are numbers of decimals: 2 gives 12.35.
        if (precision_ >= wide_precision)
            append_general(pending_, v, 6);
        else
            append_fixed(pending_, v, precision_);
    }
    pending_ += '\n';
    if (rows_ >= row_capacity_) write_rows();
}

// Builds three lines with matching columns: zone numbers, the label, and area shares. label_ has
// to be set beforehand. Zones 3 and 7 give the four date columns, then "3" and "7" in quotes, then
// tot_average.
std::string zonalstatistic::header_text(bool with_total) const {
    const std::vector<int> zone_columns = column_zones();
    std::string text = "YY\tMM\tDD\tHH";
    for (std::size_t c = 0; c < zone_columns.size(); ++c) append_printed(text, "\t\"%.0lf\"", zone_numbers_[c]);
    text += with_total ? "\ttot_average\n" : "\n";
    text += label_;
    text += '\n';
    text += "--\t--\t--\t--";
    for (std::size_t c = 0; c < zone_columns.size(); ++c) append_printed(text, "\t%.7lf", area_share_[c]);
    text += with_total ? "\t1.0000\n" : "\n";
    return text;
}

void zonalstatistic::write_header_file(const std::string& text) {
    sigint_guard hold_off_ctrl_c;
    close_statistic();
    // Mode "w" empties an existing file, so the header must be written before the first block of
    // lines.
    open_statistic("w");
    write_text(text, 1);
    close_statistic();
}

void zonalstatistic::fill_record(output_file_table& table, int index, const std::string& label,
                                 const std::vector<double>& shares, const double* values) {
    output_file_record& rec = table[index];
    rec.in_use = true;
    rec.file_name = file_name_;
    rec.label = label;
    rec.mode = mode_;
    rec.interval = interval_;
    rec.precision = precision_;
    rec.zone_count = zone_count_;
    rec.column_count = columns_;
    rec.area_shares.assign(shares.begin(), shares.begin() + columns_);
    rec.zone_numbers.assign(zone_numbers_.begin(), zone_numbers_.begin() + columns_);
    // A plain pointer into this statistic's values, which follows each new line without a copy. It
    // holds while current_ keeps its storage, and unregister must clear it before that is freed.
    rec.current_values = values;
    // The index list belongs to one table at a time, so records in a different table are detached
    // first.
    if (registered_table_ != nullptr && registered_table_ != &table) unregister();
    registered_table_ = &table;
    registered_.push_back(index);
}

// Clears just the value pointers. The records stay marked in use and keep their name, label and
// shares.
void zonalstatistic::unregister() {
    if (registered_table_ == nullptr) return;
    for (int index : registered_) (*registered_table_)[index].current_values = nullptr;
    registered_.clear();
    registered_table_ = nullptr;
}

int zonalstatistic::write_header(const std::string& title, const std::string& module, output_file_table* table,
                                 int table_size) {
    if (mode_ < 1) return -1;
    label_ = title + "_submodel:" + module;
    const std::string text = header_text(true);

    // Written before a record is taken, so a file that cannot be created leaves the table
    // untouched.
    write_header_file(text);
    int index = 0;
    if (table != nullptr && columns_ > 0) {
        // The caller's size is capped at the table's capacity. The search ends at the first free
        // record, and index stays 0 when there is none.
        const int last = std::min(table_size, output_file_table::capacity);
        for (int i = 1; i <= last && index == 0; ++i)
            if (!(*table)[i].in_use) index = i;
        if (index != 0) fill_record(*table, index, label_, area_share_, current_.data());
    }
    return index;
}

void zonalstatistic::release_statistic() {
    if (ok_ != 0 && mode_ >= 1) {
        // A write that fails here throws before anything is freed; the destructor then still
        // detaches the records.
        write_rows();
        close_statistic();
    }
    // Must come before current_ is given up below, since the registered records point into it.
    unregister();
    // From here on the statistic is off, so a second release writes nothing.
    mode_ = -1;
    zones_ = nullptr;
    weights_ = nullptr;
    output_list_ = {};
    list_zone_ = {};
    current_ = {};
    area_share_ = {};
    zone_numbers_ = {};
    saved0_ = {};
    saved1_ = {};
    saved4_ = {};
}

}  // namespace vandra
