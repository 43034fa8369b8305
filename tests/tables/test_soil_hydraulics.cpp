/*
 * Checks the tabulated soil functions against closed formulas that are computed here without the
 * tables. two_layer_soil() supplies the common entry, parameters first and then the hydraulic
 * tables built from them; the frost test adds the frost tables before it queries them. The tests
 * go from the stored nodes to the look-ups between and outside them, and then to conductivity,
 * water content and heat capacity under frost. Layer data sit at indices 1 and 2, with index 0
 * filled as well.
 */
#include "tables/soil_hydraulics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vandra {
namespace {

constexpr double theta_s = 0.45, theta_r = 0.05, alpha = 2.0, n = 1.5, tau = 0.5;
// With n = 1.5 this is 1/3, so at h = 5 m se_closed gives (1 + 10^1.5)^(-1/3), about 0.313, and
// theta_closed about 0.175.
constexpr double m = 1.0 - 1.0 / n;

// van Genuchten (1980) retention and Mualem (1976) conductivity, written out.
double se_closed(double h) { return std::pow(1.0 + std::pow(alpha * h, n), -m); }
double theta_closed(double h) { return theta_r + (theta_s - theta_r) * se_closed(h); }
double kr_closed(double h) {
    const double se = se_closed(h);
    return std::sqrt(se) * std::pow(1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m), 2.0);
}

// One soil type with two equal layers.
soil_entry two_layer_soil() {
    // The vectors have three elements for two layers because layers count from 1. The parameters
    // and point counts have to be set before the loop, as buildHydraulicTables gets nothing but
    // the entry and an index.
    soil_entry e;
    e.layerCount = 2;
    e.theta_sat.assign(3, theta_s);
    e.theta_res.assign(3, theta_r);
    e.alpha.assign(3, alpha);
    e.Par_n.assign(3, n);
    e.Par_m.assign(3, m);
    e.Par_tau.assign(3, tau);
    e.ksat.assign(3, 1e-5);
    e.DryDensity.assign(3, 1500.0);
    e.DryHeatCapacity.assign(3, 800.0);
    e.contentPoints = e.suctionPoints = 30;
    for (int j = 0; j <= 2; ++j) buildHydraulicTables(e, j);
    return e;
}

TEST(SoilHydraulics, NodesFollowTheClosedForms) {
    const soil_entry e = two_layer_soil();
    const auto& step = e.stepContentTable[1];
    const auto& content = e.contentTable[1];
    const auto& k = e.conductivityTable[1];
    ASSERT_EQ(step.size(), 31u);
    ASSERT_EQ(content.size(), 31u);
    ASSERT_EQ(k.size(), 31u);
    EXPECT_THAT(std::vector<double>(e.suctionTable[1].begin() + 1, e.suctionTable[1].end()),
                ::testing::ElementsAreArray(suctionSteps.begin() + 1, suctionSteps.end()));
    // Node 30 is left out because it is pinned to theta_r. The closed form at 150 m would still
    // give 0.05 + 0.4 * 0.058, about 0.073.
    for (int i = 1; i <= 29; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(step[i], theta_closed(suctionSteps[i]), 1e-12);
        EXPECT_NEAR(content[i], theta_closed(suctionSteps[i]), 1e-12);
        EXPECT_NEAR(k[i], kr_closed(suctionSteps[i]), 1e-12);
    }
    EXPECT_EQ(step[0], theta_s);
    EXPECT_EQ(step[1], theta_s);  // suction 0
    EXPECT_EQ(step[30], theta_r); // exactly theta_r at 150 m
    EXPECT_EQ(content[0], theta_s);
    EXPECT_EQ(content[30], theta_r);
    EXPECT_EQ(k[0], 1.0);
    EXPECT_EQ(k[1], 1.0);
    EXPECT_EQ(k[30], 0.0);
}

