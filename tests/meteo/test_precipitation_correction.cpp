// The precipitation correction: the factor and the cell function by phase,
// wind and missing inputs; the refit of the precipitation regression in its
// break cases; and the correction object at the stations and on the grid.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "meteo/precicorrclass.h"
#include "meteo/precipitation_correction.h"
#include "tests/meteo/interpolator_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

// Rain: 1.1 + 0.05 W; snow: 1.3 + 0.2 W; rain above 0.5 degrees.
const correction_factors factors{0.5, 1.1, 0.05, 1.3, 0.2};
// The rows without a value below lie one unit past these limits: a precipitation of -1000 against
// 999, a temperature of -100 against 99 and a wind of -51 against 50. A changed limit needs its
// row changed too.
const missing_bounds bounds{999, 99, 50, -9999};

// Rain needs a temperature strictly above the threshold, so 0.5 itself is snow: 10 * (1.3 + 0.2 *
// 2) = 17. A missing wind counts as 0 and leaves the plain factor, 13 for snow and 11 for rain. A
// missing temperature counts as rain but still uses the wind: 10 * (1.1 + 0.05 * 2) = 12. A
// missing precipitation comes back unchanged, not multiplied.
TEST(PrecipitationCorrection, CellByPhaseWindAndMissingInputs) {
    struct row {
        const char* what;
        double p;
        std::optional<double> t, w;
        double expected;
    };
    const std::optional<double> none;
    for (const row& r : {
             row{"rain", 10, 3.0, 2.0, 10 * (1.1 + 0.1)},
             row{"snow", 10, -3.0, 2.0, 10 * (1.3 + 0.4)},
             row{"threshold temperature is snow", 10, 0.5, 2.0, 10 * (1.3 + 0.4)},
             row{"no wind source", 10, -3.0, none, 13},
             row{"wind without a value", 10, -3.0, -51.0, 13},
             row{"wind at the grid nodata value", 10, 3.0, -9999.0, 11},
             row{"no temperature source: rain", 10, none, 2.0, 12},
             row{"temperature without a value: rain", 10, -100.0, 2.0, 12},
             row{"temperature at the grid nodata value: rain", 10, -9999.0, 2.0, 12},
             row{"precipitation without a value", -1000, 3.0, 2.0, -1000},
             row{"precipitation at the grid nodata value", -9999, 3.0, 2.0, -9999},
             row{"no precipitation", 0, -3.0, 2.0, 0},
         }) {
        EXPECT_DOUBLE_EQ(corrected_precipitation(factors, bounds, r.p, r.t, r.w), r.expected) << r.what;
    }
}

