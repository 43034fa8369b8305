// The value of an interpolator at a point: at a cell's own coordinates it is
// the cell's value before the scaling grid, for the spline methods the nearest
// station's value; a raw no-value result comes back untouched; the cell of a
// point is found at the grid's edges and beyond them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "tests/meteo/interpolator_fixture.h"
#include "tests/meteo/network_text.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

class ValueAtPoint : public test::interpolator_test {
protected:
    // Four stations around the cells, SW, SE, NW, NE, at four altitudes.
    test::network corners{{200, 400, 600, 800}, {-500, 3500, -500, 3500}, {-500, -500, 2500, 2500}};
    matrix_2d scaling = memory->matrix(1, nrows, 1, ncols);

    ValueAtPoint() {
        // Coordinates as the configuration makes them: lower-left corners.
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                cx[r][c] = 1000.0 * (c - 1);
                cy[r][c] = 1000.0 * (nrows - r);
                elevation[r][c] = 100.0 * r + 50.0 * c;
                scaling[r][c] = 3;
            }
        add(7, "ScalingGrid_temperature", scaling);
        dir.write("values.dat", network_header(corners) + test::network_record(1, {3, 7, 5, 11}));
        dir.write("gradients.dat", network_header(corners) + test::network_record(1, {0.01, -0.02, 0.005, 0.0}));
        dir.write("regression.dat", "jr mo\n2001 1 1 24 1 0.01 300 2 0.005 600 3 0.001 4 0.001 0.002\n");
    }
    static std::string section(int method, const std::string& method_line, const std::string& distance = "50000") {
        std::vector<std::string> lines = idw_lines();
        lines[1] = method_line;
        lines[4] = "2.0 scaling factor";
        lines[9] = distance + " maximum distance";
        std::string t = std::to_string(method) + "\nvalues.dat\n";
        if (method == 6 || method == 8) t += "gradients.dat\n";
        for (std::size_t k = 1; k < lines.size(); ++k) t += lines[k] + "\n";
        return t;
    }
    void step(meteointerpol& i) {
        if (i.GetMethod() == 10 || i.GetMethod() == 11) i.FitElevationRegression(0);
        EXPECT_EQ(test::thrown_code([&] { i.InterpolateStep(24, 1, 1, 2001); }), 0) << console.str();
    }
};

TEST_F(ValueAtPoint, AtACellItIsTheCellValueBeforeTheScalingGrid) {
    struct row {
        int method;
        const char* line;
    };
    for (const row& r : {row{1, "none"}, row{2, "regression.dat"}, row{3, "regression.dat"}, row{4, "none"},
                         row{5, "none"}, row{6, "none"}, row{10, "500 1000 0 0 300"}, row{11, "500 1000 0 0 300"},
                         row{12, "-0.0065"}}) {
        SCOPED_TRACE(r.method);
        auto i = make(section(r.method, r.line));
        ASSERT_EQ(error, 0) << console.str();
        step(*i);
        for (int a = 1; a <= nrows; ++a)
            for (int b = 1; b <= ncols; ++b) {
                const double v = i->ValueAtPoint(cx[a][b], cy[a][b], elevation[a][b]);
                EXPECT_GT(v, -9999) << a << " " << b;
                EXPECT_DOUBLE_EQ(v * 3, i->result[a][b]) << a << " " << b;
            }
        i->release();
    }
}

TEST_F(ValueAtPoint, SplineMethodsGiveTheNearestStationOfTheCell) {
    for (int method : {7, 8}) {
        SCOPED_TRACE(method);
        auto i = make(section(method, "none"));
        ASSERT_EQ(error, 0) << console.str();
        step(*i);
        // Cell (1, 1) at (0, 2000) is nearest NW (5), cell (3, 4) at (3000, 0) nearest SE (7);
        // the point's own elevation does not matter.
        EXPECT_DOUBLE_EQ(i->ValueAtPoint(0, 2000, 900), 10);
        EXPECT_DOUBLE_EQ(i->ValueAtPoint(3000, 0, 0), 14);
        // A point off the grid takes its border cell.
        EXPECT_DOUBLE_EQ(i->ValueAtPoint(-40000, 90000, 0), 10);
        i->release();
    }
}

TEST_F(ValueAtPoint, SplineMethodsMeasureInOneFrameUnderAnisotropy) {
    // A mesh turned by 30 degrees about the grid's corner: the network gives
    // the anisotropy, and the cells are seen in the turned frame.  Turning
    // keeps distances, so the nearest station is the plainly nearest one.
    test::network turned;
    const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
    for (double u : {-1000.0, 5000.0})
        for (double v : {-1000.0, 4000.0}) {
            turned.altitude.push_back(0);
            turned.x.push_back(u * c - v * s);
            turned.y.push_back(u * s + v * c);
        }
    const std::vector<double> values{3, 7, 5, 11};
    dir.write("values.dat", network_header(turned) + test::network_record(1, values));
    auto i = make(section(7, "none"));
    ASSERT_EQ(error, 0) << console.str();
    ASSERT_LT(i->anisotropy_ratio, 1.0);
    step(*i);
    for (int a = 1; a <= nrows; ++a)
        for (int b = 1; b <= ncols; ++b) {
            std::size_t nearest = 0;
            for (std::size_t k = 1; k < values.size(); ++k) {
                const auto d2 = [&](std::size_t n) {
                    const double dx = turned.x[n] - cx[a][b], dy = turned.y[n] - cy[a][b];
                    return dx * dx + dy * dy;
                };
                if (d2(k) <= d2(nearest)) nearest = k;
            }
            EXPECT_DOUBLE_EQ(i->ValueAtPoint(cx[a][b], cy[a][b], 0), 2 * values[nearest]) << a << " " << b;
        }
    i->release();
}

TEST_F(ValueAtPoint, ANoValueResultIsReturnedWithoutScalingOrLimits) {
    auto i = make(section(1, "none", "10"));
    ASSERT_EQ(error, 0) << console.str();
    step(*i);
    EXPECT_EQ(i->ValueAtPoint(1000, 1000, 0), -10000);
    // The cell loop scales it and then replaces it by V2.
    EXPECT_EQ(i->result[2][2], -100 * 3);
    // On a station: its value, scaled.
    EXPECT_DOUBLE_EQ(i->ValueAtPoint(-500, -500, 0), 6);
    i->release();
}

TEST_F(ValueAtPoint, CellOfAPointAtTheEdgesAndBeyond) {
    auto i = make(section(1, "none"));
    ASSERT_EQ(error, 0) << console.str();
    struct row {
        double x, y;
        std::int64_t row, col;
    };
    // The grid covers x 0..4000 and y 0..3000 in cells of 1000.
    for (const row& r : {row{0, 0, 3, 1}, row{3999.9, 2999.9, 1, 4}, row{4000, 3000, 1, 4}, row{3000, 2000, 1, 4},
                         row{2000 - 1e-10, 1000 - 1e-10, 2, 3}, row{1999, 999, 3, 2}, row{-5, -5, 3, 1},
                         row{1e300, -1e300, 3, 4}, row{-9999, -9999, 3, 1}}) {
        std::int64_t a = 0, b = 0;
        i->cell_of_point(r.x, r.y, a, b);
        EXPECT_EQ(a, r.row) << r.x << " " << r.y;
        EXPECT_EQ(b, r.col) << r.x << " " << r.y;
    }
    i->release();
}

}  // namespace
}  // namespace vandra
