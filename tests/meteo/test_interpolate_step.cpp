// The step of an interpolator on the small model of the fixture: cells that
// keep their value take it from the interpolator's own copy, uniform station
// values, the steps whose elevation regression could not be fitted, and the
// zone sums of the statistic.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/row_zone_sums.h"
#include "meteo/meteointerpol.h"
#include "tests/meteo/interpolator_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

class InterpolateStep : public test::interpolator_test {
protected:
    // A section of the given method with its method line in place of the regression-file line.
    static std::string section(int method, const std::string& method_line) {
        std::vector<std::string> lines = idw_lines();
        lines[1] = method_line;
        return std::to_string(method) + "\n" + joined(lines);
    }
    void step(meteointerpol& i, std::int64_t day) {
        if (i.GetMethod() == 10 || i.GetMethod() == 11) i.FitElevationRegression(0);
        EXPECT_EQ(test::thrown_code([&] { i.InterpolateStep(24, day, 1, 2001); }), 0) << console.str();
    }
};

TEST_F(InterpolateStep, NoStationValueKeepsThePreviousGridEvenAfterOthersChangedIt) {
    struct row {
        int method;
        const char* line;
    };
    // Day 2 has no value at all; day 1 has different values, or equal ones (one result for every cell).
    for (const std::string& day_one : {std::string("1 2 3"), std::string("4 4 4")}) {
        for (const row& r : {row{1, "none"}, row{4, "none"}, row{12, "-0.0065"}, row{3, "none"}}) {
            SCOPED_TRACE(day_one + ", method " + std::to_string(r.method));
            write_stations("stations.dat",
                           "2001 1 1 24 " + day_one + "\n2001 1 2 24 -99999 -99999 -99999\n2001 1 3 24 7 8 9\n");
            if (r.method == 3) {
                // Method 3 reads a regression file; its set stays valid, but no station has a value.
                std::string text = "jr mo\n";
                for (int d = 1; d <= 3; ++d) text += "2001 1 " + std::to_string(d) + " 24 1 0 0 1 0 0 1 0 -10000 0 0\n";
                dir.write("regression.dat", text);
            }
            auto i = make(section(r.method, r.method == 3 ? "regression.dat" : r.line));
            ASSERT_EQ(error, 0) << console.str();
            step(*i, 1);
            std::vector<std::vector<double>> first(nrows + 1, std::vector<double>(ncols + 1));
            for (int a = 1; a <= nrows; ++a)
                for (int b = 1; b <= ncols; ++b) {
                    first[a][b] = i->result[a][b];
                    EXPECT_NE(first[a][b], -9999);
                    i->result[a][b] = 555;  // as a later module that changes the grid in place
                }
            i->ReadNextDate();
            step(*i, 2);
            for (int a = 1; a <= nrows; ++a)
                for (int b = 1; b <= ncols; ++b) EXPECT_EQ(i->result[a][b], first[a][b]) << a << " " << b;
            i->ReadNextDate();
            step(*i, 3);
            EXPECT_NE(i->result[1][1], first[1][1]);
            i->release();
        }
    }
}

TEST_F(InterpolateStep, UniformValuesStillFollowTheLapseRate) {
    for (int a = 1; a <= nrows; ++a)
        for (int b = 1; b <= ncols; ++b) elevation[a][b] = 100.0 * a;
    // The start record does not count as uniform; days 2 and 3 do.
    write_stations("stations.dat", "2001 1 1 24 1 2 3\n2001 1 2 24 5 5 5\n2001 1 3 24 0 0 0\n");
    const auto two_steps = [&](meteointerpol& i) {
        step(i, 1);
        i.ReadNextDate();
        step(i, 2);
    };
    {
        auto i = make(section(1, "none"));
        ASSERT_EQ(error, 0) << console.str();
        two_steps(*i);
        for (int a = 1; a <= nrows; ++a) EXPECT_EQ(i->result[a][2], 5) << a;
        i->release();
    }
    {
        // The third station (900 m) is the nearest of every cell.
        auto i = make(section(12, "-0.0065"));
        ASSERT_EQ(error, 0) << console.str();
        two_steps(*i);
        for (int a = 1; a <= nrows; ++a) EXPECT_DOUBLE_EQ(i->result[a][1], 5 + (100.0 * a - 900) * -0.0065) << a;
        i->release();
    }
    {
        auto i = make(section(12, "-0.0065 -9999 -9999 P-type"));
        ASSERT_EQ(error, 0) << console.str();
        two_steps(*i);
        EXPECT_DOUBLE_EQ(i->result[2][2], 5 + (200.0 - 900) * -0.0065);
        i->ReadNextDate();
        step(*i, 3);
        for (int a = 1; a <= nrows; ++a) EXPECT_EQ(i->result[a][3], 0) << a;  // dry stays dry
        i->release();
    }
}

