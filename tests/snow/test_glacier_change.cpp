#include "snow/glacier_change.h"

#include <gtest/gtest.h>

#include <cmath>

#include "snow/firn_formation.h"
#include "tests/snow/glacier_area_fixture.h"

namespace vandra {
namespace {

constexpr double nodata = -9999;

// One band of three cells in row 1 of a 1×3 area, all of glacier 1.
TEST(BandApplication, CellsAtTheLimitsPassTheirShareOn) {
    struct {
        const char* what;
        double f[3], g;
        double after[3];
        double rest;
        bool first_leaves;
    } const cases[] = {
        // −0.9 over three cells: the first can give only 0.1 and leaves; the
        // next pass takes the 0.2 it lacked from the other two.
        {"loss", {0.1, 0.5, 0.9}, -0.3, {0, 0.1, 0.5}, 0, true},
        {"growth", {0.9, 0.5, 0.2}, 0.3, {1, 0.9, 0.6}, 0, false},
        // More than the cells can take: the rest comes back.
        {"growth beyond the cells", {0.9, 0.8, 1.0}, 0.5, {1, 1, 1}, 1.2, false},
    };
    for (const auto& c : cases) {
        test::glacier_area a(1, 3, 1);
        elevationband_class band(0, 1);
        for (int j = 1; j <= 3; ++j) {
            a.fraction.at(1, j) = c.f[j - 1];
            a.codes.at(1, j) = 1;
            band.AddBandCell({1, j});
        }
        const elevationband_class::application r = band.ApplyChange(c.g, a.g);
        EXPECT_NEAR(r.rest, c.rest, 1e-12) << c.what;
        EXPECT_TRUE(r.converged) << c.what;
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a.fraction.at(1, j), c.after[j - 1], 1e-12) << c.what << " " << j;
        EXPECT_EQ(a.codes.at(1, 1) == left_glacier_code, c.first_leaves) << c.what;
    }
}


// A glacier with bands of 2, 3 and 1 cells of fraction 0.5 in a 3×3 area.
struct banded {
    test::glacier_area a{3, 3, 1};
    glacier_class g{1, 3, 2, 1, 28.5, 1.36, 1, 1, 100};
    banded() {
        a.glacier(1, 3, 1, 3, 1, 0.5);
        g.lowest = 0;
        g.highest = 3;
        g.BuildBands();
        const int band_of_row[4] = {0, 0, 1, 2};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                if ((i == 1 && j == 3) || (i == 3 && j > 1)) continue;  // rows of 2, 3 and 1 cells
                g.bands[static_cast<std::size_t>(band_of_row[i])].AddBandCell({i, j});
            }
    }
};

// With N = 3 and w₀ = 2 band 0 is applied 9 times, band 1 twice and band 2
// once: g = D / (9·n₀ + 2·n₁ + n₂).
TEST(BandSpreading, LowerBandsTakeMore) {
    banded b;
    const double D = 0.25;
    EXPECT_EQ(b.g.CountChangeableCells(D, b.a.g), 6);
    const double g = b.g.FractionPerIteration(D);
    EXPECT_DOUBLE_EQ(g, 0.25 / 25);
    int unconverged = 0;
    double rest = 0;
    for (int k = 0; k < 3; ++k) rest += b.g.SpreadOverBands(k, g, b.a.g, unconverged);
    EXPECT_NEAR(rest, 0, 1e-15);
    EXPECT_EQ(unconverged, 0);
    EXPECT_NEAR(b.a.fraction.at(1, 1), 0.5 + 9 * g, 1e-15);
    EXPECT_NEAR(b.a.fraction.at(2, 2), 0.5 + 2 * g, 1e-15);
    EXPECT_NEAR(b.a.fraction.at(3, 1), 0.5 + g, 1e-15);
    EXPECT_EQ(b.a.fraction.at(1, 3), 0.5);  // in no band

    // N = 1 and w₀ = 0 spread evenly: g = D / n₀.
    glacier_class one{1, 1, 0, 1, 28.5, 1.36, 1, 1, 100};
    one.BuildBands();
    for (int j = 1; j <= 3; ++j) one.bands[0].AddBandCell({1, j});
    EXPECT_EQ(one.CountChangeableCells(-0.3, b.a.g), 3);
    EXPECT_DOUBLE_EQ(one.FractionPerIteration(-0.3), -0.1);

    // Cells that cannot change in the direction of D are marked and left out.
    banded fresh;
    fresh.a.fraction.at(1, 1) = 1;
    fresh.a.fraction.at(3, 1) = 0;
    EXPECT_EQ(fresh.g.CountChangeableCells(1, fresh.a.g), 5);  // (1,1) is full
    EXPECT_EQ(fresh.g.CountChangeableCells(-1, fresh.a.g), 4);  // and (3,1) is empty
}

