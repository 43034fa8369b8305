/*
 * Evaluates a three-segment elevation regression, optionally with a coordinate plane, and blends
 * it with an interpolated value.
 */
#include "meteo/altitude_regression.h"

namespace vandra {

double regression_value(const regression_coefficients& r, double nodata, double grid_nodata, double x, double y,
                        double z) {
    // The returned value itself lies below -nodata, so the same test recognises it later.
    if (r.a1 < -nodata) return -nodata - 1.0;
    if (r.c0 >= -nodata && x != grid_nodata && y != grid_nodata) {
        const double p = r.c0 + r.cx * x + r.cy * y;
        // c0 replaces a1 as base: with c0 = 10, a1 = 2, a3 = 5 the intercept is 13.
        if (z > r.z2) return p - r.a1 + r.a3 + r.b3 * z;
        if (z < r.z1) return p + r.b1 * z;
        return p - r.a1 + r.a2 + r.b2 * z;
    }
    if (z > r.z2) return r.a3 + r.b3 * z;
    if (z < r.z1) return r.a1 + r.b1 * z;
    return r.a2 + r.b2 * z;
}

double regression_idw_value(const regression_coefficients& r, double nodata, double fraction, double regression,
                            double idw) {
    if (r.a1 < -nodata) return idw;
    if (idw < -nodata) return regression;
    return fraction * idw + (1.0 - fraction) * regression;
}

}  // namespace vandra
