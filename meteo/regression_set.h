#pragma once
// Value against elevation in three straight segments with breaks z1 and z2
// (a + b z, the intercepts at elevation 0; the segments need not meet), and an
// optional horizontal plane c0 + cx x + cy y that takes the place of the lower
// intercept.  The order of the fields is the order of a regression record.

namespace vandra {

struct regression_set {
    double a1 = 0, b1 = 0, z1 = 0;
    double a2 = 0, b2 = 0, z2 = 0;
    double a3 = 0, b3 = 0;
    double c0 = 0, cx = 0, cy = 0;
};

}  // namespace vandra
