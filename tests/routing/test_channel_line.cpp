#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "routing/channel_line.h"

namespace vandra {
namespace {

constexpr double dt = 60;  // minutes

// A table of two rows: row 1 up to 1000 l/s/km2 (3.6 mm per hour), row 2 above.
wq_table two_rows(int delay1, int delay2, double share1, double share2, int s, int sub_channels) {
    wq_table t;
    t.intervals = 1;
    t.q_min = 1;
    t.q_max = 1000;
    t.log_step = std::log(1000.0);
    t.sub_intervals = s;
    t.sub_channels = sub_channels;
    t.rows.assign(3, wq_row{});
    t.rows[1].delay = delay1;
    t.rows[2].delay = delay2;
    t.rows[1].flood_share = share1;
    t.rows[2].flood_share = share2;
    t.max_delay = std::max(delay1, delay2);
    t.line_length = t.max_delay + s;
    t.storage_elements = t.line_length * sub_channels;
    return t;
}

// A channel with its flow array, started at a constant discharge.
struct channel {
    wq_table table;
    double kh, kv;
    std::vector<double> line;
    channel_state state;

    channel(wq_table t, double k_mean_hours, double k_flood_hours, double start)
        : table(std::move(t)),
          kh(recession_factor(k_mean_hours, dt, table.sub_intervals)),
          kv(recession_factor(k_flood_hours, dt, table.sub_intervals)),
          line(static_cast<std::size_t>(table.storage_elements + table.sub_intervals) + 1, start) {
        line[0] = 0;
        init_channel_state(state, table, start, dt);
    }
    // Routes one step of s values, all equal to x unless given; returns the outflow series.
    std::vector<double> step(const std::vector<double>& in) {
        std::vector<double> series(1, 0.0);
        series.insert(series.end(), in.begin(), in.end());
        route_channel(table, kh, kv, dt, line, state, series);
        return std::vector<double>(series.begin() + 1, series.end());
    }
    double content() const { return channel_content(table, kh, kv, line, state); }
};

double mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()); }

TEST(ChannelLine, ALinearStorageFollowsItsAnalyticUnitResponse) {
    // One step of 1 mm into an empty channel without delay: a linear
    // reservoir of K = 2 h, sampled at the ends of 20-minute sub-intervals.
    const double K = 2, sub = 1.0 / 3;
    channel c(two_rows(0, 0, 0, 0, 3, 1), K, K, 0);
    std::vector<double> out;
    for (int n = 0; n < 10; ++n) {
        const auto o = c.step(std::vector<double>(3, n == 0 ? 1.0 : 0.0));
        out.insert(out.end(), o.begin(), o.end());
    }
    for (std::size_t m = 1; m <= out.size(); ++m) {
        const double t = static_cast<double>(m) * sub;
        const double expected = t <= 1 + 1e-12 ? 1 - std::exp(-t / K) : (1 - std::exp(-1 / K)) * std::exp(-(t - 1) / K);
        EXPECT_NEAR(out[m - 1], expected, 1e-12) << m;
    }
}

TEST(ChannelLine, AConstantDelayShiftsTheResponse) {
    // Delay 4 sub-intervals of 30 minutes, storages that pass their input.
    channel c(two_rows(4, 4, 0, 0, 2, 1), 0.0001, 0.0001, 0);
    std::vector<double> out;
    for (int n = 0; n < 5; ++n) {
        const auto o = c.step({n == 0 ? 1.0 : 0.0, n == 0 ? 2.0 : 0.0});
        out.insert(out.end(), o.begin(), o.end());
    }
    const std::vector<double> expected = {0, 0, 0, 0, 1, 2, 0, 0, 0, 0};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-12) << i;
}

TEST(ChannelLine, AConstantInputComesOutUnchanged) {
    channel c(two_rows(3, 3, 0, 0, 4, 2), 1.5, 6, 2.0);
    for (int n = 0; n < 20; ++n) {
        const auto o = c.step(std::vector<double>(4, 2.0));
        for (double v : o) EXPECT_NEAR(v, 2.0, 1e-12);
    }
}

// Water in = water out + the change of the channel's content, step by step.
void expect_balance(channel& c, const std::vector<std::vector<double>>& inputs) {
    double in = 0, out = 0;
    const double start = c.content();
    for (const auto& x : inputs) {
        in += mean(x);
        out += mean(c.step(x));
        EXPECT_NEAR(in, out + c.content() - start, 1e-12 * (1 + in));
    }
}

