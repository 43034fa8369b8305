#include "snow/glacier_melt.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandra {
namespace {

constexpr double nodata = -9999;

glacier_melt_settings settings(int method, double n = 1) {
    glacier_melt_settings s;
    s.method = method;
    s.T0 = 0;
    s.DDFice = 8;
    s.DDFfirn = 6;
    s.MF = 2;
    s.steps_per_day = n;
    return s;
}

glacier_melt_inputs warm(double t) {
    glacier_melt_inputs in;
    in.temperature = t;
    in.radiation = 10;
    in.ice_factor = 0.5;
    in.snow_factor = 0.2;
    in.debris = 0.5;
    in.debris_scaling = 2;
    return in;
}

TEST(GlacierMethods, ValidNumbers) {
    for (const int m : {1, 2, 11, 12, 13}) EXPECT_TRUE(is_glacier_method(m)) << m;
    for (const int m : {0, 3, 10, 14, -1}) EXPECT_FALSE(is_glacier_method(m)) << m;
    EXPECT_FALSE(is_dynamic_glacier_method(2));
    EXPECT_TRUE(is_dynamic_glacier_method(13));
}

// Ice with debris d and scaling g, firn without them; the on-glacier snow
// melt F of the step is taken off each potential.
TEST(StaticGlacierMelt, PerMethodAndCode) {
    struct {
        int method, code;
        double t, n, F, ice, firn;
    } const cases[] = {
        {1, 1, 2, 1, 0, 2 * 0.5 * 2 * 8, 0},            // ΔT·d·g·DDFice
        {1, 2, 2, 1, 0, 0, 2 * 6},                      // ΔT·DDFfirn, no debris
        {1, 1, 2, 24, 0, 2 * 8.0 / 24, 0},              // per hour
        {1, 1, 2, 1, 10, 6, 0},                         // 16 − F
        {1, 2, 2, 1, 20, 0, 0},                         // F above the potential: nothing, not negative
        {1, 3, 2, 1, 0, 0, 0},                          // other codes melt nothing
        {2, 1, 2, 1, 0, 2 * 0.5 * 2 * (2 + 10 * 0.5), 0},  // ΔT·d·g·(MF/n + I·Aice) = 14
        {2, 2, 2, 1, 1, 0, 2 * (10 * 0.2 + 2) - 1},       // ΔT·(I·Asnow + MF/n) − F = 7
        {1, 1, 0, 1, 0, 0, 0},                          // T = T0: no melt
        {2, 2, -3, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        glacier_melt_inputs in = warm(c.t);
        in.onglacier_melt = c.F;
        const glacier_melt m = static_glacier_melt(settings(c.method, c.n), c.code, in);
        EXPECT_DOUBLE_EQ(m.ice, c.ice) << c.method << " code " << c.code << " F " << c.F;
        EXPECT_DOUBLE_EQ(m.firn, c.firn) << c.method << " code " << c.code << " F " << c.F;
    }
}

TEST(StaticGlacierMelt, SnowLeftOnTheGlacierProtectsIt) {
    glacier_melt_inputs in = warm(5);
    in.onglacier_solid = 2;
    const glacier_melt m = static_glacier_melt(settings(1), 1, in);
    EXPECT_EQ(m.ice, 0);
    EXPECT_EQ(m.firn, 0);
}

TEST(DynamicGlacierMelt, FirnFromTheLowestLayerUpAndTheRestFromIce) {
    struct {
        int method;
        std::vector<double> layers;
        double F;
        std::vector<double> after;
        double firn, ice;
    } const cases[] = {
        // method 11, potential firn ΔT·DDFfirn = 12
        {11, {5, 20}, 0, {0, 13}, 12, 0},
        {11, {nodata, 20}, 0, {nodata, 8}, 12, 0},
        {11, {3, 4}, 0, {0, 0}, 7, 5},   // more than all firn: the rest melts ice
        {11, {3, 20}, 2, {0, 13}, 10, 0},  // F taken off first
        // no firn: ice ΔT·d·g·DDFice = 16
        {11, {0, nodata}, 0, {0, nodata}, 0, 16},
        {11, {}, 4, {}, 0, 12},
        // radiation-enhanced: firn (I·Asnow + MF)·ΔT = 8, ice 14
        {12, {100}, 0, {92}, 8, 0},
        {13, {2}, 0, {0}, 2, 6},
        {13, {nodata}, 0, {nodata}, 0, 14},
    };
    for (const auto& c : cases) {
        std::vector<double> layers = c.layers;
        const glacier_melt m = [&] {
            glacier_melt_inputs in = warm(2);
            in.onglacier_melt = c.F;
            return dynamic_glacier_melt(settings(c.method), in, layers, nodata);
        }();
        EXPECT_EQ(layers, c.after) << c.method;
        EXPECT_DOUBLE_EQ(m.firn, c.firn) << c.method;
        EXPECT_DOUBLE_EQ(m.ice, c.ice) << c.method;
        // What left the firn is what melt_from_firn holds.
        EXPECT_DOUBLE_EQ(firn_sum(c.layers, nodata) - firn_sum(layers, nodata), m.firn) << c.method;
    }
}

TEST(DynamicGlacierMelt, ColdOrSnowCoveredCellsKeepTheirFirn) {
    for (const double t : {-1.0, 0.0}) {
        std::vector<double> layers{4, 4};
        const glacier_melt m = dynamic_glacier_melt(settings(11), warm(t), layers, nodata);
        EXPECT_EQ(layers, (std::vector<double>{4, 4}));
        EXPECT_EQ(m.ice + m.firn, 0);
    }
    std::vector<double> layers{4, 4};
    glacier_melt_inputs in = warm(5);
    in.onglacier_solid = 0.5;
    EXPECT_EQ(dynamic_glacier_melt(settings(12), in, layers, nodata).ice, 0);
    EXPECT_EQ(layers, (std::vector<double>{4, 4}));
}

}  // namespace
}  // namespace vandra
