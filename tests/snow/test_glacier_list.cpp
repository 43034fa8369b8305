#include "snow/glacier_list.h"

#include <gtest/gtest.h>

#include "tests/snow/glacier_area_fixture.h"

namespace vandra {
namespace {

constexpr double nodata = -9999;

TEST(GlacierCodes, ZeroAndFractionalCodesAreRefused) {
    struct {
        double code;
        bool valid;
    } const cases[] = {{3, true}, {1, true}, {-1, true}, {-2, true}, {-9999, true},
                       {0, false}, {0.5, false}, {-0.5, false}, {2.5, false}};
    for (const auto& c : cases) EXPECT_EQ(is_valid_glacier_code(c.code), c.valid) << c.code;

    test::glacier_area a(3, 3, 1);
    EXPECT_FALSE(first_invalid_glacier_code(a.g));
    a.codes.at(1, 2) = 0;
    a.subbasin.at(1, 2) = nodata;  // outside the model: not looked at
    a.codes.at(2, 3) = 0;
    a.codes.at(3, 1) = 0;
    const auto bad = first_invalid_glacier_code(a.g);
    ASSERT_TRUE(bad);
    EXPECT_EQ(*bad, (glacier_cell{2, 3}));
}

glacier_list_settings three_bands() {
    glacier_list_settings s;
    s.bands = 3;
    return s;
}

// Glacier 5: (1,2) at 3000 m with firn, (1,3) at 3100 m with firn, (2,2) at
// 2900 m without, fractions 1, 1, 0.5.  Glacier 2: (3,4) and (3,5), 0.8 and
// 0.2 of a cell.
void two_glaciers(test::glacier_area& a) {
    a.glacier(1, 1, 2, 3, 5, 1.0);
    a.glacier(2, 2, 2, 2, 5, 0.5);
    a.glacier(3, 3, 4, 4, 2, 0.8);
    a.glacier(3, 3, 5, 5, 2, 0.2);
    a.elevation.at(1, 2) = 3000;
    a.elevation.at(1, 3) = 3100;
    a.elevation.at(2, 2) = 2900;
    a.set_firn(1, 2, {10});
    a.set_firn(1, 3, {10});
}

TEST(GlacierList, BuiltInTheOrderCodesAreMetWithVolumesFromAreas) {
    test::glacier_area a(4, 5, 1);
    two_glaciers(a);
    glacier_list list(three_bands());
    ASSERT_FALSE(list.SetUp(a.g));
    ASSERT_EQ(list.glaciers().size(), 2u);
    const glacier_class& g5 = list.glaciers()[0];
    const glacier_class& g2 = list.glaciers()[1];
    EXPECT_EQ(list.position(5), 0);
    EXPECT_EQ(list.position(2), 1);
    EXPECT_EQ(list.position(7), -1);
    EXPECT_EQ(g5.code, 5);
    EXPECT_EQ(g5.cell_count, 3);
    EXPECT_DOUBLE_EQ(g5.area, 0.025);  // 2.5 cells of 1 ha
    EXPECT_NEAR(g5.volume, 0.18881795, 1e-8);  // 28.5·0.025^1.36
    EXPECT_DOUBLE_EQ(g5.previous_volume, g5.volume);
    EXPECT_NEAR(g5.previous_area, 0.025, 1e-12);
    // The first cell sets the range; the one at 3100 m has firn and does not widen it.
    EXPECT_EQ(g5.highest, 3000);
    EXPECT_EQ(g5.lowest, 2900);
    ASSERT_EQ(g5.bands.size(), 3u);
    // The smallest area gives about the smallest volume, and back.
    EXPECT_DOUBLE_EQ(g2.area, 0.01);
    EXPECT_NEAR(g2.volume, 0.05430563, 1e-8);
    EXPECT_NEAR(g2.previous_area, 0.01, 1e-12);
    EXPECT_EQ(g2.subbasin, 1);
}

TEST(GlacierList, MassBalanceSinceTheLastEvaluationCountsForThePreviousVolume) {
    test::glacier_area a(2, 2, 1);
    a.glacier(1, 1, 1, 2, 1, 0.5);
    a.G.at(1, 1) = 400;
    a.G0.at(1, 1) = 100;
    glacier_list list(glacier_list_settings{});
    ASSERT_FALSE(list.BuildGlacierList(a.g));
    // 10⁴ m² · (100 − 400) mm · 0.5 = −1500 m³.
    EXPECT_NEAR(list.glaciers()[0].previous_volume, -0.0015, 1e-15);
}

TEST(GlacierList, AGlacierInTwoSubbasinsIsReported) {
    test::glacier_area a(3, 3, 1);
    a.glacier(1, 2, 2, 2, 4, 1.0);
    a.subbasin.at(2, 2) = 3;
    glacier_list list(glacier_list_settings{});
    const auto conflict = list.SetUp(a.g);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->glacier, 4);
    EXPECT_EQ(conflict->glacier_subbasin, 1);
    EXPECT_EQ(conflict->row, 2);
    EXPECT_EQ(conflict->col, 2);
    EXPECT_EQ(conflict->cell_subbasin, 3);
    EXPECT_EQ(glacier_in_two_subbasins_code, 84);
}

TEST(GlacierList, NewGlacierCellsTakeANeighboursCodeOrANewOne) {
    test::glacier_area a(5, 5, 1);
    two_glaciers(a);  // glaciers 5 and 2
    glacier_list list(three_bands());
    ASSERT_FALSE(list.SetUp(a.g));
    a.subbasin.at(5, 5) = 2;
    struct {
        int row, col;
        double code, fraction;
        double new_code;  // nodata: the cell stays bare
    } const cases[] = {
        {2, 3, -1, 0.25, 5},     // below (1,3): glacier 5 (above comes first)
        {4, 4, -1, 0.25, 2},     // above is glacier 2
        {2, 4, -1, 0.25, 2},     // left is (2,3), made glacier 5 just before, but below (3,4) comes first
        {5, 1, 9, 0.25, 9},      // a code of no glacier on a cell made glacier: glacier 9
        {5, 5, -1, 0.25, 10},    // beside glacier 2 but in another subbasin: the largest code + 1
        {4, 1, 8, 0.0, nodata},  // a code of no glacier on a bare cell: stays bare
    };
    for (const auto& c : cases) {
        a.codes.at(c.row, c.col) = c.code;
        a.fraction.at(c.row, c.col) = c.fraction;
    }
    list.RegisterGlacierCells(-1, false, a.g);
    for (const auto& c : cases) {
        if (c.new_code == nodata) {
            EXPECT_EQ(a.codes.at(c.row, c.col), c.code) << c.row << "," << c.col;
            EXPECT_EQ(a.fraction.at(c.row, c.col), 0) << c.row << "," << c.col;
            EXPECT_EQ(list.position(static_cast<int>(c.code)), -1);
            continue;
        }
        EXPECT_EQ(a.codes.at(c.row, c.col), c.new_code) << c.row << "," << c.col;
        EXPECT_EQ(a.codes_old.at(c.row, c.col), c.new_code) << c.row << "," << c.col;
        EXPECT_EQ(a.fraction.at(c.row, c.col), 0.25) << c.row << "," << c.col;
    }
    ASSERT_EQ(list.glaciers().size(), 4u);  // 5, 2, then 9 and 10 in the order met
    EXPECT_EQ(list.glaciers()[2].code, 9);
    EXPECT_EQ(list.glaciers()[3].code, 10);
    EXPECT_EQ(list.glaciers()[3].subbasin, 2);
}

// N = 3 over 2800..3300 m: bands of 166.7 m; a cell at the highest
// elevation falls into the last band.  Only edge cells (a neighbour inside
// the grid with another code) and partly glacierized cells can change.
TEST(GlacierList, ChangeableCellsAreSortedIntoTheirBands) {
    test::glacier_area a(5, 8, 1);
    a.glacier(2, 4, 2, 7, 1, 1.0);
    const double z[8] = {0, 2800, 2900, 3000, 3100, 3300, 2850, 0};
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 8; ++j) a.elevation.at(i, j) = z[j - 1];
    a.fraction.at(3, 4) = 0.5;  // partly glacierized inside
    glacier_list list(three_bands());
    ASSERT_FALSE(list.SetUp(a.g));
    const glacier_class& g = list.glaciers()[0];
    EXPECT_EQ(g.lowest, 2800);
    EXPECT_EQ(g.highest, 3300);
    auto band_cells = [&g](int b) { return g.bands[static_cast<std::size_t>(b)].cells; };
    const std::vector<glacier_cell> band0 = {{2, 2}, {2, 3}, {2, 7}, {3, 2}, {3, 7}, {4, 2}, {4, 3}, {4, 7}};
    const std::vector<glacier_cell> band1 = {{2, 4}, {2, 5}, {3, 4}, {4, 4}, {4, 5}};
    const std::vector<glacier_cell> band2 = {{2, 6}, {4, 6}};
    EXPECT_EQ(band_cells(0), band0);
    EXPECT_EQ(band_cells(1), band1);
    EXPECT_EQ(band_cells(2), band2);
    EXPECT_EQ(g.cells_in_bands, 15);

    // When every edge and partial cell has firn, they are sorted in all the same.
    for (const auto& cells : {band0, band1, band2})
        for (const glacier_cell& c : cells) a.set_firn(c.row, c.col, {5});
    list.AssignCellsToBands(-1, a.g);
    EXPECT_EQ(list.glaciers()[0].cells_in_bands, 15);
    // With some edge cells free of firn only those are sorted in.
    a.set_firn(2, 2, {0});
    a.set_firn(4, 6, {0});
    list.AssignCellsToBands(1, a.g);
    EXPECT_EQ(list.glaciers()[0].cells_in_bands, 2);
}

}  // namespace
}  // namespace vandra
