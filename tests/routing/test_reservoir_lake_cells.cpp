// A lake's cells: the checks at set-up, its table file, and the volume taken
// from and written back into the ponding of its cells.

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "app/memory_handling.h"
#include "routing/lake_volume_file.h"
#include "routing/reservoir_lake_cells.h"
#include "tests/support/log_fixture.h"

namespace vandra::test {
namespace {

// A 3 x 3 grid of 10 m cells (100 m2) in subbasins 1 (rows 1, 2) and 2 (row
// 3).  Lake 7 covers (1,1), (1,2), (2,1) with beds 10, 10.25, 10.4 and
// maximum ponding 500, 250, 100 mm: every altitude 10.5.
class lake_cells_test : public logged_test {
protected:
    std::unique_ptr<memory_handling> memory = std::make_unique<memory_handling>(*log, "test");
    matrix_2d codes = memory->matrix(1, 3, 1, 3, 3), maxpond = memory->matrix(1, 3, 1, 3, 3),
              zones = memory->matrix(1, 3, 1, 3, 3), dem = memory->matrix(1, 3, 1, 3, 3),
              et = memory->matrix(1, 3, 1, 3, 3), rain = memory->matrix(1, 3, 1, 3, 3),
              pond = memory->matrix(1, 3, 1, 3, 3);
    std::vector<int> zone_index{0, 1, 2};
    row_extent_table extent{{0, 0}, {1, 3}, {1, 3}, {1, 3}};
    lake_grid_set grids;

    lake_cells_test() {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) {
                codes[r][c] = -9999;
                zones[r][c] = r < 3 ? 1 : 2;
                dem[r][c] = 12;
            }
        set_cell(1, 1, 10, 500);
        set_cell(1, 2, 10.25, 250);
        set_cell(2, 1, 10.4, 100);
        grids.codes = codes.rows();
        grids.max_ponding = maxpond.rows();
        grids.zones = zones.rows();
        grids.elevation = dem.rows();
        grids.transpiration = et.rows();
        grids.precipitation = rain.rows();
        grids.ponding = pond.rows();
        grids.nrows = 3;
        grids.ncols = 3;
        grids.extent = &extent;
        grids.cell_size = 10;
    }
    void set_cell(int r, int c, double bed, double max_ponding, int code = 7) {
        codes[r][c] = code;
        dem[r][c] = bed;
        maxpond[r][c] = max_ponding;
    }
    int fault(int code = 7) {
        try {
            reservoir_lake_cells lake(*log, grids, code, 1, zone_index);
        } catch (int c) {
            return c;
        }
        return 0;
    }
};

TEST_F(lake_cells_test, SetUpChecksPerCase) {
    struct setup_case {
        const char* name;
        std::function<void()> change;
        int code;
        const char* message;
    };
    const std::vector<setup_case> cases = {
        {"altitudes within 1 cm", [this] { maxpond[2][1] = 109.9; }, 0, ""},
        {"an altitude more than 1 cm off", [this] { maxpond[2][1] = 111; }, 213,
         "Value at row 2, col 1 is 10.511"},
        {"a lake cell in another subbasin", [this] { set_cell(3, 3, 10.5, 0); }, 224,
         " Lake 7 must be located completely within subbasin 1."},
        {"a cell without zone is no lake cell", [this] {
             set_cell(3, 3, 10.5, 0);
             zones[3][3] = -9999;
         }, 0, ""},
        {"no cell holds the code", [this] {
             for (int c : {1, 2}) codes[1][c] = 8;
             codes[2][1] = 8;
         }, 226, "reservoir 7 is a lake"},
        {"the table file cannot be written", [this] {
             std::filesystem::create_directory(dir / level_volume_file_name(7));
         }, 225, "for writing the waterlevel-volume-relation to disk."},
    };
    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(fault(), c.code);
        if (c.code != 0) {
            EXPECT_NE(console.str().find(c.message), std::string::npos) << console.str();
        }
        // back to the lake of the fixture
        for (int r = 1; r <= 3; ++r)
            for (int col = 1; col <= 3; ++col) {
                codes[r][col] = -9999;
                zones[r][col] = r < 3 ? 1 : 2;
            }
        set_cell(1, 1, 10, 500);
        set_cell(1, 2, 10.25, 250);
        set_cell(2, 1, 10.4, 100);
        std::filesystem::remove_all(dir / level_volume_file_name(7));
    }
}

