#pragma once
// The snow-free albedo of the land-use classes on the step's date, for the
// snow model's cells without a cover.  An entry of the old or the
// fixed-day method without an altitude shift of its fix points gives every
// cell the same albedo on a date: that value is evaluated once per step.
// The other entries (dynamic phenology, altitude-dependent fix points, an
// evaluation that fails) are evaluated per cell as before, so a failure is
// still reported by the cell that meets it.

#include <cstdint>
#include <vector>

#include "config/landuse_series.h"
#include "tables/landuse_entry.h"

namespace vandra {

class landuse_albedo_table {
public:
    // Evaluates the entries 1.. of the table (may be null) on the date.
    void resolve(const std::vector<landuse_entry>* table, std::int64_t day, std::int64_t month, std::int64_t year);
    // The albedo of the land-use code of a cell (its altitude in m): nodata
    // for a code outside the table, else the entry's value on the date.
    double at(series_failure& failure, double code, double altitude, int row, int col, double nodata) const;

private:
    struct resolved_value {
        bool resolved = false;
        double albedo = 0;
    };
    const std::vector<landuse_entry>* table_ = nullptr;
    std::vector<resolved_value> values_;
    std::int64_t day_ = 0, month_ = 0, year_ = 0;
};

}  // namespace vandra
