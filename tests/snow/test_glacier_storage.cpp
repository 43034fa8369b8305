#include "snow/glacier_storage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vandra {
namespace {

TEST(RecessionFactor, ClosedForm) {
    EXPECT_DOUBLE_EQ(recession_factor(1), 0.36787944117144233);  // exp(−1)
    EXPECT_DOUBLE_EQ(recession_factor(10), std::exp(-0.1));
    EXPECT_EQ(recession_factor(0), 0.0);  // pass-through
}

TEST(LinearStorage, StepsAndPassThrough) {
    struct {
        double q, inflow, k, out;
    } const cases[] = {
        {0, 1, 1, 1 - 0.36787944117144233},
        {2, 0, 1, 2 * 0.36787944117144233},
        {5, 3, 0, 3},  // k = 0: what comes in leaves
        {4, 4, 7, 4},  // steady state
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(linear_storage_step(c.q, c.inflow, recession_factor(c.k)), c.out) << c.k;
}

// A quarter of the subbasin glacierized and 1 mm of ice melt over the
// subbasin: the ice storage gets (1 − e)·4 mm of glacier area, and the
// subbasin receives a quarter of the three outflows.
TEST(GlacierStorage, ShareOfTheSubbasin) {
    glacier_storage s{0, 1, 2};
    const glacier_recession e{recession_factor(1), recession_factor(0), recession_factor(2)};
    const double runoff = glacier_storage_step(s, {1, 0.5, 0}, 0.25, e);
    EXPECT_DOUBLE_EQ(s.ice, (1 - std::exp(-1.0)) * 4);
    EXPECT_DOUBLE_EQ(s.firn, 2);
    EXPECT_DOUBLE_EQ(s.snow, 2 * std::exp(-0.5));
    EXPECT_DOUBLE_EQ(runoff, 0.25 * (s.ice + s.firn + s.snow));

    glacier_storage none{3, 3, 3};
    EXPECT_EQ(glacier_storage_step(none, {1, 1, 1}, 0, e), 0);
    EXPECT_EQ(none.ice + none.firn + none.snow, 0);
}

// A year of hourly melt: the volume change of each storage is inflow −
// outflow, and after the melt stops everything that came in leaves.
TEST(GlacierStorage, WaterBalanceOverAYear) {
    const double q = 0.4;
    const glacier_recession e{recession_factor(30), recession_factor(200), recession_factor(0)};
    glacier_storage s{0.2, 0.1, 0};
    const auto volume = [&](const glacier_storage& g) {
        return q * (linear_storage_volume(g.ice, e.ice) + linear_storage_volume(g.firn, e.firn) +
                    linear_storage_volume(g.snow, e.snow));
    };
    const double v0 = volume(s);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> melt(0, 2);
    double in = 0, out = 0;
    for (int step = 0; step < 8760; ++step) {
        const bool summer = step > 3000 && step < 6000;
        const glacier_melt_means m{summer ? melt(rng) : 0, summer ? melt(rng) / 4 : 0, summer ? melt(rng) / 2 : 0};
        in += m.ice + m.firn + m.snow;
        out += glacier_storage_step(s, m, q, e);
    }
    EXPECT_NEAR(volume(s) - v0, in - out, 1e-9 * in);
    EXPECT_GT(volume(s), 0);  // the slow firn storage still holds water at year end
    for (int step = 0; step < 20000; ++step) out += glacier_storage_step(s, {}, q, e);
    EXPECT_NEAR(out, in + v0, 1e-9 * in);
}

// When a subbasin's glacier share changes in the annual pass, the water in
// its glacier storages stays: scaled to the new share, or handed on when the
// glacier is gone.
TEST(GlacierStorageCarry, WaterOfTheStoragesStaysWhenTheShareChanges) {
    const glacier_recession e{std::exp(-1.0), std::exp(-0.5), 0.0};  // k = 1, 2, 0
    glacier_storage s{2, 1, 0.5};
    EXPECT_EQ(carry_glacier_storage(s, e, 0.4, 0.2), 0);
    EXPECT_DOUBLE_EQ(s.ice, 4);
    EXPECT_DOUBLE_EQ(s.firn, 2);
    EXPECT_DOUBLE_EQ(s.snow, 1);
    glacier_storage gone{2, 1, 0.5};
    // 0.4·(1.16395 + 1.54149 + 0) mm over the subbasin.
    EXPECT_NEAR(carry_glacier_storage(gone, e, 0.4, 0), 1.0821790, 1e-7);
    EXPECT_EQ(gone.ice, 0);
    EXPECT_EQ(gone.firn, 0);
    EXPECT_EQ(gone.snow, 0);

    // Melt, a smaller share, melt again, then the glacier is gone: what came
    // in leaves, through the outflow or handed on.
    const double q1 = 0.4, q2 = 0.1;
    glacier_storage w{};
    double in = 0, out = 0;
    for (int step = 0; step < 50; ++step) {
        out += glacier_storage_step(w, {0.3, 0.1, 0.2}, q1, e);
        in += 0.6;
    }
    out += carry_glacier_storage(w, e, q1, q2);
    for (int step = 0; step < 50; ++step) {
        out += glacier_storage_step(w, {0.03, 0.01, 0.02}, q2, e);
        in += 0.06;
    }
    out += carry_glacier_storage(w, e, q2, 0);
    EXPECT_NEAR(out, in, 1e-12);
}

}  // namespace
}  // namespace vandra
