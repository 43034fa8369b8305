#include "core/splines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "tests/support/diag_file.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using test::thrown_code;

constexpr double missing = -9999;

// A 1-based matrix [1..rows][1..cols] with row 0 null, as the model keeps grids.
class table {
public:
    table(std::int64_t rows, std::int64_t cols, double fill = 0)
        : data_(static_cast<std::size_t>((rows + 1) * (cols + 1)), fill),
          rows_(static_cast<std::size_t>(rows + 1), nullptr) {
        for (std::int64_t i = 1; i <= rows; ++i) rows_[i] = &data_[static_cast<std::size_t>(i * (cols + 1))];
    }
    double* operator[](std::int64_t i) { return rows_[i]; }
    double* const* rows() { return rows_.data(); }

private:
    std::vector<double> data_;
    std::vector<double*> rows_;
};

// A station mesh of r rows (row 1 the northernmost) and m columns, and a model
// grid whose cell centres are the centres of the lattice cells, so that a
// model cell's value is the spline at its own coordinates.
struct mesh_fixture {
    std::int64_t r, m;
    double dx, dy, shear;          // column j at row i: x = (j-1) dx + shear * y
    std::int64_t nrows, ncols;     // model grid
    double cellsize;
    table mesh_x{r, m}, mesh_y{r, m}, values{r, m}, derivs{r, m};
    table model_x{nrows, ncols}, model_y{nrows, ncols}, mask{nrows, ncols, 1}, out{nrows, ncols};

    mesh_fixture(std::int64_t rows, std::int64_t cols, double spacing_x, double spacing_y, double model_cellsize,
                 double shear_ = 0)
        : r(rows), m(cols), dx(spacing_x), dy(spacing_y), shear(shear_),
          nrows(static_cast<std::int64_t>((rows - 1) * spacing_y / model_cellsize) + 1),
          ncols(static_cast<std::int64_t>((cols - 1) * spacing_x / model_cellsize)), cellsize(model_cellsize) {
        for (std::int64_t i = 1; i <= r; ++i) {
            for (std::int64_t j = 1; j <= m; ++j) {
                mesh_y[i][j] = static_cast<double>(r - i) * dy;
                mesh_x[i][j] = static_cast<double>(j - 1) * dx + shear * mesh_y[i][j];
            }
        }
        // Lattice: lower left (0, 0); rows centred on multiples of the cell
        // size, columns starting at 0.  yll = -cellsize / 2 puts the model cell
        // centres on the lattice cell centres.
        for (std::int64_t i = 1; i <= nrows; ++i) {
            for (std::int64_t j = 1; j <= ncols; ++j) {
                model_x[i][j] = (static_cast<double>(j) - 0.5) * cellsize;
                model_y[i][j] = -cellsize / 2 + (static_cast<double>(nrows - i) + 0.5) * cellsize;
            }
        }
    }

    void set_values(const std::function<double(double, double)>& f) {
        for (std::int64_t i = 1; i <= r; ++i)
            for (std::int64_t j = 1; j <= m; ++j) values[i][j] = f(mesh_x[i][j], mesh_y[i][j]);
    }

    std::unique_ptr<TSplines> make(diagnostics_log& log, bool with_mask = false, double origin_x = 0,
                                   double origin_y = 0, double centre_x = 0, double centre_y = 0,
                                   double angle = 0) {
        return std::make_unique<TSplines>(log, mesh_x.rows(), mesh_y.rows(), model_x.rows(), model_y.rows(), r,
                                          origin_x, origin_y, dx, dy, missing, centre_x, centre_y, cellsize, m,
                                          nrows, ncols, missing, angle, 1.0, 0, with_mask ? mask.rows() : nullptr);
    }

    void run(TSplines& s) {
        s.columnDerivatives(values.rows(), derivs.rows());
        s.interpolate(values.rows(), derivs.rows(), out.rows());
    }
};

class SplinesTest : public test::logged_test {
protected:
    void TearDown() override {
        EXPECT_TRUE(test::closed_diag_validates(*log));
    }

    // A spline object over a trivial mesh, for the one-dimensional operations.
    std::unique_ptr<TSplines> bare() {
        static table one(1, 1);
        return std::make_unique<TSplines>(*log, one.rows(), one.rows(), one.rows(), one.rows(), 1, 0, 0, 1, 1,
                                          missing, 0, 0, 1, 1, 0, 0, missing, 0, 1.0, 0, nullptr);
    }
};