TEST(ChannelLine, WaterIsKeptWhenTheDelayShrinksAndGrows) {
    // 1 mm per hour has a delay of 5 sub-intervals, 10 mm per hour one of 1.
    struct delay_case {
        const char* name;
        int low_delay, high_delay, s, sub_channels;
    };
    const std::vector<delay_case> cases = {{"shrinking with discharge", 5, 1, 2, 1},
                                           {"growing with discharge", 1, 5, 2, 1},
                                           {"three sub-channels", 4, 0, 3, 3},
                                           {"one sub-interval", 6, 2, 1, 2}};
    for (const delay_case& d : cases) {
        SCOPED_TRACE(d.name);
        channel c(two_rows(d.low_delay, d.high_delay, 0, 0, d.s, d.sub_channels), 0.5, 0.5, 1.0);
        std::vector<std::vector<double>> inputs;
        for (int n = 0; n < 40; ++n) inputs.push_back(std::vector<double>(static_cast<std::size_t>(d.s), (n / 3) % 2 == 0 ? 1.0 : 10.0));
        expect_balance(c, inputs);
    }
}

TEST(ChannelLine, AShrinkingDelayAddsTheNewWaterToTheStoredWater) {
    // Delay 3 at 1 mm, 0 at 10 mm, one sub-interval, storages that pass:
    // the stored 1 mm values leave together with the new 10 mm ones.
    channel c(two_rows(3, 0, 0, 0, 1, 1), 0.0001, 0.0001, 1.0);
    EXPECT_NEAR(c.step({1.0})[0], 1.0, 1e-9);
    EXPECT_NEAR(c.step({10.0})[0], 11.0, 1e-9);
    EXPECT_NEAR(c.step({10.0})[0], 11.0, 1e-9);
    EXPECT_NEAR(c.step({10.0})[0], 11.0, 1e-9);
    EXPECT_NEAR(c.step({10.0})[0], 10.0, 1e-9);
}

TEST(ChannelLine, AGrowingDelaySpreadsTheNewWaterOverTheGap) {
    // Delay 0 at 1 mm, 3 at 10 mm: the first 10 mm fill the three positions
    // of the gap and their own, 2.5 mm each.
    channel c(two_rows(0, 3, 0, 0, 1, 1), 0.0001, 0.0001, 1.0);
    EXPECT_NEAR(c.step({1.0})[0], 1.0, 1e-9);
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(c.step({10.0})[0], 2.5, 1e-9) << n;
    EXPECT_NEAR(c.step({10.0})[0], 10.0, 1e-9);
}

TEST(ChannelLine, WaterIsKeptWhenTheFloodPlainShareChanges) {
    // Storages of 1 h and 8 h; half of 10 mm goes over the flood plain.
    channel c(two_rows(2, 1, 0, 0.5, 2, 2), 1, 8, 1.0);
    std::vector<std::vector<double>> inputs;
    for (int n = 0; n < 60; ++n) inputs.push_back({n % 7 < 3 ? 10.0 : 1.0, n % 5 < 2 ? 12.0 : 0.5});
    expect_balance(c, inputs);
}

TEST(ChannelLine, TheStretchOfASubChannelHoldsTheLongestDelayOfTheTable) {
    // A rough, wide flood plain slows large discharges: the largest delay
    // belongs to a large discharge, not to the table's first row.
    const channel_parameters p = with_defaults({1, 4, 2, 500, 0.5, 30, 2, 0.001, 20000, 100});
    const wq_table t = build_wq_table(p, 1, 2000, 20, dt, 2, solve_velocity);
    ASSERT_GT(t.max_delay, t.rows[1].delay);
    EXPECT_EQ(t.line_length, t.max_delay + 2);
    channel c(t, p.storage_mean, p.storage_flood, 0.01);
    std::vector<std::vector<double>> inputs;
    for (int n = 0; n < 50; ++n) inputs.push_back(std::vector<double>(2, n % 10 < 4 ? 7.0 : 0.01));
    expect_balance(c, inputs);
}

TEST(ChannelLine, TheStorageFactorIsTheSubIntervalsShareOfTheStorageConstant) {
    EXPECT_DOUBLE_EQ(recession_factor(2, 60, 1), std::exp(-0.5));
    EXPECT_DOUBLE_EQ(recession_factor(2, 60, 4), std::exp(-0.125));
    EXPECT_DOUBLE_EQ(recession_factor(12, 1440, 2), std::exp(-1.0));
}

}  // namespace
}  // namespace vandra
