#pragma once
// Base class of every model object that reads the control file or works with
// grids: section search and positional reads of the control file, the FATAL
// reports with their codes, the date of the current step, the model log line,
// the running statistics and the grid-pool operations.
//
// Control-file values are read like fscanf reads them: a value is the next
// whitespace-separated token (blank lines are skipped, CR counts as white
// space), converted with a checked conversion of its longest valid prefix
// ("12.5 comment" gives 12.5, "1,5" read as a number gives 1), and the rest of
// the line is returned as free text.  A line longer than max_line_length is
// refused with a FATAL naming the section; its tail never becomes a value.

#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/grid_pool.h"
#include "app/memory_handling.h"
#include "core/running_statistics.h"

namespace vandra {

class diagnostics_log;

// Per row 1..nrows the first and the last column that hold data (element 0 unused).
using row_extent_table = std::vector<std::pair<int, int>>;

// Where scan_values puts one converted value.
using value_target = std::variant<int*, long*, long long*, double*, std::string*>;

class modelobject : public memory_handling {
public:
    static constexpr std::size_t max_name_length = 100;
    static constexpr std::size_t max_line_length = 1200;  // lines and file names
    static constexpr std::int64_t date_key_year = 93000;
    static constexpr std::int64_t date_key_month = 7750;
    static constexpr std::int64_t date_key_day = 250;
    static constexpr std::int64_t date_key_hour = 1;

    // The pool and the partition grids are not owned; any may be null until it exists.
    modelobject(diagnostics_log& log, std::string control_file_name, bool write_ascii_grids,
                bool write_double_grids, std::string initial_state_directory,
                std::string default_output_directory, grid_pool* pool, double** partition_regions,
                double** partition_helper, double** partition_halo);
    ~modelobject() override = default;

    modelobject(const modelobject&) = delete;
    modelobject& operator=(const modelobject&) = delete;

    // --- name and life cycle -------------------------------------------------
    const std::string& name() const { return object_name(); }
    // FATAL (17) for a name longer than max_name_length.
    void set_name(std::string name);
    void set_initialised(int flag) { initialised = flag; }
    // Logs "DEBUG: deleting module <name>"; every derived release() calls it.
    virtual void release();

    // --- control file --------------------------------------------------------
    const std::string& control_file_name() const { return control_file_name_; }
    // The preprocessed copy of the control file takes the file's place once it exists.
    void set_control_file_name(std::string name) { control_file_name_ = std::move(name); }
    // Opens the control file for reading; "FATAL: error opening <name>" and 28
    // when it cannot be opened (or its name is longer than max_line_length).
    void open_control_file();
    // "FATAL: error closing <name>" and 11 when closing fails; nothing when not open.
    void close_control_file();
    bool control_file_is_open() const { return control_file_.is_open(); }
    std::istream& control_file() { return control_file_; }

    // Rewinds the control file and looks for a line whose first word is
    // `header` exactly (brackets included).  Found: 1, the file stands at the
    // next line.  Missing: 0, or with report_missing key_not_found(header, "(EOF)").
    int find_section(std::string_view header, bool report_missing);
    // The header last passed to find_section (named in line-length errors).
    const std::string& current_section() const { return current_section_; }

    // Converts values in the order of `targets` (across lines if need be) and
    // then reads the rest of that line into `rest`.  Returns the number
    // converted, or -1 when the file ends before the first value.  Conversion
    // failures are not reported; an over-long line is FATAL 17.
    int scan_values(std::istream& file, std::string& rest, std::initializer_list<value_target> targets);

    // One value at the start of a line.  When it cannot be read: the "Next line"
    // report with the offending word, then key_not_found(prompt, name) (17).
    // Returns 1.  T is int, long, long long, double or std::string.
    template <class T>
    int read_value(std::istream& file, T& target, std::string_view prompt, std::string& rest);
    template <class T>
    int read_value(T& target, std::string_view prompt, std::string& rest) {
        return read_value(control_file_, target, prompt, rest);
    }
    template <class T>
    int read_value(T& target, std::string_view prompt) {
        std::string rest;
        return read_value(control_file_, target, prompt, rest);
    }
    // Two values at the start of a line; failure: key_not_found(prompt, name) at once.  Returns 2.
    template <class T1, class T2>
    int read_two_values(std::istream& file, T1& target1, T2& target2, std::string_view prompt, std::string& rest);
    template <class T1, class T2>
    int read_two_values(T1& target1, T2& target2, std::string_view prompt, std::string& rest) {
        return read_two_values(control_file_, target1, target2, prompt, rest);
    }

    // --- FATAL reports -------------------------------------------------------
    // "FATAL: error in control file, <a>; <b>not found!", then 17.
    [[noreturn]] void key_not_found(std::string_view a, std::string_view b) const;
    // "FATAL: write error <text> ! (<n>)", then 18.
    [[noreturn]] void write_error(std::string_view text, int n) const;
    // "FATAL: read error <text> ! (<n>)", then 19.
    [[noreturn]] void read_error(std::string_view text, int n) const;