TEST(GlacierArea, CellsToAddAndTheSmallestGlacier) {
    glacier_class g{1, 1, 0, 1, 28.5, 1.36, 1, 1.0, 100};
    g.area = 0.98;
    g.ComputeCellsToAdd();
    EXPECT_NEAR(g.cells_to_add, -2, 1e-9);  // two full cells of 1 ha to remove
    g.volume = 0.02;
    g.AreaFromVolume();
    EXPECT_EQ(g.volume, smallest_glacier_volume);
    EXPECT_NEAR(g.area, 0.0099992, 1e-7);
}

// The synthetic glacier of the year: 6×6 cells of 1 ha, elevation 2700 m +
// 100 m per row, glacier 1 on rows 2 to 5 and columns 2 to 5, row 2 (the
// lowest) half glacierized: 14 cells, 0.14 km², V = 28.5·0.14^1.36.  Three
// bands.  Each glacier cell holds 100 mm of snow and firn layers of 50 and
// 30 mm.
struct glacier_year {
    test::glacier_area a{6, 6, 2};
    glacier_list list{settings()};
    static glacier_list_settings settings() {
        glacier_list_settings s;
        s.bands = 3;
        return s;
    }
    glacier_year() {
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) a.elevation.at(i, j) = 2700 + 100 * i;
        a.glacier(2, 5, 2, 5, 1, 1.0);
        a.glacier(2, 2, 2, 5, 1, 0.5);
        for (int i = 2; i <= 5; ++i)
            for (int j = 2; j <= 5; ++j) {
                a.glacier_total.at(i, j) = 100;
                a.glacier_solid.at(i, j) = 100;
                a.set_firn(i, j, {50, 30});
            }
        EXPECT_FALSE(list.SetUp(a.g));
    }
    // The year's mass balance dG on every glacier cell, then the close of the
    // year and the change of extent as the module runs them.
    glacier_change_report run(double dG) {
        for (int i = 2; i <= 5; ++i)
            for (int j = 2; j <= 5; ++j) a.G.at(i, j) = dG;
        firn_pass = close_glacier_year(a.fg, firn_settings{});
        glacier_change_report r = AnnualGlacierChange(list, a.g);
        RedistributeMassBalance(list, a.g, -1);
        renew_reference_mass_balance(a.fg, a.subbasin.rows());
        return r;
    }
    firn_pass_result firn_pass;
};