// With a factor that is the same at every elevation, a refitted segment is the old one times 1.5,
// so the expected coefficients can be worked out by hand. What differs between the rows is which
// segments have a range to sample and where the breaks end up.
TEST(PrecipitationCorrection, RegressionRefitByBreaks) {
    const auto constant = [](double) { return 1.5; };
    struct row {
        const char* what;
        regression_coefficients set, expected;
        bool lower_skipped, middle_skipped;
    };
    // The upper segment is sampled from z2 up to this elevation. The row with z2 at 2000 therefore
    // has no range left, and its upper segment stays at 0.03.
    const double zmax = 2000;
    // Middle 10 + 0.01 z and upper 0.03 z cross at 500 m.
    const regression_coefficients two{-1, 0, 0, 10, 0.01, 600, 0, 0.03, -10000, 0, 0};
    // The lower segment 2 + 0.02 z ends at 300 m, the middle one at 900 m, and the upper one is
    // 0.03 z.
    const regression_coefficients three{2, 0.02, 300, 10, 0.01, 900, 0, 0.03, -10000, 0, 0};
    // With three segments the middle is not fitted but drawn between its neighbours at the two
    // breaks. The lower gives 0.03 * 300 + 3 = 12 at 300 m and the upper 0.045 * 900 = 40.5 at 900
    // m, so the slope is 28.5 / 600 = 0.0475.
    const double b2 = (0.045 * 900 + 0 - (0.03 * 300 + 3)) / (900 - 300);
    // Without a lower break, z2 moves to where the middle and upper lines meet after the refit. In
    // the first row 15 + 0.015 z = 0.045 z gives 500 instead of 600. In the third the middle keeps
    // 10 + 0.01 z, so they meet at 10 / 0.035. A first coefficient of -10000 marks a step without
    // a regression, which is returned as it came.
    for (const row& r : {
             row{"two segments: the middle refitted, z2 at the crossing", two,
                 {-1, 0, 0, 15, 0.015, 500, 0, 0.045, -10000, 0, 0}, false, false},
             row{"three segments: the middle joins the others", three,
                 {3, 0.03, 300, (0.03 - b2) * 300 + 3, b2, 900, 0, 0.045, -10000, 0, 0}, false, false},
             row{"z2 at 0 without a lower segment: nothing to sample", {-1, 0, 0, 10, 0.01, 0, 0, 0.03, -10000, 0, 0},
                 {-1, 0, 0, 10, 0.01, 10 / 0.035, 0, 0.045, -10000, 0, 0}, true, false},
             row{"z2 below z1: the middle is kept", {2, 0.02, 300, 10, 0.01, 300, 0, 0.03, -10000, 0, 0},
                 {3, 0.03, 300, 10, 0.01, 300, 0, 0.045, -10000, 0, 0}, false, true},
             row{"z2 at the highest elevation: the upper is kept", {-1, 0, 0, 10, 0.01, 2000, 0, 0.03, -10000, 0, 0},
                 {-1, 0, 0, 15, 0.015, 1000, 0, 0.03, -10000, 0, 0}, false, false},
             row{"no regression", {-10000, 0, 0, 10, 0.01, 600, 0, 0.03, -10000, 0, 0},
                 {-10000, 0, 0, 10, 0.01, 600, 0, 0.03, -10000, 0, 0}, false, false},
         }) {
        SCOPED_TRACE(r.what);
        refit_report report;
        const regression_coefficients got = refit_regression(r.set, 9999, zmax, constant, report);
        // Whole records are compared, so coefficients that the refit has to leave alone are
        // checked as well.
        const auto g = got.record(), e = r.expected.record();
        for (std::size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], e[k], 1e-9) << k;
        EXPECT_EQ(report.lower_skipped, r.lower_skipped);
        EXPECT_EQ(report.middle_skipped, r.middle_skipped);
    }
}

TEST(PrecipitationCorrection, RefitWithPhaseChangingAlongTheSegment) {
    // 5 degrees at sea level, 1 degree less per 100 m: rain below 600 m
    // (factor 1.2), snow from 600 m (1.5).  numpy.polyfit over e = 0, 100, ..., 1000
    // of k(e) (10 + 0.01 e) gives 10.63636363636364 + 0.019636363636363646 e.
    const correction_factors f{-1, 1.2, 0, 1.5, 0};
    // At 600 m the temperature is exactly -1, the threshold, and so already snow. The samples from
    // 0 to 500 m take 1.2 and those from 600 to 1000 m take 1.5, so the fitted line is no multiple
    // of the old one.
    const auto factor = [&](double e) { return correction_factor(f, 5 - e / 100, 0); };
    refit_report report;
    const regression_coefficients got =
        refit_regression({-1, 0, 0, 10, 0.01, 1000, 0, 0, -10000, 0, 0}, 9999, 3000, factor, report);
    EXPECT_NEAR(got.a2, 10.63636363636364, 1e-9);
    EXPECT_NEAR(got.b2, 0.019636363636363646, 1e-12);
}

