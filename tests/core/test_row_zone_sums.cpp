// Row sums of many rows, quantities and zones, added in two passes over the
// rows (as a module adds a second loop's cells): the zone totals are the sums
// of the cells, and the same bytes for any number of threads, the totals of
// a large table being made by all threads.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <omp.h>

#include "core/parallel_rows.h"
#include "core/row_zone_sums.h"

namespace vandra {
namespace {

constexpr int rows = 400, cols = 400, quantities = 6, zones = 60;

// Zones in blocks of 11 rows and 7 columns, so that every row has many runs;
// some cells of no zone in the table.
int zone_at(int r, int c) { return (c + r) % 97 == 0 ? zones + 3 : 1 + (r / 11 * 43 + c / 7) % zones; }
double value_at(int q, int r, int c) { return std::sin(0.01 * r * (q + 1)) * 100 + 1e-3 * c + q; }

std::vector<zone_records> totals(int threads) {
    omp_set_num_threads(threads);
    row_zone_sums sums;
    sums.reset(1, rows, quantities);
    for (int pass = 0; pass < 2; ++pass) {
        for_each_row(nullptr, row_range{1, rows, cols}, [&](int r) {
            for (int c = 1 + pass; c <= cols; c += 2)
                for (int q = 0; q < quantities; ++q) sums.add(r, q, zone_at(r, c), value_at(q, r, c), 1.0, 0.5);
        });
    }
    std::vector<zone_records> out(quantities, zone_records(zones + 1, zone_record{}));
    for (int q = 0; q < quantities; ++q) sums.add_to(out[static_cast<std::size_t>(q)], q);
    return out;
}

TEST(RowZoneSumsTest, TotalsAreTheCellSumsAndTheSameBytesOnAnyThreadCount) {
    const std::vector<zone_records> one = totals(1);
    for (int q = 0; q < quantities; ++q) {
        zone_records cells(zones + 1, zone_record{});
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) {
                const int z = zone_at(r, c);
                if (z > zones) continue;
                cells[static_cast<std::size_t>(z)][zone_field::area] += 1.0;
                cells[static_cast<std::size_t>(z)][zone_field::cell_count] += value_at(q, r, c) * 0.5;
            }
        for (int z = 1; z <= zones; ++z) {
            const zone_record& got = one[static_cast<std::size_t>(q)][static_cast<std::size_t>(z)];
            const zone_record& expected = cells[static_cast<std::size_t>(z)];
            EXPECT_EQ(got[zone_field::area], expected[zone_field::area]) << "quantity " << q << ", zone " << z;
            EXPECT_EQ(got[zone_field::weight], 0.5 * expected[zone_field::area]);
            EXPECT_NEAR(got[zone_field::cell_count], expected[zone_field::cell_count],
                        1e-11 * std::fabs(expected[zone_field::cell_count]) + 1e-9);
        }
    }
    for (int threads : {2, 4, 8}) EXPECT_EQ(totals(threads), one) << threads << " threads";
    omp_set_num_threads(omp_get_num_procs());
}

}  // namespace
}  // namespace vandra
