#pragma once
// The regression file of an interpolator: one regression set per date
// (a1, b1, z1, a2, b2, z2, a3, b3, c0, cx, cy: three straight segments of the
// value against elevation with breaks z1 and z2, and a plane c0 + cx x + cy y).
//
// Text form: the file begins with "jr", any byte, "mo" (a header line with
// the words jr and mo); every later line is year month day hour and the
// eleven numbers, the rest of the line ignored.
// Binary form (any other beginning): 120-byte records from the start of the
// file, little-endian: year, month, day, hour as 8-byte signed integers, then
// the eleven numbers as 8-byte doubles.  A last record shorter than 120 bytes
// is refused.
//
// In both forms a year up to 999 is a year after 1900, and a record with
// year, month and day 0 ends the data.  The file is opened for each block of
// 16384 records and closed again; Ctrl-C is held off while it is read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "meteo/meteo_date.h"

namespace vandra {

class diagnostics_log;

using regression_set = std::array<double, 11>;

class regression_file {
public:
    static constexpr std::int64_t block_records = 16384;
    static constexpr std::int64_t binary_record_bytes = 120;

    regression_file() = default;
    explicit regression_file(std::string file_name) : file_name(std::move(file_name)) {}

    // Finds the record of the start date and takes its set into `set`, its
    // date into `date`.  49: not opened, an unreadable record or one whose
    // date key would overflow; 50: not
    // closed; 51: no record of the start date.
    void find_start(diagnostics_log& log, const std::string& variable, const meteo_date& start);
    // Reads the next block of records from the read position.
    void refill(diagnostics_log& log);
    // Takes the next record into date and set.  False, with nothing taken,
    // when the data have ended (end marker or end of file).
    bool fetch(diagnostics_log& log);
    void rewind(const meteo_date& start);

    // Decodes one binary record (120 bytes) field by field.
    static void decode_binary(const unsigned char* bytes, meteo_date& d, regression_set& set);

    std::string file_name;
    bool text = true;  // form of the file
    regression_set set{};
    meteo_date date;

    std::int64_t capacity = block_records;
    std::int64_t next_index = block_records + 1;
    std::vector<meteo_date> record_dates;  // 1..capacity
    std::vector<regression_set> record_sets;
    std::int64_t read_position = 0;
    std::int64_t start_line_position = 0;
    std::int64_t saved_start_position = 0;
    bool ended = false;

private:
    [[noreturn]] void unreadable(diagnostics_log& log, std::int64_t position) const;
    // 49 for a date whose key would overflow.
    void check_date(diagnostics_log& log, const meteo_date& d, std::int64_t position) const;
};

}  // namespace vandra
