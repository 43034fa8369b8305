// The water of one reservoir step: withdrawals never take more than is held,
// the release is cut to what is left, and the balance closes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "routing/abstraction_rules.h"
#include "routing/reservoir_balance.h"
#include "routing/reservoir_release.h"

namespace vandra::test {
namespace {

// What the step's terms leave unexplained, relative to the largest of the flows listed in the
// scale but at least 1, so an empty reservoir does not divide by 0. Groundwater counts as a gain
// when positive and a loss when negative.
double closure(const reservoir_step_result& r) {
    const double scale = std::max({1.0, std::fabs(r.inflow), std::fabs(r.outflow), std::fabs(r.change),
                                   std::fabs(r.abstraction), std::fabs(r.irrigation), std::fabs(r.evaporation)});
    return std::fabs(r.inflow + r.precipitation + r.groundwater - r.outflow - r.evaporation - r.abstraction -
                     r.irrigation - r.change) /
           scale;
}

// The expected release is in m3/s; the volume and the withdrawals are in m3 over the step.
struct step_case {
    std::string name;
    reservoir_step_input in;
    double volume, release, irrigation, abstraction, evaporation;
};

TEST(ReservoirStep, WithdrawalsAndReleasePerCase) {
    // Hourly steps: 1 m3/s is 3600 m3.
    auto in = [](double v, double q, double rel, double irr, double abs, double et) {
        // The arguments include the inflow in second place, which the expected values after them
        // do not have; keep the two orders apart when adding a case.
        reservoir_step_input i;
        i.volume = v;
        i.inflow = q;
        i.release = rel;
        i.irrigation = irr;
        i.abstraction = abs;
        i.evaporation = et;
        i.step_seconds = 3600;
        return i;
    };
    // The order of taking shows in the numbers: of 100 m3 evaporation gets its 80 first and
    // irrigation the remaining 20 of its 100. With all met, 3600 m3 come in and go out, and only
    // 100 + 200 + 50 = 350 m3 are lost.
    const std::vector<step_case> cases = {
        // a full reservoir whose rule asks more than the inflow spills it and draws down
        {"full spills", in(1e6, 10, 50, 0, 0, 0), 1e6 + 36000 - 180000, 50, 0, 0, 0},
        // an empty one releases its inflow only
        {"empty releases inflow", in(0, 2, 5, 0, 0, 0), 0, 2, 0, 0, 0},
        // little held: the release is what there is over the step
        {"release cut", in(1800, 0, 1, 0, 0, 0), 0, 0.5, 0, 0, 0},
        // withdrawals asked beyond the volume take the volume, in order
        {"irrigation beyond volume", in(1000, 0, 0, 1500, 500, 0), 0, 0, 1000, 0, 0},
        {"abstraction takes the rest", in(1000, 0, 0, 400, 900, 0), 0, 0, 400, 600, 0},
        {"evaporation first", in(100, 0, 0, 100, 0, 80), 0, 0, 20, 0, 80},
        {"all met", in(10000, 1, 1, 100, 200, 50), 10000 - 350, 1, 100, 200, 50},
        {"negative volume counts as empty", in(-5, 0, 1, 0, 0, 0), 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = reservoir_step(c.in);
        // The tolerance grows with the volume, as rounding does; 1 m3 is the floor for empty
        // cases.
        EXPECT_NEAR(r.volume, c.volume, 1e-9 * std::max(1.0, c.volume));
        EXPECT_NEAR(r.release, c.release, 1e-12);
        EXPECT_NEAR(r.outflow, c.release * 3600, 1e-9);
        EXPECT_DOUBLE_EQ(r.irrigation, c.irrigation);
        EXPECT_DOUBLE_EQ(r.abstraction, c.abstraction);
        EXPECT_DOUBLE_EQ(r.evaporation, c.evaporation);
        EXPECT_GE(r.volume, 0);
        EXPECT_LE(closure(r), 1e-9);
        EXPECT_LE(std::fabs(r.error), 1e-9 * std::max(1.0, std::fabs(c.in.volume)));
    }
}

TEST(ReservoirStep, RuleAbstractionsTakeInOrderBeforeTheInflow) {
    reservoir_step_input in;
    in.volume = 5000;
    in.inflow = 1;
    in.rule_flows = {1.0, 1.0};  // 3600 m3 each asked
    in.release = 1;
    in.step_seconds = 3600;
    const auto r = reservoir_step(in);
    ASSERT_EQ(r.rule_flows.size(), 2u);
    EXPECT_DOUBLE_EQ(r.rule_flows[0], 1.0);
    // The first abstraction takes 3600 of the 5000 m3, so 1400 are left for the second. The step's
    // 3600 m3 of inflow are not offered to either.
    EXPECT_DOUBLE_EQ(r.rule_flows[1], 1400.0 / 3600);
    EXPECT_DOUBLE_EQ(r.abstraction, 5000);
    // the inflow of the step is then released
    EXPECT_DOUBLE_EQ(r.release, 1);
    EXPECT_DOUBLE_EQ(r.volume, 0);
    EXPECT_LE(closure(r), 1e-9);
}

// Undated, the step moves no water: inflow, withdrawals and outflow are reported as 0. The release
// is still limited to what the stored volume could give, 720 / 3600 = 0.2 m3/s.
TEST(ReservoirStep, WithoutDateOnlyTheReleaseIsCutAndTheVolumeStays) {
    reservoir_step_input in;
    in.volume = 720;
    in.inflow = 3;
    in.rule_flows = {1.0};
    in.abstraction = 100;
    in.release = 1;
    in.step_seconds = 3600;
    in.dated = false;
    const auto r = reservoir_step(in);
    EXPECT_DOUBLE_EQ(r.inflow, 0);
    EXPECT_DOUBLE_EQ(r.rule_flows[0], 0);
    EXPECT_DOUBLE_EQ(r.abstraction, 0);
    EXPECT_DOUBLE_EQ(r.release, 0.2);
    EXPECT_DOUBLE_EQ(r.volume, 720);
    EXPECT_DOUBLE_EQ(r.outflow, 0);
    EXPECT_DOUBLE_EQ(r.error, 0);
}

// Precipitation is added first, 100 + 30 = 130 m3, and the groundwater loss is cut to that.
// Nothing is left to evaporate; then 0.5 * 600 = 300 m3 flow in and 0.1 * 600 = 60 m3 leave.
TEST(ReservoirStep, LakeTermsCloseTheBalance) {
    reservoir_step_input in;
    in.volume = 100;
    in.precipitation = 30;
    in.groundwater = -500;  // more loss than held: what is held goes
    in.evaporation = 10;
    in.inflow = 0.5;
    in.release = 0.1;
    in.step_seconds = 600;
    const auto r = reservoir_step(in);
    EXPECT_DOUBLE_EQ(r.groundwater, -130);
    EXPECT_DOUBLE_EQ(r.evaporation, 0);
    EXPECT_DOUBLE_EQ(r.volume, 300 - 60);
    EXPECT_LE(closure(r), 1e-9);
}

TEST(ReservoirStep, BalanceClosesOverAYearOfSwitchingRelease) {
    // Workdays from 8 to 17 h release by the table, other hours nothing;
    // the rule abstraction draws 0.3 m3/s whenever there is water.
    const rule_table rules = read_rule_table(
        {"3", "0 0", "1e6 5", "1e8 400", "WeekDays = 12345", "start_hour = 8", "stop_hour = 17"}, "[r]");
    reservoir_step_input in;
    in.volume = 2e6;
    in.step_seconds = 3600;
    double sum_in = 0, sum_out = 0, sum_take = 0;
    const double start = in.volume;
    bool released_off_hours = false, released_in_hours = false;
    std::int64_t day = 1, month = 1;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Starting at 1 keeps the first multiple of 24 for the change to 2 January. The last step is
    // 31 December, 23 h; one more would move the month past the end of the lengths.
    for (int h = 1; h < 8760; ++h) {
        if (h % 24 == 0 && ++day > lengths[month - 1]) {  // hour 24 is the next day's 0
            day = 1;
            ++month;
        }
        const step_date date{2001, month, day, h % 24};
        in.inflow = 5 + 4 * std::sin(h * 2 * 3.141592653589793 / 8760);
        in.abstraction = 500;
        // Irrigation is asked on every third day only, so the balance also meets steps where a
        // demand switches on and off.
        in.irrigation = (h / 24) % 3 == 0 ? 2000 : 0;
        const std::vector<reservoir_demand> demands = {[](double) { return 0.3; }};
        // The rules decide from the volume before the step. Their release and flows are requests,
        // which reservoir_step may still cut to the water there is.
        const reservoir_release rel = compute_release(rules, in.volume, in.inflow, 60, 60, date, demands);
        in.release = rel.release;
        in.rule_flows = rel.flows;
        const auto r = reservoir_step(in);
        ASSERT_LE(closure(r), 1e-9) << h;
        ASSERT_GE(r.volume, 0);
        (in_window(rules, 1, date, true) ? released_in_hours : released_off_hours) |= r.release > 0;
        sum_in += r.inflow;
        sum_out += r.outflow;
        sum_take += r.abstraction + r.irrigation;
        // The resulting volume starts the next hour, so an error in one step would add up in the
        // sum checked at the end.
        in.volume = r.volume;
    }
    // Both flags are needed: without a release inside the window, the absence of one outside it
    // would prove nothing.
    EXPECT_TRUE(released_in_hours);
    EXPECT_FALSE(released_off_hours);
    // Evaporation, precipitation and groundwater are missing from the sum because the loop never
    // sets them. The tolerance is 1e-9 of 2e6 m3, 0.002 m3 for the whole year.
    EXPECT_NEAR(start + sum_in - sum_out - sum_take, in.volume, 1e-9 * start);
}

// A mean weighted by absolute weights: 1 and 3 with weights -1 and 3 give (1 * 1 + 3 * 3) / 4 =
// 2.5. Two zero weights give 0 rather than a division by zero.
TEST(ReservoirStep, MixWeightedUsesTheWeightsMagnitudes) {
    struct mix_case {
        double a, b, wa, wb, expected;
    };
    const std::vector<mix_case> cases = {
        {1, 3, 1, 1, 2}, {1, 3, -1, 3, 2.5}, {2, 4, 0, 0, 0}, {2, 4, 0, 5, 4},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(mix_weighted(c.a, c.b, c.wa, c.wb), c.expected);
}

}  // namespace
}  // namespace vandra::test
