// Bilinear interpolation between four corner stations: the textbook example,
// the inverse-distance fallback, the choice of the corners through the search
// boxes, and the methods 5 and 6 of an interpolator with their look-up grids.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/bilinear.h"
#include "meteo/meteointerpol.h"
#include "tests/meteo/interpolator_fixture.h"
#include "tests/meteo/network_text.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

constexpr double nodata = 9999;

// The unit square of the textbook example: f(0,0) = 91, f(1,0) = 210,
// f(0,1) = 162, f(1,1) = 95, as stations SW, SE, NW, NE.
struct unit_square {
    std::vector<double> value{91, 210, 162, 95};
    std::vector<double> x{0, 1, 0, 1};
    std::vector<double> y{0, 0, 1, 1};
    lookup_corners corners{4, 3, 1, 2};
    bilinear_inputs inputs() const {
        bilinear_inputs in;
        in.values = value;
        in.xs = x;
        in.ys = y;
        in.nodata = nodata;
        in.idw = make_idw_settings(2.0, 100);
        return in;
    }
};

TEST(BilinearValue, TextbookExampleAndTheCorners) {
    const unit_square s;
    struct row {
        double x, y, expected;
    };
    for (const row& r : {row{0.5, 0.2, 146.1}, row{0, 0, 91}, row{1, 0, 210}, row{0, 1, 162}, row{1, 1, 95},
                         row{0.5, 0.5, 139.5}}) {
        EXPECT_NEAR(bilinear_value(s.corners, s.inputs(), r.x, r.y), r.expected, 1e-9) << r.x << " " << r.y;
    }
}

TEST(BilinearValue, CornersThatDoNotServeGiveTheInverseDistanceValue) {
    struct row {
        const char* what;
        lookup_corners corners;
        int missing;  // station (1..4) without a value, or 0
        std::vector<double> x;
    };
    const std::vector<double> square_x{0, 1, 0, 1};
    const std::vector<double> nw_above_ne{0, 1, 0, 0};  // NE moved to x 0: no width
    for (const row& r : {row{"a corner not found", {0, 3, 1, 2}, 0, square_x},
                         row{"a corner without a value", {4, 3, 1, 2}, 2, square_x},
                         row{"NE and NW at one x", {4, 3, 1, 2}, 0, nw_above_ne}}) {
        SCOPED_TRACE(r.what);
        unit_square s;
        s.x = r.x;
        if (r.missing > 0) s.value[static_cast<std::size_t>(r.missing) - 1] = -nodata - 1;
        const bilinear_inputs in = s.inputs();
        const double expected = idw_value_rotated(in.values, in.xs, in.ys, 1.0, nodata, in.idw, 0.3, 0.6);
        EXPECT_DOUBLE_EQ(bilinear_value(r.corners, in, 0.3, 0.6), expected);
    }
    // At the centre every station weighs the same: the mean of those with a value.
    unit_square s;
    s.value[1] = -nodata - 1;
    EXPECT_NEAR(bilinear_value(s.corners, s.inputs(), 0.5, 0.5), (91 + 162 + 95) / 3.0, 1e-9);
    // Four times the same station: its value.
    EXPECT_EQ(bilinear_value({3, 3, 3, 3}, s.inputs(), 0.8, 0.1), 162);
}

TEST(BilinearCorners, NearestStationAndItsQuarterChooseTheOthers) {
    // A 3 by 3 network at 1000 m, numbered from the south-west row by row:
    // station 1 + c + 3 r stands at (1000 c, 1000 r).
    std::vector<double> x, y;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            x.push_back(1000.0 * c);
            y.push_back(1000.0 * r);
        }
    const box_spacing s{1000, 1000, 0.25};
    struct row {
        double px, py;
        int ne, nw, sw, se;
    };
    for (const row& r : {row{1200, 1300, 9, 8, 5, 6},   // nearest is south-west
                         row{1000, 1000, 9, 8, 5, 6},   // on the station: south-west as well
                         row{800, 1300, 8, 7, 4, 5},    // nearest is south-east
                         row{1200, 700, 6, 5, 2, 3},    // nearest is north-west
                         row{800, 700, 5, 4, 1, 2},     // nearest is north-east
                         row{2100, 2100, 0, 0, 9, 0}}) {  // the edge: no north and no east
        SCOPED_TRACE(std::to_string(r.px) + " " + std::to_string(r.py));
        const lookup_corners c = choose_corners(x, y, s, r.px, r.py);
        EXPECT_EQ(c.north_east, r.ne);
        EXPECT_EQ(c.north_west, r.nw);
        EXPECT_EQ(c.south_west, r.sw);
        EXPECT_EQ(c.south_east, r.se);
    }
    // A search from no station finds none (station 1 has an eastern neighbour).
    EXPECT_EQ(neighbour_station(x, y, s, 0, box_direction::east), 0);
    EXPECT_EQ(neighbour_station(x, y, s, 1, box_direction::east), 2);
}

