#include "snow/firn_formation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/snow/glacier_area_fixture.h"

namespace vandra {
namespace {

constexpr double nodata = -9999;

// Evaluation on 30 September: which steps of 29 September to 1 October close the year.
TEST(GlacierYear, OnlyTheLastStepOfTheEvaluationDayClosesIt) {
    struct {
        const char* what;
        double step, shift;
        std::vector<int> hours;
        int closing_hour;  // -1: none
    } const cases[] = {
        {"daily, hour 24 marks the end", 1440, 0, {24}, 24},
        {"daily, hour 0 marks the start", 1440, 1440, {0}, 0},
        {"daily, hour 0 read as the end: the step of the day before", 1440, 0, {0}, -1},
        {"hourly, the hour marks the end", 60, 0, {1, 2, 12, 23, 24}, 24},
        {"hourly, the hour marks the start", 60, 60, {0, 1, 12, 22, 23}, 23},
        // The shift is minutes like the step: with a 3-minute shift the step
        // marked 23 ends at 23:03, the last end within the day.
        {"hourly, a 3-minute shift", 60, 3, {0, 12, 22, 23}, 23},
    };
    for (const auto& c : cases)
        for (int day : {29, 30})
            for (int month : {9, 10})
                for (int hour : c.hours) {
                    const bool expected = day == 30 && month == 9 && hour == c.closing_hour;
                    EXPECT_EQ(ends_glacier_year(day, month, hour, c.step, c.shift, 30, 9), expected)
                        << c.what << ": " << day << "." << month << " hour " << hour;
                }
}

// Water of a cell in mm over the cell: the non-glacier part (1 − f) and the
// glacier part f with its snow and firn.
double cell_water(const firn_cell& c) {
    const double f = std::min(std::max(c.fraction, 0.0), 1.0);
    double firn = 0;
    for (double l : c.layers) firn += l == nodata ? 0 : l;
    return (1 - f) * c.off_glacier.total + f * (c.on_glacier.total + firn);
}

TEST(GlacierYear, CellsCloseTheirYearAndKeepTheirWater) {
    struct expected {
        double f, code, code_old, off_total, off_solid, off_liquid;
        std::vector<double> layers;
        double mass_balance, old_mass_balance, dropped, moved;
        bool new_glacier;
    };
    struct {
        const char* what;
        firn_cell before;
        expected after;
    } const cases[] = {
        {"half glacierized: 200 mm above the limit go onto the glacier part",
         {0.5, 3, 1, {1200, 1000, 200}, true, {300, 240, 60}, {50, 30}, 40, 10},
         {0.5, 3, 3, 1000, 1000 - 1000.0 / 6, 200 - 200.0 / 6, {500, 50}, 240, 10, 30, 200, false}},
        {"a quarter glacierized: its glacier part gains three times what the rest loses",
         {0.25, 3, 3, {1200, 1200, 0}, true, {0, 0, 0}, {50, 30}, 0, 0},
         {0.25, 3, 3, 1000, 1000, 0, {600, 50}, 600, 0, 30, 200, false}},
        {"partly glacierized below the limit: only the new layer",
         {0.5, 3, 3, {900, 900, 0}, true, {80, 80, 0}, {50, nodata}, 5, 5},
         {0.5, 3, 3, 900, 900, 0, {80, 50}, 5, 5, 0, 0, false}},
        {"fully glacierized: the non-glacier part is emptied",
         {1.0, 4, 4, {700, 700, 0}, true, {120, 100, 20}, {50, 30}, 0, 0},
         {1.0, 4, 4, 0, 0, 0, {120, 50}, 0, 0, 30, 0, false}},
        {"a bare cell of 1500 mm becomes a glacier of a quarter of the cell",
         {0, nodata, nodata, {1500, 1200, 300}, true, {0, 0, 0}, {nodata, nodata}, 0, nodata},
         {0.25, -1, nodata, 1000, 800, 200, {3000, 0}, 3000, 0, 0, 500, true}},
        {"a bare cell with a code keeps it",
         {0, 7, nodata, {1500, 1500, 0}, true, {0, 0, 0}, {nodata, nodata}, 0, 0},
         {0.25, 7, 7, 1000, 1000, 0, {3000, 0}, 3000, 0, 0, 500, true}},
        {"a bare cell at the limit stays bare",
         {0, nodata, nodata, {1000, 1000, 0}, true, {0, 0, 0}, {nodata, nodata}, 0, 0},
         {0, nodata, nodata, 1000, 1000, 0, {nodata, nodata}, 0, 0, 0, 0, false}},
    };
    const firn_settings s;  // limit 1000 mm, new glaciers a quarter of the cell
    for (const auto& c : cases) {
        firn_cell cell = c.before;
        const firn_cell_outcome out = close_glacier_year(cell, s, nodata);
        const expected& e = c.after;
        EXPECT_DOUBLE_EQ(cell.fraction, e.f) << c.what;
        EXPECT_EQ(cell.code, e.code) << c.what;
        EXPECT_EQ(cell.code_old, e.code_old) << c.what;
        EXPECT_NEAR(cell.off_glacier.total, e.off_total, 1e-9) << c.what;
        EXPECT_NEAR(cell.off_glacier.solid, e.off_solid, 1e-9) << c.what;
        EXPECT_NEAR(cell.off_glacier.liquid, e.off_liquid, 1e-9) << c.what;
        EXPECT_EQ(cell.layers, e.layers) << c.what;
        EXPECT_NEAR(cell.mass_balance, e.mass_balance, 1e-9) << c.what;
        EXPECT_EQ(cell.old_mass_balance, e.old_mass_balance) << c.what;
        EXPECT_EQ(out.dropped_firn, e.dropped) << c.what;
        EXPECT_NEAR(out.moved, e.moved, 1e-9) << c.what;
        EXPECT_EQ(out.new_glacier, e.new_glacier) << c.what;
        if (e.f > 0) {  // the snow of the year is all in the new layer
            EXPECT_EQ(cell.on_glacier.total, 0) << c.what;
            EXPECT_EQ(cell.on_glacier.solid, 0) << c.what;
            EXPECT_EQ(cell.on_glacier.liquid, 0) << c.what;
        }
        // Water of the cell: before = after + the firn of the deepest layer.
        const double f = std::min(cell.fraction, 1.0);
        EXPECT_NEAR(cell_water(c.before), cell_water(cell) + f * out.dropped_firn, 1e-9) << c.what;
        // The mass balance of the glacier part grows by what the rest lost.
        const double f0 = std::min(std::max(c.before.fraction, 0.0), 1.0);
        if (!e.new_glacier) {
            EXPECT_NEAR(f0 * (cell.mass_balance - c.before.mass_balance), (1 - f0) * out.moved, 1e-9) << c.what;
        }
    }
}

TEST(GlacierYear, FirnStacksOfOneAndNoLayer) {
    const firn_settings s;
    firn_cell one{1.0, 2, 2, {0, 0, 0}, true, {40, 40, 0}, {70}, 0, 0};
    EXPECT_EQ(close_glacier_year(one, s, nodata).dropped_firn, 70);
    EXPECT_EQ(one.layers, std::vector<double>{40});
    // Without layers the snow of the year cannot become firn: it is the loss.
    firn_cell none{1.0, 2, 2, {0, 0, 0}, true, {40, 40, 0}, {}, 0, 0};
    EXPECT_EQ(close_glacier_year(none, s, nodata).dropped_firn, 40);
    EXPECT_EQ(none.on_glacier.total, 0);
}

TEST(GlacierYear, SettingsThatWouldMakeWaterAreHarmless) {
    // A negative limit would move more than the cell holds; a new glacier of
    // size 0 would divide by 0.
    firn_settings negative;
    negative.max_snow_pack = -100;
    firn_cell part{0.5, 1, 1, {300, 300, 0}, true, {0, 0, 0}, {0}, 0, 0};
    close_glacier_year(part, negative, nodata);
    EXPECT_EQ(part.off_glacier.total, 0);
    EXPECT_EQ(part.layers[0], 300);

    firn_settings no_size;
    no_size.new_glacier_size = 0;
    firn_cell bare{0, nodata, nodata, {1500, 1500, 0}, true, {0, 0, 0}, {0}, 0, 0};
    EXPECT_FALSE(close_glacier_year(bare, no_size, nodata).new_glacier);
    EXPECT_EQ(bare.fraction, 0);
    EXPECT_EQ(bare.off_glacier.total, 1500);
}

// The pass over grids: a partly glacierized cell, a full one and a bare cell
// that becomes a glacier; the water of the area before = after + the firn
// dropped, and layer 0 and the sum grid hold the sum of the layers.
TEST(GlacierYear, PassOverTheGridsKeepsTheWater) {
    test::glacier_area a(2, 3, 2);
    a.glacier(1, 1, 1, 1, 1, 0.5);
    a.glacier(1, 1, 2, 2, 1, 1.0);
    a.subbasin.at(2, 3) = nodata;  // outside the model: untouched
    a.total.at(2, 3) = 5000;
    const double snow[2][3] = {{1300, 400, 1500}, {200, 900, 5000}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) {
            a.total.at(i, j) = snow[i - 1][j - 1];
            a.solid.at(i, j) = snow[i - 1][j - 1];
        }
    a.glacier_total.at(1, 1) = 100;
    a.glacier_total.at(1, 2) = 250;
    a.set_firn(1, 1, {60, 20});
    a.set_firn(1, 2, {80, 35});
    auto water = [&a] {
        double w = 0;
        a.g.for_each_cell([&](int i, int j) {
            const double f = a.g.share(i, j);
            w += (1 - f) * a.total.at(i, j) + f * (a.glacier_total.at(i, j) + a.firn_sum.at(i, j));
        });
        return w;
    };
    const double before = water();
    test::test_grid dropped(2, 3, 0);
    a.fg.dropped_firn = dropped.rows();
    const firn_pass_result r = close_glacier_year(a.fg, firn_settings{});
    EXPECT_EQ(r.new_glaciers, 1);
    EXPECT_DOUBLE_EQ(r.dropped_firn, 0.5 * 20 + 35);
    EXPECT_EQ(dropped.at(1, 2), 35);
    EXPECT_NEAR(before, water() + r.dropped_firn, 1e-9);
    EXPECT_EQ(a.total.at(2, 3), 5000);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_DOUBLE_EQ(a.layer_rows[0][1][j], a.layer_rows[1][1][j] + a.layer_rows[2][1][j]) << j;
        EXPECT_DOUBLE_EQ(a.firn_sum.at(1, j), a.layer_rows[0][1][j]) << j;
    }
    EXPECT_DOUBLE_EQ(a.firn_sum.at(1, 1), 100 + 300 + 60);  // 300 mm moved onto the half glacier
    EXPECT_DOUBLE_EQ(a.firn_sum.at(1, 3), 1500 + 500 * 3);
    EXPECT_EQ(a.codes.at(1, 3), -1);

    // After the change of extent the reference mass balance is renewed on
    // glacier cells and both are 0 elsewhere.
    a.G.at(2, 1) = 12;
    renew_reference_mass_balance(a.fg, a.subbasin.rows());
    EXPECT_EQ(a.G0.at(1, 1), a.G.at(1, 1));
    EXPECT_EQ(a.G0.at(1, 3), 3000);
    EXPECT_EQ(a.G.at(2, 1), 0);
    EXPECT_EQ(a.G0.at(2, 1), 0);
}

}  // namespace
}  // namespace vandra
