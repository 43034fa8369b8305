// Zone sums gathered in a parallel pass over the rows: they are the sums the
// cells give one by one, the cells of an uncounted zone are left out, and
// they are the same bytes for any number of threads.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <omp.h>

#include "app/grid_pool.h"
#include "core/grid_statistics.h"
#include "tests/support/log_fixture.h"

namespace vandra {
namespace {

constexpr int size = 200;  // rows and columns: enough cells for a parallel region

struct grid {
    std::vector<double> cells = std::vector<double>((size + 1) * (size + 1), 0.0);
    std::vector<double*> rows;
    template <class F>
    explicit grid(F value) {
        for (int r = 0; r <= size; ++r) rows.push_back(cells.data() + r * (size + 1));
        for (int r = 1; r <= size; ++r)
            for (int c = 1; c <= size; ++c) rows[r][c] = value(r, c);
    }
};

// Zones 1 and 2 side by side, zone 3 in the last rows: a zone the statistic of two zones does not count.
int zone_at(int r, int c) { return r > size - 10 ? 3 : (c <= size / 2 ? 1 : 2); }

class GridStatisticsTest : public test::logged_test {
protected:
    grid values{[](int r, int c) { return std::sin(0.1 * r) * std::cos(0.07 * c) * 100 + r * 1e-3; }};
    grid squares{[](int r, int c) { return std::pow(std::sin(0.1 * r) * std::cos(0.07 * c) * 100, 2); }};
    grid weights{[](int r, int c) { return (r + c) % 17 == 0 ? -9999.0 : 0.5 + ((r * c) % 7) / 7.0; }};
    output_file_table table;

    // A statistic of two zones; weighted: with the weight grid, else every cell weighs 1.
    std::unique_ptr<zonalstatistic> make(zone_records& zones, bool weighted) {
        int error = -1;
        auto s = std::make_unique<zonalstatistic>(error, *log, &table, output_file_table::capacity,
                                                  weighted ? weights.rows.data() : nullptr, weighted ? size : 0,
                                                  weighted ? size : 0, zones, 2, 2001, 3, "s.txt",
                                                  dir.path().string() + "/", 0, std::vector<int>{0});
        EXPECT_EQ(error, 0);
        return s;
    }

    // Statistics of the values and their squares with and without weights,
    // gathered in one pass: three that share their cell weights, then one of its own.
    struct quantity {
        const grid* values;
        bool weighted;
    };
    std::vector<quantity> quantities{{&values, true}, {&squares, true}, {&values, true}, {&squares, false}};

    std::vector<zone_records> gathered(int threads) {
        omp_set_num_threads(threads);
        std::vector<zone_records> zones(quantities.size(), zone_records(3, zone_record{}));
        std::vector<std::unique_ptr<zonalstatistic>> statistics;
        std::vector<statistic_grid> grids;
        for (std::size_t q = 0; q < quantities.size(); ++q) {
            statistics.push_back(make(zones[q], quantities[q].weighted));
            grids.push_back({statistics.back().get(), quantities[q].values->rows.data()});
        }
        grids = active_statistics(grids);
        row_zone_sums sums;
        gather_zone_sums(sums, grids, 1, size, size, [](int r, auto add) {
            for (int c = 1; c <= size; ++c) add(c, zone_at(r, c));
        });
        for (std::size_t q = 0; q < quantities.size(); ++q) {
            statistics[q]->begin_step();
            statistics[q]->add_row_sums(sums, static_cast<int>(q));
        }
        return zones;
    }
};

TEST_F(GridStatisticsTest, RowSumsAreTheCellSumsAndAlikeOnAnyThreadCount) {
    const std::vector<zone_records> one = gathered(1);
    for (std::size_t k = 0; k < quantities.size(); ++k) {
        zone_records one_by_one(3, zone_record{});
        auto s = make(one_by_one, quantities[k].weighted);
        s->begin_step();
        for (int r = 1; r <= size; ++r)
            for (int c = 1; c <= size; ++c) s->add_cell(r, c, zone_at(r, c), quantities[k].values->rows[r][c], 1.0);
        for (int z = 1; z <= 2; ++z) {
            for (int f : {zone_field::area, zone_field::weight, zone_field::cell_count}) {
                const double expected = one_by_one[static_cast<std::size_t>(z)][static_cast<std::size_t>(f)];
                EXPECT_NEAR(one[k][static_cast<std::size_t>(z)][static_cast<std::size_t>(f)], expected,
                            1e-12 * std::fabs(expected))
                    << "statistic " << k << ", zone " << z;
            }
        }
    }
    EXPECT_EQ(one[0][1][zone_field::area], size * (size - 10) / 2);
    EXPECT_EQ(one[3][1][zone_field::weight], size * (size - 10) / 2);
    for (int threads : {2, 4, 8}) EXPECT_EQ(gathered(threads), one) << threads << " threads";
}

}  // namespace
}  // namespace vandra
