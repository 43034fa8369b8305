#include "snow/snow_slides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tests/vertical/module_grids_fixture.h"

namespace vandra {
namespace {

constexpr double nodata = -9999;

TEST(SnowSlides, LargestDepositionIsNeverNegative) {
    struct {
        double slope, most;
    } const cases[] = {{0, 20}, {15, 10}, {30, 0}, {45, 0}, {90, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(max_deposition_of(c.slope, 30, 20), c.most) << c.slope;
    EXPECT_EQ(usable_max_deposition(-5), 0);
    EXPECT_EQ(usable_max_deposition(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(usable_max_deposition(3), 3);
}

// Grids of rows 1..n and columns 1..m.
struct grids {
    int nrows, ncols;
    std::vector<std::unique_ptr<test::test_grid>> owner;
    explicit grids(int rows, int cols) : nrows(rows), ncols(cols) {}
    double** make(double v) {
        owner.push_back(std::make_unique<test::test_grid>(nrows, ncols, v));
        return owner.back()->rows();
    }
};

TEST(SnowSlides, ElevationOrderHighestFirstLaterFirstAmongEquals) {
    grids g(2, 3);
    double** zone = g.make(1);
    double** z = g.make(0);
    const double e[2][3] = {{500, 700, 500}, {900, 500, 300}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) z[i][j] = e[i - 1][j - 1];
    zone[2][3] = nodata;
    const std::vector<cell_position> order = elevation_order(zone, z, 2, 3, nodata);
    const cell_position expected[] = {{2, 1}, {1, 2}, {2, 2}, {1, 3}, {1, 1}};
    ASSERT_EQ(order.size(), 5U);
    for (std::size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(order[k].row, expected[k].row) << k;
        EXPECT_EQ(order[k].col, expected[k].col) << k;
    }
}

// A valley of 5 rows and 9 columns with a ridge in column 5: the flanks
// (columns 3 to 7) are steep and shed their snow downhill, the valley floors
// (columns 1, 2, 8, 9) are flat and take it up.  Rows 4 and 5 are a flat
// plateau of another zone with snow that stays.
struct ridge {
    static constexpr int rows = 5, cols = 9;
    grids g{rows, cols};
    double** zone = g.make(1);
    double** elevation = g.make(0);
    double** slope = g.make(5);
    double** most = g.make(0);
    double** fraction[4] = {g.make(0), g.make(0), g.make(0), g.make(0)};
    double** solid = g.make(90);
    double** liquid = g.make(10);
    double** total = g.make(100);
    double** glacier = g.make(0);
    double** glacier_solid = g.make(0);
    double** glacier_liquid = g.make(0);
    double** glacier_total = g.make(0);
    double** input = g.make(0);
    double** mobile = g.make(0);
    double** deposition = g.make(0);
    slide_settings settings{30, 0.5};

    ridge() {
        for (int i = 1; i <= rows; ++i) {
            for (int j = 1; j <= cols; ++j) {
                const int d = std::abs(j - 5);
                elevation[i][j] = 2000 - 200 * d - i;
                if (i >= 4) {
                    zone[i][j] = 2;
                    elevation[i][j] = 500;
                    continue;
                }
                if (d <= 2) slope[i][j] = 40;
                if (j < 5) fraction[1][i][j] = 1;  // to the left, downhill
                if (j > 5) fraction[2][i][j] = 1;
                if (j == 5) fraction[1][i][j] = fraction[2][i][j] = 0.5;
                most[i][j] = max_deposition_of(slope[i][j], 30, 20);
            }
        }
        zone[1][1] = nodata;
    }
    slide_grids view(bool with_glacier) {
        slide_grids s;
        s.nrows = rows;
        s.ncols = cols;
        s.nodata = nodata;
        s.zone = zone;
        for (int k = 0; k < 4; ++k) s.fraction[k] = fraction[k];
        s.slope = slope;
        s.max_deposition = most;
        if (with_glacier) {
            s.glacier_fraction = glacier;
            s.glacier_solid = glacier_solid;
            s.glacier_liquid = glacier_liquid;
            s.glacier_total = glacier_total;
        }
        s.solid = solid;
        s.liquid = liquid;
        s.total = total;
        s.input_mass = input;
        s.mobile_mass = mobile;
        s.deposition = deposition;
        return s;
    }
    // The snow of a zone, the parts weighted by their shares.
    double mass(int z) const {
        double sum = 0;
        for (int i = 1; i <= rows; ++i) {
            for (int j = 1; j <= cols; ++j) {
                if (zone[i][j] != z) continue;
                const double h = std::min(std::max(glacier[i][j], 0.0), 1.0);
                sum += (1 - h) * (solid[i][j] + liquid[i][j]) + h * (glacier_solid[i][j] + glacier_liquid[i][j]);
            }
        }
        return sum;
    }
};

TEST(SnowSlides, SteepRidgeShedsSnowToTheValleyFlatAreaKeepsIt) {
    ridge r;
    r.settings.minSlideSlope = 40;  // exactly the flanks' slope: they release
    const double before = r.mass(1);
    slide_snow(r.settings, elevation_order(r.zone, r.elevation, r.rows, r.cols, nodata), r.view(false));
    EXPECT_NEAR(r.mass(1), before, 1e-9 * before);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // The ridge loses half its snow, the flanks below it get nothing to keep
        // (their largest deposition is 0) and lose half of theirs too.
        for (int j = 3; j <= 7; ++j) {
            EXPECT_DOUBLE_EQ(r.total[i][j], 50);
            EXPECT_DOUBLE_EQ(r.input[i][j], 50);
            EXPECT_EQ(r.deposition[i][j], 0);
            EXPECT_NEAR(r.liquid[i][j] / r.total[i][j], 0.1, 1e-12);
        }
        // The valley floor takes up to its largest deposition, the rest moves on.
        const double most = 20 * (1 - 5.0 / 30);
        EXPECT_DOUBLE_EQ(r.deposition[i][8], most);
        EXPECT_NEAR(r.total[i][8] + r.total[i][9], 200 + 125, 1e-9);
        EXPECT_NEAR(r.liquid[i][9] / r.total[i][9], 0.1, 1e-12);
        EXPECT_GT(r.total[i][9], r.total[i][8]);
    }
    // Column 1 of row 1 is outside; its neighbour in column 2 keeps what reaches it.
    EXPECT_EQ(r.total[1][1], 100);
    EXPECT_EQ(r.input[1][1], nodata);
    EXPECT_GT(r.mobile[1][2], 0);
    // The flat plateau keeps its snow exactly.
    for (int i = 4; i <= 5; ++i) {
        for (int j = 1; j <= r.cols; ++j) {
            EXPECT_EQ(r.total[i][j], 100);
            EXPECT_EQ(r.solid[i][j], 90);
            EXPECT_EQ(r.input[i][j], 0);
        }
    }
}

// Glacier shares, shares that do not add up to 1, negative shares and a
// user's negative largest deposition: the mass stays.
TEST(SnowSlides, SlidesConserveSnowOfBothParts) {
    ridge r;
    for (int i = 1; i <= r.rows; ++i) {
        for (int j = 1; j <= r.cols; ++j) {
            const int k = (i * 7 + j * 3) % 10;
            r.glacier[i][j] = k < 3 ? 0.0 : (k < 6 ? 0.1 * k : (k < 8 ? 1.0 : 1.7));
            r.glacier_solid[i][j] = 30 + k;
            r.glacier_liquid[i][j] = k % 3;
            r.glacier_total[i][j] = r.glacier_solid[i][j] + r.glacier_liquid[i][j];
            r.solid[i][j] = k == 4 ? 0 : 50 + 3 * k;
            r.liquid[i][j] = k % 2;
            r.slope[i][j] = 25 + 2 * k;
            r.most[i][j] = k == 5 ? -7 : 2 * k;
            r.fraction[0][i][j] = 0.1 * k;
            r.fraction[1][i][j] = k == 2 ? -0.6 : 0.3;
            r.fraction[3][i][j] = 0.05 * (9 - k);
        }
    }
    const double before[2] = {r.mass(1), r.mass(2)};
    const std::vector<cell_position> order = elevation_order(r.zone, r.elevation, r.rows, r.cols, nodata);
    for (int step = 0; step < 3; ++step) slide_snow(r.settings, order, r.view(true));
    for (int z : {1, 2}) EXPECT_NEAR(r.mass(z), before[z - 1], 1e-9 * before[z - 1]) << z;
    for (int i = 1; i <= r.rows; ++i) {
        for (int j = 1; j <= r.cols; ++j) {
            if (r.zone[i][j] == nodata) continue;
            EXPECT_GE(r.solid[i][j], 0);
            EXPECT_GE(r.liquid[i][j], 0);
            EXPECT_GE(r.deposition[i][j], 0);
            EXPECT_GE(r.glacier_solid[i][j], 0);
        }
    }
}

// A cell whose neighbours all lie in other zones keeps what started to move.
TEST(SnowSlides, IsolatedCellGetsItsSnowBack) {
    ridge r;
    r.zone[2][5] = 7;
    slide_snow(r.settings, elevation_order(r.zone, r.elevation, r.rows, r.cols, nodata), r.view(false));
    EXPECT_DOUBLE_EQ(r.input[2][5], 50);
    EXPECT_DOUBLE_EQ(r.mobile[2][5], 50);
    EXPECT_DOUBLE_EQ(r.total[2][5], 100);
    EXPECT_NEAR(r.liquid[2][5], 10, 1e-12);
}

}  // namespace
}  // namespace vandra
