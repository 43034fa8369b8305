#include "vertical/pet_methods.h"

#include <gtest/gtest.h>

namespace vandra {
namespace {

// Lu et al. (2005): PET = 0.1651 · Ld · ρsat · KPEC with Ld the day length in
// units of 12 h, ρsat = 216.7 · esat / (T + 273.3) and esat = 6.108 ·
// exp(17.26939 T / (T + 237.3)); the values below are that formula's, KPEC = 1.
// The model's saturation pressure differs in the fourth digit.
TEST(Hamon, AgainstLuEtAl) {
    struct {
        double t, day_share, expected;
    } const cases[] = {
        {20.0, 0.5, 2.85214}, {5.0, 0.35, 0.78498}, {-5.0, 0.3, 0.33698}, {25.0, 0.6, 4.55894},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(hamon_pet(1.0, c.day_share, c.t), c.expected, c.expected * 5e-4);
    }
    // The monthly factor scales the result.
    EXPECT_NEAR(hamon_pet(1.2, 0.35, 5.0), 1.2 * hamon_pet(1.0, 0.35, 5.0), 1e-12);
}

TEST(Wendling, TableOfCases) {
    struct {
        double radiation, albedo, fk, t, expected;
    } const cases[] = {
        {5000.0, 0.2, 1.0, 15.0, 3.06188},  // (1620 + 93) · 37 / (150 · 138)
        {1000.0, 0.8, 0.5, -5.0, 0.14839},
        {0.0, 0.2, 1.0, 10.0, 0.14917},     // the coast term alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radiation);
        EXPECT_NEAR(wendling_pet(c.radiation, c.albedo, c.fk, c.t), c.expected, 1e-5);
    }
}

TEST(Haude, TableOfCasesAndTheSevenMillimetreCap) {
    EXPECT_NEAR(haude_saturation_vapour_pressure(20.0), 23.31833, 1e-5);
    EXPECT_NEAR(haude_saturation_vapour_pressure(-5.0), 4.01505, 1e-5);  // over ice
    EXPECT_NEAR(haude_saturation_vapour_pressure(0.0), 6.11, 1e-12);
    struct {
        const char* label;
        double fh, t, h, expected;
    } const cases[] = {
        {"mid", 0.3, 20.0, 0.5, 3.49775},
        {"frost", 0.2, -5.0, 0.8, 0.16060},
        {"dry and hot: capped", 0.5, 35.0, 0.0, 7.0},
        {"humidity above 1", 0.3, 20.0, 1.2, 0.0},
        {"humidity below 0", 0.3, 20.0, -0.2, 6.99550},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(haude_pet(c.fh, c.t, c.h), c.expected, 1e-5);
    }
}

TEST(MidMonthValue, InterpolatesBetweenMonths) {
    // December, January … December, January.
    const monthly_table t{12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1};
    struct {
        int month, day, days;
        double before, after, expected;
    } const cases[] = {
        {3, 15, 31, -15.0, 16.0, 3.0},
        {3, 16, 31, -15.0, 16.0, 3.0},
        {3, 1, 31, -15.0, 16.0, 2.0 + 16.0 / 30.0},      // between (−15, Feb) and (15, Mar)
        {3, 31, 31, -15.0, 16.0, 3.0 + 15.0 / 31.0},     // between (16, Mar) and (47, Apr)
        {1, 1, 31, -15.5, 15.0, 12.0 - 11.0 * 16.5 / 30.5},  // from December
        {12, 31, 31, -15.5, 15.0, 12.0 - 11.0 * 15.0 / 30.0},  // towards January
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "." << c.day);
        EXPECT_NEAR(mid_month_value(t, c.month, c.day, c.days, c.before, c.after), c.expected, 1e-12);
    }
}

}  // namespace
}  // namespace vandra
