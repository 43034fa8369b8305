#include "vertical/vapour_pressure.h"

#include <gtest/gtest.h>

namespace vandra {
namespace {

// FAO-56 (Annex 2, Table 2.3/2.4) at 20 °C: e° = 23.38 hPa, Δ = 1.447 hPa/K,
// γ = 0.674 hPa/K at 101.3 kPa.  The model's constants give 23.380, 1.4462
// and, with a latent heat that depends on temperature, 0.6672 at 1013 hPa:
// the saturation pressure matches to 0.01 %, the slope to 0.1 %, γ to 1 %.
TEST(VapourPressure, AgainstFaoAt20Degrees) {
    EXPECT_NEAR(saturation_vapour_pressure(20.0), 23.38, 0.005);
    EXPECT_NEAR(saturation_vapour_pressure_slope(20.0), 1.447, 0.0015);
    EXPECT_NEAR(psychrometric_constant(1013.0, 20.0), 0.674, 0.0070);
    // The model's own values, to the digits they give.
    EXPECT_NEAR(saturation_vapour_pressure_slope(20.0), 1.4462, 0.00005);
    EXPECT_NEAR(psychrometric_constant(1013.0, 20.0), 0.6672, 0.00005);
}

TEST(VapourPressure, TableOfTemperatures) {
    // FAO-56 equations 11 and 13 (kPa turned into hPa).
    struct {
        double t, es, slope;
    } const cases[] = {{0.0, 6.108, 0.4445}, {10.0, 12.28, 0.8228}, {30.0, 42.43, 2.4336}, {-10.0, 2.857, 0.2266}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(saturation_vapour_pressure(c.t), c.es, c.es * 0.001);
        EXPECT_NEAR(saturation_vapour_pressure_slope(c.t), c.slope, c.slope * 0.002);
    }
}

TEST(VapourPressure, AirPressureAndLatentHeat) {
    EXPECT_DOUBLE_EQ(barometric_air_pressure(0.0, 15.0), 1013.0);
    // 1000 m at 10 °C: 1013·exp(−1000/8284.3) = 897.81 hPa (standard atmosphere 898.7).
    EXPECT_NEAR(barometric_air_pressure(1000.0, 10.0), 897.81, 0.005);
    // 2.45 MJ/kg at 20 °C is 680.6 Wh/m² per mm.
    EXPECT_NEAR(latent_heat_per_mm(20.0), 680.6, 1.0);
}

}  // namespace
}  // namespace vandra
