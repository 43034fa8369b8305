// The spline methods: the station mesh, the spline surface of method 7
// against natural cubic splines computed with scipy, gaps in a step, the
// previous grid kept without any value, method 8's gradient surface, and the
// refusal of a network whose columns differ in length.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "meteo/station_mesh.h"
#include "tests/meteo/interpolator_fixture.h"
#include "tests/meteo/network_text.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

TEST(StationMesh, RegularNetworkInAnyOrderGivesColumnsFromNorthToSouth) {
    // 3 columns (x 0, 1000, 2000) of 4 stations (y 0..3000), listed out of order.
    struct station {
        double x, y;
    };
    const std::vector<station> order{{1000, 2000}, {0, 0},       {2000, 3000}, {0, 3000}, {1000, 0},
                                      {2000, 1000}, {0, 1000},   {1000, 3000}, {2000, 0}, {0, 2000},
                                      {1000, 1000}, {2000, 2000}};
    std::vector<double> x, y;
    for (const station& s : order) {
        x.push_back(s.x);
        y.push_back(s.y);
    }
    const station_mesh mesh = build_station_mesh(x, y, {1000, 1000, 0.25});
    ASSERT_TRUE(mesh.regular());
    EXPECT_EQ(mesh.rows(), 4);
    ASSERT_EQ(mesh.column_count(), 3);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int s = mesh.columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
            EXPECT_EQ(x[static_cast<std::size_t>(s) - 1], 1000.0 * j) << i << " " << j;
            EXPECT_EQ(y[static_cast<std::size_t>(s) - 1], 3000.0 - 1000.0 * i) << i << " " << j;
        }
    }
    // A station between the columns falls into no box and makes a column of its own.
    x.push_back(500);
    y.push_back(1500);
    const station_mesh odd = build_station_mesh(x, y, {1000, 1000, 0.25});
    EXPECT_FALSE(odd.regular());
    EXPECT_EQ(odd.column_count(), 4);
}

TEST(StationMesh, AnyStationLeftLooksAtMarksOneToN) {
    struct row {
        std::vector<int> marks;
        int n, expected;
    };
    for (const row& r : {row{{1, 0, 0}, 2, 0}, row{{0, 0, 1}, 2, 1}, row{{0, 1, 1}, 0, 0}, row{{0, 1}, -3, 0},
                         row{{0, 0, 0, 1}, 2, 0}}) {
        EXPECT_EQ(any_station_left(r.marks, r.n), r.expected) << r.n;
    }
}

// Two columns of stations at x 1000 and 5000, y 0, 1000, 2000 and 3000, with
// the values e^0 .. e^3 from north to south as y / 1000 grows; the cells lie
// at y 2400, 1300 and 700 on a lattice of 100 m.
class SplineMethods : public test::interpolator_test {
protected:
    test::network mesh{{0, 0, 0, 0, 0, 0, 0, 0},
                       {1000, 1000, 1000, 1000, 5000, 5000, 5000, 5000},
                       {0, 1000, 2000, 3000, 0, 1000, 2000, 3000}};
    const double cell_y[4] = {0, 2400, 1300, 700};

    SplineMethods() {
        settings.cellsize = 100;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) cy[r][c] = cell_y[r];
    }
    std::vector<double> exp_values(bool first_missing) const {
        std::vector<double> v;
        for (double yv : mesh.y) v.push_back(first_missing && yv == 0 ? -99999 : std::exp(yv / 1000));
        return v;
    }
    // A nodata bound of 500: a missing value (-501) lies far above the spline
    // service's own gap bound and must still be a gap.
    static std::string section(int method, int files) {
        std::vector<std::string> lines = idw_lines();
        lines[6] = "500 nodata";
        std::string t = std::to_string(method) + "\nvalues.dat\n";
        if (files == 2) t += "gradients.dat\n";
        for (std::size_t k = 1; k < lines.size(); ++k) t += lines[k] + "\n";
        return t;
    }
    void step(meteointerpol& i, int day) {
        EXPECT_EQ(test::thrown_code([&] { i.InterpolateStep(24, day, 1, 2001); }), 0) << console.str();
    }
};