// Burden and Faires, Numerical Analysis, the first example of the cubic-spline
// section: the natural cubic spline through (1, 2), (2, 3), (3, 5) is
// S0(x) = 2 + 3/4 (x-1) + 1/4 (x-1)^3 and S1(x) = 3 + 3/2 (x-2) + 3/4 (x-2)^2 - 1/4 (x-2)^3.
TEST_F(SplinesTest, NaturalSplineOfBurdenAndFaires) {
    auto s = bare();
    const double x[] = {0, 1, 2, 3}, y[] = {0, 2, 3, 5};
    double y2[4] = {};
    s->splineSetup(x, y, 1, 3, y2, 1e30, 1e30);
    EXPECT_DOUBLE_EQ(y2[1], 0);
    EXPECT_DOUBLE_EQ(y2[2], 1.5);
    EXPECT_DOUBLE_EQ(y2[3], 0);

    const struct {
        double at, value;
        std::int64_t position, upper;
    } cases[] = {
        {1.5, 2.40625, 1, 2},  {2.5, 3.90625, 2, 3}, {3.0, 5.0, 2, 3},  // the last knot on its own interval
        {1.0, 2.0, 1, 2},      {2.0, 3.0, 2, 3},     {1.25, 2 + 0.1875 + 0.25 * 0.015625, 1, 2},
    };
    std::int64_t position = 1, upper = 0;
    for (const auto& c : cases) {
        double v = 0;
        s->splineEvaluate(x, y, position, upper, y2, c.at, missing, -1, 3, v);
        EXPECT_DOUBLE_EQ(v, c.value) << c.at;
        EXPECT_EQ(position, c.position) << c.at;  // the search goes on from here
        EXPECT_EQ(upper, c.upper) << c.at;
    }
    // Outside the knots, a stale position, too few points, a gap: the default.
    for (const double at : {0.999, 3.001}) {
        double v = 0;
        s->splineEvaluate(x, y, position, upper, y2, at, missing, -1, 3, v);
        EXPECT_EQ(v, -1) << at;
    }
    double v = 0;
    position = 99;
    s->splineEvaluate(x, y, position, upper, y2, 1.5, missing, -1, 3, v);
    EXPECT_DOUBLE_EQ(v, 2.40625);
    s->splineEvaluate(x, y, position, upper, y2, 1.0, missing, -1, 1, v);
    EXPECT_EQ(v, -1);
    const double gap[] = {0, 2, missing, 5};
    s->splineEvaluate(x, gap, position, upper, y2, 1.5, missing, -1, 3, v);
    EXPECT_EQ(v, -1);
}

// Prescribed end slopes reproduce a cubic: y = x^3 with y'(0) = 0, y'(3) = 27.
TEST_F(SplinesTest, EndSlopesReproduceACubic) {
    auto s = bare();
    const double x[] = {0, 0, 1, 2, 3}, y[] = {0, 0, 1, 8, 27};
    double y2[5] = {};
    s->splineSetup(x, y, 1, 4, y2, 0, 27);
    std::int64_t position = 1, upper = 0;
    for (const double at : {0.5, 1.5, 2.5, 2.9}) {
        double v = 0;
        s->splineEvaluate(x, y, position, upper, y2, at, missing, -1, 4, v);
        EXPECT_NEAR(v, at * at * at, 1e-12) << at;
    }
}

TEST_F(SplinesTest, CoincidentKnotsStopWithCode82) {
    auto s = bare();
    const double x[] = {0, 1, 2, 2, 3}, y[] = {0, 1, 2, 3, 4};
    double y2[5] = {};
    EXPECT_EQ(thrown_code([&] { s->splineSetup(x, y, 1, 4, y2, 1e30, 1e30); }), 82);
    EXPECT_NE(console.str().find("The two input coordinates 2 (index 2) \nand 2 (index 3) for the "
                                 "1-D-Splineevaluation are the same!\n"),
              std::string::npos)
        << console.str();

    // The last knot evaluated on an interval of no length.
    const double x3[] = {0, 1, 2, 2}, y3[] = {0, 1, 2, 3}, d3[] = {0, 0, 0, 0};
    std::int64_t position = 1, upper = 0;
    double v = 0;
    EXPECT_EQ(thrown_code([&] { s->splineEvaluate(x3, y3, position, upper, d3, 2.0, missing, -1, 3, v); }), 82);

    const std::string xml = test::closed_diag_text(*log);
    const auto entries = test::diag_entries(xml);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, 0);
    EXPECT_EQ(entries[0].description,
              "The two input coordinates 2 (index 2) ;and 2 (index 3) for the 1-D-Splineevaluation are the same!");
}

