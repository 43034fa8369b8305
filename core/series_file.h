#pragma once
// Reader of time-series tables: header lines, then one line per date with
// year, month, day, hour and a fixed number of values.  Only a window of lines
// is held in memory; moving past it loads the next window from the file, so
// tables far larger than the memory granted can be read in order.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vandra {

class series_file : public std::ifstream {
public:
    enum : int {
        not_opened = 0,     // nothing prepared yet
        more_to_load = 1,   // window loaded, more lines may follow in the file
        loaded_to_end = 2,  // window loaded up to the end of the file
        open_failed = 3,    // the file could not be opened
        past_last = 4,      // moved past the last line of the file
        broken = 5          // no data line, or a data line that cannot be read
    };

    static constexpr double no_value = -9999.0;

    // Opens the table and loads the first window.  A date on the first data
    // line that cannot be read throws 202, a value on it that cannot be read
    // throws 201; the caller reports them.  A missing file gives state 3, a
    // file without data line state 5.  The window holds
    // buffer_bytes / (values_per_line * 8 + 16) lines, at least one.
    series_file(std::string file_name, int option, std::int64_t buffer_bytes);

    series_file(const series_file&) = delete;
    series_file& operator=(const series_file&) = delete;

    // Replaces the window by the next lines of the file; current becomes 0.
    // When no further line can be read the window is kept as it is.
    void load_window();
    // Current record = i when -1 <= i <= record_count.
    void set_record(std::int64_t i);
    // Current record += n under the same bound.
    void move_record(std::int64_t n);
    // load_window when more lines may follow (state 1).
    void reload();
    // Steps to the next record, loading the next window at the end of this
    // one.  Past the last line of the file the current record stays the last
    // one and the state becomes 4; a broken line keeps state 5.
    void next_record();

    // Date of the current record; -9999 in every field outside the window.
    void record_date(std::int64_t& year, std::int64_t& month, std::int64_t& day, std::int64_t& hour) const;
    // Value at column 0..values_per_line-1 of the current record; -9999 for
    // any other column or when the current record is outside the window.
    double record_value(std::int64_t column) const;

    void release_records();

    const std::string& file_name() const { return file_name_; }
    std::int64_t buffer_bytes() const { return buffer_bytes_; }
    int option() const { return option_; }
    int state() const { return state_; }
    std::int64_t values_per_line() const { return values_per_line_; }
    std::int64_t record_count() const { return record_count_; }
    std::int64_t current() const { return current_; }
    // Lines the window holds when full.
    std::int64_t window_lines() const { return window_lines_; }
    // Number (from 1) of the last file line read: the broken line in state 5.
    std::int64_t line_number() const { return line_number_; }

private:
    struct record {
        std::int64_t year, month, day, hour;
    };

    void prepare();
    // Reads the next window; false when nothing could be read, the window
    // then stays as it was and the state tells why.
    bool load();
    bool parse_data_line(const std::string& line, record& r, std::vector<double>& values) const;
    // Reads one line at the stream's position; false at the end of the stream.
    bool read_line(std::string& line, std::int64_t& position);
    bool inside(std::int64_t i) const { return i >= 0 && i < record_count_; }

    std::string file_name_;
    std::int64_t buffer_bytes_;
    int option_;
    std::int64_t values_per_line_ = 0;
    std::int64_t first_position_ = 0;
    std::int64_t file_end_ = 0;
    std::int64_t first_line_number_ = 1;  // file line number at first_position_
    std::int64_t line_number_ = 0;
    std::int64_t window_lines_ = 0;
    std::vector<record> records_;
    std::vector<double> values_;  // record_count * values_per_line, by record
    std::int64_t record_count_ = 0;
    std::int64_t current_ = -1;
    int state_ = not_opened;
};

}  // namespace vandra
