// Post-processing of a cell value (scaling, limits, scenario, scaling grid in
// that order) and the scenario values of a day and of a cell.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "meteo/cell_postprocess.h"
#include "meteo/scenario.h"

namespace vandra {
namespace {

TEST(PostprocessCell, StepsInTheirOrder) {
    // All three settings scale by 2 and limit to 0 and 500; each copy is taken after its source is
    // filled, so a field set on base further down would not reach adds or multiplies.
    cell_postprocess base;
    base.scaling = 2;
    base.lower_threshold = 0;
    base.lower_replacement = 0;
    base.upper_threshold = 500;
    base.upper_replacement = 500;
    cell_postprocess adds = base;
    adds.scenario = true;
    adds.scenario_adds = true;
    cell_postprocess multiplies = adds;
    multiplies.scenario_adds = false;
    const double half = 0.5, three = 3;
    struct row {
        const char* what;
        double value;
        const cell_postprocess* p;
        double scenario;
        const double* grid;
        double expected;
    };
    const row rows[] = {
        {"scaled", 10, &base, 0, nullptr, 20},
        {"scaled below the lower threshold: its replacement", -1, &base, 0, nullptr, 0},
        {"the limit applies after scaling", 300, &base, 0, nullptr, 500},
        {"no-value result scaled, then replaced", -10000, &base, 0, nullptr, 0},
        {"scenario added after the limits", 300, &adds, 2, nullptr, 502},
        {"scenario multiplies after the limits", 5, &multiplies, 2, nullptr, 20},
        {"scaling grid last, after limits and scenario", 300, &adds, 2, &half, 251},
        {"scaling grid may leave the limits", 300, &base, 0, &three, 1500},
    };
    // The seventh row runs through every step: 300 is scaled to 600, limited to 500, raised to 502
    // by the scenario and halved to 251. With the grid before the scenario it would be 252.
    for (const row& r : rows) {
        EXPECT_DOUBLE_EQ(postprocess_cell(r.value, *r.p, r.scenario, r.grid), r.expected) << r.what;
    }
    // Limits with distinct replacements: V2 replaces below V1, V4 above V3.
    cell_postprocess limits;
    limits.lower_threshold = 1;
    limits.lower_replacement = -5;
    limits.upper_threshold = 9;
    limits.upper_replacement = 99;
    EXPECT_EQ(postprocess_cell(0.5, limits, 0, nullptr), -5);
    EXPECT_EQ(postprocess_cell(9.5, limits, 0, nullptr), 99);
    // A value equal to a threshold is kept, so both comparisons must be strict. Scaling is left at
    // its default here, which has to leave the value as it is.
    EXPECT_EQ(postprocess_cell(9, limits, 0, nullptr), 9);
    EXPECT_EQ(postprocess_cell(1, limits, 0, nullptr), 1);
}

TEST(ScenarioDayValue, BetweenMonthlyValues) {
    // Entry 0 is a filler so that the month number indexes the lengths directly, while the monthly
    // values start with January at index 0.
    const std::array<int, 13> days{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const std::array<double, 12> monthly{1, 2, 4, 8, 10, 10, 10, 10, 10, 10, 10, 20};
    struct row {
        const char* what;
        int month, day;
        double expected;
    };
    // Up to day 15 the weights run from the previous month over its length, and from day 16
    // towards the next month over the current length. For 15 March this is 2/28 + 108/28 = 3.93;
    // both year-end rows give 316/31 = 10.19.
    const row rows[] = {
        {"15 March: February and March over 28 days", 3, 15, 2.0 * 1 / 28 + 4.0 * 27 / 28},
        {"16 March: March and April over 31 days", 3, 16, 4.0 * 30 / 31 + 8.0 * 1 / 31},
        {"1 January: December before it", 1, 1, 20.0 * 15 / 31 + 1.0 * 16 / 31},
        {"31 December: January after it", 12, 31, 20.0 * 15 / 31 + 1.0 * 16 / 31},
    };
    for (const row& r : rows) {
        EXPECT_NEAR(scenario_day_value(monthly, r.month, r.day, days), r.expected, 1e-12) << r.what;
    }
}

TEST(NearestScenarioValue, LaterOfTwoEquallyNearPoints) {
    const std::vector<double> x{0, 2, 10}, y{0, 0, 0}, v{1, 2, 3};
    // x = 1 is equally far from 0 and 2, so the later entry's value 2 is expected; keeping the
    // first minimum found would return 1.
    EXPECT_EQ(nearest_scenario_value(x, y, v, 1, 0), 2);
    EXPECT_EQ(nearest_scenario_value(x, y, v, 0.5, 0), 1);
    EXPECT_EQ(nearest_scenario_value(x, y, v, 9, 5), 3);
    // Without points the result is 0, so the empty lists must not be indexed.
    EXPECT_EQ(nearest_scenario_value({}, {}, {}, 0, 0), 0);
}

}  // namespace
}  // namespace vandra
