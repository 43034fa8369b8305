#pragma once
// One station file of an interpolator: the header with altitude, x and y of
// every station, the search for the record of the start date, and the record
// buffer that reads about 2 MiB of records ahead.
//
// Layout (words separated by blanks or tabs, CR LF accepted):
//   line 1      free text
//   line 2      four words, c words, the altitude of each station; the
//               stations are the consecutive numbers after the first 4 + c words
//   line 3, 4   four words, c words, x and y of each station
//   line 5      free text
//   line 6 ...  year month day hour, c words, one value per station; the rest
//               of the line is ignored
// c is the number of additional columns of the file.  A value outside
// [-N, N] (N the nodata bound of the section) is missing and stored as
// -N - 1; so are the values a short record line lacks.  A record with year,
// month and day 0 ends the data.  Years below 100 are years after 1900.
//
// The file is not held open: each refill opens it, reads from the stored
// position and closes it again.  Ctrl-C is held off while it is read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "meteo/meteo_date.h"

namespace vandra {

class diagnostics_log;

class station_file {
public:
    static constexpr std::int64_t buffer_bytes = 2097152;

    station_file() = default;
    station_file(std::string file_name, int additional_columns)
        : file_name(std::move(file_name)), additional_columns(additional_columns) {}

    // Reads lines 1 to 4: the station count and altitude, x, y of stations
    // 1..count; the current values become missing.  Failures: 49 when the
    // file cannot be opened, a word of lines 2 to 4 is no number or a line is
    // short or there is no station; 50 when it cannot be closed.
    void read_description(diagnostics_log& log, const std::string& variable, double nodata_bound);
    // Finds the record of the start date (the first record line after line 5
    // with exactly that date) and takes its values; the buffer is empty
    // afterwards, so the next fetch refills it from the line after.  Code 51
    // when the file has no record of that date, 49 for an unreadable date.
    void find_start(diagnostics_log& log, const std::string& variable, double nodata_bound,
                    const meteo_date& start);
    // Reads the next block of records from the read position.  At the end of
    // the file the block ends with an end marker and the capacity shrinks to
    // the slots filled.
    void refill(diagnostics_log& log, double nodata_bound);
    enum class fetch_result { taken, end_of_period, end_of_data };
    // Takes the next record into date and values.  Nothing is taken when the
    // date has already reached end_key (end_of_period: the record of the end
    // date is the last one used) or the data have ended (end marker or end of
    // the file).
    fetch_result fetch(diagnostics_log& log, double nodata_bound, std::int64_t end_key);
    // Sets the uniform flag from the current values (missing below -nodata_bound).
    void update_uniform(double nodata_bound);
    // Back to the record of the start date, as after find_start.
    void rewind(const meteo_date& start);

    // Records of the buffer when it is full: 2097152 / ((n + 1) * 8 + 32), at least 1.
    static std::int64_t capacity_for(int stations);

    std::string file_name;
    std::string control_line;  // the whole control-file line that named the file
    int additional_columns = 0;

    int count = 0;                   // stations n
    std::vector<double> altitude;    // 1..n
    std::vector<double> x, y;        // 1..n
    std::vector<double> distance;    // 1..n, filled by the anisotropy set-up
    std::vector<double> rotated_x;   // 1..n, filled by the anisotropy set-up
    std::vector<double> rotated_y;   // 1..n
    std::vector<double> values;      // 1..n, the record taken last
    short uniform = 0;               // 1: all valid current values equal, or none valid
    meteo_date date;                 // of the record taken last

    // Record buffer: slots 1..capacity; next_index capacity + 1 forces a refill.
    std::int64_t capacity = 0;
    std::int64_t next_index = 1;
    std::vector<meteo_date> record_dates;  // 1..capacity
    std::vector<double> record_values;     // slot k, station s at (k - 1) * n + s - 1
    std::int64_t read_position = 0;         // where the next refill starts
    std::int64_t start_line_position = 0;   // line of the start record
    std::int64_t saved_start_position = 0;  // read position after the start record
    bool ended = false;  // the end marker or the end of the file has been taken
    std::int64_t read_line_number = 0;   // file line at read_position (from 1)
    std::int64_t start_line_number = 0;  // line after the start record

private:
    enum class parse_result { record, no_date, partial_date };
    // One record line: date and the values of stations 1..n (missing ones
    // -N - 1); 49 for a word that is no number where a date or value is due,
    // or a date whose key would overflow.  Without out only the date is read.
    parse_result parse_record(diagnostics_log& log, std::string_view line, std::int64_t line_number,
                              double nodata_bound, meteo_date& d, double* out) const;
};

}  // namespace vandra
