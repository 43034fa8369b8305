#pragma once
// The zone table of a module: one record of five doubles per zone, record 0
// for the whole area, records 1..zone_count for the zones in ascending order
// of their numbers.

#include <array>
#include <vector>

namespace vandra {

using zone_record = std::array<double, 5>;
using zone_records = std::vector<zone_record>;

// Meaning of the five values.  The zone ranking fills them as area, cell
// count, zone number, share of the area (record 0: total area in km2) and the
// area again; a statistic reuses [0], [1] and [4] as its accumulators.
namespace zone_field {
constexpr int area = 0;          // ranking: sum of relative cell areas; statistic: contributions
constexpr int cell_count = 1;    // ranking: cells; statistic: weighted sum of the values
constexpr int number = 2;        // zone number
constexpr int share = 3;         // share of the total area
constexpr int weight = 4;        // ranking: the area again; statistic: sum of the weights
}  // namespace zone_field

}  // namespace vandra
