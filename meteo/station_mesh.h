#pragma once
// The mesh of north-south station columns that the spline methods spline
// along and across: built once from the stations' positions in the anisotropy
// frame through the search boxes of the bilinear methods.

#include <span>
#include <vector>

#include "meteo/bilinear.h"

namespace vandra {

// 1 when any of marks[1..n] is not 0, else 0 (also for n <= 0).
int any_station_left(const std::vector<int>& marks, int n);

// Columns of station numbers (1..n), each from north to south, ordered from
// the westernmost start station eastward.
struct station_mesh {
    std::vector<std::vector<int>> columns;

    // True when every column holds the same number of stations (and there is one).
    bool regular() const;
    int rows() const { return columns.empty() ? 0 : static_cast<int>(columns.front().size()); }
    int column_count() const { return static_cast<int>(columns.size()); }
};

// Repeatedly opens a column at the free station with the smallest x (the
// earlier of equal ones), walks south and then north through the boxes while
// the station found is free.
station_mesh build_station_mesh(std::span<const double> xs, std::span<const double> ys, const box_spacing& s);

}  // namespace vandra
