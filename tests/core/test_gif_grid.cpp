// Resampling of a GIF raster onto the model grid and the mapping of its values.

#include "core/gif_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/gif_decoder.h"

namespace vandra {
namespace {

// Rows 1..n, columns 1..m, row 0 null as in matrix_2d.
struct grid {
    std::vector<std::vector<double>> cells;
    std::vector<double*> rows;
    // One extra row and column are allocated so that 1-based indices need no offset; column 0
    // stays unused. The row pointers lead into the vectors in cells, so a grid may be moved, but a
    // copy would still point at the source's cells.
    grid(std::int64_t n, std::int64_t m, double fill = 0.0)
        : cells(std::size_t(n + 1), std::vector<double>(std::size_t(m + 1), fill)), rows(std::size_t(n + 1), nullptr) {
        for (std::int64_t r = 1; r <= n; ++r) rows[std::size_t(r)] = cells[std::size_t(r)].data();
    }
    double& at(std::int64_t r, std::int64_t c) { return cells[std::size_t(r)][std::size_t(c)]; }
};

// Image of 3 rows and 2 columns at origin (0, 0), pixels of 10: centres at
// x 5 and 15; rows 1, 2, 3 (top down) at y 25, 15, 5.
grid test_image() {
    grid im(3, 2);
    im.at(1, 1) = 10, im.at(1, 2) = 20;
    im.at(2, 1) = 30, im.at(2, 2) = 40;
    im.at(3, 1) = 50, im.at(3, 2) = 60;
    return im;
}

// One model cell whose sample point (its lower-left corner) is (x, y).
double sample(const grid& im, double x, double y, const double* mask_value = nullptr) {
    // The cell starts at -1, which no expected result uses, so a cell that resample leaves
    // unwritten shows as a mismatch.
    grid out(1, 1, -1.0);
    grid mask(1, 1, mask_value ? *mask_value : 0.0);
    // The image has 3 rows and 2 columns. Without a mask value the mask pointer is null, which
    // must mean that no cell is masked.
    resample(im.rows.data(), 3, 2, {0.0, 0.0, 10.0}, {x, y, 5.0, 1, 1}, mask_value ? mask.rows.data() : nullptr,
             out.rows.data());
    return out.at(1, 1);
}

TEST(GifResample, SamplePointsTable) {
    const grid im = test_image();
    // Bilinear weights come from the distance to the pixel centres. For (7.5, 22.5) both offsets
    // are 2.5 of 10, so the weights are 0.75 * 0.75, 0.75 * 0.25 twice and 0.25 * 0.25, and the
    // result is 17.5. Points beyond the outer centres take the values of the edge.
    const struct {
        const char* what;
        double x, y, expected;
    } cases[] = {
        {"on a pixel centre", 5, 25, 10},
        {"halfway between two columns", 10, 25, 15},
        {"amid four pixels", 10, 20, 25},
        {"a quarter into both directions", 7.5, 22.5, 10 * 0.5625 + 20 * 0.1875 + 30 * 0.1875 + 40 * 0.0625},
        {"below the bottom row: that row twice", 5, -3, 50},
        {"below the bottom row, between its columns", 10, -3, 55},
        {"above the top row", 5, 40, 10},
        {"left of the image", -7, 25, 10},
        {"far right of the image", 1e6, 25, 20},
        {"far below and left", -1e6, -1e6, 50},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sample(im, c.x, c.y), c.expected) << c.what;
}

TEST(GifResample, NoDataNeighboursAndMask) {
    grid im = test_image();
    // The pixel centred on (15, 5). One no-data pixel among the four makes the result no data,
    // even with weight 0 as for a point exactly on the centre (5, 5).
    im.at(3, 2) = -9999;
    EXPECT_EQ(sample(im, 10, 10), -9999) << "no-data pixel among the four";
    EXPECT_EQ(sample(im, 5, 5), -9999) << "no-data pixel among the four with weight 0";
    EXPECT_DOUBLE_EQ(sample(im, 10, 20), 25) << "no-data pixel not among the four";

    // A mask value below -9999 also counts as no data. It differs from -9999 here so that the test
    // can tell the mask's own value from a fixed one.
    const double outside = -10000, inside = 0;
    EXPECT_EQ(sample(im, 10, 20, &outside), -10000) << "the mask's value where it is no data";
    EXPECT_DOUBLE_EQ(sample(im, 10, 20, &inside), 25);
}

TEST(GifResample, ModelRowsRunFromTheTop) {
    // 2 x 2 model cells of 10 whose corners sit on pixel centres.
    const grid im = test_image();
    grid out(2, 2, -1.0);
    resample(im.rows.data(), 3, 2, {0.0, 0.0, 10.0}, {5.0, 5.0, 10.0, 2, 2}, nullptr, out.rows.data());
    // Model row 1 is the upper one: its corners lie at y 15, the centres of image row 2. Model row
    // 2 has its corners at y 5, image row 3.
    EXPECT_EQ(out.at(1, 1), 30);
    EXPECT_EQ(out.at(1, 2), 40);
    EXPECT_EQ(out.at(2, 1), 50);
    EXPECT_EQ(out.at(2, 2), 60);
}

TEST(GifResample, RefusesAGeoreferenceThatPlacesNothing) {
    const grid im = test_image();
    grid out(1, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The pixel size must be finite and above zero, and both corner coordinates must be finite.
    for (const gif_georeference ref : {gif_georeference{0, 0, 0}, gif_georeference{0, 0, -10},
                                       gif_georeference{0, 0, nan}, gif_georeference{0, 0, inf},
                                       gif_georeference{nan, 0, 10}, gif_georeference{0, inf, 10}})
        EXPECT_THROW(resample(im.rows.data(), 3, 2, ref, {0, 0, 5, 1, 1}, nullptr, out.rows.data()), gif_error);
}

TEST(GifMapValues, Branches) {
    const gif_mapping_parameters defaults{8.916787e-5, 0.0767528404, 127, 6.00e-006, 0.098};
    const auto low = [&](double v) { return defaults.f1 * std::exp(defaults.x1 * v); };
    const auto high = [&](double v) { return defaults.f2 * std::exp(defaults.x2 * v); };
    // Values of -9999 and less pass unchanged and 0 stays 0. The first curve holds up to and
    // including 127, also for negative values, the second above that up to 250; anything higher
    // becomes -9999.
    const struct {
        double v, expected;
    } cases[] = {
        {-9999, -9999}, {-12000, -12000}, {0, 0},         {-3, low(-3)},       {1, low(1)},
        {127, low(127)}, {127.5, high(127.5)}, {128, high(128)}, {250, high(250)}, {250.01, -9999},
        {254, -9999},
    };
    grid g(1, std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) g.at(1, std::int64_t(i + 1)) = cases[i].v;
    mapValues(g.rows.data(), 1, std::int64_t(std::size(cases)), defaults);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_DOUBLE_EQ(g.at(1, std::int64_t(i + 1)), cases[i].expected) << "value " << cases[i].v;
    // Column 6 is the table's sixth entry. The literal results check the formula apart from the
    // lambdas above, which repeat it.
    EXPECT_NEAR(g.at(1, 6), 1.52596, 1e-5) << "index 127 with the defaults";
    EXPECT_NEAR(g.at(1, 8), 1.68245, 1e-5) << "index 128 with the defaults";
}

TEST(GifMapValues, ZeroStaysZeroWhateverTheParameters) {
    // Cell (1,1) keeps the fill of 0. By the formula it would become 2 * exp(0) = 2, so zero needs
    // a branch of its own.
    grid g(2, 1);
    g.at(2, 1) = 4;
    mapValues(g.rows.data(), 2, 1, {2.0, 1.0, 10, 3.0, 1.0});
    EXPECT_EQ(g.at(1, 1), 0);
    EXPECT_DOUBLE_EQ(g.at(2, 1), 2.0 * std::exp(4.0));
}

}  // namespace
}  // namespace vandra