TEST_F(SplinesTest, TwoStationsOfAColumnAtOneY) {
    mesh_fixture f(4, 3, 2000, 2000, 500);
    f.set_values([](double x, double y) { return x + y; });
    f.mesh_y[3][2] = f.mesh_y[2][2];
    auto s = f.make(*log);
    EXPECT_EQ(thrown_code([&] { s->columnDerivatives(f.values.rows(), f.derivs.rows()); }), 82);
    EXPECT_NE(console.str().find("The two input coordinates 4000 (index 2) \nand 4000 (index 3)"), std::string::npos)
        << console.str();
}

// A plane a + bx + cy is reproduced exactly on a 3 x 4 station mesh (3 columns
// of 4 stations), also on a sheared mesh, where it holds between the outer
// columns and everything outside them is nodata.
TEST_F(SplinesTest, LinearFieldIsReproduced) {
    const auto plane = [](double x, double y) { return 3.0 + 0.002 * x - 0.001 * y; };
    for (const double shear : {0.0, 0.2}) {
        mesh_fixture f(4, 3, 2000, 2000, 500, shear);
        f.set_values(plane);
        auto s = f.make(*log);
        ASSERT_EQ(s->lattice_rows(), 13);
        ASSERT_EQ(s->lattice_columns(), shear == 0 ? 9 : 11);
        f.run(*s);
        int valued = 0;
        for (std::int64_t i = 1; i <= f.nrows; ++i) {
            for (std::int64_t j = 1; j <= f.ncols; ++j) {
                const double x = f.model_x[i][j], y = f.model_y[i][j];
                const bool inside = x >= shear * y && x <= 2 * f.dx + shear * y;
                if (inside) {
                    EXPECT_NEAR(f.out[i][j], plane(x, y), 1e-9) << "shear " << shear << " cell " << i << "," << j;
                    ++valued;
                } else {
                    EXPECT_EQ(f.out[i][j], missing) << "shear " << shear << " cell " << i << "," << j;
                }
            }
        }
        EXPECT_GT(valued, 50);
    }
}

// The origin is turned once about the rotation centre: here a quarter turn
// brings (5000, 1000) to the mesh's south-west station (0, 0), from which the
// stations without a y are placed.
TEST_F(SplinesTest, MeshOriginIsTurnedOnceAndPlacesStationsWithoutY) {
    const auto plane = [](double x, double y) { return 10.0 - 0.003 * x + 0.002 * y; };
    mesh_fixture f(4, 3, 2000, 2000, 500);
    f.set_values(plane);
    f.mesh_y[3][2] = missing;  // inner stations: the turned origin is off by rounding
    f.mesh_y[2][1] = missing;
    auto s = f.make(*log, false, 5000, 1000, 2000, 3000, 1.570796326795);
    EXPECT_NEAR(s->mesh_origin_x(), 0, 1e-6);
    EXPECT_NEAR(s->mesh_origin_y(), 0, 1e-6);
    f.run(*s);
    for (std::int64_t i = 1; i <= f.nrows; ++i)
        for (std::int64_t j = 1; j <= f.ncols; ++j)
            EXPECT_NEAR(f.out[i][j], plane(f.model_x[i][j], f.model_y[i][j]), 1e-6) << i << "," << j;

    double x = 3000, y = 3000;  // east of the centre; turned by minus a quarter: south of it
    s->rotatePoint(x, y, 1.570796326795);
    EXPECT_NEAR(x, 2000, 1e-9);
    EXPECT_NEAR(y, 2000, 1e-9);
    x = 2000, y = 4000;  // straight north of the centre (dx = 0)
    s->rotatePoint(x, y, 1.570796326795);
    EXPECT_NEAR(x, 3000, 1e-9);
    EXPECT_NEAR(y, 3000, 1e-9);
}

// A gap value splits a column: each run is splined on its own, the gap node
// and nodes of no run get the nodata value.
TEST_F(SplinesTest, ColumnRunsAreSplinedSeparately) {
    mesh_fixture f(6, 1, 1000, 1000, 500);
    const double v[] = {0, 1, 4, missing, 2, 5, 3};  // rows 1 (north, y 5000) .. 6 (y 0)
    for (std::int64_t i = 1; i <= 6; ++i) f.values[i][1] = v[i];
    auto s = f.make(*log);
    s->columnDerivatives(f.values.rows(), f.derivs.rows());
    // Rows 6, 5, 4 hold (0, 3), (1000, 5), (2000, 2): the second derivative in
    // the middle is 6 (3 - 2*5 + 2) / (4 h^2) = -7.5e-6; rows 2 and 1 are a line.
    const double expected[] = {0, 0, 0, missing, 0, -7.5e-6, 0};
    for (std::int64_t i = 1; i <= 6; ++i) EXPECT_NEAR(f.derivs[i][1], expected[i], 1e-18) << i;

    f.values[1][1] = 7;
    f.values[2][1] = missing;
    s->columnDerivatives(f.values.rows(), f.derivs.rows());
    EXPECT_EQ(f.derivs[1][1], missing);  // a run of one station: no spline
}

