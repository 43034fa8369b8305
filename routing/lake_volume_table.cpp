/*
 * Builds a lake's level-volume table and reads it in both directions. level_volume_row_count fixes
 * the number of rows, build_level_volume_table fills levels and volumes row by row, and the two
 * lookups share one interpolation with keys and values swapped. That works because both columns
 * fall from the top row down.
 */
#include "routing/lake_volume_table.h"

#include <algorithm>
#include <cmath>

namespace vandra {

double lake_cell_altitude(const lake_cell_bed& cell) { return cell.elevation + cell.max_ponding / 1000; }

std::size_t level_volume_row_count(double depth) {
    const double e = std::max(depth, 0.0);
    std::size_t rows = 0;
    if (e < 4) {
        // At least one row besides the bottom row, even for a lake of depth 0.
        rows = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(e / 0.01)));
    } else if (e < 14) {
        // A depth of 5.01 m gives 400 + 50 rows, and 451 with the bottom row.
        rows = 400 + static_cast<std::size_t>(std::floor((e - 4) / 0.02));
    } else {
        rows = 900 + static_cast<std::size_t>(std::ceil((e - 14) / 0.05));
    }
    return rows + 1;
}

bool level_volume_table::has_depth() const {
    if (volumes.size() < 2) return false;
    // If the highest altitude equals the lowest bed, both rows have volume 0 and the lake counts
    // as having no depth.
    return std::any_of(volumes.begin(), volumes.end(), [&](double v) { return v != volumes.front(); });
}

level_volume_table build_level_volume_table(const std::vector<lake_cell_bed>& cells, double cell_area) {
    level_volume_table t;
    if (cells.empty()) return t;
    double top = lake_cell_altitude(cells.front()), bottom = cells.front().elevation;
    for (const lake_cell_bed& c : cells) {
        top = std::max(top, lake_cell_altitude(c));
        bottom = std::min(bottom, c.elevation);
    }
    const std::size_t rows = level_volume_row_count(top - bottom);
    t.levels.reserve(rows);
    for (std::size_t i = 0; i + 1 < rows; ++i) {
        // Each band counts from its own start, so its levels carry no summed rounding.
        const auto k = static_cast<double>(i);
        // The bands join without a gap: row 399 lies 3.99 m below the top, row 400 4 m and row 900
        // 14 m.
        const double level = i < 400 ? top - k * 0.01 : i < 900 ? top - 4 - (k - 400) * 0.02 : top - 14 - (k - 900) * 0.05;
        t.levels.push_back(level);
    }
    t.levels.push_back(bottom);
    t.volumes.reserve(rows);
    for (double level : t.levels) {
        double v = 0;
        for (const lake_cell_bed& c : cells)
            if (c.elevation < level) v += cell_area * (level - c.elevation);
        t.volumes.push_back(v);
    }
    t.volumes.back() = 0;
    return t;
}

namespace {

// The value at x of a table whose keys fall with the row: the segment of the
// first row from 1 on whose key x is not below (the last one otherwise).
double falling_interpolation(const std::vector<double>& keys, const std::vector<double>& values, double x) {
    if (keys.empty()) return 0;
    if (keys.size() == 1) return values.front();
    // Starting at 1 keeps a row above the segment. With volumes 30, 10, 0 and levels 102, 101,
    // 100, a volume of 40 stays in the first segment and gives 102.5.
    std::size_t i = 1;
    while (x < keys[i] && i + 1 < keys.size()) ++i;
    const double span = keys[i - 1] - keys[i];
    // Two rows with the same key would divide by zero; the lower one's value is taken.
    if (span == 0) return values[i];
    return ((x - keys[i]) * values[i - 1] + (keys[i - 1] - x) * values[i]) / span;
}

}  // namespace

double level_from_volume(const level_volume_table& table, double volume) {
    if (!table.has_depth()) return table.levels.empty() ? 0.0 : table.levels.front();
    return falling_interpolation(table.volumes, table.levels, volume);
}

double volume_from_level(const level_volume_table& table, double level) {
    if (!table.has_depth()) return table.volumes.empty() ? 0.0 : table.volumes.front();
    return falling_interpolation(table.levels, table.volumes, level);
}

}  // namespace vandra
