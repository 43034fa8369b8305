#pragma once
// The grid list file of interpolation method 9: the header of a station file
// describing one point (the grid source: altitude, x and y), then one line
// per date: year month day hour, c words, the name of a grid file.  The name
// "-9999" means that the date brings no new grid.
//
// Unlike station files the list stays open from its first line read in the
// run until the data end.

#include <cstdint>
#include <string>

#include "meteo/line_reader.h"
#include "meteo/meteo_date.h"
#include "meteo/station_file.h"

namespace vandra {

class diagnostics_log;

class grid_list_file {
public:
    grid_list_file() = default;
    grid_list_file(std::string file_name, int additional_columns)
        : header(file_name, additional_columns), file_name(std::move(file_name)),
          additional_columns(additional_columns) {}

    // The point of lines 1 to 4 (as a station file with one station).
    void read_description(diagnostics_log& log, const std::string& variable, double nodata_bound);
    // Finds the line of the start date and takes its grid name.  49: not
    // opened or an unreadable line; 51: no line of the start date.
    void find_start(diagnostics_log& log, const std::string& variable, const meteo_date& start);
    // Takes the next line into date and grid_name; false at the end of the
    // list (a last line cut off before its grid name included).
    bool read_line(diagnostics_log& log);
    void close() { reader.close(); }

    station_file header;  // the point and its description
    std::string file_name;
    int additional_columns = 0;
    std::string grid_name;  // of the line taken last
    meteo_date date;
    std::int64_t read_position = 0;
    std::int64_t start_line_position = 0;
    std::int64_t saved_start_position = 0;
    std::int64_t read_line_number = 0;
    line_reader reader;  // open from the first line read in the run
};

}  // namespace vandra
