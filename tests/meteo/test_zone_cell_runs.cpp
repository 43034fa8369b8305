// The zone records of the cells, in runs per row: rounding of the codes, codes
// without a record, cells outside the zones and the row's extent.

#include "meteo/zone_cell_runs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace vandra {
namespace {

// First column, last column and record of each run.
std::vector<std::array<int, 3>> listed(std::span<const zone_cell_runs::run> runs) {
    std::vector<std::array<int, 3>> out;
    for (const zone_cell_runs::run& r : runs) out.push_back({r.first, r.last, r.record});
    return out;
}

TEST(ZoneCellRuns, RecordsOfTheRowsCellsInRuns) {
    constexpr double nodata = -9999;
    constexpr int out = zone_cell_runs::outside;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Code -> record: 1 -> 1, 2 -> 2, 3 -> 3 (beyond the two zones), 4 -> -1.
    const std::vector<int> zone_map{0, 1, 2, 3, -1};
    using runs = std::vector<std::array<int, 3>>;
    struct {
        const char* what;
        std::vector<double> codes;  // columns 1..6
        std::pair<int, int> extent;
        runs expected;
    } const cases[] = {
        {"equal codes, one run", {1, 1, 1, 1, 1, 1}, {1, 6}, runs{{1, 6, 1}}},
        {"rounded to the nearest code", {0.6, 1.4, 1.5, 2.49, -0.4, 4.6}, {1, 6}, runs{{1, 2, 1}, {3, 4, 2}, {5, 6, 0}}},
        {"nodata cells lie outside", {nodata, 2, 2, nodata, nodata, 1}, {1, 6},
         runs{{1, 1, out}, {2, 3, 2}, {4, 5, out}, {6, 6, 1}}},
        {"codes outside the map, negative or beyond the zones count as 0", {-3, 9, 3, 4, nan, 2}, {1, 6},
         runs{{1, 5, 0}, {6, 6, 2}}},
        {"only the row's extent", {nodata, 1, 2, 2, 1, nodata}, {2, 4}, runs{{2, 2, 1}, {3, 4, 2}}},
        {"an empty extent", {1, 1, 1, 1, 1, 1}, {4, 3}, runs{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> row(7, 0.0);
        for (std::size_t j = 0; j < c.codes.size(); ++j) row[j + 1] = c.codes[j];
        const double* rows[] = {nullptr, row.data()};
        const std::vector<std::pair<int, int>> extent{{1, 6}, c.extent};
        const zone_cell_runs z(rows, nodata, zone_map, 2, 1, 1, extent, 6);
        EXPECT_TRUE(z.made());
        EXPECT_EQ(listed(z.row(1)), c.expected);
        EXPECT_TRUE(z.row(0).empty());
        EXPECT_TRUE(z.row(2).empty());
    }
    // A row the zone grid does not have lies outside; rows without an extent take every column.
    const double* rows[] = {nullptr, nullptr};
    const zone_cell_runs z(rows, nodata, zone_map, 2, 1, 1, {}, 3);
    EXPECT_EQ(listed(z.row(1)), (runs{{1, 3, out}}));
    EXPECT_FALSE(zone_cell_runs().made());
}

}  // namespace
}  // namespace vandra
