/*
 * Checks how zone and region codes are turned into consecutive ranks, with sums per rank, a map
 * from code to rank and the span of data columns in each row. The tests build a configuration with
 * make_geometry, put grids into the pool and call rankZones through rank, or rankRegions directly,
 * then read the tables left in the configuration object. rankRegions gets just the index of the
 * region grid, so the tests put the zone grid into pool entry 1 first. Faults show up as a thrown
 * code together with text on the captured console. The last test repeats the work with one and
 * four threads and expects identical results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <omp.h>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

constexpr double nd = -9999;

class RankingTest : public test::ConfigTest {
protected:
    // Keeps the matrices alive for the whole test, because the pool entries and the weights
    // argument of rank carry just a pointer to their rows.
    std::vector<matrix_2d> grids;

    // A configuration object with a grid geometry of rows x columns and cell size 100.
    defaultini& make_geometry(int rows, int columns) {
        defaultini& d = make("");
        d.nrows = rows;
        d.ncols = columns;
        d.nodata = nd;
        d.cellsize = 100;
        return d;
    }

    // Pool entry k holding the values, row by row, under the file name.
    grid_entry& put_grid(int k, const std::string& file, const std::vector<std::vector<double>>& values) {
        // The column count comes from the first row, so values needs at least one row, and no
        // later row may be shorter than the first.
        const int rows = static_cast<int>(values.size());
        const int columns = static_cast<int>(values[0].size());
        grids.push_back(ini->matrix(1, rows, 1, columns));
        for (int i = 1; i <= rows; ++i) {
            // The matrix is indexed from 1 in both directions and the nested vectors from 0, hence
            // the shift by one.
            for (int j = 1; j <= columns; ++j) grids.back()[i][j] = values[i - 1][j - 1];
        }
        pool[k].name = file;
        pool[k].file_name = file;
        pool[k].data = grids.back().rows();
        return pool[k];
    }

    // Replaces pool entry 1 with the zones and returns the total area in km2. Without weights each
    // data cell counts as 1. rankZones takes the column count before the row count; swapping them
    // goes unnoticed on square grids.
    double rank(const std::vector<std::vector<double>>& zones, double** weights = nullptr) {
        grid_entry& e = put_grid(1, "zones.asc", zones);
        return ini->rankZones(e, weights, static_cast<int>(zones[0].size()), static_cast<int>(zones.size()), nd);
    }
};

TEST_F(RankingTest, CodesBecomeRanksInAscendingOrderWithSharesAndRowExtents) {
    defaultini& d = make_geometry(4, 4);
    const double area = rank({
        {nd, 12, 7, nd},
        {nd, nd, nd, nd},
        {3, 2.6, 7.4, nd},
        {nd, nd, 0.4, 12},
    });
    EXPECT_THAT(console_text(), HasSubstr("ranking zones from zones.asc for defaults"));
    // 2.6 rounds to 3, 7.4 to 7 and 0.4 to 0.
    EXPECT_EQ(d.zoneCount, 4);
    EXPECT_EQ(d.maxZoneCode, 12);
    // The map is indexed by the code itself, so its size is the largest code plus one: 12 + 1 =
    // 13.
    ASSERT_EQ(d.zoneMap.size(), 13u);
    EXPECT_EQ(d.zoneMap[0], 1);
    EXPECT_EQ(d.zoneMap[3], 2);
    EXPECT_EQ(d.zoneMap[7], 3);
    EXPECT_EQ(d.zoneMap[12], 4);
    // Code 5 does not occur in the grid. Ranks start at 1, which leaves 0 free to mean that a code
    // has no rank.
    EXPECT_EQ(d.zoneMap[5], 0);

    const std::vector<std::pair<double, double>> code_and_cells = {{0, 1}, {3, 2}, {7, 2}, {12, 2}};
    for (int r = 1; r <= 4; ++r) {
        const zone_record& z = d.zoneTable[static_cast<std::size_t>(r)];
        SCOPED_TRACE(r);
        EXPECT_EQ(z[zone_field::number], code_and_cells[r - 1].first);
        EXPECT_EQ(z[zone_field::cell_count], code_and_cells[r - 1].second);
        EXPECT_EQ(z[zone_field::area], code_and_cells[r - 1].second);
        // With no weight grid the weight, the area and the cell count are the same number, and a
        // share is that number over the 7 data cells.
        EXPECT_EQ(z[zone_field::weight], code_and_cells[r - 1].second);
        EXPECT_DOUBLE_EQ(z[zone_field::share], code_and_cells[r - 1].second / 7);
    }
    // Seven cells of 100 m: 0.07 km2.
    EXPECT_DOUBLE_EQ(area, 0.07);
    // Entry 0 belongs to no zone. Its share field holds the total area of the grid instead of a
    // fraction.
    EXPECT_DOUBLE_EQ(d.zoneTable[0][zone_field::share], 0.07);
    // Entry 0 stands for no row, since rows count from 1. Row 2 has no data and gets the pair 0,
    // -1, whose first column lies after its last, so a loop from first to last does nothing.
    EXPECT_THAT(d.row_extent, ElementsAre(Pair(0, -1), Pair(2, 3), Pair(0, -1), Pair(1, 3), Pair(3, 4)));
}

TEST_F(RankingTest, ARelativeCellAreaGridWeighsTheZones) {
    defaultini& d = make_geometry(1, 3);
    grid_entry& w = put_grid(10, "RelCellArea", {{0.5, 1.5, 2}});
    // Zone 4 gets 0.5 + 1.5 = 2 and zone 9 gets 2 from its single cell. Both shares are therefore
    // 2 / 4, although the cell counts differ.
    const double area = rank({{4, 4, 9}}, w.data);
    EXPECT_DOUBLE_EQ(d.zoneTable[1][zone_field::area], 2);
    EXPECT_DOUBLE_EQ(d.zoneTable[1][zone_field::weight], 2);
    EXPECT_EQ(d.zoneTable[1][zone_field::cell_count], 2);
    EXPECT_DOUBLE_EQ(d.zoneTable[1][zone_field::share], 0.5);
    EXPECT_DOUBLE_EQ(d.zoneTable[2][zone_field::share], 0.5);
    EXPECT_DOUBLE_EQ(area, 4 * 100.0 * 100.0 / 1e6);
}

struct zone_failure {
    const char* what;
    std::vector<std::vector<double>> zones;
    const char* message;
    int code;
};

TEST_F(RankingTest, CodesOutsideTheLimitsAndEmptyGridsStopTheRun) {
    const zone_failure cases[] = {
        {"minus one is not zone 0", {{1, -1}},
         "invalid zone code in zones.asc!\n (codes has to be between 0 and 32767)!", 3},
        {"just below zero rounds to zero", {{-0.4, 32767.4}}, "", 0},
        {"above the largest code", {{32767.5}}, "invalid zone code in zones.asc!", 3},
        {"every cell nodata", {{nd, nd}}, "all cells in the zone grid zones.asc are NODATA!", 7},
    };
    for (const zone_failure& c : cases) {
        SCOPED_TRACE(c.what);
        // Text from the previous case would otherwise still be on the console and could satisfy
        // the message check of this one.
        console.str("");
        make_geometry(static_cast<int>(c.zones.size()), static_cast<int>(c.zones[0].size()));
        EXPECT_EQ(test::thrown_code([&] { rank(c.zones); }), c.code);
        if (c.code != 0) {
            EXPECT_THAT(console_text(), HasSubstr(c.message));
        }
    }
}

TEST_F(RankingTest, SixteenThousandZonesAreTheMost) {
    std::vector<std::vector<double>> row(1);
    for (int c = 0; c < defaultini::max_zone_count; ++c) row[0].push_back(c);
    defaultini& d = make_geometry(1, defaultini::max_zone_count);
    rank(row);
    EXPECT_EQ(d.zoneCount, defaultini::max_zone_count);

    // 20000 is below the largest valid code, so the run must stop for the number of zones (4) and
    // not for an invalid code (3). The geometry has to grow by one column along with the row.
    row[0].push_back(20000);
    make_geometry(1, defaultini::max_zone_count + 1);
    EXPECT_EQ(test::thrown_code([&] { rank(row); }), 4);
    EXPECT_THAT(console_text(), HasSubstr("too much zones in zones.asc, (max. 16000)!"));
}

TEST_F(RankingTest, RegionsAreRankedOverTheZoneCellsWithTheirCentres) {
    defaultini& d = make_geometry(3, 3);
    put_grid(1, "zones.asc", {{1, 1, nd}, {1, 1, 1}, {nd, 1, 1}});
    // The invalid region code 0 in row 3, column 1 does no harm, because the zone grid has no data
    // there.
    put_grid(7, "regions.asc", {{20, 20, nd}, {5, 20, 5}, {0, 5, 5}});
    d.rankRegions(7);
    EXPECT_THAT(console_text(), HasSubstr("ranking regions from regions.asc for defaults"));
    EXPECT_EQ(d.regionCount, 2);
    EXPECT_EQ(d.regionLimit, 30);
    EXPECT_EQ(d.regionMap[5], 1);
    EXPECT_EQ(d.regionMap[20], 2);
    const region_record& five = d.regionTable[1];
    EXPECT_EQ(five.code, 5);
    EXPECT_EQ(five.cellCount, 4);
    EXPECT_DOUBLE_EQ(five.centreRowExact, (2 + 2 + 3 + 3) / 4.0);
    EXPECT_DOUBLE_EQ(five.centreColumnExact, (1 + 3 + 2 + 3) / 4.0);
    // Whole-number centres are cut, not rounded: region 5 has the exact centre 2.5, 2.25 and gives
    // 2, 2; region 20 has the column mean 5 / 3 and gives 1.
    EXPECT_EQ(five.centreRow, 2);
    EXPECT_EQ(five.centreColumn, 2);
    const region_record& twenty = d.regionTable[2];
    EXPECT_EQ(twenty.cellCount, 3);
    EXPECT_DOUBLE_EQ(twenty.centreRowExact, 4 / 3.0);
    EXPECT_EQ(twenty.centreRow, 1);
    EXPECT_EQ(twenty.centreColumn, 1);
}

TEST_F(RankingTest, RegionCodesOutsideTheLimitsStopTheRun) {
    struct region_failure {
        const char* what;
        std::vector<std::vector<double>> regions;
        const char* message;
        int code;
    };
    const region_failure cases[] = {
        {"region 0 is not valid", {{0, 1}},
         "invalid region code in regions.asc!\n (codes has to be between 1 and 32767)!\n", 3},
        {"every zone cell needs a region", {{nd, 1}}, "invalid region code in regions.asc!", 3},
    };
    for (const region_failure& c : cases) {
        SCOPED_TRACE(c.what);
        console.str("");
        defaultini& d = make_geometry(1, 2);
        put_grid(1, "zones.asc", {{1, 1}});
        put_grid(7, "regions.asc", c.regions);
        EXPECT_EQ(test::thrown_code([&] { d.rankRegions(7); }), c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
    }

    // One region per cell with the codes 1 to 31 is one more than the limit of 30, while each code
    // on its own is valid.
    std::vector<std::vector<double>> zones(1), regions(1);
    for (int c = 1; c <= 31; ++c) {
        zones[0].push_back(1);
        regions[0].push_back(c);
    }
    defaultini& d = make_geometry(1, 31);
    put_grid(1, "zones.asc", zones);
    put_grid(7, "regions.asc", regions);
    EXPECT_EQ(test::thrown_code([&] { d.rankRegions(7); }), 4);
    EXPECT_THAT(console_text(), HasSubstr("too much zones in regions.asc, (max. 30)!\n"));
}

// Grids large enough for the rows to be shared among threads: the same ranks,
// sums and extents, and the same first fault in row order, on any thread count.
TEST_F(RankingTest, LargeGridsRankTheSameOnAnyThreadCountAndStopAtTheFirstFaultInRowOrder) {
    const int rows = 300, columns = 120;
    std::vector<std::vector<double>> zones(rows, std::vector<double>(columns));
    std::vector<std::vector<double>> regions = zones;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            // The nodata cells move from row to row, so the row extents differ. Zone codes run
            // from 0 to 46, and the regions are 8 bands of 40 rows or less times 3 column blocks,
            // 24 in all and within the limit of 30.
            zones[i][j] = (i * 3 + j) % 17 == 0 ? nd : (i / 10 + j / 7) % 50;
            regions[i][j] = 1 + (i / 40) * 3 + j / 50;
        }
    }
    // Results are copied out of the configuration object before the next pass makes a new one.
    struct ranked {
        double area;
        std::vector<double> table;
        std::vector<int> map;
        row_extent_table extents;
        std::vector<double> region_sums;
    };
    std::vector<ranked> runs;
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        defaultini& d = make_geometry(rows, columns);
        ranked r;
        r.area = rank(zones);
        for (const zone_record& z : d.zoneTable) r.table.insert(r.table.end(), z.begin(), z.end());
        r.map = d.zoneMap;
        r.extents = d.row_extent;
        put_grid(7, "regions.asc", regions);
        d.rankRegions(7);
        // Three numbers are stored per table entry, starting with entry 0, so region 1 sits at
        // positions 3 to 5; the check against the sums counted by hand relies on that layout.
        for (const region_record& g : d.regionTable) r.region_sums.insert(r.region_sums.end(), {g.rowSum, g.columnSum, g.cellCount});
        runs.push_back(r);
    }
    EXPECT_EQ(runs[0].area, runs[1].area);
    EXPECT_EQ(runs[0].table, runs[1].table);
    EXPECT_EQ(runs[0].map, runs[1].map);
    EXPECT_EQ(runs[0].extents, runs[1].extents);
    EXPECT_EQ(runs[0].region_sums, runs[1].region_sums);
    // Region 1: rows 1..40 and columns 1..50 where the zones have data.
    double row_sum = 0, column_sum = 0, cells = 0;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 50; ++j) {
            if (zones[i][j] == nd) continue;
            row_sum += i + 1;
            column_sum += j + 1;
            cells += 1;
        }
    }
    EXPECT_THAT(std::vector<double>(runs[0].region_sums.begin() + 3, runs[0].region_sums.begin() + 6),
                ElementsAre(row_sum, column_sum, cells));

    // One code per cell: the 16001st comes in row 134, column 41.
    std::vector<std::vector<double>> many(rows, std::vector<double>(columns));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) many[i][j] = i * columns + j;
    }
    // A fault before the 16001st code, in row order, must give 3 and one after it 4. The codes
    // also pass 32767 from row 274, column 9 on, so a thread working on the last rows meets an
    // invalid code as well, and it must not win over the earlier fault.
    const struct {
        int row, column;  // of an invalid code
        int code;
    } faults[] = {{133, 120, 3}, {134, 40, 3}, {134, 42, 4}, {200, 1, 4}};
    for (const auto& f : faults) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "invalid in row " << f.row << ", column " << f.column << ", threads " << threads);
            omp_set_num_threads(threads);
            std::vector<std::vector<double>> z = many;
            z[f.row - 1][f.column - 1] = -1;
            make_geometry(rows, columns);
            EXPECT_EQ(test::thrown_code([&] { rank(z); }), f.code);
        }
    }
    // The thread count set above outlasts this test, so it is put back for the tests that run
    // after it in the same process.
    omp_set_num_threads(omp_get_num_procs());
}

}  // namespace
}  // namespace vandra
