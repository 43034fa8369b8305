#pragma once
// x⁴ as std::pow(x, 4) returns it, for the radiation terms of the energy
// balance, which take a fourth power at every surface temperature they try.
//
// The library's pow is within 0.54 units in the last place of the exact
// power.  So wherever the exact x⁴ lies within 0.45 units of a double, that
// double is the only one pow can return.  The exact x⁴ comes from products
// split into a rounded part and its exact rest (no fused multiply-add
// needed); where it lies nearer than that to the middle between two doubles,
// at a power of two (where the spacing of the doubles changes) or outside
// the range the split is exact for, pow itself gives the value.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vandra {

namespace fourth_power_detail {

struct split_product {
    double rounded, rest;  // a·b = rounded + rest exactly
};

inline split_product exact_product(double a, double b) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ca = splitter * a, cb = splitter * b;
    const double ah = ca - (ca - a), bh = cb - (cb - b);
    const double al = a - ah, bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// The power's exact value needs neither overflow nor underflow on the way.
inline constexpr double smallest_base = 1e-60, largest_base = 1e60;
// Nearer to a double than this share of the spacing: the double pow returns.
inline constexpr double certain_share = 0.45;

}  // namespace fourth_power_detail

inline double fourth_power(double x) {
    using namespace fourth_power_detail;
    const double m = std::fabs(x);
    if (m >= smallest_base && m <= largest_base) {
        const split_product square = exact_product(m, m);               // x² = a + b
        const split_product high = exact_product(square.rounded, square.rounded);  // a² = c + d
        // x⁴ = c + d + 2ab + b²: b² lies some 2^-106 below c, far under the margin.
        const double small = high.rest + 2.0 * square.rounded * square.rest;
        const double r = high.rounded + small;
        const double off = small - (r - high.rounded);  // r + off = c + small exactly
        std::uint64_t bits = 0;
        std::memcpy(&bits, &r, sizeof bits);
        constexpr std::uint64_t exponent_bits = 0x7ff0000000000000ULL, fraction_bits = 0x000fffffffffffffULL;
        // The spacing of the doubles at r: its exponent less 52.
        const std::uint64_t spacing_bits = (bits & exponent_bits) - (std::uint64_t{52} << 52);
        double spacing = 0;
        std::memcpy(&spacing, &spacing_bits, sizeof spacing);
        if ((bits & fraction_bits) != 0 && std::fabs(off) < certain_share * spacing) return r;
    }
    return std::pow(x, 4);
}

}  // namespace vandra
