#pragma once
// The statistic file of one grid quantity: per output interval one line with
// the date and the mean (or sum) of the quantity over each zone and over the
// whole area.
//
// Statistic code = mode * 1000 + interval.  Codes up to 1000 switch the
// statistic off (every operation returns at once).  Modes:
//   1 mean over the interval, whole area only      2 the same, every zone too
//   3 sum over the interval, whole area only       4 the same, every zone too
//   5 mean, the zones of the output list and the whole area
//   6 sum,  the zones of the output list and the whole area
// A sum over the interval is the sum of the step means.
//
// Use per step: begin_step, add_cell for every cell, end_step; write_header
// once after construction; release_statistic at the end.  Lines wait in a
// buffer of about 2 MB (row_capacity lines) and are appended to the file in
// one block when it is full, on write_rows and on release; the file is open
// only while a block is written, so any number of statistics can exist at
// once.  Ctrl-C is held off while the file is written.
//
// The statistic accumulates in the caller's zone table (fields [0], [1], [4]
// of every record; see core/zone_record.h), which must outlive it and keep
// zone_count + 1 records.  The output-file table a header is registered in
// must outlive the statistic too.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/grid_file.h"
#include "core/row_zone_sums.h"
#include "core/zone_record.h"

namespace vandra {

class diagnostics_log;
class output_file_table;

class zonalstatistic {
public:
    static constexpr std::int64_t buffer_bytes = 2097152;  // the size the write report is reckoned in
    static constexpr std::size_t max_file_name_length = 1200;
    static constexpr int wide_precision = 99;  // precision from here on: "%.6g"

    // error: 0 on success, 1 on any failure (after its message; nothing is
    // thrown).  files and file_count are not used here.  weights: optional
    // grid of cell weights (rows 1..weight_rows, columns 1..weight_cols); a
    // weight counts when above -9999.  output_list: element 0 unused, codes
    // 1..list_code_count in ascending order.  A relative file name is put into
    // default_output_directory.  Refused (error 1): a mode outside 1..6 or an
    // interval of 0, a listed code without a zone, tables shorter than their
    // counts, a file name longer than max_file_name_length.
    zonalstatistic(int& error, diagnostics_log& log, output_file_table* files, int file_count, double** weights,
                   std::int64_t weight_rows, std::int64_t weight_cols, zone_records& zones, int zone_count,
                   int statistic_code, int precision, const std::string& file_name,
                   const std::string& default_output_directory, int list_code_count,
                   const std::vector<int>& output_list);
    virtual ~zonalstatistic();

    zonalstatistic(const zonalstatistic&) = delete;
    zonalstatistic& operator=(const zonalstatistic&) = delete;

