#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/result_grids.h"
#include "tests/config/derived_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using test::grid_rows;

constexpr double nd = -9999;

std::string control(double distance) {
    return "[model_time]\n1\n[region_transition_distance]\n" + std::to_string(distance) + "\n";
}

class RegionWeights : public test::DerivedGridTest {
protected:
    void expect_sums_of_one(const defaultini& d) const {
        for (int i = 1; i <= d.nrows; ++i) {
            for (int j = 1; j <= d.ncols; ++j) {
                if (!(d.zoneGrid[i][j] > nd)) continue;
                double sum = 0;
                for (int n = 1; n <= 3 && n <= d.regionCount; ++n) {
                    sum += d.regressionWeights[static_cast<std::size_t>(n)].data[i][j];
                }
                EXPECT_NEAR(sum, 1.0, 1e-12) << i << "," << j;
            }
        }
    }
};

TEST_F(RegionWeights, WithoutARegionGridEveryCellHasItsOwnRegionOnly) {
    defaultini& d = with_zones({{nd, 1, 1}, {1, 1, nd}}, 100, 0, 0, control(300));
    d.MakeRegionWeightGrids();
    double** regions = data("regression_regions");
    double** w1 = data("regression_weights1");
    ASSERT_TRUE(regions && w1);
    EXPECT_EQ(regions[1][2], 1.0);
    EXPECT_EQ(regions[1][1], nd);
    EXPECT_EQ(w1[2][1], 1.0);
    EXPECT_EQ(w1[2][3], nd);
    EXPECT_EQ(data("regression_regions2"), nullptr);
    EXPECT_EQ(data("regression_weights2"), nullptr);
    EXPECT_EQ(d.transitionDistance, 300.0);
    EXPECT_THAT(console_text(), HasSubstr("generating region weight grids..\n"));
}

// Regions 1 (columns 1-5) and 2 (columns 6-10).
grid_rows two_regions() {
    grid_rows r(3, std::vector<double>(10, 1));
    for (auto& row : r) {
        for (int j = 5; j < 10; ++j) row[static_cast<std::size_t>(j)] = 2;
    }
    return r;
}

TEST_F(RegionWeights, TwoRegionsBlendOverThreeCells) {
    defaultini& d = with_zones(grid_rows(3, std::vector<double>(10, 1)), 100, 0, 0, control(300));
    install_result_grid_output(pool);
    d.write_ascii_grids = true;
    add("regression_regions", "regions.asc", two_regions());
    d.MakeRegionWeightGrids();
    double** w1 = data("regression_weights1");
    double** w2 = data("regression_weights2");
    double** r2 = data("regression_regions2");
    ASSERT_TRUE(w1 && w2 && r2);
    struct {
        int column;
        double own, other, other_region;
    } cases[] = {
        {5, 1.0 / 6 + 0.5, 1 - (1.0 / 6 + 0.5), 2},  // next to the border
        {4, 2.0 / 6 + 0.5, 1 - (2.0 / 6 + 0.5), 2},
        {3, 1, 0, 2},                                // three cells: the blend is over
        {2, 1, 0, 0},                                // four cells: no other region in reach
        {6, 1.0 / 6 + 0.5, 1 - (1.0 / 6 + 0.5), 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(w1[2][c.column], c.own) << c.column;
        EXPECT_DOUBLE_EQ(w2[2][c.column], c.other) << c.column;
        EXPECT_EQ(r2[2][c.column], c.other_region) << c.column;
    }
    EXPECT_NEAR(w1[2][5], 0.6667, 5e-5);
    EXPECT_NEAR(w2[2][5], 0.3333, 5e-5);
    expect_sums_of_one(d);
    EXPECT_EQ(data("regression_regions3"), nullptr);
    for (const char* f : {"zones.$w1", "zones.$r2", "zones.$w2"}) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    EXPECT_FALSE(std::filesystem::exists(dir / "regions.asc"));
}

TEST_F(RegionWeights, NoOrAnEndlessTransitionDistance) {
    {
        // 0 becomes 0.01: nothing is in reach.
        defaultini& d = with_zones(grid_rows(3, std::vector<double>(10, 1)), 100, 0, 0, control(0));
        add("regression_regions", "regions.asc", two_regions());
        d.MakeRegionWeightGrids();
        EXPECT_EQ(d.transitionDistance, 0.01);
        for (int j = 1; j <= 10; ++j) {
            EXPECT_EQ(d.regressionWeights[1].data[2][j], 1.0);
            EXPECT_EQ(d.regressionWeights[2].data[2][j], 0.0);
        }
    }
    {
        // The search stops at the grid's diagonal; every cell is near the border.
        reset_pool();
        defaultini& d = with_zones(grid_rows(3, std::vector<double>(10, 1)), 100, 0, 0, control(1e15));
        add("regression_regions", "regions.asc", two_regions());
        d.MakeRegionWeightGrids();
        EXPECT_NEAR(d.regressionWeights[1].data[2][1], 0.5, 1e-9);
        EXPECT_NEAR(d.regressionWeights[2].data[2][1], 0.5, 1e-9);
        expect_sums_of_one(d);
    }
}

TEST_F(RegionWeights, AMissingSectionStopsTheRunWith17) {
    defaultini& d = with_zones(grid_rows(2, std::vector<double>(2, 1)), 100, 0, 0, "[model_time]\n1\n");
    EXPECT_EQ(test::thrown_code([&] { d.MakeRegionWeightGrids(); }), 17);
}

// Three regions meeting in the middle of a 9 x 12 grid, some cells outside the zones.
grid_rows three_regions(grid_rows& zones) {
    grid_rows r(9, std::vector<double>(12));
    zones.assign(9, std::vector<double>(12, 1));
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 12; ++j) {
            r[i][j] = j < 6 ? 10 : (i < 4 ? 20 : 30);
            if ((i * 5 + j) % 13 == 0) zones[i][j] = nd;
        }
    }
    return r;
}

