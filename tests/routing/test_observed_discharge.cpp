#include "routing/observed_discharge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "core/fit_measures.h"
#include "tests/routing/routing_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {
namespace {

// Reference values computed independently (mean and sample variances of the
// series, Python's statistics module).
TEST(FitMeasures, EfficiencyAndExplainedVarianceOfAKnownPair) {
    const double o[] = {3, 5, 4, 8, 6, 9, 7, 10, 5, 4};
    const double s[] = {2.5, 5.5, 4, 7, 7, 8, 8, 9, 6, 3};
    fit_sum lin{}, lg{};
    for (int i = 0; i < 10; ++i) add_fit_pair(lin, lg, s[i], o[i]);
    EXPECT_NEAR(nash_sutcliffe(lin), 0.846625766871166, 1e-12);
    EXPECT_NEAR(explained_variance(lin), 0.848670756646217, 1e-12);
    EXPECT_NEAR(nash_sutcliffe(lg), 0.824308159514312, 1e-12);
    EXPECT_NEAR(explained_variance(lg), 0.829252765864009, 1e-12);
}

TEST(FitMeasures, WhatCountsAndWhatCannotBeComputed) {
    fit_sum lin{}, lg{};
    add_fit_pair(lin, lg, 1, 0);      // no observation
    add_fit_pair(lin, lg, 1, -9999);  // missing
    EXPECT_EQ(lin[0], 0);
    add_fit_pair(lin, lg, 0, 2);  // a simulated 0 has no logarithm
    EXPECT_EQ(lin[0], 1);
    EXPECT_EQ(lg[0], 0);
    add_fit_pair(lin, lg, 3, 4);
    EXPECT_EQ(nash_sutcliffe(lin), no_fit);  // two pairs
    EXPECT_EQ(explained_variance(lin), no_fit);
    fit_sum flat{}, flat_lg{};
    for (double s : {1.0, 2.0, 3.0}) add_fit_pair(flat, flat_lg, s, 2);
    EXPECT_EQ(nash_sutcliffe(flat), no_fit);  // observations without spread
    EXPECT_EQ(explained_variance(flat), no_fit);
}

TEST(CivilDates, HourTwentyFourIsTheNextDaysStart) {
    EXPECT_EQ(civil_minutes({2001, 1, 1, 24}), civil_minutes({2001, 1, 2, 0}));
    EXPECT_EQ(civil_minutes({2000, 3, 1, 0}) - civil_minutes({2000, 2, 28, 0}), 2 * 1440);  // leap day
    EXPECT_EQ(civil_minutes({1970, 1, 1, 1}), 60);
}

class observed_test : public routing_test {
protected:
    // Hourly observations of subbasin 1 (column 2) from 1.1.2001 0 h on.
    void observations(const std::vector<double>& q, int skip_step = -1) {
        std::ostringstream text;
        text.precision(17);
        text << "YY MM DD HH other q1\n";
        for (std::size_t t = 0; t < q.size(); ++t) {
            if (static_cast<int>(t) == skip_step) continue;
            text << "2001 1 " << 1 + t / 24 << " " << t % 24 << " 0 " << q[t] << "\n";
        }
        dir.write("obs.txt", text.str());
        observed_line = (dir / "obs.txt").string() + " observed\n";
        descriptors = "1 column descriptors\n1 2\n0 time offset\n";
    }
    // Steps with the runoff of subbasin 1 from the series (no descriptions: it is shown as it is).
    std::unique_ptr<abflussmodellklasse> run(const std::vector<double>& simulated) {
        auto routing = started("no descriptions\n");
        if (!routing) return nullptr;
        routing->set_initialised(1);
        for (std::size_t t = 0; t < simulated.size(); ++t) {
            set_runoff(simulated[t], 1, 1);
            routing->ComputeStep(static_cast<std::int64_t>(t % 24), static_cast<std::int64_t>(1 + t / 24), 1, 2001);
        }
        routing->FinishRun();
        return routing;
    }
    static std::vector<double> wave(int steps, int lag) {
        std::vector<double> q;
        for (int t = 0; t < steps; ++t) q.push_back(5 + 3 * std::sin(0.4 * (t - lag)) + 0.05 * (t - lag));
        return q;
    }
};

TEST_F(observed_test, ALagOfTwoStepsFitsBestAtShiftMinusTwo) {
    const int steps = 60;
    observations(wave(steps + 12, 0));
    auto routing = run(wave(steps, 2));  // the simulation comes two steps late
    ASSERT_TRUE(routing);
    int best = 0;
    for (int k = -10; k <= 10; ++k)
        if (nash_sutcliffe(routing->fit_values[static_cast<std::size_t>(k + 10)][1]) >
            nash_sutcliffe(routing->fit_values[static_cast<std::size_t>(best + 10)][1]))
            best = k;
    EXPECT_EQ(best, -2);
    // At shift -2 the pairs are equal from the third step on.
    const fit_sum& at = routing->fit_values[8][1];
    EXPECT_EQ(at[0], steps - 2);  // the two padding rows before the first observation never count
    EXPECT_NEAR(at[2], 0, 1e-20);
    EXPECT_EQ(routing->fit_values[10][1][0], steps);
    EXPECT_EQ(routing->fit_values[10][2][0], 0);  // no column
    routing->release();
    const std::string text = read_file(dir / "qstat.sta");
    EXPECT_NE(text.find("LIN. R-SQUARE\t0\t"), std::string::npos) << text;
    EXPECT_NE(text.find("lin. R-square\t-2\t1.0000\t-9999.0000\t-9999.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("coeff.var.log\t-2\t1.0000\t"), std::string::npos) << text;
}

TEST_F(observed_test, TheEndOfTheFileAndAGapInItsDates) {
    // Five rows: the window holds the last one at shift +4 in the first
    // step, and the rows after it are padding.
    observations({4, 5, 6, 7, 8});
    auto routing = run(std::vector<double>(16, 1.0));
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->fit_values[10][1][0], 5);
    EXPECT_EQ(routing->fit_values[14][1][0], 1);
    EXPECT_EQ(routing->fit_values[15][1][0], 0);
    EXPECT_TRUE(logged("INFO: end of discharge file reached!"));
    EXPECT_TRUE(logged("INFO: observed runoff: actual date 1.1.2001 15h not found (end of discharge file at "
                       "1.1.2001, 4h)"))
        << console.str();
    routing->release();

    // The row of 3 h is missing: every row after it stands one place early
    // and is not used, with a warning naming both dates.
    console.str("");
    observations({4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
                 3);
    auto gap = run({1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->fit_values[10][1][0], 3);  // 0, 1 and 2 h
    EXPECT_TRUE(logged("WARNING: observed discharge in " + (dir / "obs.txt").string() +
                       ": a row dated 1.1.2001, 4 h stands where the row of 1.1.2001, 3 h belongs; it is not used"))
        << console.str();
    gap->release();
}

TEST_F(observed_test, NoStartDateAndAMalformedFile) {
    dir.write("obs.txt", "1999 1 1 0 0 5\n1999 1 1 1 0 5\n");
    observed_line = (dir / "obs.txt").string() + " observed\n";
    descriptors = "1 column descriptors\n1 2\n0 time offset\n";
    auto routing = run({1, 1, 1});
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->fit_values[10][1][0], 0);
    routing->release();

    dir.write("obs.txt", "2001 1 1 0 0 5\n2001 1 1 1 zero 5\n");
    std::unique_ptr<abflussmodellklasse> bad;
    EXPECT_EQ(build(bad, "no descriptions\n"), 203);
    EXPECT_TRUE(logged("FATAL: error analysing or reading " + (dir / "obs.txt").string() + " at row 2 or before"))
        << console.str();
}

TEST_F(observed_test, TheTimeOffsetDelaysTheSums) {
    observations({4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    descriptors = "1 column descriptors\n1 2\n3 time offset\n";
    auto routing = run({1, 1, 1, 1, 1});
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->fit_values[10][1][0], 2);
    routing->release();
}

// Switch 2: subbasin 1 hands its observed discharge to the channel below it.
// In m3/s it is converted to mm over the subbasin's area first: 1 mm per hour
// over 40 km2 is 11.11 m3/s, and with 1 mm per hour from subbasin 2 the outlet
// of 2 carries 65 km2 worth of 1 mm per hour, 18.06 m3/s.
TEST_F(observed_test, SwitchTwoRoutesTheObservedDischargeInMillimetres) {
    head = "2 switch\n60 time step\n1 1000 20 2 table limits and sub-intervals\n";
    unit = 1;
    const int steps = 400;
    observations(std::vector<double>(steps + 12, 40 / 3.6));
    auto routing = started(chain());
    ASSERT_TRUE(routing);
    for (int t = 0; t < steps; ++t) {
        set_runoff(0, 1, 1);  // the soil model gives subbasin 1 nothing
        routing->ComputeStep(t % 24, 1 + t / 24, 1, 2001);
    }
    EXPECT_NEAR(routing->arrays.observed[1], 1.0, 1e-12);
    EXPECT_LT(routing->arrays.observed[2], 0);  // no column
    EXPECT_NEAR(routing->arrays.runoff[2], 1.0, 1e-6);
    routing->FinishRun();
    const std::vector<double> v = last_values(dir / "qstat.sta");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[1], 65 / 3.6, 1e-5);
    routing->release();
}

}  // namespace
}  // namespace vandra::test
