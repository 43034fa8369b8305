#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "routing/channel_hydraulics.h"

namespace vandra {
namespace {

// The solver of the table, made tight: the table's own 0.005 m/s leaves the
// depth a few millimetres off.
double tight(double Q, double width, double& depth, double& radius, double v, double manning, double root_slope,
             double, int) {
    return solve_velocity(Q, width, depth, radius, v, manning, root_slope, 1e-12, 1000);
}

TEST(SolveVelocity, NormalDepthOfARectangularChannel) {
    // b = 10 m, k = 30, I = 0.001, Q = 10 m3/s: Q = b h k (b h / (b + 2 h))^(2/3) sqrt(I).
    double depth = 0, radius = 0;
    const double v = solve_velocity(10, 10, depth, radius, 1.0, 30, std::sqrt(0.001), 1e-9, 100);
    EXPECT_NEAR(depth, 1.119, 1e-3);
    EXPECT_NEAR(v, 0.894, 1e-3);
    EXPECT_NEAR(radius, 10 * depth / (10 + 2 * depth), 1e-9);
    // The table's tolerance stops early.
    solve_velocity(10, 10, depth, radius, 1.0, 30, std::sqrt(0.001), 0.005, 50);
    EXPECT_NEAR(depth, 1.1156, 1e-4);
}

TEST(SolveVelocity, NoDischargeNoVelocity) {
    double depth = 1, radius = 1;
    EXPECT_EQ(solve_velocity(0, 10, depth, radius, 1.0, 30, 0.03, 1e-9, 100), 0.0);
    EXPECT_EQ(depth, 0.0);
    EXPECT_EQ(radius, 0.0);
}

TEST(ChannelDefaults, ValuesNotAbove0TakeTheirDefaults) {
    const channel_parameters d = with_defaults(channel_parameters{0, -1, 0, 0, -2, 0, 0, 0, 0, 0});
    EXPECT_EQ(d.storage_mean, 0.01);
    EXPECT_EQ(d.storage_flood, 0.01);
    EXPECT_EQ(d.width_mean, 0.1);
    EXPECT_EQ(d.width_flood, 0.1);
    EXPECT_EQ(d.depth_mean, 0.1);
    EXPECT_EQ(d.manning_mean, 1.0);
    EXPECT_EQ(d.manning_flood, 1.0);
    EXPECT_EQ(d.length, 1.0);
    EXPECT_EQ(d.area, 1e-6);
    EXPECT_EQ(root_of_slope(0), 0.0316);
    EXPECT_EQ(root_of_slope(0.04), 0.2);
}

// b = 5 m, depth 20 m (the flood plain stays dry), k = 25, I = 0.002, 10 km,
// 100 km2, 1..1000 l/s/km2 in 10 intervals, 60 min in 2 sub-intervals.
channel_parameters deep_channel() { return {1, 2, 5, 50, 20, 25, 10, 0.002, 10000, 100}; }

TEST(WqTable, ThreeLevelsAgainstTheClosedForm) {
    const wq_table t = build_wq_table(deep_channel(), 1, 1000, 10, 60, 2, tight);
    ASSERT_EQ(t.last_row(), 11);
    struct level {
        int row;
        double q, Q, depth, v, hours;
    };
    // Depths solved from Manning-Strickler with the exponent 0.66667.
    const std::vector<level> levels = {{1, 1.0, 0.1, 0.09072768126004957, 0.2204398891521839, 12.601066841673552},
                                       {6, 31.62277660168379, 3.162277660168379, 0.7932686565545712,
                                        0.7972778538618176, 3.484077432130977},
                                       {11, 1000, 100, 11.11750706215291, 1.798964452029499, 1.5440982030767936}};
    for (const level& l : levels) {
        SCOPED_TRACE(l.row);
        const wq_row& r = t.rows[static_cast<std::size_t>(l.row)];
        EXPECT_NEAR(r.q_specific, l.q, 1e-9 * l.q);
        EXPECT_NEAR(r.q_mm, l.q * 0.0036, 1e-12);
        EXPECT_NEAR(r.Q, l.Q, 1e-9 * l.Q);
        EXPECT_NEAR(r.dm, l.depth, 1e-6);
        EXPECT_NEAR(r.vm, l.v, 1e-6);
        EXPECT_NEAR(r.v, l.v, 1e-6);
        EXPECT_NEAR(r.t, l.hours, 1e-5);
        EXPECT_EQ(r.df, 0.0);
        EXPECT_EQ(r.flood_share, 0.0);
    }
    // 12.6 h against 1.54 h: twelve sub-channels keep the spread within an hour;
    // delays 2 * t / 12 sub-intervals, 2 at the smallest discharge.
    EXPECT_EQ(t.sub_channels, 12);
    EXPECT_EQ(t.rows[1].delay, 2);
    EXPECT_EQ(t.rows[6].delay, 0);
    EXPECT_EQ(t.max_delay, 2);
    EXPECT_EQ(t.line_length, 4);
    EXPECT_EQ(t.storage_elements, 48);
}

TEST(WqTable, TheTableToleranceKeepsVelocitiesWithinACentimetrePerSecond) {
    const wq_table t = build_wq_table(deep_channel(), 1, 1000, 10, 60, 2, solve_velocity);
    EXPECT_NEAR(t.rows[1].v, 0.2204398891521839, 0.011);
    EXPECT_NEAR(t.rows[6].v, 0.7972778538618176, 0.011);
    EXPECT_NEAR(t.rows[11].v, 1.798964452029499, 0.011);
}

TEST(WqTable, AFloodPlainTakesTheDischargeAboveTheBank) {
    // The same channel with a bank at 2 m: the largest rows go over it.
    channel_parameters p = deep_channel();
    p.depth_mean = 2;
    const wq_table t = build_wq_table(p, 1, 1000, 10, 60, 2, tight);
    const wq_row& low = t.rows[6];
    EXPECT_EQ(low.flood_share, 0.0);
    const wq_row& high = t.rows[11];
    ASSERT_GT(high.flood_share, 0.0);
    ASSERT_LT(high.flood_share, 1.0);
    // Each part carries its discharge by Manning-Strickler at its depth, and
    // the levels of both parts meet within the balance's 1 cm.
    const double Qm = (1 - high.flood_share) * high.Q, Qf = high.flood_share * high.Q;
    EXPECT_NEAR(Qm, 5 * high.dm * high.vm, 1e-6 * high.Q);
    EXPECT_NEAR(Qf, 50 * high.df * high.vf, 1e-6 * high.Q);
    EXPECT_NEAR(high.vm, 25 * std::pow(5 * high.dm / (5 + 2 * high.dm), 0.66667) * std::sqrt(0.002), 1e-9);
    EXPECT_NEAR(high.dm - high.df, 2.0, 0.01);
    EXPECT_NEAR(high.v, (Qm * high.vm + Qf * high.vf) / high.Q, 1e-9);
}

TEST(WqTable, ADepthAtTheBankKeepsTheFloodPlainDry) {
    // A bank exactly at the depth of the largest discharge.
    channel_parameters p = deep_channel();
    const wq_table probe = build_wq_table(p, 1, 1000, 10, 60, 2, tight);
    p.depth_mean = probe.rows[11].dm;
    const wq_table t = build_wq_table(p, 1, 1000, 10, 60, 2, tight);
    EXPECT_EQ(t.rows[11].flood_share, 0.0);
    EXPECT_EQ(t.rows[11].df, 0.0);
}

TEST(WqTable, OneSubChannelWhenTheTravelTimesDifferByAtMostAStep) {
    channel_parameters p = deep_channel();
    p.length = 800;  // 1.01 h against 0.12 h
    const wq_table t = build_wq_table(p, 1, 1000, 10, 60, 2, tight);
    EXPECT_EQ(t.sub_channels, 1);
    EXPECT_EQ(t.rows[1].delay, 2);
    EXPECT_EQ(t.storage_elements, 4);
}

TEST(WqTable, RowsOfDischarges) {
    const wq_table t = build_wq_table(deep_channel(), 1, 1000, 10, 60, 2, tight);
    // Rows hold 1 * 1000^((k-1)/10) l/s/km2; a discharge maps to the row with
    // the largest value below it.
    struct row_case {
        double specific;
        int row;
    };
    const std::vector<row_case> cases = {{0, 1},      {0.5, 1},    {1.0, 1},   {1.5, 1},  {2.5, 2},
                                         {1.99526231496888 * 1.0000001, 2}, {31.7, 6}, {999, 10},
                                         {1000.1, 11}, {1e9, 11}};
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.specific);
        EXPECT_EQ(table_row(t, specific_to_mm(c.specific, 60), 60), c.row);
    }
}

TEST(UnitConversions, MillimetresPerStepAndCubicMetresPerSecond) {
    // 1 mm per hour over 100 km2.
    EXPECT_NEAR(mm_to_m3s(1, 100, 60), 27.78, 0.005);
    EXPECT_NEAR(m3s_to_mm(27.7777778, 100, 60), 1.0, 1e-6);
    EXPECT_NEAR(m3s_to_mm(mm_to_m3s(3.5, 12, 1440), 12, 1440), 3.5, 1e-7);
    // 1 mm per hour is 277.78 l/s/km2.
    EXPECT_NEAR(mm_to_specific(1, 60), 277.7778, 1e-4);
    EXPECT_NEAR(specific_to_mm(277.7778, 60), 1.0, 1e-6);
}

}  // namespace
}  // namespace vandra
