/*
 * Checks the grids that blend neighbouring regions: for each zone cell the weight of its own
 * region and of up to two others within the transition distance. The tests write the distance into
 * a control text, add a region grid to the pool, call MakeRegionWeightGrids and read the results
 * by grid name or from regressionWeights and furtherRegions. Small layouts are checked against
 * numbers worked out by hand. Pseudo-random layouts are compared, value for value, with
 * brute_force, a plain scan around each cell. The last test checks the squared distances from
 * region_search on their own against a search over all features.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/region_search.h"
#include "core/result_grids.h"
#include "tests/config/derived_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using test::grid_rows;

constexpr double nd = -9999;

// std::to_string writes six decimals, so 707.10678118654755 reaches the configuration as
// 707.106781. Code that needs the distance in use should read it from transitionDistance.
std::string control(double distance) {
    return "[model_time]\n1\n[region_transition_distance]\n" + std::to_string(distance) + "\n";
}

class RegionWeights : public test::DerivedGridTest {
protected:
    // Adds up the weights of the own region and the further ones for each zone cell. The loop also
    // ends at regionCount, since with two regions there is no third weight grid to read.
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
    // No region grid was added to the pool, so the call makes one itself with region 1 in the zone
    // cells and nodata elsewhere. The grids for further regions are then not created, and looking
    // them up by name gives null.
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
    // The output has to be installed and switched on before the weights are made, because the
    // files checked at the end of this test are written during that call.
    install_result_grid_output(pool);
    d.write_ascii_grids = true;
    add("regression_regions", "regions.asc", two_regions());
    d.MakeRegionWeightGrids();
    double** w1 = data("regression_weights1");
    double** w2 = data("regression_weights2");
    double** r2 = data("regression_regions2");
    ASSERT_TRUE(w1 && w2 && r2);
    // 300 m are 3 cells, and the own weight is 0.5 + distance / 6. Column 5 is 1 cell from region
    // 2 and gets 0.6667, column 4 is 2 cells away and gets 0.8333. Column 3, at exactly 3 cells,
    // has weight 1 but still names region 2 as its neighbour; column 2 is out of reach and names
    // region 0, which means none.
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
    // The region grid was handed in as input, so it is not written out with the results.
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
        // Column 1 is 5 cells from region 2, but the blend still divides by the full distance of
        // 1e13 cells and not by the shortened search radius: 0.5 + 5 / 2e13 is 0.5 within the
        // tolerance.
        EXPECT_NEAR(d.regressionWeights[1].data[2][1], 0.5, 1e-9);
        EXPECT_NEAR(d.regressionWeights[2].data[2][1], 0.5, 1e-9);
        expect_sums_of_one(d);
    }
}

TEST_F(RegionWeights, AMissingSectionStopsTheRunWith17) {
    // A distance of 0 is accepted and replaced, as shown above, but leaving out the whole section
    // is an error.
    defaultini& d = with_zones(grid_rows(2, std::vector<double>(2, 1)), 100, 0, 0, "[model_time]\n1\n");
    EXPECT_EQ(test::thrown_code([&] { d.MakeRegionWeightGrids(); }), 17);
}

// Three regions meeting in the middle of a 9 x 12 grid, some cells outside the zones.
grid_rows three_regions(grid_rows& zones) {
    grid_rows r(9, std::vector<double>(12));
    zones.assign(9, std::vector<double>(12, 1));
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 12; ++j) {
            // Region 10 fills columns 1 to 6; to its right lie region 20 in rows 1 to 4 and region
            // 30 in rows 5 to 9. The gaps between the codes make sure that codes and ranks are not
            // mixed up.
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
            // However close the other regions are, they share at most one half between them, so
            // the own region keeps at least 0.5.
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
    // Entries 0 to 2 hold the weights and 3 and 4 the codes of the further regions. They are
    // copies, so they outlast the release below.
    for (int n = 1; n <= 3; ++n) first.push_back(cells(d.regressionWeights[static_cast<std::size_t>(n)].data));
    first.push_back(cells(d.furtherRegions[2].data));
    first.push_back(cells(d.furtherRegions[3].data));
    // Drops the grids of the first run, so that the second call fills new ones for the same
    // configuration.
    d.releaseDerivedGrids();
    with_threads(4, [&] { d.MakeRegionWeightGrids(); });
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(cells(d.regressionWeights[static_cast<std::size_t>(n)].data), first[static_cast<std::size_t>(n - 1)]);
    }
    EXPECT_EQ(cells(d.furtherRegions[2].data), first[3]);
    EXPECT_EQ(cells(d.furtherRegions[3].data), first[4]);
}

// The search as a scan of the whole disk around every cell, with the blends
// of the weights: what the distance transforms must reproduce.
struct brute_force_weights {
    grid_rows w1, w2, w3, r2, r3;
};

// Here f is the transition distance in cells and must be above 0, because the blends divide by it.
// The region grid is taken by value, since cells outside the zones are blanked in it. The results
// are compared for exact equality, so rearranging the arithmetic can change the last bits and make
// the comparison fail.
brute_force_weights brute_force(const defaultini& d, grid_rows regions, const grid_rows& zones, double f) {
    const int rows = d.nrows, cols = d.ncols, count = d.regionCount;
    const auto at = [](grid_rows& g, int i, int j) -> double& {
        return g[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    };
    // The copies of regions just give the grids their size. The first pass writes nodata to the
    // cells outside the zones and the main loop fills all the others.
    brute_force_weights b{regions, regions, regions, regions, regions};
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= cols; ++j) {
            if (zones[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] > nd) continue;
            // A region cell without a zone must not count as a neighbour, so it is removed before
            // the search starts.
            at(regions, i, j) = nd;
            for (grid_rows* g : {&b.w1, &b.w2, &b.w3, &b.r2, &b.r3}) at(*g, i, j) = nd;
        }
    }
    const double diagonal = std::sqrt(static_cast<double>(rows) * rows + static_cast<double>(cols) * cols);
    // Nothing in the grid is farther away than the diagonal, so the cap loses no cell and keeps
    // the conversion to int in range for huge distances. The blends below go on using f itself.
    const double radius = std::min(f, diagonal);
    const int reach = static_cast<int>(radius);
    // Region codes may have fractions, such as the 4.2 made by seeded_regions, and are compared
    // after rounding to the nearest whole number.
    const auto code_of = [](double v) { return std::floor(v + 0.5); };
    for (int j = 1; j <= rows; ++j) {
        for (int k = 1; k <= cols; ++k) {
            if (!(zones[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)] > nd)) continue;
            const double own = code_of(at(regions, j, k));
            double code2 = 0, code3 = 0, d2 = f, d3 = f;
            bool found2 = false, found3 = false;
            for (int i = std::max(j - reach, 1); i <= std::min(j + reach, rows); ++i) {
                const double dr = j - i;
                // Half the width of the disk in this row, in whole cells. With a radius of 2.5, a
                // row 2 away gives the root of 2.25, which is 1.5 and is cut to 1 column on either
                // side.
                const int half = static_cast<int>(std::sqrt(std::max(0.0, radius * radius - dr * dr)));
                for (int l = std::max(k - half, 1); l <= std::min(k + half, cols); ++l) {
                    const double m = at(regions, i, l);
                    if (!(m > nd) || code_of(m) == own) continue;
                    const double code = code_of(m);
                    const double dc = k - l;
                    // Distances are cut to whole cells, so a diagonal neighbour at 1.41 counts as
                    // 1.
                    const double r = static_cast<int>(std::sqrt(dr * dr + dc * dc));
                    // The second region is the first other one met from top to bottom and left to
                    // right, not the nearest one, and the third is the next new code after it.
                    // Further codes are ignored. The scan order therefore decides which regions
                    // take part, and the distances are then the smallest ones for those two codes.
                    if (!found2) {
                        found2 = true;
                        code2 = code;
                    }
                    if (code == code2) {
                        if (r <= d2) d2 = r;
                    } else if (count >= 3) {
                        if (!found3) {
                            found3 = true;
                            code3 = code;
                        }
                        if (code == code3 && r <= d3) d3 = r;
                    }
                }
            }
            double w1 = 1, w2 = 0, w3 = 0;
            if (count >= 3) {
                // A neighbour's part falls in a straight line from 0.5 at distance 0 to 0 at
                // distance f. With f = 4 and a distance of 2 it is 0.25.
                double p2 = found2 ? std::max(0.0, 0.5 - d2 / (2 * f)) : 0.0;
                double p3 = found3 ? std::max(0.0, 0.5 - d3 / (2 * f)) : 0.0;
                const double share = p2 + p3;
                if (share <= 0.5) {
                    w1 = 1 - share, w2 = p2, w3 = p3;
                } else {
                    p2 *= 0.5 / share;
                    // The third weight is taken as the rest of one half instead of being scaled
                    // too, so that the three weights add up to 1.
                    w1 = 0.5, w2 = p2, w3 = 0.5 - p2;
                }
            } else if (found2) {
                // The own weight rises from 0.5 at the border to 1 at distance f, and the other
                // region gets the remainder.
                const double w = d2 / (2 * f) + 0.5;
                if (w < 0.5) {
                    w1 = w2 = 0.5;
                } else if (w <= 1) {
                    w1 = w, w2 = 1 - w;
                }
            }
            at(b.w1, j, k) = w1;
            at(b.w2, j, k) = w2;
            at(b.w3, j, k) = w3;
            // The code stays 0 where the search found no second region, and likewise for the
            // third.
            at(b.r2, j, k) = code2;
            at(b.r3, j, k) = code3;
        }
    }
    return b;
}

// Regions grown around scattered seeds (the nearest seed by a skewed
// distance), with ragged borders and holes outside the zones.
grid_rows seeded_regions(int rows, int cols, int seeds, unsigned state, grid_rows& zones) {
    // A small generator with its own state gives the same layout on each run and platform.
    // Unsigned overflow wraps by definition, and the upper bits are returned because the low ones
    // repeat after short cycles.
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    std::vector<std::array<int, 3>> seed;
    // Values in braces are evaluated from left to right, so the row is drawn before the column.
    // The codes are 1, 4, 7 and so on.
    for (int n = 0; n < seeds; ++n) seed.push_back({int(next() % rows), int(next() % cols), 1 + n * 3});
    grid_rows r(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(cols)));
    zones.assign(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(cols), 1));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            double best = 1e30;
            for (const auto& s : seed) {
                // The 0 to 2 columns added at random are drawn anew for each cell and seed, which
                // is what makes the borders ragged.
                const double di = i - s[0], dj = (j - s[1]) * 1.3 + (next() % 3);
                if (di * di + dj * dj < best) {
                    best = di * di + dj * dj;
                    // The extra 0.2 checks that codes are rounded before they are compared or
                    // ranked.
                    r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = s[2] + 0.2;
                }
            }
            if (next() % 11 == 0) zones[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = nd;
        }
    }
    return r;
}

TEST_F(RegionWeights, TheDistanceTransformsGiveTheWeightsOfTheFullScan) {
    // Transition distances in cells of 100 m: whole cells (the disk's edge
    // passes through cell centres), fractions, and one beyond the grid.
    struct {
        int seeds;
        double distance;
    } cases[] = {{2, 250}, {2, 500}, {3, 400}, {3, 730}, {3, 707.10678118654755}, {4, 500}, {5, 1000},
                 {5, 333.3}, {3, 1e6}, {4, 0}};
    unsigned state = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seeds << " seeds, " << c.distance << " m");
        reset_pool();
        grid_rows zones;
        // Raising the start value for each case gives every case its own layout, which can still
        // be repeated.
        const grid_rows regions = seeded_regions(23, 31, c.seeds, state += 101, zones);
        defaultini& d = with_zones(zones, 100, 0, 0, control(c.distance));
        add("regression_regions", "regions.asc", regions);
        d.MakeRegionWeightGrids();
        // A seed can end up without any zone cell, so the number of regions is checked here and
        // not taken from the number of seeds.
        ASSERT_GE(d.regionCount, 2);
        // The distance comes from d because the configuration may hold another value than the
        // case: 0 turns into 0.01, and long fractions are shortened in the control text.
        const brute_force_weights b = brute_force(d, regions, zones, d.transitionDistance / 100);
        const auto rows_of = [&](double** g) {
            grid_rows out(23, std::vector<double>(31));
            for (int i = 1; i <= 23; ++i) {
                for (int j = 1; j <= 31; ++j)
                    out[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = g[i][j];
            }
            return out;
        };
        EXPECT_EQ(rows_of(d.regressionWeights[1].data), b.w1);
        EXPECT_EQ(rows_of(d.regressionWeights[2].data), b.w2);
        EXPECT_EQ(rows_of(d.furtherRegions[2].data), b.r2);
        if (d.regionCount >= 3) {
            EXPECT_EQ(rows_of(d.regressionWeights[3].data), b.w3);
            EXPECT_EQ(rows_of(d.furtherRegions[3].data), b.r3);
        }
    }
}

TEST(RegionDistances, SquaredDistancesToTheNearestFeature) {
    // About one cell in density is a feature, so the last two cases have few or none. The grids of
    // a single row and a single column cover transforms in which one direction has nothing to do.
    unsigned state = 3;
    for (const auto& [rows, cols, density] : std::vector<std::array<int, 3>>{{17, 29, 7}, {1, 40, 5}, {40, 1, 3},
                                                                              {12, 12, 200}, {9, 14, 1000}}) {
        std::vector<char> feature(static_cast<std::size_t>(rows * cols));
        for (char& f : feature) {
            state = state * 1103515245u + 12345u;
            f = ((state >> 16) % static_cast<unsigned>(density)) == 0;
        }
        const std::vector<std::int64_t> q = region_search::squared_distances(feature, rows, cols);
        // This lies above any distance that can occur in the grid: for 9 x 14 it is 23 * 23 = 529,
        // while opposite corners are 64 + 169 = 233 apart. A value this large therefore says that
        // there is no feature at all.
        const std::int64_t none = static_cast<std::int64_t>(rows + cols) * (rows + cols);
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) {
                std::int64_t best = -1;
                for (int a = 0; a < rows; ++a) {
                    for (int b = 0; b < cols; ++b) {
                        if (!feature[static_cast<std::size_t>(a * cols + b)]) continue;
                        const std::int64_t v = std::int64_t(a - i) * (a - i) + std::int64_t(b - j) * (b - j);
                        if (best < 0 || v < best) best = v;
                    }
                }
                const std::int64_t got = q[static_cast<std::size_t>(i * cols + j)];
                if (best < 0) {
                    // Without a feature just the lower bound is checked, as the exact value
                    // carries no meaning.
                    EXPECT_GE(got, none) << rows << "x" << cols << " " << i << "," << j;
                } else {
                    EXPECT_EQ(got, best) << rows << "x" << cols << " " << i << "," << j;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vandra