    // --- date of the current step -------------------------------------------
    void set_date(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
    static std::int64_t date_key_of(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
        return year * date_key_year + month * date_key_month + day * date_key_day + hour * date_key_hour;
    }
    // Step dates follow the Gregorian calendar.
    static bool is_leap_year(std::int64_t year) {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }
    // Days of the month in that year (February 29 in leap years); 0 outside 1..12.
    static int days_in_month(std::int64_t year, std::int64_t month) {
        constexpr int lengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (month < 1 || month > 12) return 0;
        return month == 2 && is_leap_year(year) ? 29 : lengths[month];
    }
    std::int64_t year() const { return year_; }
    std::int64_t month() const { return month_; }
    std::int64_t day() const { return day_; }
    std::int64_t hour() const { return hour_; }
    std::int64_t date_key() const { return date_key_; }

    // End of the model period, which the Ctrl-C menu's "cancel with next
    // interval" moves to the current date.  The result-grid output writes its
    // whole-run files at every step whose date key is at least this one.
    virtual void set_end_of_period(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
        end_date_key_ = date_key_of(year, month, day, hour);
    }
    std::int64_t end_date_key() const { return end_date_key_; }

    void set_log_interval(int interval) { log_interval_ = interval; }
    int get_log_interval() const { return log_interval_; }
    // Shift from the hour of the meteorological data to the end of the step, hours.
    virtual double get_time_shift() const { return 0.0; }

    // Appends "<ctime text>\n: <text>\n" to "modell_0.log" in the working
    // folder (instance 0 only); a file that cannot be opened is ignored.
    void write_model_log(int ignored, std::string_view text) const;

    // --- grid pool -----------------------------------------------------------
    // The pool; "FATAL: no free grid found in memory(1) \n" and 1 when there is none.
    grid_pool& pool() const;
    bool has_pool() const { return pool_ != nullptr; }
    grid_entry& grid(int index) const { return pool()[index]; }

    int find_grid(std::string_view name, bool include_empty) const { return pool().find_grid(name, include_empty); }
    int grid_index(std::string_view name) const { return pool().grid_index(*this, name); }
    int grid_index_of_three(std::string_view n1, std::string_view n2, std::string_view n3) const {
        return pool().grid_index_of_three(*this, n1, n2, n3);
    }
    int grid_index_of_four(std::string_view n1, std::string_view n2, std::string_view n3,
                           std::string_view n4) const {
        return pool().grid_index_of_four(*this, n1, n2, n3, n4);
    }
    // First free pool entry in 1..999, or grid_pool::no_free_entry.
    int free_grid_index() const { return pool().free_entry(); }
    // Registers with this object's ncols and nrows; units digit 8 writes the
    // grid at once through write_result_grids(index, 1, false).
    void register_grid(int index, const std::string& file_name, double** data, matrix_3d* aux_data, int aux_value,
                       const std::string& name, int write_code, std::int64_t first_row, std::int64_t last_row);
    void release_grid(int index) { pool().release_grid(index); }
    // The result-grid output of the pool for one entry (nothing when none is installed).
    void write_result_grids(int index, int mode, bool no_aggregate_files);

    // --- running statistics --------------------------------------------------
    void reset_statistics(double nodata_value) { statistics_.reset(nodata_value); }
    void add_to_statistics(double value, double weight) { statistics_.add(value, weight); }
    // Values first..last of a row, with their weights (null: weight 1).
    void add_to_statistics(const double* row, const double* weights, int first, int last) {
        join_statistics(measure_statistics(row, weights, first, last));
    }
    // The same in two halves: what the values add, measured by any thread, and
    // joining it, in row order, to the figures so far.
    row_moments measure_statistics(const double* row, const double* weights, int first, int last) const {
        if (last < first) return {};
        return statistics_.measure(row + first, weights != nullptr ? weights + first : nullptr,
                                   static_cast<std::size_t>(last - first + 1));
    }
    void join_statistics(const row_moments& part) { statistics_.join(part); }
    statistics_summary get_statistics() const { return statistics_.summary(); }
    static double interpolate(double x1, double y1, double x2, double y2, double x) {
        return vandra::interpolate(x1, y1, x2, y2, x);
    }

    // --- fields (a derived constructor fills the geometry) --------------------
    int initialised = 0;
    std::array<int, 13> month_days{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    int ncols = 0, nrows = 0;
    int first_row = 0, last_row = 0;  // rows this instance computes
    double xllcorner = 0, yllcorner = 0, cellsize = 0, nodata = 0;
    double** rel_cell_area = nullptr;  // the grid "RelCellArea" when it exists
    row_extent_table row_extent;
    // Header values of the grid file last read or written: ncols, nrows,
    // xllcorner, yllcorner, cellsize, nodata, count, min, max, sum, mean, stddev.
    std::array<double, 12> grid_header{};

    bool write_ascii_grids = false;
    bool write_double_grids = false;
    std::string initial_state_directory;
    std::string default_output_directory;

    // The grids "MPIRegions", "MPIHelper" and "MPIHalo"; not owned.
    double** partition_regions = nullptr;
    double** partition_helper = nullptr;
    double** partition_halo = nullptr;

    int instance_number = 0;  // this program runs one instance
    int instance_count = 1;

    // Work texts; a module builds its section header in section_buffer.
    std::string line_buffer;
    std::string section_buffer;

private:
    // Reads the next line (without its line end) into `line`; false at the end
    // of the file.  A line longer than max_line_length is FATAL 17.
    bool next_line(std::istream& file, std::string& line) const;
    // As scan_values; the word whose conversion failed goes to failed_word.
    int scan(std::istream& file, std::string& rest, std::initializer_list<value_target> targets,
             std::string* failed_word);
    [[noreturn]] void value_not_readable(std::string_view word, std::string_view prompt) const;

    std::string control_file_name_;
    std::ifstream control_file_;
    std::streamoff text_start_ = 0;  // behind a byte-order mark, if the file has one
    std::string current_section_;
    grid_pool* pool_ = nullptr;
    running_statistics statistics_;
    int log_interval_ = 0;
    std::int64_t year_ = 0, month_ = 0, day_ = 0, hour_ = 0, date_key_ = 0;
    std::int64_t end_date_key_ = 0;
};

}  // namespace vandra
