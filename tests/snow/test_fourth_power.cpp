#include "snow/fourth_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vandra {
namespace {

// The bits, so that a value one unit in the last place off, or a zero of the
// other sign, fails.
std::uint64_t bits_of(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(FourthPower, SameBitsAsPow) {
    // Temperatures the surface search tries, K, on a stride that hits no
    // round numbers: about one in ten lies near the middle between two
    // doubles, where pow itself answers.
    int differing = 0;
    for (int k = 0; k < 1000000; ++k) {
        const double x = 150.0 + k * 2.5e-4 * 1.0000003;
        if (bits_of(fourth_power(x)) != bits_of(std::pow(x, 4)) && ++differing <= 5) ADD_FAILURE() << x;
    }
    // Far from that range, up to the limits of the exact products and past them.
    for (double x = 1e-70; x < 1e70; x *= 1.0137) {
        for (const double y : {x, -x, std::nextafter(x, 0.0)}) {
            if (bits_of(fourth_power(y)) != bits_of(std::pow(y, 4)) && ++differing <= 5) ADD_FAILURE() << y;
        }
    }
    EXPECT_EQ(differing, 0);
    const double inf = std::numeric_limits<double>::infinity();
    // Exact powers (powers of two among them), zeros, infinities.
    for (const double x : {0.0, -0.0, 1.0, 2.0, 3.0, 256.0, 273.16, 0.5, -2.0, 1e300, -1e300, 1e-300, inf, -inf}) {
        EXPECT_EQ(bits_of(fourth_power(x)), bits_of(std::pow(x, 4))) << x;
    }
    EXPECT_TRUE(std::isnan(fourth_power(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace vandra
