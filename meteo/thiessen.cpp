/*
 * Scans the stations by squared distance, which orders them as the true distance would, and
 * returns the nearest value as it is or shifted to a target elevation. The no-value result,
 * -nodata - 1, lies below the same bound that skips missing stations, so callers can test it
 * alike.
 */
#include "meteo/thiessen.h"

#include <cstddef>

namespace vandra {

double thiessen_value(const station_view& stations, double nodata, double x, double y) {
    double best = 1e20, result = -nodata - 1.0;
    for (std::size_t i = 0; i < stations.count(); ++i) {
        const double v = stations.value[i];
        if (v < -nodata) continue;
        const double dx = stations.x[i] - x, dy = stations.y[i] - y;
        const double d = dx * dx + dy * dy;
        if (best >= d) {
            best = d;
            result = v;
        }
    }
    return result;
}

double thiessen_lapse_value(const station_view& stations, double nodata, const lapse_settings& s, double x,
                            double y, double z) {
    double best = 1e20;
    std::size_t nearest = stations.count();
    for (std::size_t i = 0; i < stations.count(); ++i) {
        if (stations.value[i] < -nodata) continue;
        const double dx = stations.x[i] - x, dy = stations.y[i] - y;
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest == stations.count()) return -nodata - 1.0;
    const double v = stations.value[nearest], zs = stations.altitude[nearest];
    if (s.p_type && v == 0.0) return 0.0;
    const double g = s.lapse_rate, h = s.inversion, gu = s.upper_lapse_rate;
    if (gu <= -9998 || h <= -9998) return v + (z - zs) * g;
    // With rate 2, inversion 10 and upper rate 5, a station at 8 with value 1 gives 1 + 2 * 2 + 3
    // * 5 = 20 at z = 13.
    if (zs <= h) return z <= h ? v + (z - zs) * g : v + (h - zs) * g + (z - h) * gu;
    return z > h ? v + (z - zs) * gu : v + (h - zs) * gu + (z - h) * g;
}

}  // namespace vandra
