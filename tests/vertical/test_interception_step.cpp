/*
 * Checks how a method number selects the source of interception evaporation, how the store's
 * capacity follows from leaf area, and how one layer splits its rain. Each row of the layer table
 * goes through a single intercept_layer call, and its result is compared with values worked out by
 * hand. The water balance and the capacity limit are then checked on the same result.
 */
#include "vertical/interception_step.h"

#include <gtest/gtest.h>

namespace vandra {
namespace {

TEST(InterceptionStep, MethodsAndCapacity) {
    interception_evaporation k{};
    for (int m : {1, 11}) {
        // From the second pass on, k already holds the expected kind, so only the return value
        // shows that this number was accepted.
        ASSERT_TRUE(interception_kind(m, k));
        EXPECT_EQ(k, interception_evaporation::from_transpiration);
    }
    for (int m : {2, 12}) {
        ASSERT_TRUE(interception_kind(m, k));
        EXPECT_EQ(k, interception_evaporation::own_potential);
    }
    for (int m : {0, 3, 10, 13, -1}) EXPECT_FALSE(interception_kind(m, k)) << m;
    // A capacity of -1 takes h, 0 gives no storage.
    EXPECT_DOUBLE_EQ(interception_capacity(0.8, 3, 0.35), 2.4);
    // The negative capacity is replaced by h: 0.35 · 3 = 1.05.
    EXPECT_DOUBLE_EQ(interception_capacity(-1, 3, 0.35), 1.05);
    EXPECT_DOUBLE_EQ(interception_capacity(0, 3, 0.35), 0);
    EXPECT_DOUBLE_EQ(interception_capacity(0.8, -9999, 0.35), 0);  // nodata leaf area
}

// One layer, both evaporation kinds, values by hand.
TEST(InterceptionStep, Layer) {
    using K = interception_evaporation;
    struct {
        const char* label;
        K kind;
        // With from_transpiration, etp limits the evaporation; eip is set to 9 so that using it by
        // mistake shows wherever the store holds more than etp.
        double storage, input, capacity, coverage, etp, eip;
        double storage_after, evaporation, throughfall, taken;
    } const cases[] = {
        // 10 mm on 80 %: 2 through, 8 onto a 2 mm store: 6 overflow, 1.5 evaporate.
        {"overflow, method 1", K::from_transpiration, 0, 10, 2, 0.8, 1.5, 9, 0.5, 1.5, 8, 1.5},
        {"small rain, method 1", K::from_transpiration, 0.2, 1, 2, 0.5, 0.3, 9, 0.4, 0.3, 0.5, 0.3},
        {"store empties, method 1", K::from_transpiration, 0.2, 0, 2, 0.5, 3, 9, 0, 0.2, 0, 0.2},
        {"no cover: all through", K::from_transpiration, 0.4, 5, 2, 0, 0.1, 9, 0.3, 0.1, 5, 0.1},
        {"no capacity", K::from_transpiration, 0, 5, 0, 0.7, 1, 9, 0, 0, 5, 0},
        {"method 2 below its potential", K::own_potential, 0, 1, 2, 1, 5, 0.4, 0.6, 0.4, 0, 0.4},
        {"method 2 store empties", K::own_potential, 0.1, 0.2, 2, 1, 5, 0.5, 0, 0.3, 0, 0.3},
        // An interception evaporation above the potential transpiration takes that to 0 only.
        {"method 2 beyond the transpiration", K::own_potential, 0, 1, 2, 1, 0.25, 0.4, 0.6, 0.4, 0, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Filled by position with five doubles, so a swapped pair would still compile.
        interception_layer_inputs in{c.input, c.capacity, c.coverage, c.etp, c.eip};
        const interception_layer_result r = intercept_layer(c.storage, in, c.kind);
        EXPECT_NEAR(r.storage, c.storage_after, 1e-12);
        EXPECT_NEAR(r.evaporation, c.evaporation, 1e-12);
        EXPECT_NEAR(r.throughfall, c.throughfall, 1e-12);
        EXPECT_NEAR(r.transpiration_taken, c.taken, 1e-12);
        // Small rain: 1 + 0.2 = 0.4 + 0.3 + 0.5.
        EXPECT_NEAR(c.input + c.storage, r.storage + r.evaporation + r.throughfall, 1e-12);
        EXPECT_LE(r.storage, c.capacity + 1e-12);
    }
}

}  // namespace
}  // namespace vandra