TEST(GlacierYear, AYearOfGainOrLossChangesTheGlacierByItsVolume) {
    struct {
        double dG;
        double volume, area;  // 10⁶ m³, km²
        double lowest_cell, edge_cell;  // fractions after the change
        bool grows;
    } const cases[] = {
        // ΔV = 14 ha · dG / 0.85; D = (A − 0.14)·100 cells; shrinking spreads
        // g = D/20 as 3g on the 4 lowest cells and g on the 8 higher edge cells.
        {-500, 1.8836265749, 0.1356635564, 0.4349533458, 0.9783177819, false},
        // Growing: only the 4 half cells can take it, D/4 each.
        {500, 2.0483324573, 0.1442886098, 0.6072152451, 1.0, true},
    };
    for (const auto& c : cases) {
        glacier_year y;
        const glacier_class before = y.list.glaciers()[0];
        EXPECT_NEAR(before.volume, 1.9659795161, 1e-9);
        const double f_before = y.a.glacier_cells();
        const glacier_change_report r = y.run(c.dG);
        const glacier_class& g = y.list.glaciers()[0];
        EXPECT_NEAR(g.volume, c.volume, 1e-9) << c.dG;
        EXPECT_NEAR(g.area, c.area, 1e-9) << c.dG;
        EXPECT_NEAR(g.volume, 28.5 * std::pow(g.area, 1.36), 1e-9) << c.dG;  // V = c·A^γ
        EXPECT_EQ(g.previous_area, g.area) << c.dG;
        EXPECT_EQ(g.previous_volume, g.volume) << c.dG;
        EXPECT_NEAR(y.a.glacier_cells(), c.area * 100, 1e-4) << c.dG;  // the cells hold the new area
        EXPECT_EQ(y.a.glacier_cells() > f_before, c.grows) << c.dG;
        EXPECT_NEAR(y.a.fraction.at(2, 3), c.lowest_cell, 1e-9) << c.dG;
        EXPECT_NEAR(y.a.fraction.at(5, 3), c.edge_cell, 1e-9) << c.dG;
        EXPECT_EQ(y.a.fraction.at(3, 3), 1) << c.dG;  // inside: unchanged
        ASSERT_EQ(r.glaciers.size(), 1u);
        EXPECT_NEAR(r.glaciers[0].old_volume, 1.9659795161, 1e-9);
        EXPECT_NEAR(r.glaciers[0].new_area, c.area, 1e-9);
        EXPECT_FALSE(r.glaciers[0].too_many_iterations);
        // The firn of the glacier cells changes only with their fractions.
        double by_fraction = 0;
        y.a.g.for_each_cell([&](int i, int j) {
            by_fraction += (y.a.g.share(i, j) - y.a.fraction_old.at(i, j)) * y.a.firn_sum.at(i, j);
        });
        EXPECT_NEAR(r.firn_after - r.firn_before, by_fraction, 1e-9) << c.dG;
        // The close of the year put the snow into the top layer and dropped 30 mm.
        EXPECT_EQ(y.a.firn_sum.at(3, 3), 150);
        EXPECT_DOUBLE_EQ(y.firn_pass.dropped_firn, 14 * 30.0);
        EXPECT_EQ(y.a.G0.at(3, 3), y.a.G.at(3, 3));
    }
}

TEST(GlacierYear, AGlacierGrowsIntoItsNeighboursAndShrinksCellByCell) {
    struct {
        double dG;
        double area;
    } const cases[] = {{3000, 0.1650920003}, {-6000, 0.0837671659}};
    for (const auto& c : cases) {
        glacier_year y;
        const glacier_change_report r = y.run(c.dG);
        EXPECT_NEAR(y.a.glacier_cells(), c.area * 100, 1e-4) << c.dG;
        EXPECT_FALSE(r.glaciers[0].too_many_iterations) << c.dG;
        int outside = 0, left = 0;
        y.a.g.for_each_cell([&](int i, int j) {
            const bool inside = i >= 2 && i <= 5 && j >= 2 && j <= 5;
            if (!inside && y.a.codes.at(i, j) == 1) ++outside;
            if (inside && y.a.codes.at(i, j) == left_glacier_code) {
                ++left;
                EXPECT_EQ(y.a.fraction.at(i, j), 0);
            }
        });
        if (c.dG > 0) {
            EXPECT_GT(outside, 0);
            EXPECT_EQ(left, 0);
        } else {
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(left, 4);  // the half cells of the lowest row are gone
        }
    }
}

TEST(GlacierYear, AGlacierThatMeltsAwayKeepsTheSmallestVolume) {
    glacier_year y;
    y.run(-20000);
    const glacier_class& g = y.list.glaciers()[0];
    EXPECT_EQ(g.volume, smallest_glacier_volume);
    EXPECT_NEAR(g.area, 0.0099992, 1e-7);
    EXPECT_NEAR(y.a.glacier_cells(), 0.99992, 1e-4);
}

TEST(GlacierYear, AGlacierWithNoRoomToGrowStopsAfterItsIterations) {
    glacier_year y;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
            if (i == 1 || i == 6 || j == 1 || j == 6) y.a.subbasin.at(i, j) = 2;
    y.a.glacier(2, 2, 2, 5, 1, 1.0);  // full cells only: nothing inside can grow
    const glacier_change_report r = y.run(500);
    ASSERT_EQ(r.glaciers.size(), 1u);
    EXPECT_TRUE(r.glaciers[0].too_many_iterations);
    EXPECT_EQ(r.glaciers[0].iterations.size(), static_cast<std::size_t>(glacier_change_iterations));
    EXPECT_EQ(y.a.glacier_cells(), 16);
}