TEST(SoilHydraulics, LookupBoundsAndRoundTrip) {
    const soil_entry e = two_layer_soil();
    // Outside the tabulated range the look-ups return the end values instead of extrapolating.
    EXPECT_EQ(suctionAtContent(e, 1, 0.5), 0.0);     // above theta_s
    EXPECT_EQ(suctionAtContent(e, 1, 0.01), 150.0);  // below theta_r
    EXPECT_EQ(contentAtSuction(e, 1, 200.0), theta_r);
    EXPECT_EQ(contentAtSuction(e, 1, -1.0), theta_s);
    EXPECT_EQ(relConductivityAtContent(e, 1, 1.0, 0.01), 0.0);
    EXPECT_EQ(relConductivityAtContent(e, 1, 1.0, 0.46), 1.0);

    // Between the nodes from 2 mm on, both look-ups interpolate on the same
    // segments and undo each other; at the nodes they hit the closed form.
    for (double h : {0.002, 0.003, 0.0085, 0.04, 0.25, 1.0, 3.0, 10.0, 42.0, 110.0}) {
        SCOPED_TRACE(h);
        const double theta = contentAtSuction(e, 1, h);
        EXPECT_GT(theta, theta_r);
        EXPECT_LT(theta, theta_s);
        // The tolerance grows with the suction: about 1e-9 at 2 mm, but 1.1e-7 at 110 m.
        EXPECT_NEAR(suctionAtContent(e, 1, theta), h, 1e-9 * (1 + h));
    }
    for (int i = 4; i <= 29; ++i) {
        SCOPED_TRACE(i);
        const double theta = theta_closed(suctionSteps[i]);
        EXPECT_NEAR(contentAtSuction(e, 1, suctionSteps[i]), theta, 1e-12);
        EXPECT_NEAR(suctionAtContent(e, 1, theta), suctionSteps[i], 1e-9);
        EXPECT_NEAR(relConductivityAtContent(e, 1, 1.0, theta), kr_closed(suctionSteps[i]), 1e-12);
    }
    // Steps closer than 1 mm are not interpolated.
    EXPECT_EQ(contentAtSuction(e, 1, 0.0002), e.stepContentTable[1][2]);
    // The bound limits the content before the look-up.
    EXPECT_EQ(relConductivityAtContent(e, 1, theta_closed(1.2), 0.44), relConductivityAtContent(e, 1, 1.0, theta_closed(1.2)));
}

TEST(SoilHydraulics, FrozenSoil) {
    soil_entry e = two_layer_soil();
    for (int j = 0; j <= 2; ++j) buildFrostTables(e, j, 1.0);
    const auto& share = e.frostShareTable[1];
    ASSERT_EQ(share.size(), 1001u);
    EXPECT_EQ(share[0], 1.0);
    // Index 500 is 500 steps of 0.01 degrees below zero, so the 1001 entries reach from 0 down to
    // -10.
    EXPECT_NEAR(share[500], se_closed(5.0), 1e-12);  // t = -5, b = 5 * alpha
    EXPECT_EQ(e.frostSlopeTable[1][0], 0.0);
    EXPECT_EQ(frostTableValue(e, 1, -0.5), 10.0);

    // Layer 1 is above zero and layer 2 is colder than the -10 at which the frost table ends, so
    // both ends of the range are covered.
    std::vector<double> result(3), temperature{0, 5.0, -12.0}, content(3, 0.3);
    unfrozenShare(e, result, temperature, content);
    EXPECT_EQ(result[1], 1.0);
    EXPECT_EQ(result[2], 0.0);
    unfrozenWaterContent(e, result, temperature, content);
    // For the thawed layer this result is 0, although its share was 1 and its content is 0.3.
    EXPECT_EQ(result[1], 0.0);
    EXPECT_EQ(result[2], 0.0);

    // Without a share the conductivity is ksat; a reference of 0 does not divide.
    frozenConductivity(e, result, nullptr, content, content);
    EXPECT_EQ(result[1], 1e-5);
    const std::vector<double> half(3, 0.5), zero(3, 0.0);
    frozenConductivity(e, result, half.data(), content, zero);
    const double k = 1e-5 * relConductivityAtContent(e, 1, 1.0, 0.3);
    // With a share of 0.5 the two logarithms get equal weight, so the result is the geometric mean
    // of the unfrozen conductivity and exp(logKMinFrozen).
    EXPECT_NEAR(result[1], std::exp(0.5 * std::log(k) + 0.5 * e.logKMinFrozen), 1e-18);
    EXPECT_TRUE(std::isfinite(result[2]));

    const std::vector<double> t{0, -10.0, 5.0}, s(3, 0.25), add(3, 1.0), factor(3, 2.0);
    layerHeatCapacity(e, result, t, s, add, factor, 3.0, 4.0, 6.0, 8.0);
    // At -10 degrees f is 7, the middle of 6 and 8: 1200000 + (1 + 5.25) * 6 + 1 = 1200038.5. The
    // thawed layer uses 6 and gives 1200034. EXPECT_DOUBLE_EQ allows four units in the last place,
    // about 1e-9 at this size, so the small terms still count.
    EXPECT_DOUBLE_EQ(result[1], 1500.0 * 800.0 + (0.25 * 4.0 + 7.0 * 0.75) * 6.0 + 1.0);  // f halfway: 7
    EXPECT_DOUBLE_EQ(result[2], 1500.0 * 800.0 + (0.25 * 4.0 + 6.0 * 0.75) * 6.0 + 1.0);
}

}  // namespace
}  // namespace vandra