TEST_F(SplineMethods, Method7FollowsNaturalCubicSplinesAndKeepsThePreviousGridWithoutValues) {
    const std::vector<double> none(8, -99999);
    dir.write("values.dat", network_header(mesh) + test::network_record(1, exp_values(false)) +
                                test::network_record(2, exp_values(true)) + test::network_record(3, none));
    // Inverse distance of day 2 where the spline has no value (y 700 lies below the gap's run).
    std::vector<double> idw_day2(ncols + 1);
    {
        auto m1 = make(section(1, 1));
        ASSERT_EQ(error, 0) << console.str();
        step(*m1, 1);
        m1->ReadNextDate();
        step(*m1, 2);
        for (int c = 1; c <= ncols; ++c) idw_day2[static_cast<std::size_t>(c)] = m1->result[3][c];
        m1->release();
    }
    auto i = make(section(7, 1));
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_EQ(i->mesh_rows, 4);
    EXPECT_EQ(i->mesh_columns, 2);
    // scipy.interpolate.CubicSpline(t, e^t, bc_type="natural") at t = 2.4, 1.3, 0.7 (knots 0..3),
    // and over the knots 1..3 at t = 2.4, 1.3.
    const double full[4] = {0, 11.721399884041352, 3.498912570430074, 2.112731815421829};
    const double gap[3] = {0, 11.697180599470057, 3.5717596373046727};
    step(*i, 1);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) EXPECT_NEAR(i->result[r][c], full[r], 1e-9) << r << " " << c;
    i->ReadNextDate();
    step(*i, 2);
    for (int c = 1; c <= ncols; ++c) {
        EXPECT_NEAR(i->result[1][c], gap[1], 1e-9) << c;
        EXPECT_NEAR(i->result[2][c], gap[2], 1e-9) << c;
        EXPECT_DOUBLE_EQ(i->result[3][c], idw_day2[static_cast<std::size_t>(c)]) << c;
    }
    // No value at all: the grid of day 2, also where another module changed it since.
    std::vector<double> kept;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            kept.push_back(i->result[r][c]);
            i->result[r][c] = 555;
        }
    i->ReadNextDate();
    step(*i, 3);
    std::size_t k = 0;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c, ++k) EXPECT_EQ(i->result[r][c], kept[k]) << r << " " << c;
    i->release();
}

TEST_F(SplineMethods, Method8AddsTheGradientSurfaceTimesTheElevation) {
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) elevation[r][c] = 500.0 * (c - 1);  // column 1 at sea level
    dir.write("values.dat", network_header(mesh) + test::network_record(1, exp_values(false)));
    dir.write("gradients.dat", network_header(mesh) + test::network_record(1, std::vector<double>(8, -0.004)));
    auto i = make(section(8, 2));
    ASSERT_EQ(error, 0) << console.str();
    step(*i, 1);
    const double full[4] = {0, 11.721399884041352, 3.498912570430074, 2.112731815421829};
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            EXPECT_NEAR(i->result[r][c], full[r] - 0.004 * elevation[r][c], 1e-9) << r << " " << c;
    i->release();
}

TEST_F(SplineMethods, ColumnsOfUnequalLengthStopWithCode70) {
    test::network odd = mesh;
    odd.altitude.push_back(0);
    odd.x.push_back(3000);  // between the columns
    odd.y.push_back(1500);
    dir.write("values.dat", network_header(odd) + test::network_record(1, std::vector<double>(9, 1)));
    auto i = make(section(7, 1));
    EXPECT_EQ(error, 70);
    EXPECT_NE(console.str().find("Error converting the station coordinates into a grid:\nThe actual version "
                                 "of Vandra accepts only station meshs\nwith an equal number"),
              std::string::npos)
        << console.str();
}

}  // namespace
}  // namespace vandra