TEST(BilinearCorners, BoxesAreOpenAndTheFirstStationInsideWins) {
    const std::vector<double> x{10, 5, 5, 6}, y{0, 0, 1, 1};
    EXPECT_EQ(find_station_in_box(x, y, 0, 0, 4, 6, -1, 2), 2);   // 2, 3 and 4 inside: the first
    EXPECT_EQ(find_station_in_box(x, y, 0, 0, 5, 7, -1, 2), 4);   // x 5 lies on the edge
    EXPECT_EQ(find_station_in_box(x, y, 0, 0, 4, 7, 0, 1), 0);    // y 0 and 1 on the edges
}

// Methods 5 and 6 on the fixture's cells (x 1500..4500, y 2500..500), between
// four stations at the corners of the rectangle (1000..5000, 0..3000).
class BilinearMethods : public test::interpolator_test {
protected:
    test::network corners{{0, 0, 0, 0}, {1000, 5000, 1000, 5000}, {0, 0, 3000, 3000}};  // SW, SE, NW, NE

    // A bilinear function is reproduced exactly by bilinear interpolation.
    static double plane(double x, double y) { return 1 + 0.001 * x + 0.002 * y + 1e-6 * x * y; }
    static double slope(double x, double y) { return 0.01 + 1e-6 * x - 2e-6 * y; }
    std::vector<double> at_stations(double (*f)(double, double)) const {
        std::vector<double> v;
        for (std::size_t k = 0; k < corners.x.size(); ++k) v.push_back(f(corners.x[k], corners.y[k]));
        return v;
    }
    static std::string section(int method, int files) {
        std::vector<std::string> lines = idw_lines();
        std::string t = std::to_string(method) + "\nvalues.dat\n";
        if (files == 2) t += "gradients.dat\n";
        for (std::size_t k = 1; k < lines.size(); ++k) t += lines[k] + "\n";
        return t;
    }
    void step(meteointerpol& i, int day) {
        EXPECT_EQ(test::thrown_code([&] { i.InterpolateStep(24, day, 1, 2001); }), 0) << console.str();
    }
};

TEST_F(BilinearMethods, Method5ReproducesABilinearFieldAndFallsBackForAMissingCorner) {
    std::vector<double> day2 = at_stations(plane);
    day2[1] = -99999;  // SE without a value on day 2
    dir.write("values.dat", network_header(corners) + test::network_record(1, at_stations(plane)) +
                                test::network_record(2, day2) + test::network_record(3, at_stations(plane)));
    // The inverse-distance values of day 2, from method 1 on the same file.
    std::vector<double> idw_day2;
    {
        auto m1 = make(section(1, 1));
        ASSERT_EQ(error, 0) << console.str();
        step(*m1, 1);
        m1->ReadNextDate();
        step(*m1, 2);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) idw_day2.push_back(m1->result[r][c]);
        m1->release();
    }
    auto i = make(section(5, 1));
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_NE(console.str().find("choosing look-up-stations......\n"), std::string::npos) << console.str();
    for (int day = 1; day <= 3; ++day) {
        SCOPED_TRACE(day);
        step(*i, day);
        std::size_t k = 0;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c, ++k) {
                const double expected = day == 2 ? idw_day2[k] : plane(cx[r][c], cy[r][c]);
                EXPECT_NEAR(i->result[r][c], expected, 1e-9) << r << " " << c;
            }
        if (day < 3) i->ReadNextDate();
    }
    // Every cell has the same four corners.
    const lookup_corners l = i->corners_of(2, 3);
    EXPECT_EQ(l.north_east, 4);
    EXPECT_EQ(l.north_west, 3);
    EXPECT_EQ(l.south_west, 1);
    EXPECT_EQ(l.south_east, 2);
    i->release();
}

TEST_F(BilinearMethods, Method6AddsTheGradientTimesTheElevation) {
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) elevation[r][c] = 100.0 * (c - 1);  // column 1 at sea level
    dir.write("values.dat", network_header(corners) + test::network_record(1, at_stations(plane)));
    dir.write("gradients.dat", network_header(corners) + test::network_record(1, at_stations(slope)));
    auto i = make(section(6, 2));
    ASSERT_EQ(error, 0) << console.str();
    step(*i, 1);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            const double x = cx[r][c], y = cy[r][c];
            EXPECT_NEAR(i->result[r][c], plane(x, y) + slope(x, y) * elevation[r][c], 1e-9) << r << " " << c;
        }
    i->release();
}

}  // namespace
}  // namespace vandra
