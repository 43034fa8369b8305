/*
 * Feeds values to running_statistics and compares its summary with hand-worked and NIST reference
 * results, then checks the straight line of interpolate. Each test calls reset, which sets the
 * nodata value, then adds values singly or in rows, and last asks for the summary. Both ways of
 * adding must agree, nodata must leave no trace, and rounding must not spoil the deviation.
 */
#include "core/running_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace vandra {
namespace {

struct sample {
    double value, weight;
};

// The expected summary is in the order count, minimum, maximum, sum, mean, standard deviation.
struct statistics_case {
    const char* what;
    std::vector<sample> values;
    double nodata;
    statistics_summary expected;
};

TEST(RunningStatistics, HandValuesAndReferenceData) {
    // Without values only the mean and the deviation are nodata; the other results are 0. A count
    // of 2 gives a mean but still no deviation, a count of 3 gives both. With nodata -9999 the
    // limit is -9998, which is itself left out, so -9997 is the first value kept. Half weights on
    // 4 and 6 give count 1 and sum 2 + 3 = 5.
    const statistics_case cases[] = {
        {"no value", {}, -9999, {0, 0, 0, 0, -9999, -9999}},
        {"two values: too few for a deviation", {{1, 1}, {3, 1}}, -9999, {2, 1, 3, 4, 2, -9999}},
        {"1, 2, 3", {{1, 1}, {2, 1}, {3, 1}}, -9999, {3, 1, 3, 6, 2, 1}},
        {"descending", {{3, 1}, {2, 1}, {1, 1}}, -9999, {3, 1, 3, 6, 2, 1}},
        {"nodata and values at most nodata + 1 are left out",
         {{-9999, 1}, {-9998.5, 1}, {-9998, 1}, {-9997, 1}},
         -9999,
         {1, -9997, -9997, -9997, -9997, -9999}},
        {"half weights: the first value still sets minimum and maximum",
         {{4, 0.5}, {6, 0.5}},
         -9999,
         {1, 4, 6, 5, 5, -9999}},
        // NIST StRD NumAcc1: certified mean 10000002, standard deviation 1.
        {"NumAcc1", {{10000001, 1}, {10000003, 1}, {10000002, 1}}, -9999,
         {3, 10000001, 10000003, 30000006, 10000002, 1}},
    };
    for (const auto& c : cases) {
        running_statistics st;
        st.reset(c.nodata);
        for (const auto& v : c.values) st.add(v.value, v.weight);
        const statistics_summary s = st.summary();
        EXPECT_DOUBLE_EQ(s.count, c.expected.count) << c.what;
        EXPECT_DOUBLE_EQ(s.minimum, c.expected.minimum) << c.what;
        EXPECT_DOUBLE_EQ(s.maximum, c.expected.maximum) << c.what;
        EXPECT_DOUBLE_EQ(s.sum, c.expected.sum) << c.what;
        EXPECT_DOUBLE_EQ(s.mean, c.expected.mean) << c.what;
        EXPECT_DOUBLE_EQ(s.standard_deviation, c.expected.standard_deviation) << c.what;
    }
}

// NIST StRD NumAcc3 and NumAcc4: 1001 values, x.2 then x.1 and x.3 500 times
// each; certified mean x.2 and standard deviation 0.1.  A mean this large
// against the spread cancels every digit of a one-pass sum of squares.
TEST(RunningStatistics, LargeMeanSmallSpreadNistReference) {
    const struct {
        const char* what;
        double first, low, high;
        double mean;
    } cases[] = {
        {"NumAcc3", 1000000.2, 1000000.1, 1000000.3, 1000000.2},
        {"NumAcc4", 10000000.2, 10000000.1, 10000000.3, 10000000.2},
    };
    for (const auto& c : cases) {
        // One value and 500 pairs make 1001 = 7 * 143, so the rows of 7 below end exactly at the
        // last value. 1000 values lie 0.1 from the mean, and 1000 * 0.01 divided by 1001 - 1 gives
        // a variance of 0.01.
        std::vector<double> values{c.first};
        for (int i = 0; i < 500; ++i) {
            values.push_back(c.low);
            values.push_back(c.high);
        }
        running_statistics one_by_one, by_rows;
        // Without a weight array each value counts once, so both objects must reach the same
        // result.
        one_by_one.reset(-9999);
        by_rows.reset(-9999);
        for (double v : values) one_by_one.add(v, 1);
        // As a grid writer adds them: rows of 7 values (143 rows).
        for (std::size_t i = 0; i < values.size(); i += 7) by_rows.add(values.data() + i, nullptr, 7);
        for (const running_statistics* st : {&one_by_one, &by_rows}) {
            const statistics_summary s = st->summary();
            EXPECT_EQ(s.count, 1001) << c.what;
            EXPECT_NEAR(s.mean, c.mean, 1e-8) << c.what;
            EXPECT_NEAR(s.standard_deviation, 0.1, 1e-8) << c.what;
        }
    }
}

// The squared deviations are 1, 1 and 4, and 6 / (3 - 1) = 3. The weights, not the number of add
// calls, make up the count: two calls are enough for a deviation here because their weights add up
// to 3.
TEST(RunningStatistics, WeightsCountAsRepeatedValues) {
    // 1 with weight 2 and 4 with weight 1 are the values 1, 1, 4: mean 2,
    // standard deviation sqrt(3).
    running_statistics st;
    st.reset(-9999);
    st.add(1, 2);
    st.add(4, 1);
    const statistics_summary s = st.summary();
    EXPECT_DOUBLE_EQ(s.mean, 2);
    EXPECT_DOUBLE_EQ(s.standard_deviation, std::sqrt(3.0));
}

TEST(RunningStatistics, RowsGiveWhatValuesOneByOneGive) {
    // Index 1 is nodata and index 4 lies below the limit of -9998; the value at index 5 has weight
    // 0 in the weighted round.
    const std::vector<double> values{5, -9999, 2, 8.5, -9998.5, 3, 3, 100, 0.25};
    const std::vector<double> weights{1, 1, 0.5, 2, 1, 0, 1, 0.1, 3};
    for (const bool weighted : {false, true}) {
        running_statistics single, rows;
        single.reset(-9999);
        rows.reset(-9999);
        for (std::size_t i = 0; i < values.size(); ++i) single.add(values[i], weighted ? weights[i] : 1.0);
        // Rows of 1, 3 and 5 values; the first row holds only nodata.
        const std::size_t starts[] = {1, 2, 4, values.size()};
        rows.add(values.data(), weighted ? weights.data() : nullptr, 1);
        // Index 0 was added by the call above; the loop then adds indices 1, 2 to 3 and 4 to 8, so
        // each value is taken exactly once.
        for (std::size_t k = 0; k + 1 < std::size(starts); ++k) {
            rows.add(values.data() + starts[k], weighted ? weights.data() + starts[k] : nullptr, starts[k + 1] - starts[k]);
        }
        const statistics_summary a = single.summary(), b = rows.summary();
        EXPECT_DOUBLE_EQ(a.count, b.count) << weighted;
        // Minimum and maximum are picked from the values and must match exactly, whereas sums and
        // deviation may round differently when added by rows.
        EXPECT_EQ(a.minimum, b.minimum) << weighted;
        EXPECT_EQ(a.maximum, b.maximum) << weighted;
        EXPECT_DOUBLE_EQ(a.sum, b.sum) << weighted;
        EXPECT_DOUBLE_EQ(a.mean, b.mean) << weighted;
        EXPECT_NEAR(a.standard_deviation, b.standard_deviation, 1e-12) << weighted;
    }
}

TEST(RunningStatistics, RoundingNeverGivesANegativeDeviation) {
    // Equal values whose sums give a variance of -1.7e-18 and of -2.0.
    const struct {
        double value;
        int times;
    } cases[] = {{0.1, 3}, {100000000.1, 5}};
    for (const auto& c : cases) {
        running_statistics st;
        st.reset(-9999);
        for (int i = 0; i < c.times; ++i) st.add(c.value, 1);
        // The root of a negative variance would be NaN, which equals nothing, so this also fails
        // if the variance is not held at 0. Both cases have at least three values, or the
        // deviation would be nodata.
        EXPECT_EQ(st.summary().standard_deviation, 0) << c.value;
    }
}

TEST(RunningStatistics, ResetForgetsEverything) {
    running_statistics st;
    st.reset(-9999);
    st.add(50, 1);
    st.add(70, 1);
    // The new nodata value moves the limit from -9998 to 1. With the old limit 0.5 would count and
    // become the minimum; with the old values the maximum would be 70.
    st.reset(0);
    st.add(0.5, 1);  // at or below nodata + 1
    st.add(5, 2);
    const statistics_summary s = st.summary();
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.minimum, 5);
    EXPECT_EQ(s.maximum, 5);
    EXPECT_EQ(s.sum, 10);
    EXPECT_EQ(st.nodata(), 0);
}

// The arguments are two points and the abscissa: 10 + (20 - 10) * 2.5 / 10 = 12.5. Equal abscissae
// give the first ordinate, 7, since the slope would divide by zero.
TEST(Interpolate, StraightLineAndEqualAbscissae) {
    EXPECT_DOUBLE_EQ(interpolate(0, 10, 10, 20, 2.5), 12.5);
    EXPECT_DOUBLE_EQ(interpolate(0, 10, 10, 20, 20), 30);  // beyond the points: extended
    EXPECT_DOUBLE_EQ(interpolate(5, 7, 5, 9, 1), 7);
}

}  // namespace
}  // namespace vandra
