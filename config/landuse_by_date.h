#pragma once
// The land-use parameters of a cell on a date, for the modules: the albedo of
// the snow-free surface and the other parameters of a land-use entry, taken
// from the configuration's land-use table (read only) and its series.

#include <cstdint>
#include <vector>

#include "tables/landuse_entry.h"

namespace vandra {

class diagnostics_log;

class landuse_by_date {
public:
    landuse_by_date(diagnostics_log& log, const std::vector<landuse_entry>& table) : log_(log), table_(table) {}

    // Parameter p of the entry at table position `code` (the value of the
    // grid "landuse1" after the code check) on the date, for a layer, the
    // cell's elevation in metres and the cell (row, column) whose phenology
    // state counts.  A position the table does not hold: FATAL, 31; the
    // series' own failures as in config/landuse_series.h.
    double LanduseValue(int code, landuse_parameter p, std::int64_t day, std::int64_t month, std::int64_t year,
                        int layer, double elevation, int row, int column) const;
    // The snow-free albedo of layer 1.
    double LanduseAlbedo(int code, std::int64_t day, std::int64_t month, std::int64_t year, double elevation,
                         int row, int column) const;

private:
    const landuse_entry& entry(int code) const;

    diagnostics_log& log_;
    const std::vector<landuse_entry>& table_;
};

}  // namespace vandra