TEST_F(RegionWeights, ThreeRegionsGiveWeightsThatSumToOneWithTheOwnRegionFirst) {
    grid_rows zones;
    const grid_rows regions = three_regions(zones);
    defaultini& d = with_zones(zones, 100, 0, 0, control(400));
    add("regression_regions", "regions.asc", regions);
    d.MakeRegionWeightGrids();
    ASSERT_EQ(d.regionCount, 3);
    ASSERT_TRUE(data("regression_regions3") && data("regression_weights3"));
    expect_sums_of_one(d);
    double** w1 = d.regressionWeights[1].data;
    for (int i = 1; i <= 9; ++i) {
        for (int j = 1; j <= 12; ++j) {
            if (!(zones[i - 1][j - 1] > nd)) {
                EXPECT_EQ(w1[i][j], nd);
                continue;
            }
            EXPECT_GE(w1[i][j], 0.5);
            EXPECT_LE(w1[i][j], 1.0);
        }
    }
    EXPECT_EQ(w1[1][2], 1.0);  // far from both other regions
    // A cell at the corner of all three: both other regions take a share.
    EXPECT_GT(d.regressionWeights[2].data[5][6], 0.0);
    EXPECT_GT(d.regressionWeights[3].data[5][6], 0.0);
}

TEST_F(RegionWeights, WeightsDoNotDependOnTheThreadCount) {
    grid_rows zones;
    const grid_rows regions = three_regions(zones);
    defaultini& d = with_zones(zones, 100, 0, 0, control(500));
    add("regression_regions", "regions.asc", regions);
    std::vector<std::vector<double>> first;
    with_threads(1, [&] { d.MakeRegionWeightGrids(); });
    for (int n = 1; n <= 3; ++n) first.push_back(cells(d.regressionWeights[static_cast<std::size_t>(n)].data));
    first.push_back(cells(d.furtherRegions[2].data));
    first.push_back(cells(d.furtherRegions[3].data));
    d.releaseDerivedGrids();
    with_threads(4, [&] { d.MakeRegionWeightGrids(); });
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(cells(d.regressionWeights[static_cast<std::size_t>(n)].data), first[static_cast<std::size_t>(n - 1)]);
    }
    EXPECT_EQ(cells(d.furtherRegions[2].data), first[3]);
    EXPECT_EQ(cells(d.furtherRegions[3].data), first[4]);
}

}  // namespace
}  // namespace vandra
