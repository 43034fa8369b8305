#pragma once
// The water level-volume table of a lake, built once from its cells: the
// rows run from the highest lake altitude C (elevation plus maximum ponding)
// down to the lowest bed elevation D, 1 cm apart in the upper 4 m, 2 cm down
// to 14 m and 5 cm below, with a last row at D and volume 0.  The volume of a
// row at level P is the water the cells would hold at P: the sum of
// cell area * (P - elevation) over the cells whose bed lies below P.

#include <cstddef>
#include <vector>

namespace vandra {

// One cell of a lake: its bed elevation (m a.s.l.) and maximum ponding (mm).
struct lake_cell_bed {
    double elevation = 0;
    double max_ponding = 0;
};

// The altitude of the lake's surface at a cell: bed plus maximum ponding.
double lake_cell_altitude(const lake_cell_bed& cell);

// The number of rows (the last one at D included) of a lake of depth C - D.
std::size_t level_volume_row_count(double depth);

struct level_volume_table {
    std::vector<double> levels;   // m a.s.l., falling from the top row
    std::vector<double> volumes;  // m^3, falling with the levels
    // A lake that can hold water: more than one row and not all volumes
    // equal.  Without depth the lake passes what it gets.
    bool has_depth() const;
};

// cells: at least one; cell_area in m^2.
level_volume_table build_level_volume_table(const std::vector<lake_cell_bed>& cells, double cell_area);

// Level for a volume and volume for a level, linear between the rows.  A
// lake above its table (a question the table itself leaves open): the top
// row holds, with its segment going on upwards, the lake's area at its top;
// holding the top level instead would lose the water above it.  Below the
// last row the last segment goes on.
// A table without depth gives its top row: no division by a zero span.
double level_from_volume(const level_volume_table& table, double volume);
double volume_from_level(const level_volume_table& table, double level);

}  // namespace vandra