TEST_F(InterpolateStep, UnfittableRegressionFallsBackAndIsReportedOnceAtTheEnd) {
    // Altitudes 300, 700, 900 and the lower inversion at 800: the upper group
    // (900 with 700 joining it) clusters to one point at 800, where the lower
    // line would have to be joined to it by a division by zero.
    const std::string header =
        "t\nYY MM DD HH 300 700 900\nYY MM DD HH 10 20 30\nYY MM DD HH 40 50 60\nYY MM DD HH a b c\n";
    dir.write("stations.dat", header + "2001 1 1 24 9 6 4\n2001 1 2 24 8 5 3\n2001 1 3 24 7 4 2\n");
    for (int method : {10, 11}) {
        SCOPED_TRACE(method);
        console.str("");
        auto i = make(section(method, "800 1600 0 0 300"));
        ASSERT_EQ(error, 0) << console.str();
        for (int d = 1; d <= 3; ++d) {
            step(*i, d);
            if (d < 3) i->ReadNextDate();
        }
        // Method 10 keeps the initial grid, method 11 takes inverse distance alone.
        if (method == 10) {
            EXPECT_EQ(i->result[2][2], -9999);
        } else {
            EXPECT_GT(i->result[2][2], 2);
            EXPECT_LT(i->result[2][2], 7);
        }
        i->release();
        const std::string text = console.str();
        const std::string warning = "could not be fitted in 3 steps";
        EXPECT_NE(text.find(warning), std::string::npos) << text;
        EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);
    }
}

// The statistic's zone sums of a step are those of the cells added one by one
// in row order, as row_zone_sums::add adds them: a zone's cells before and
// after a cell outside the zones or one without a record stay one run.  The
// cells outside the zones, of codes without a record and of records beyond
// the statistic's zones add nothing.  By the table of method 1, one result for
// every cell (equal values) and the cell loop of the other methods (Thiessen).
TEST_F(InterpolateStep, ZoneSumsAreThoseOfTheCellsAddedOneByOne) {
    constexpr double outside = -9999;
    // Codes 1 and 2 have records 1 and 2; code 5 has record 3, which the two zones of the statistic do not have.
    const double codes[nrows][ncols] = {{1, outside, 1, 1}, {2, 5, 1, 2}, {1, 7, 1, 1}};
    const int records[nrows][ncols] = {{1, 0, 1, 1}, {2, 0, 1, 2}, {1, 0, 1, 1}};
    // Weights whose sum depends on the order: (0.1 + 0.2) + 0.3 is not 0.1 + (0.2 + 0.3).
    const double weights[nrows][ncols] = {{0.1, 0.5, 0.2, 0.3}, {0.7, 0.4, -9999, 0.9}, {0.1, 0.6, 0.2, 0.3}};
    const std::vector<int> zone_map{0, 1, 2, 0, 0, 3, 0, 0};
    zones = {{0, 0, 0, 0, 0}, {7, 7, 1, 0.6, 7}, {3, 3, 2, 0.3, 3}};
    settings.zoneMap = &zone_map;
    settings.zoneCount = 2;
    for (int a = 1; a <= nrows; ++a)
        for (int b = 1; b <= ncols; ++b) {
            zones_grid[a][b] = codes[a - 1][b - 1];
            area[a][b] = weights[a - 1][b - 1];  // -9999: weighs 1
        }
    write_stations("stations.dat", "2001 1 1 24 1.7 2.3 3.1\n2001 1 2 24 4.1 4.1 4.1\n");
    for (int method : {1, 4}) {
        SCOPED_TRACE(method);
        std::vector<std::string> lines = idw_lines();
        lines[5] = "temperature.sta 1001 statistic";
        auto i = make(std::to_string(method) + "\n" + joined(lines));
        ASSERT_EQ(error, 0) << console.str();
        for (int day = 1; day <= 2; ++day) {
            SCOPED_TRACE(day);
            step(*i, day);
            row_zone_sums cells;
            cells.reset(1, nrows, 1);
            for (int a = 1; a <= nrows; ++a)
                for (int b = 1; b <= ncols; ++b) {
                    if (codes[a - 1][b - 1] == outside) {
                        EXPECT_EQ(i->result[a][b], outside);
                    } else if (records[a - 1][b - 1] > 0) {
                        const double weight = area[a][b] > -9999 ? area[a][b] : 1.0;
                        cells.add(a, 0, records[a - 1][b - 1], i->result[a][b], 1.0, weight);
                    }
                }
            zone_records expected(3, zone_record{});
            cells.add_to(expected, 0);
            for (int z = 1; z <= 2; ++z) {
                for (int field : {zone_field::area, zone_field::weight, zone_field::cell_count})
                    EXPECT_EQ(i->zones[static_cast<std::size_t>(z)][static_cast<std::size_t>(field)],
                              expected[static_cast<std::size_t>(z)][static_cast<std::size_t>(field)])
                        << "zone " << z << ", field " << field;
            }
            if (day == 1) i->ReadNextDate();
        }
        i->release();
    }
}

}  // namespace
}  // namespace vandra