TEST_F(lake_cells_test, VolumeThroughTheCellsOverSteps) {
    reservoir_lake_cells lake(*log, grids, 7, 1, zone_index);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "W_V_Table_07.dat"));
    ASSERT_EQ(lake.cell_count(), 3);
    // 40 m3: the level 10.325 wets the two lower cells.
    EXPECT_NEAR(lake.set_volume(40), 10.325, 1e-12);
    EXPECT_NEAR(pond[1][1], 325, 1e-9);
    EXPECT_NEAR(pond[1][2], 75, 1e-9);
    EXPECT_EQ(pond[2][1], 0);
    EXPECT_DOUBLE_EQ(lake.wet_area(), 200);

    // The vertical water balance evaporates 2 mm from the open water of the
    // wet cells; rain of 5 mm falls on every lake cell.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            et[r][c] = pond[r][c] > 0 ? 2 : 0.5;
            rain[r][c] = 5;
            if (pond[r][c] > 0) pond[r][c] -= 2;
        }
    const reservoir_lake::step_terms t = lake.begin_step(3600);
    EXPECT_NEAR(t.evaporation, 2 * 200 / 1000.0, 1e-12);
    EXPECT_NEAR(t.precipitation, 5 * 200 / 1000.0, 1e-12);  // only the cells that were wet
    EXPECT_EQ(t.groundwater, 0);                            // no exchange grids
    // What the cells hold after the evaporation, and the evaporation to take once.
    EXPECT_NEAR(t.volume, 40, 1e-12);
    EXPECT_DOUBLE_EQ(t.area, 200);
    // Levelled flat on the way.
    EXPECT_NEAR(pond[1][1] / 1000 + 10, pond[1][2] / 1000 + 10.25, 1e-12);

    // The level of the table between rows differs from the cells' level only
    // where a bed lies between two rows; the cells hold exactly the volume.
    for (double v : {0.0, 0.5, 25.0, 61.0, 75.0, 200.0}) {
        const double level = lake.set_volume(v);
        const double held = (pond[1][1] + pond[1][2] + pond[2][1]) / 1000 * 100;
        EXPECT_NEAR(held, v, 1e-12 * std::max(1.0, v)) << v;
        EXPECT_NEAR(lake.LevelFromVolume(v), level, 0.01) << v;
    }
    // Above the table's top (75 m3 at 10.5 m) every cell is we
    lake.set_volume(200);
    EXPECT_GT(pond[2][1], 100);
    EXPECT_DOUBLE_EQ(lake.wet_area(), 300);

    // The spill level: the row of the rule table's row count, the last row past the table.
    EXPECT_NEAR(lake.SpillLevel(2), 10.48, 1e-12);
    EXPECT_DOUBLE_EQ(lake.SpillLevel(500), 10.0);

    // Cells that hold water at the start are levelled to their volume.
    pond[1][1] = 100;
    pond[1][2] = 0;
    pond[2][1] = 0;
    EXPECT_NEAR(lake.initial_volume(50, true), 10, 1e-12);
    EXPECT_NEAR(pond[1][1], 100, 1e-9);
}

// A lake over 130 x 130 cells: its loops run in parallel; one thread and
// four give the same bytes.
TEST(LakeCellsThreads, SameBytesForOneAndFourThreads) {
    constexpr int n = 130;
    std::ostringstream console;
    temp_dir dir;
    scoped_cwd cwd(dir.path());
    diagnostics_log log((dir / "diag.xml").string(), 4, console);
    memory_handling memory(log, "test");
    matrix_2d codes = memory.matrix(1, n, 1, n, n), maxpond = memory.matrix(1, n, 1, n, n),
              zones = memory.matrix(1, n, 1, n, n), dem = memory.matrix(1, n, 1, n, n),
              et = memory.matrix(1, n, 1, n, n), rain = memory.matrix(1, n, 1, n, n);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            codes[r][c] = 3;
            zones[r][c] = 1;
            maxpond[r][c] = 1000 + (r * 7 + c * 13) % 2000;
            dem[r][c] = 50 - maxpond[r][c] / 1000;
            et[r][c] = 0.1 + (r % 5) * 0.05;
            rain[r][c] = 1.0 / (1 + c % 3);
        }
    const std::vector<int> zone_index{0, 1};
    const row_extent_table extent(n + 1, std::pair<int, int>{1, n});
    const auto run = [&](int threads, std::vector<double>& ponds) {
        omp_set_num_threads(threads);
        matrix_2d pond = memory.matrix(1, n, 1, n, n);
        lake_grid_set g;
        g.codes = codes.rows();
        g.max_ponding = maxpond.rows();
        g.zones = zones.rows();
        g.elevation = dem.rows();
        g.transpiration = et.rows();
        g.precipitation = rain.rows();
        g.ponding = pond.rows();
        g.nrows = g.ncols = n;
        g.extent = &extent;
        g.cell_size = 10;
        reservoir_lake_cells lake(log, g, 3, 1, zone_index);
        lake.initial_volume(1.234567e6, false);
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c)
                if (pond[r][c] > 0) pond[r][c] -= std::min(pond[r][c], et[r][c]);
        const reservoir_lake::step_terms t = lake.begin_step(3600);
        lake.set_volume(t.volume - t.evaporation + t.precipitation);
        ponds.clear();
        for (int r = 1; r <= n; ++r) ponds.insert(ponds.end(), pond[r] + 1, pond[r] + n + 1);
        omp_set_num_threads(2);
        return std::vector<double>{t.volume, t.evaporation, t.precipitation, t.area};
    };
    std::vector<double> ponds1, ponds4;
    const std::vector<double> one = run(1, ponds1), four = run(4, ponds4);
    ASSERT_EQ(one.size(), four.size());
    EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(double)), 0);
    ASSERT_EQ(ponds1.size(), ponds4.size());
    EXPECT_EQ(std::memcmp(ponds1.data(), ponds4.data(), ponds1.size() * sizeof(double)), 0);
    EXPECT_GT(one[1], 0);
}

}  // namespace
}  // namespace vandra::test