// A band count the module refuses would leave the glacier without bands: the
// change ends after its iterations all the same.
TEST(GlacierYear, WithoutBandsTheChangeStillEnds) {
    EXPECT_FALSE(is_valid_band_count(0));
    EXPECT_TRUE(is_valid_band_count(1));
    test::glacier_area a(3, 3, 1);
    a.glacier(2, 2, 2, 2, 1, 0.5);
    glacier_list_settings s;
    s.bands = 0;
    glacier_list list(s);
    ASSERT_FALSE(list.SetUp(a.g));
    a.G.at(2, 2) = 1000;
    const glacier_change_report r = AnnualGlacierChange(list, a.g);
    EXPECT_TRUE(r.glaciers[0].too_many_iterations);
    EXPECT_EQ(a.fraction.at(2, 2), 0.5);
}

// Growing next to full cells with firn: a joined cell gets the neighbour's
// firn, spread over the layers, layer 0 and the sum grid the whole of it.
TEST(GlacierGrowth, JoinedCellsTakeTheFirnOfTheirNeighbour) {
    for (int levels : {3, 0}) {
        test::glacier_area a(3, 3, levels);
        a.glacier(2, 2, 2, 2, 1, 1.0);
        if (levels > 0) a.set_firn(2, 2, {30, 20, 10});
        a.firn_sum.at(2, 2) = 60;
        a.layer_rows[0][2][2] = 60;
        glacier_list list(glacier_list_settings{});
        ASSERT_FALSE(list.SetUp(a.g));
        EXPECT_EQ(GrowGlacier(list, a.g, 1), 4);
        const double expected = levels > 0 ? 60 : 0;  // without layers no firn moves
        EXPECT_EQ(a.codes.at(1, 2), 1);
        EXPECT_EQ(a.fraction.at(1, 2), 0);
        EXPECT_EQ(a.firn_sum.at(1, 2), expected) << levels;
        EXPECT_EQ(a.layer_rows[0][1][2], expected) << levels;
        for (int l = 1; l <= levels; ++l) EXPECT_EQ(a.layer_rows[l][1][2], 20) << l;
        EXPECT_EQ(a.codes.at(1, 1), nodata);  // diagonal neighbours do not join
    }
}

// A cell that left its glacier with G = −2000 mm and f_old = 0.5, in a
// glacier whose remaining cells sum to fractions of 100: −10 mm each.
TEST(GlacierMassBalance, TheBalanceOfLostAreaGoesToTheRemainingCells) {
    test::glacier_area a(11, 10, 1);
    a.glacier(1, 10, 1, 10, 1, 1.0);
    glacier_list list(glacier_list_settings{});
    ASSERT_FALSE(list.SetUp(a.g));
    a.codes_old.at(11, 1) = 1;
    a.fraction_old.at(11, 1) = 0.5;
    a.G.at(11, 1) = -2000;
    a.G.at(1, 1) = 40;
    double before = 0;
    a.g.for_each_cell([&](int i, int j) { before += a.fraction_old.at(i, j) * a.G.at(i, j); });
    RedistributeMassBalance(list, a.g, -1);
    EXPECT_EQ(a.G.at(5, 5), -10);
    EXPECT_EQ(a.G.at(1, 1), 30);
    EXPECT_EQ(a.G.at(11, 1), -2000);  // no longer a glacier cell
    EXPECT_NEAR(a.weighted([&a](int i, int j) { return a.G.at(i, j); }), before, 1e-9);

    // A glacier with no cell left gets no share and keeps its place.
    a.glacier(1, 10, 1, 10, left_glacier_code, 0);
    RedistributeMassBalance(list, a.g, -1);
    EXPECT_EQ(list.position(1), 0);
    EXPECT_EQ(a.G.at(5, 5), -10);
}

}  // namespace
}  // namespace vandra