// The upper segment is only a millionth of a metre high here. The number of samples, and with it
// the running time, must stay limited however close z2 is to the highest elevation.
TEST(PrecipitationCorrection, UpperSegmentJustBelowTheTopSamplesABoundedCount) {
    const auto start = std::chrono::steady_clock::now();
    refit_report report;
    int calls = 0;
    const auto counting = [&](double) {
        ++calls;
        return 2.0;
    };
    const regression_coefficients got =
        refit_regression({-1, 0, 0, 10, 0.01, 1000, 0, 0.03, -10000, 0, 0}, 9999, 1000.000001, counting, report);
    // The 11 are the samples of the middle segment, one per 100 m from 0 to 1000 with both ends
    // included.
    EXPECT_LE(calls, 11 + upper_sample_limit);
    EXPECT_NEAR(got.b3, 0.06, 1e-9);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The correction object over three interpolators of the fixture's model:
// precipitation, temperature and wind speed, each by the nearest station.
class CorrectionObject : public test::interpolator_test {
protected:
    // The fixture owns the interpolators here, while the list below holds plain pointers to the
    // same objects for the correction. The two must be emptied together.
    std::vector<std::unique_ptr<meteointerpol>> owned;
    // Index 0 is a placeholder in both the list and the names, so interpolators count from 1 and a
    // name has the same index as its interpolator.
    std::vector<meteointerpol*> list{nullptr};
    std::vector<std::string> names{""};

    static std::string section(const std::string& name, int method) {
        std::vector<std::string> lines = idw_lines();
        lines[0] = name + ".dat";
        if (method == 2) lines[1] = "regression.dat";
        lines[2] = name + ".asc result grid";
        std::string t = "[" + name + "]\n" + std::to_string(method) + "\n";
        for (const auto& l : lines) t += l + "\n";
        return t;
    }
    // Interpolators for the names given (in this order), then the correction.
    std::unique_ptr<precicorrclass> make_all(const std::vector<std::string>& interpolated, const std::string& correction,
                                             int precipitation_method = 4) {
        std::string control = "[model_time]\n24\n\n";
        for (const auto& n : interpolated) control += section(n, n == "precipitation" ? precipitation_method : 4) + "\n";
        control += correction + "\n[other]\n";
        dir.write("run.cntrl", control);
        // Each interpolator gets a pool entry of its own, counted up from the fixture's first
        // result entry.
        int entry = result_entry;
        for (const auto& n : interpolated) {
            owned.push_back(std::make_unique<meteointerpol>(error, *log, &files, 200, n, settings,
                                                            (dir / "run.cntrl").string(), &pool, entry++, period));
            EXPECT_EQ(error, 0) << console.str();
            list.push_back(owned.back().get());
            names.push_back(n);
        }
        // Starts at -1, so a 0 afterwards shows that the constructor set it. The result then
        // replaces the interpolators' error code, which is what the tests check.
        int e = -1;
        auto c = std::make_unique<precicorrclass>(e, *log, list, names, (dir / "run.cntrl").string(), settings, &pool);
        error = e;
        return c;
    }
    void release_all() {
        for (auto& m : owned) m->release();
    }
    static constexpr const char* on = "[precipitation_correction]\n1 do_it\n0.5 TG\n1.1 a_r\n0.05 b_r\n1.3 a_s\n0.2 b_s\n";
};

TEST_F(CorrectionObject, StationsAreCorrectedWithTheTemperatureAndWindAtEachStation) {
    write_stations("precipitation.dat", "2001 1 1 24 10 -99999 20\n");
    // The third station has neither: the interpolators take the nearest
    // station with a value there, the second (snow, wind 4).
    write_stations("temperature.dat", "2001 1 1 24 3 -3 -99999\n");
    write_stations("wind_speed.dat", "2001 1 1 24 2 4 -99999\n");
    // The order of the names fixes the indices: owned[0] is the precipitation and owned[1] the
    // temperature.
    auto c = make_all({"precipitation", "temperature", "wind_speed"}, on);
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_FALSE(c->correct_on_grid);
    c->CorrectStations();
    // Station values count from 1. No date is read first, because the interpolator holds the first
    // step once it is constructed.
    const station_file& f = owned[0]->stations[0];
    EXPECT_DOUBLE_EQ(f.values[1], 10 * (1.1 + 0.05 * 2));
    EXPECT_EQ(f.values[2], -10000);  // missing stays missing
    EXPECT_DOUBLE_EQ(f.values[3], 20 * (1.3 + 0.2 * 4));
    release_all();
}

TEST_F(CorrectionObject, EqualValuesThatAreCorrectedDifferentlyAreNoLongerUniform) {
    // The two days are alike, so the values are still equal after the step forward to the second
    // one.
    write_stations("precipitation.dat", "2001 1 1 24 5 5 5\n2001 1 2 24 5 5 5\n");
    write_stations("temperature.dat", "2001 1 1 24 3 -3 3\n2001 1 2 24 3 -3 3\n");
    auto c = make_all({"precipitation", "temperature"}, on);
    ASSERT_EQ(error, 0) << console.str();
    meteointerpol& p = *owned[0];
    // Precipitation and temperature have to move on together, or the correction would pair values
    // of different days.
    p.ReadNextDate();
    owned[1]->ReadNextDate();
    ASSERT_EQ(p.stations[0].uniform, 1);
    c->CorrectStations();
    // The three values are now 5.5, 6.5 and 5.5. A flag left at 1 would still declare them equal.
    EXPECT_EQ(p.stations[0].uniform, 0);
    EXPECT_DOUBLE_EQ(p.stations[0].values[2], 5 * 1.3);
    // The cell loop interpolates the corrected values: the nearest station of cell (1, 1) is the first.
    p.InterpolateStep(24, 2, 1, 2001);
    EXPECT_DOUBLE_EQ(p.result[1][1], 5 * 1.1);
    release_all();
}

TEST_F(CorrectionObject, TemperatureOnlyAsAGridCorrectsTheGrid) {
    write_stations("precipitation.dat", "2001 1 1 24 10 10 10\n");
    matrix_2d t = memory->matrix(1, nrows, 1, ncols);
    for (int r = 1; r <= nrows; ++r)
        for (int col = 1; col <= ncols; ++col) t[r][col] = col == 1 ? -9999 : col == 2 ? -2 : 4;
    // The grid has to be in the pool before the correction is constructed, since the choice
    // between stations and grid is already made when the constructor returns.
    add(9, "temperature", t);
    auto c = make_all({"precipitation"}, on);
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_TRUE(c->correct_on_grid);
    meteointerpol& p = *owned[0];
    c->CorrectStations();  // not possible: nothing happens
    EXPECT_EQ(p.stations[0].values[1], 10);
    // The step must be interpolated first: CorrectGrid changes the result grid in place.
    p.InterpolateStep(24, 1, 1, 2001);
    c->CorrectGrid();
    for (int r = 1; r <= nrows; ++r) {
        EXPECT_DOUBLE_EQ(p.result[r][1], 11) << r;  // nodata temperature: rain
        EXPECT_DOUBLE_EQ(p.result[r][2], 13) << r;  // snow
        EXPECT_DOUBLE_EQ(p.result[r][4], 11) << r;  // rain
    }
    release_all();
}

TEST_F(CorrectionObject, RegressionWithoutARangeToRefitKeepsItsSegmentWithAWarning) {
    // Two segments (no lower break) and z2 at 0: the middle one has nothing to sample.
    dir.write("regression.dat", "jr mo\n2001 1 1 24 1 0 0 2 0.01 0 3 0.02 -10000 0 0\n");
    write_stations("temperature.dat", "2001 1 1 24 3 3 3\n");  // rain: factor 1.1 without wind
    auto c = make_all({"precipitation", "temperature"}, on, 2);
    ASSERT_EQ(error, 0) << console.str();
    // Needed before the correction, as it gives the upper segment its end: from 0 to 2000 m here.
    c->SetHighestElevation(2000);
    c->CorrectStations();
    const regression_coefficients set = regression_coefficients::from_record(owned[0]->regression.set);
    EXPECT_EQ(set.a2, 2);
    EXPECT_EQ(set.b2, 0.01);
    // The upper segment is refitted although the middle one is not: 3 * 1.1 = 3.3 and 0.02 * 1.1 =
    // 0.022.
    EXPECT_NEAR(set.a3, 3.3, 1e-9);
    EXPECT_NEAR(set.b3, 0.022, 1e-12);
    // A second step, so that the total in the closing message is 2. The coefficients are checked
    // before it, after a single correction.
    c->CorrectStations();
    c->release();
    const std::string text = console.str();
    EXPECT_NE(text.find("precipitation correction: the regression of precipitation on 1.1.2001 24 h has no upper "
                        "break above 0"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("could not be refitted in 2 steps"), std::string::npos) << text;
    release_all();
}

TEST_F(CorrectionObject, SwitchedOffOrMissing) {
    write_stations("precipitation.dat", "2001 1 1 24 10 10 10\n");
    {
        // A switch of 0 needs none of the parameter lines. The inner block ends the correction
        // object before the interpolators it was given are destroyed.
        auto c = make_all({"precipitation"}, "[precipitation_correction]\n0 do_it\n");
        ASSERT_EQ(error, 0) << console.str();
        owned[0]->InterpolateStep(24, 1, 1, 2001);
        c->CorrectStations();
        c->CorrectGrid();
        EXPECT_EQ(owned[0]->stations[0].values[1], 10);
        EXPECT_EQ(owned[0]->result[2][2], 10);
        release_all();
    }
    owned.clear();
    // Shrinks to the placeholder at index 0, so the next interpolator is number 1 again.
    list.resize(1);
    names.resize(1);
    auto c = make_all({"precipitation"}, "");
    EXPECT_EQ(error, 17);
    EXPECT_NE(console.str().find("[precipitation_correction]"), std::string::npos);
    release_all();
}

}  // namespace
}  // namespace vandra
