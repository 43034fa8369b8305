/*
 * Checks how buildPartitionGrids shares the valid cells of a catchment among instances.
 * make_with_zones prepares the grid pool, put_data fills single entries, and build runs the
 * partition into the fixture's vectors and band limits. Results come back on three ways: as new
 * pool entries, as members of the defaultini that point to the same data, and through those
 * vectors. The zone grid must be in place before build, since its nodata cells decide what belongs
 * to the catchment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double nd = -9999;

class PartitionGridsTest : public test::ConfigTest {
protected:
    // Owns the cell values; the pool holds bare row pointers into these matrices. They must
    // therefore outlive build, and the pointers must stay valid when the vector grows, as in the
    // river test with its two put_data calls.
    std::vector<matrix_2d> grids;
    // Indexed by instance, with one element more than there are instances; that last one stays 0.
    // The row vectors have the same layout.
    std::vector<std::int64_t> cells;
    std::vector<int> first_rows, last_rows;
    int band_first = -1, band_last = -1;

    // The grids of a control file as the initialisation holds them when the
    // zone grid has been read: entries 1..4 named, only the zone grid with data.
    defaultini& make_with_zones(const std::vector<std::vector<double>>& zones) {
        // Entry 1 is the zone grid, 2 the elevation model, 3 and 4 the two listed grids, which
        // leaves 5 as the first free entry.
        defaultini& d = make_open(
            "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n[standard_grids]\n2\n"
            "landuse.asc landuse 0\nsoil.asc soil 0\n");
        d.readStandardGrids();
        // The size must be set before put_data, which allocates and loops by it. zones needs at
        // least one row.
        d.nrows = static_cast<int>(zones.size());
        d.ncols = static_cast<int>(zones[0].size());
        d.nodata = nd;
        put_data(1, zones);
        d.zoneGrid = pool[1].data;
        return d;
    }

    void put_data(int k, const std::vector<std::vector<double>>& values) {
        grids.push_back(ini->matrix(1, ini->nrows, 1, ini->ncols));
        for (int i = 1; i <= ini->nrows; ++i) {
            // Grids count rows and columns from 1, the nested vectors from 0.
            for (int j = 1; j <= ini->ncols; ++j) grids.back()[i][j] = values[i - 1][j - 1];
        }
        pool[k].data = grids.back().rows();
    }

    void build() { ini->buildPartitionGrids(cells, first_rows, last_rows, band_first, band_last); }

    // last_col may be larger than ncols: the helper grid is read one column further.
    std::vector<double> row_of(double** g, int i, int last_col) const {
        std::vector<double> out;
        for (int j = 1; j <= last_col; ++j) out.push_back(g[i][j]);
        return out;
    }
};

TEST_F(PartitionGridsTest, OneInstanceTakesEveryValidCellInTheFirstFreeEntries) {
    defaultini& d = make_with_zones({
        {nd, 1, 1, nd, 2},
        {nd, nd, nd, nd, nd},
        {3, 3, nd, 3, 3},
    });
    build();

    // The elevation model is named but not read yet: it keeps its entry.
    EXPECT_EQ(pool[2].name, "[elevation_model]");
    EXPECT_EQ(pool[2].file_name, "dem.asc");
    EXPECT_EQ(pool[2].data, nullptr);
    EXPECT_EQ(pool[5].name, "MPIRegions");
    EXPECT_EQ(pool[6].name, "MPIHelper");
    EXPECT_EQ(pool[7].name, "MPIHalo");
    // The two listed grids plus the three new ones; the zone grid and the elevation model are not
    // in this count.
    EXPECT_EQ(d.standardGridCount, 5);
    EXPECT_EQ(d.regionGrid, pool[5].data);
    EXPECT_EQ(d.regionWorkGrid, pool[6].data);
    EXPECT_EQ(d.partition_regions, pool[5].data);
    EXPECT_EQ(d.partition_halo, pool[7].data);

    EXPECT_EQ(d.first_row, 1);
    EXPECT_EQ(d.last_row, 3);
    EXPECT_EQ(band_first, 1);
    EXPECT_EQ(band_last, 3);

    double** regions = pool[5].data;
    EXPECT_THAT(row_of(regions, 1, 5), ElementsAre(nd, 0, 0, nd, 0));
    EXPECT_THAT(row_of(regions, 2, 5), ElementsAre(nd, nd, nd, nd, nd));
    EXPECT_THAT(row_of(regions, 3, 5), ElementsAre(0, 0, nd, 0, 0));
    // Runs of instance 0 as (count, first column) pairs.
    double** helper = pool[6].data;
    // Row 1 has valid cells in columns 2, 3 and 5: a run of 2 from column 2 and a run of 1 from
    // column 5. Zeros fill the rest. Five columns hold at most three runs, which need six numbers.
    EXPECT_THAT(row_of(helper, 1, 6), ElementsAre(2, 2, 1, 5, 0, 0));
    EXPECT_THAT(row_of(helper, 2, 6), ElementsAre(0, 0, 0, 0, 0, 0));
    EXPECT_THAT(row_of(helper, 3, 6), ElementsAre(2, 1, 2, 4, 0, 0));
    // With one instance no cell borders on another instance, so the halo has nodata everywhere.
    for (int i = 1; i <= 3; ++i) EXPECT_THAT(row_of(pool[7].data, i, 5), ElementsAre(nd, nd, nd, nd, nd));

    EXPECT_THAT(cells, ElementsAre(7, 0));
    EXPECT_THAT(first_rows, ElementsAre(1, 0));
    EXPECT_THAT(last_rows, ElementsAre(3, 0));
    const std::string text = console_text();
    EXPECT_THAT(text, HasSubstr("MPI regular cells: 7\nMPI river cells: 0"));
    EXPECT_THAT(text, HasSubstr("MPI num cells: 7 for instance: 0"));
    EXPECT_THAT(text, Not(HasSubstr("for instance: 1")));
}

// Several instances take the cells from the last instance down, in row
// order; a last instance whose share is below zero (the others' shares
// rounded up) never fills and takes every cell.
TEST_F(PartitionGridsTest, InstancesFillInRowOrder) {
    struct row {
        const char* label;
        int instances, rows, columns;
        std::vector<double> regions;  // row by row
        std::vector<int> first, last;
    };
    // In the first case 12 cells give 4 to each of 3 instances, so instance 2 ends in row 2, where
    // instance 1 begins. In the last case 13 / 8 is rounded up to 2, seven instances would take
    // 14, and -1 is left for instance 7.
    const row cases[] = {
        {"three equal shares", 3, 4, 3, {2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0}, {3, 2, 1, 0}, {4, 3, 2, 0}},
        {"more instances than cells", 4, 1, 3, {3, 2, 1}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}},
        {"a last share below zero", 8, 13, 1, std::vector<double>(13, 7), {0, 0, 0, 0, 0, 0, 0, 1, 0},
         std::vector<int>(9, 0)},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.label);
        grids.clear();
        defaultini& d = make_with_zones(std::vector<std::vector<double>>(
            static_cast<std::size_t>(c.rows), std::vector<double>(static_cast<std::size_t>(c.columns), 1)));
        d.instance_count = c.instances;
        build();
        std::vector<double> regions;
        for (int i = 1; i <= c.rows; ++i) {
            const std::vector<double> r = row_of(d.regionGrid, i, c.columns);
            regions.insert(regions.end(), r.begin(), r.end());
        }
        EXPECT_EQ(regions, c.regions);
        EXPECT_EQ(first_rows, c.first);
        EXPECT_EQ(last_rows, c.last);
    }
}

TEST_F(PartitionGridsTest, RiverCellsAreCountedApartAndBelongToInstanceZero) {
    defaultini& d = make_with_zones({{1, 1, 1}, {1, nd, 1}});
    pool[8].name = "river_links";
    // Positive values on valid cells count as river: 2 and 1 in the first row. The 5 lies on a
    // nodata zone cell and is left out, as are 0 and -1. That makes 2 river and 3 regular cells, 5
    // together.
    put_data(8, {{0, 2, 1}, {-1, 5, 0}});
    build();
    EXPECT_THAT(console_text(), HasSubstr("MPI regular cells: 3\nMPI river cells: 2"));
    EXPECT_THAT(cells, ElementsAre(5, 0));
    EXPECT_THAT(row_of(d.regionGrid, 1, 3), ElementsAre(0, 0, 0));
    EXPECT_THAT(row_of(d.regionGrid, 2, 3), ElementsAre(0, nd, 0));
    EXPECT_EQ(pool[5].name, "MPIRegions");  // entry 8 is taken, 5..7 are free
    EXPECT_EQ(pool[7].name, "MPIHalo");
}

TEST_F(PartitionGridsTest, ACatchmentWithoutValidCellsHasNoCells) {
    make_with_zones({{nd, nd}, {nd, nd}});
    build();
    EXPECT_THAT(console_text(), HasSubstr("MPI regular cells: 0\nMPI river cells: 0"));
    EXPECT_THAT(console_text(), HasSubstr("MPI num cells: 0 for instance: 0"));
    EXPECT_THAT(cells, ElementsAre(0, 0));
}

TEST_F(PartitionGridsTest, AFullPoolStopsWith12) {
    make_with_zones({{1}});
    // A name alone marks an entry as taken; no data is needed.
    for (int k = 5; k <= grid_pool::last_usable; ++k) pool[k].name = "taken" + std::to_string(k);
    EXPECT_EQ(test::thrown_code([&] { build(); }), 12);
    EXPECT_THAT(console_text(),
                HasSubstr("when trying to create MPI-Regions: no free grid found in memory (at position 1000)"));
}

}  // namespace
}  // namespace vandra