    // Opens the file with an fopen mode; "FATAL: error opening \n<name>" and 15.
    virtual void open_statistic(const char* mode);
    // Closes the file when open; "FATAL: cannot close <name>" and 16.
    virtual void close_statistic();
    // Appends the buffered lines to the file ("a+") and reports them
    // ("write <name>(<bytes> of 2097152 buffer-bytes)"); nothing when none
    // wait.  Throws 15 file not opened, 18 not written, 16 not closed.
    virtual void write_rows();
    // One cell of zone record `zone` (1..zone_count) with value and contribution weight.
    virtual void add_cell(std::int64_t row, std::int64_t col, int zone, double value, double weight);
    // The weight the statistic gives a cell of its own: its weight grid's value where that is above -9999, else 1.
    double cell_weight(std::int64_t row, std::int64_t col) const {
        if (row >= 1 && row <= weight_rows_ && col >= 1 && col <= weight_cols_ && weights_[row] != nullptr &&
            weights_[row][col] > -9999.0)
            return weights_[row][col];
        return 1.0;
    }
    // The row of the weight grid cell_weight takes for `row`; null where every cell of the row weighs 1.
    const double* weight_row(std::int64_t row) const {
        return row >= 1 && row <= weight_rows_ && weights_ != nullptr ? weights_[row] : nullptr;
    }
    // cell_weight(row, col) from weight_row(row).
    double cell_weight_in(const double* weight_row, std::int64_t col) const {
        return weight_row != nullptr && col >= 1 && col <= weight_cols_ && weight_row[col] > -9999.0 ? weight_row[col]
                                                                                                   : 1.0;
    }
    // Whether both statistics give every cell the same weight.
    bool same_cell_weights(const zonalstatistic& other) const {
        return weights_ == other.weights_ && weight_rows_ == other.weight_rows_ && weight_cols_ == other.weight_cols_;
    }
    // The cells that row sums gathered as `quantity`, added row by row as add_cell adds them.
    virtual void add_row_sums(const row_zone_sums& sums, int quantity);
    // Zeroes the accumulators of every zone record and counts the step.
    virtual void begin_step();
    // Aggregates the step; at the end of an interval appends a line.
    virtual void end_step(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
    // Creates the file with its three header lines and registers the
    // statistic in the first free record of the output-file table (1..size).
    // Returns the record index, 0 when none is free or there are no columns,
    // -1 when the statistic is off.
    virtual int write_header(const std::string& title, const std::string& module, output_file_table* table,
                             int table_size);
    // Writes what is pending, closes the file and frees everything; the
    // statistic is off afterwards.
    virtual void release_statistic();

    bool ok() const { return ok_ != 0; }
    int mode() const { return mode_; }
    int interval() const { return interval_; }
    int step_counter() const { return step_counter_; }
    int precision() const { return precision_; }
    int zone_count() const { return zone_count_; }
    const std::string& file_name() const { return file_name_; }
    const std::string& label() const { return label_; }
    int list_count() const { return list_count_; }
    // Zone record index of each listed code, positions 1..list_count.
    const std::vector<int>& list_zone() const { return list_zone_; }
    int column_count() const { return columns_; }
    // Values of the last line, per column.
    const std::vector<double>& current() const { return current_; }
    const std::vector<double>& area_share() const { return area_share_; }
    const std::vector<double>& zone_numbers() const { return zone_numbers_; }
    // Year, month, day, hour of the last line.
    const std::array<std::int64_t, 4>& last_date() const { return last_date_; }
    std::int64_t rows() const { return rows_; }
    std::int64_t row_capacity() const { return row_capacity_; }

protected:
    bool is_sum_mode() const { return mode_ == 3 || mode_ == 4 || mode_ == 6; }
    bool has_zone_columns() const { return mode_ == 2 || mode_ == 4; }
    bool has_list_columns() const { return mode_ == 5 || mode_ == 6; }
    // Zone record index of each zone column, in column order.
    std::vector<int> column_zones() const;

    // Adds the sums carried over from the earlier steps of the interval.
    void add_carried_sums();
    void store_carried_sums();
    void clear_carried_sums();
    // Mean of a zone record, 0 when it has no weight.
    static double zone_mean(const zone_record& r);
    // Starts a line with the date.
    void start_line(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
    // Formats the current line into the buffer; a full buffer is written.
    void append_line();

    // The three header lines; with_total adds the whole-area column.
    std::string header_text(bool with_total) const;
    // Creates the file with the header text (Ctrl-C held off).
    void write_header_file(const std::string& text);
    // Fills record `index` of the table with this statistic's description.
    void fill_record(output_file_table& table, int index, const std::string& label,
                     const std::vector<double>& shares, const double* values);
    // Writes text to the open file; when that fails the file is closed and
    // it is FATAL 18.
    void write_text(const std::string& text, int place);
    [[noreturn]] void write_failed(int place);  // closes the file, FATAL 18
    [[noreturn]] void open_failed() const;   // FATAL 15
    [[noreturn]] void close_failed() const;  // FATAL 16
    void unregister();

    diagnostics_log* log_;
    int ok_ = 0;
    zone_records* zones_ = nullptr;
    int zone_count_ = 0;
    double** weights_ = nullptr;
    std::int64_t weight_rows_ = 0, weight_cols_ = 0;
    int precision_ = 0;
    int mode_ = -1;
    int interval_ = 0;
    int step_counter_ = 0;
    std::vector<int> output_list_;  // element 0 unused
    int list_count_ = 0;
    std::vector<int> list_zone_;    // element 0 unused
    std::string file_name_;
    std::int64_t rows_ = 0;         // lines in the buffer
    std::string pending_;           // the buffered lines, formatted
    std::int64_t row_capacity_ = 1;
    int columns_ = 0;               // columns of a line
    int column_ = 0;                // columns filled in the current line
    std::vector<double> current_;
    std::vector<double> area_share_;
    std::vector<double> zone_numbers_;
    std::string label_;
    std::vector<double> saved0_, saved1_, saved4_;
    std::array<std::int64_t, 4> last_date_{};
    grid_file file_;

    // Records this statistic filled, so their value pointers can be cleared.
    output_file_table* registered_table_ = nullptr;
    std::vector<int> registered_;
};

}  // namespace vandra
