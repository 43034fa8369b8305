#include "vertical/shading.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/sun_geometry.h"
#include "vertical/sun_course.h"

namespace vandra {
namespace {

// Angle of incidence on a slope, Duffie & Beckman Example 1.6.1: Madison
// (43° N), 13 February (δ = −14°), 10:30 solar time (ω = −22.5°), a surface
// tilted 45° facing 15° west of south (aspect 195° clockwise from north):
// cos θ = 0.817, θ = 35°.  The sun stands at zenith 60.619° and azimuth
// 154.778° from north (D&B Eqs. 1.6.5 and 1.6.6 with those angles).  The
// other cases have closed forms.  The cell loop takes the sun's terms once
// per sub-interval (slope_incidence), the geometry's operation per call.
TEST(SlopeIncidence, ClosedFormsAndDuffieBeckmanExample161) {
    const sun_geometry geometry;
    const double rad = 3.141592653589793 / 180.0;
    struct {
        double azimuth, zenith, aspect, slope;
        double cosine, tolerance;
    } const cases[] = {
        {154.77793, 60.61855, 195.0, 45.0, 0.817, 0.0005},
        // Flat: the cosine of the zenith whatever the aspect.
        {200.0, 30.0, 0.0, 0.0, std::cos(30.0 * rad), 1e-12},
        // Facing away from a low sun: cos(80° + 30°).
        {90.0, 80.0, 270.0, 30.0, std::cos(110.0 * rad), 1e-12},
        // The slope's normal points at the sun.
        {123.0, 40.0, 123.0, 40.0, 1.0, 1e-12},
        // Azimuth and aspect 0.2° apart across north: 1 − (1 − cos 0.2°)·sin² 89°.
        {359.9, 89.0, 0.1, 89.0, 0.9999939095134355, 1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << " " << c.zenith << " " << c.aspect << " " << c.slope);
        const sun_direction sun = direction_of_sun(c.azimuth * rad, c.zenith * rad);
        EXPECT_NEAR(slope_incidence(sun, c.aspect * rad, c.slope * rad), c.cosine, c.tolerance);
        EXPECT_NEAR(geometry.incidence_cosine(c.azimuth * rad, c.zenith * rad, c.aspect * rad, c.slope * rad),
                    c.cosine, c.tolerance);
    }
    const sun_direction sun = direction_of_sun(154.77793 * rad, 60.61855 * rad);
    EXPECT_NEAR(std::acos(slope_incidence(sun, 195.0 * rad, 45.0 * rad)) / rad, 35.0, 0.3);
}

// The sweep as its definition reads: every cell with data lit, then every
// ray from its start cell, one after the other in the fixed order, each
// writing every cell it reaches.
void one_ray_after_the_other(const terrain& t, double azimuth, double sun_elevation, double** shadow) {
    for (int r = 1; r <= t.nrows; ++r) {
        for (int c = 1; c <= t.ncols; ++c) {
            if (t.reference[r][c] != t.nodata) shadow[r][c] = 0.0;
        }
    }
    int col_dir = 1, row_dir = 1;
    if (azimuth <= 1.570796326795) {
        row_dir = 1;
    } else if (azimuth <= 3.14159265359) {
        row_dir = -1;
    } else {
        col_dir = -1;
        row_dir = azimuth <= 4.7123889803850005 ? -1 : 1;
    }
    const bool along_columns = std::fabs(std::cos(azimuth)) <= 0.707106781;
    const double ratio = along_columns ? std::cos(azimuth) / std::sin(azimuth) : std::sin(azimuth) / std::cos(azimuth);
    const long denominator = along_columns ? t.ncols : t.nrows;
    const long increment = static_cast<long>(std::trunc(std::fabs(denominator * ratio)));
    const double drop = std::tan(sun_elevation) *
                        std::fabs(t.cellsize / (along_columns ? std::sin(azimuth) : std::cos(azimuth)));
    auto ray = [&](int row, int col) {
        double h = t.elevation[row][col];
        long error = -(denominator / 2);
        for (;;) {
            h -= drop;
            int& main = along_columns ? col : row;
            int& minor = along_columns ? row : col;
            main += along_columns ? -col_dir : row_dir;
            error += increment;
            if (error >= 0) {
                minor += along_columns ? row_dir : -col_dir;
                error -= denominator;
            }
            if (row < 1 || row > t.nrows || col < 1 || col > t.ncols) return;
            if (t.reference[row][col] == t.nodata) continue;
            if (h > t.elevation[row][col]) {
                shadow[row][col] = 1.0;
            } else {
                shadow[row][col] = 0.0;
                h = t.elevation[row][col];
            }
        }
    };
    const int edge_row = row_dir == 1 ? 1 : t.nrows;
    const int edge_col = col_dir == 1 ? t.ncols : 1;
    if (edge_row == 1) {
        for (int r = t.nrows; r >= 2; --r) ray(r, edge_col);
    } else {
        for (int r = 1; r <= t.nrows - 1; ++r) ray(r, edge_col);
    }
    if (col_dir == 1) {
        for (int c = 1; c <= t.ncols; ++c) ray(edge_row, c);
    } else {
        for (int c = t.ncols; c >= 1; --c) ray(edge_row, c);
    }
}

// A grid of flat ground at 0 m with a wall; 100 m cells.
class RidgeGrid {
public:
    RidgeGrid(int rows, int cols) : nrows(rows), ncols(cols), z(rows + 1), ref(rows + 1), shade(rows + 1) {
        for (int r = 0; r <= rows; ++r) {
            z[r].assign(cols + 1, 0.0);
            ref[r].assign(cols + 1, 1.0);
            shade[r].assign(cols + 1, -1.0);  // "not written"
        }
    }
    void sweep(double azimuth_deg, double elevation_deg, bool one_by_one = false) {
        std::vector<const double*> zp, rp;
        std::vector<double*> sp;
        for (int r = 0; r <= nrows; ++r) {
            zp.push_back(z[r].data());
            rp.push_back(ref[r].data());
            sp.push_back(shade[r].data());
        }
        terrain t{zp.data(), rp.data(), -9999.0, nrows, ncols, 100.0};
        const double rad = 3.141592653589793 / 180.0;
        if (one_by_one) {
            one_ray_after_the_other(t, azimuth_deg * rad, elevation_deg * rad, sp.data());
        } else {
            shadow_sweep(t, azimuth_deg * rad, elevation_deg * rad, sp.data());
        }
    }
    std::vector<double> cells() const {
        std::vector<double> out;
        for (int r = 1; r <= nrows; ++r) out.insert(out.end(), shade[r].begin() + 1, shade[r].end());
        return out;
    }
    int nrows, ncols;
    std::vector<std::vector<double>> z, ref, shade;
};

TEST(ShadowSweep, WallShadesAtLowSunNotAtNoon) {
    // An east-west wall of 100 m in row 9 of 12; the sun in the south.
    struct {
        const char* label;
        double elevation;
        double row8, row4, row3;
    } const cases[] = {
        // tan 10° · 100 m = 17.6 m per cell: five cells behind the wall lie in its shadow.
        {"low sun", 10.0, 1.0, 1.0, 0.0},
        // tan 60° · 100 m = 173 m per cell: the shadow ends before the next cell.
        {"noon", 60.0, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RidgeGrid g(12, 8);
        for (int col = 1; col <= 8; ++col) g.z[9][col] = 100.0;
        g.sweep(180.0, c.elevation);
        for (int col = 1; col <= 8; ++col) {
            SCOPED_TRACE(col);
            EXPECT_EQ(g.shade[8][col], c.row8);
            EXPECT_EQ(g.shade[4][col], c.row4);
            EXPECT_EQ(g.shade[3][col], c.row3);
            EXPECT_EQ(g.shade[9][col], 0.0);   // the wall itself is lit
            EXPECT_EQ(g.shade[10][col], 0.0);  // in front of it, facing the sun
            EXPECT_EQ(g.shade[12][col], 0.0);  // the start cells on the sunny edge are lit
        }
    }
}

TEST(ShadowSweep, MorningAndEveningSunAndNodataCells) {
    // A north-south wall of 200 m in column 10 of 20.
    struct {
        const char* label;
        double azimuth;
        int shaded_col, lit_col, start_col;
    } const cases[] = {
        {"morning: shadow to the west", 90.0, 8, 12, 20},
        {"evening: shadow to the east", 270.0, 12, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RidgeGrid g(6, 20);
        for (int r = 1; r <= 6; ++r) g.z[r][10] = 200.0;
        g.ref[3][c.shaded_col] = -9999.0;  // nodata: passed over, not written
        g.sweep(c.azimuth, 15.0);           // 26.8 m per cell
        for (int r = 1; r <= 5; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(g.shade[r][c.lit_col], 0.0);
            EXPECT_EQ(g.shade[r][c.start_col], 0.0);
            if (r != 3) {
                EXPECT_EQ(g.shade[r][c.shaded_col], 1.0);
            }
        }
        EXPECT_EQ(g.shade[3][c.shaded_col], -1.0);
    }
}

TEST(ShadowSweep, DiagonalSunShadesAlongTheRay) {
    // A single tower in the middle; the sun in the south-east, low: the
    // shadow falls to the north-west, the cells to the south-east are lit.
    RidgeGrid g(21, 21);
    g.z[11][11] = 500.0;
    g.sweep(135.0, 20.0);  // tan 20° · 141 m = 51 m per diagonal step
    EXPECT_EQ(g.shade[10][10], 1.0);
    EXPECT_EQ(g.shade[5][5], 1.0);
    EXPECT_EQ(g.shade[12][12], 0.0);
    EXPECT_EQ(g.shade[11][11], 0.0);
    EXPECT_EQ(g.shade[10][12], 0.0);
}

// The rays run in parallel, each writing only the cells no later ray reaches:
// the result must be that of the rays one after the other, for every
// direction of the sun (both main axes, the diagonals and the axes
// themselves), grids of unequal sides, nodata holes, and any thread count
// (the small grids run on one thread, the large ones in parallel).
TEST(ShadowSweep, ParallelRaysGiveTheBytesOfOneRayAfterTheOther) {
    struct grid_case {
        int rows, cols;
    } const shapes[] = {{150, 131}, {90, 260}, {128, 128}, {1, 9}, {8, 1}, {37, 23}};
    const double azimuths[] = {0.0,   3.0,   30.0,  44.99, 45.0,  45.01, 60.0,  89.9,  90.0,  120.0,
                               135.0, 150.0, 179.0, 180.0, 200.0, 225.0, 250.0, 270.0, 300.0, 315.0,
                               330.0, 359.0};
    for (const auto& shape : shapes) {
        RidgeGrid g(shape.rows, shape.cols);
        for (int r = 1; r <= shape.rows; ++r) {
            for (int c = 1; c <= shape.cols; ++c) {
                g.z[r][c] = 300.0 * std::sin(r * 0.41) * std::cos(c * 0.29) + 200.0 * std::sin(r * c * 0.013);
                if ((r * 7 + c * 3) % 17 == 0) g.ref[r][c] = -9999.0;
            }
        }
        for (const double azimuth : azimuths) {
            SCOPED_TRACE(testing::Message() << shape.rows << "x" << shape.cols << " azimuth " << azimuth);
            RidgeGrid one = g, parallel1 = g, parallel8 = g;
            one.sweep(azimuth, 12.0, true);
            omp_set_num_threads(1);
            parallel1.sweep(azimuth, 12.0);
            omp_set_num_threads(8);
            parallel8.sweep(azimuth, 12.0);
            omp_set_num_threads(2);
            const std::vector<double> expected = one.cells(), got1 = parallel1.cells(), got8 = parallel8.cells();
            ASSERT_EQ(std::memcmp(expected.data(), got1.data(), expected.size() * sizeof(double)), 0);
            ASSERT_EQ(std::memcmp(expected.data(), got8.data(), expected.size() * sizeof(double)), 0);
        }
    }
}

}  // namespace
}  // namespace vandra
