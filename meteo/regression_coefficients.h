#pragma once
// Value against elevation in three straight segments with breaks z1 and z2
// (a + b z, the intercepts at elevation 0; the segments need not meet), and an
// optional horizontal plane c0 + cx x + cy y that takes the place of the lower
// intercept.  The order of the fields is the order of a regression record.

#include <array>

namespace vandra {

struct regression_coefficients {
    double a1 = 0, b1 = 0, z1 = 0;
    double a2 = 0, b2 = 0, z2 = 0;
    double a3 = 0, b3 = 0;
    double c0 = 0, cx = 0, cy = 0;

    // The eleven numbers in record order.
    static regression_coefficients from_record(const std::array<double, 11>& r) {
        return {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10]};
    }
    std::array<double, 11> record() const { return {a1, b1, z1, a2, b2, z2, a3, b3, c0, cx, cy}; }
};

}  // namespace vandra
