// The step of an interpolator on the small model of the fixture: cells that
// keep their value take it from the interpolator's own copy, uniform station
// values, and the steps whose elevation regression could not be fitted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace vandra
