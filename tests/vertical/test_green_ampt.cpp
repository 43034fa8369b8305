/*
 * Checks green_ampt_step and fillable_porosity as plain functions, without grids or control files,
 * against numbers worked out by hand or from the closed form. Two tables carry most of the cases,
 * one labelled row each, and the label goes into the trace of a failure. A fillable porosity is
 * what the step takes as its third argument, so the zero and negative values that the second table
 * yields come back as input rows in the first.
 */
#include "vertical/green_ampt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vandra {
namespace {

// The textbook example of a silt loam: K = 0.65 cm/h, suction at the wetting
// front 16.7 cm, fillable porosity 0.340, rain of 1 cm/h: the surface
// saturates after K psi dtheta / (i (i - K)) = 10.54 h, 0.439 of a daily step.
// In mm per day: rain 240, K 156, suction 167 mm.
constexpr double rain = 240, K = 156, dtheta = 0.340, suction = 167;

// The time to ponding comes back as a share of the step, so 0.43937 * 24 = 10.545 hours; the
// tolerance of 0.005 just admits the rounded 10.54.
TEST(GreenAmpt, PondingTimeOfThePublishedExample) {
    const green_ampt_result r = green_ampt_step(rain, K, dtheta, suction, 0, false);
    EXPECT_NEAR(r.ponding_share * 24, 10.54, 0.005);
    EXPECT_NEAR(r.ponding_share, 0.439, 0.0005);
    EXPECT_TRUE(r.saturated);
}

TEST(GreenAmpt, TableOfCases) {
    const double inf = INFINITY;
    struct case_t {
        const char* label;
        // P is the share of the surplus Pi - F that still enters the ground. With Pi = 50, F = 40
        // and P = 0.3 the surplus of 10 splits into an excess of 7 and an input_left of 43, while
        // F stays as it is without P.
        double Pi, K, phi, suction, P;
        bool saturated_before;
        // A ts above 1 means that the step ends before the surface saturates; exactly 1 already
        // counts as saturated. Rows with an infinite ts expect the saturated flag to be false even
        // if it was true before.
        double ts, F, excess, input_left;
        bool saturated;
    };
    const case_t cases[] = {
        // ts = 56.78 / 240 / (240 / 156 - 1); F and the rest from the closed form.
        {"published example", rain, K, dtheta, suction, 0, false, 0.43936904761904755, 223.1332022547357,
         16.866797745264307, 223.1332022547357, true},
        {"a quarter through macropores", rain, K, dtheta, suction, 0.25, false, 0.43936904761904755,
         223.1332022547357, 12.65009830894823, 227.34990169105177, true},
        {"all through macropores", rain, K, dtheta, suction, 1, false, 0.43936904761904755, 223.1332022547357, 0,
         rain, true},
        {"published example saturated from the start", rain, K, dtheta, suction, 0, true, 0, 232.27041193955503,
         7.729588060444968, 232.27041193955503, true},
        // psi = 60: F = 5 + sqrt(2 * 60 * 10 + 25) = 40.
        {"saturated from the start", 50, 10, 0.2, 300, 0, true, 0, 40, 10, 40, true},
        {"saturated from the start, macropores", 50, 10, 0.2, 300, 0.3, true, 0, 40, 7, 43, true},
        // ts = 60 / 50 / 4 = 0.3.
        {"saturates within the step", 50, 10, 0.2, 300, 0, false, 0.3, 37.88386249390839, 12.116137506091611,
         37.88386249390839, true},
        // ts = 20 / 20 / 1 = 1: r = 0 and F = Pi.
        {"saturates at the end of the step", 20, 10, 0.5, 40, 0, false, 1, 20, 0, 20, true},
        // ts = 60 / 12 / 0.2 = 25.
        {"does not saturate within the step", 12, 10, 0.2, 300, 0, false, 25, 12, 0, 12, false},
        // Without suction the soil takes K at once.
        {"no suction", 50, 10, 0.2, 0, 0, false, 0, 10, 40, 10, true},
        {"no rain", 0, 10, 0.2, 300, 0, false, inf, 0, 0, 0, false},
        {"rain below K", 5, 10, 0.2, 300, 0, false, inf, 5, 0, 5, false},
        {"rain below K after saturation", 5, 10, 0.2, 300, 0, true, inf, 5, 0, 5, false},
        {"rain equal to K", 10, 10, 0.2, 300, 0, true, inf, 10, 0, 10, false},
        {"no conductivity", 10, 0, 0.2, 300, 0, true, inf, 10, 0, 10, false},
        {"no fillable porosity", 50, 10, 0, 300, 0, true, inf, 50, 0, 50, false},
        {"negative fillable porosity", 50, 10, -0.1, 300, 0, false, inf, 50, 0, 50, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.label);
        const green_ampt_result r = green_ampt_step(c.Pi, c.K, c.phi, c.suction, c.P, c.saturated_before);
        // The difference of two infinities is NaN, so a tolerance cannot compare them and infinity
        // is tested by itself.
        if (std::isinf(c.ts)) {
            EXPECT_TRUE(std::isinf(r.ponding_share));
        } else {
            EXPECT_NEAR(r.ponding_share, c.ts, 1e-12);
        }
        EXPECT_NEAR(r.infiltrated, c.F, 1e-10);
        EXPECT_NEAR(r.excess, c.excess, 1e-10);
        EXPECT_NEAR(r.input_left, c.input_left, 1e-10);
        EXPECT_EQ(r.saturated, c.saturated);
        // No water is lost or made.
        EXPECT_NEAR(r.excess + r.input_left, c.Pi, 1e-10);
    }
}

TEST(GreenAmpt, FillablePorosity) {
    struct case_t {
        const char* label;
        // SD and SUZ give the empty part of the unsaturated zone, 1 - 25 / 100 = 0.75. The factor
        // 0.001 turns nFK from mm into m to match root. A term whose divisor SD or root is 0 drops
        // out.
        double SD, SUZ, drainable, SB, nFK, root, phi;
    };
    const case_t cases[] = {
        // 0.75 * 0.13 + 0.4 * 100 * 0.001 / 0.5
        {"unsaturated zone and root zone", 100, 25, 0.13, 0.6, 100, 0.5, 0.1775},
        {"no deficit: the root zone only", 0, 25, 0.13, 0.6, 100, 0.5, 0.08},
        {"negative deficit: the root zone only", -3, 25, 0.13, 0.6, 100, 0.5, 0.08},
        {"no roots: the unsaturated zone only", 100, 25, 0.13, 0.6, 100, 0, 0.0975},
        {"full unsaturated zone and soil", 100, 100, 0.13, 1, 100, 0.5, 0},
        {"unsaturated zone above the deficit", 10, 20, 0.13, 1, 100, 0.5, -0.13},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.label);
        // The result is not cut off at 0: SUZ = 20 over SD = 10 gives (1 - 2) * 0.13 = -0.13.
        EXPECT_NEAR(fillable_porosity(c.SD, c.SUZ, c.drainable, c.SB, c.nFK, c.root), c.phi, 1e-15);
    }
}

}  // namespace
}  // namespace vandra