// Gaps leave nodata where no spline reaches: along a column (a gap and a lone
// station) and across the columns (a column without any value).
TEST_F(SplinesTest, GapsLeaveNodata) {
    const auto plane = [](double x, double y) { return 1.0 + 0.001 * x + 0.0005 * y; };
    {
        mesh_fixture f(5, 2, 2000, 1000, 500);  // y 4000 (row 1) .. 0 (row 5)
        f.set_values(plane);
        f.values[2][1] = f.values[2][2] = missing;  // y 3000
        auto s = f.make(*log);
        f.run(*s);
        for (std::int64_t i = 1; i <= f.nrows; ++i) {
            for (std::int64_t j = 1; j <= f.ncols; ++j) {
                const double y = f.model_y[i][j];
                if (y <= 2000)
                    EXPECT_NEAR(f.out[i][j], plane(f.model_x[i][j], y), 1e-9) << y;
                else
                    EXPECT_EQ(f.out[i][j], missing) << y;  // the gap, and the lone station at 4000
            }
        }
    }
    {
        mesh_fixture f(3, 4, 2000, 2000, 500);
        f.set_values(plane);
        for (std::int64_t i = 1; i <= 3; ++i) f.values[i][2] = missing;
        auto s = f.make(*log);
        f.run(*s);
        for (std::int64_t i = 1; i <= f.nrows; ++i) {
            for (std::int64_t j = 1; j <= f.ncols; ++j) {
                const double x = f.model_x[i][j];
                if (x >= 4000)
                    EXPECT_NEAR(f.out[i][j], plane(x, f.model_y[i][j]), 1e-9) << x;
                else
                    EXPECT_EQ(f.out[i][j], missing) << x;  // column 1 alone is no spline
            }
        }
    }
}

// Only the lattice cells that model cells need are computed; cells off the
// lattice, masked cells and cells without coordinates get the nodata value.
TEST_F(SplinesTest, CellsOffTheLatticeOrMaskedGetNodata) {
    const auto plane = [](double x, double y) { return 2.0 + 0.001 * x + 0.001 * y; };
    mesh_fixture f(4, 3, 2000, 2000, 500);
    f.set_values(plane);
    // Every cell but a block of rows 5..7, columns 3..4 lies far off the mesh.
    for (std::int64_t i = 1; i <= f.nrows; ++i) {
        for (std::int64_t j = 1; j <= f.ncols; ++j) {
            if (i < 5 || i > 7 || j < 3 || j > 4) f.model_x[i][j] += 1e6;
        }
    }
    f.model_x[6][3] = missing;  // no coordinate
    f.mask[6][4] = missing;     // masked out
    auto s = f.make(*log, true);
    // Rows 5..7 and columns 3..4 with the margin of one.
    EXPECT_EQ(s->first_needed_row(), 4);
    EXPECT_EQ(s->last_needed_row(), 8);
    EXPECT_EQ(s->first_needed_column(), 2);
    EXPECT_EQ(s->last_needed_column(), 5);
    f.run(*s);
    for (std::int64_t i = 1; i <= f.nrows; ++i) {
        for (std::int64_t j = 1; j <= f.ncols; ++j) {
            const bool valued = i >= 5 && i <= 7 && j >= 3 && j <= 4 && !(i == 6 && (j == 3 || j == 4));
            if (valued)
                EXPECT_NEAR(f.out[i][j], plane(f.model_x[i][j], f.model_y[i][j]), 1e-9) << i << "," << j;
            else
                EXPECT_EQ(f.out[i][j], missing) << i << "," << j;
        }
    }

    // No model cell on the lattice: nothing is needed, every cell is nodata.
    for (std::int64_t i = 1; i <= f.nrows; ++i)
        for (std::int64_t j = 1; j <= f.ncols; ++j) f.model_y[i][j] += 1e6;
    auto none = f.make(*log, true);
    EXPECT_GT(none->first_needed_row(), none->last_needed_row());
    f.run(*none);
    for (std::int64_t i = 1; i <= f.nrows; ++i)
        for (std::int64_t j = 1; j <= f.ncols; ++j) EXPECT_EQ(f.out[i][j], missing);
}

}  // namespace
}  // namespace vandra
