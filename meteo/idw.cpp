#include "meteo/idw.h"

#include <cmath>
#include <cstddef>

namespace vandra {

idw_settings make_idw_settings(double weight, double stored_max_distance) {
    idw_settings s;
    s.weight = weight;
    // floor of the product as the weight arrives: 1.001 gives 1000.9999... and thus mode 1000.
    s.mode = static_cast<int>(std::floor(1000.0 * weight));
    if (weight == 2.0) {
        s.radius_squared = stored_max_distance;
        s.radius = std::sqrt(stored_max_distance);
    } else {
        s.radius = stored_max_distance;
        s.radius_squared = stored_max_distance * stored_max_distance;
    }
    return s;
}

double idw_station_weight(const idw_settings& s, double d2) {
    if (d2 == 0.0) d2 = 1.0;
    if (s.mode == 2000) return d2 <= s.radius_squared ? 1.0 / d2 : 0.0;
    const double d = std::sqrt(d2);
    if (d > s.radius) return 0.0;
    return s.mode == 1000 ? 1.0 / d : std::pow(d, -s.weight);
}

namespace {

// The weight is chosen by mode outside the station loop, so that the loop of
// the common weight 2 holds no branch on the mode.
template <class Weight>
double weighted_mean(std::span<const double> values, std::span<const double> xs, std::span<const double> ys,
                     double x_scale, double nodata, double x, double y, Weight weight) {
    double sum = 0.0, weights = 0.0;
    const std::size_t n = values.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double v = values[k];
        if (v < -nodata) continue;
        const double dx = (xs[k] - x) * x_scale, dy = ys[k] - y;
        double d2 = dx * dx + dy * dy;
        if (d2 == 0.0) d2 = 1.0;
        const double w = weight(d2);
        if (w > 0.0) {
            sum += w * v;
            weights += w;
        }
    }
    return weights == 0.0 ? -nodata - 1.0 : sum / weights;
}

double weighted_mean(std::span<const double> values, std::span<const double> xs, std::span<const double> ys,
                     double x_scale, double nodata, const idw_settings& s, double x, double y) {
    if (s.mode == 2000) {
        const double r2 = s.radius_squared;
        return weighted_mean(values, xs, ys, x_scale, nodata, x, y,
                             [r2](double d2) { return d2 <= r2 ? 1.0 / d2 : 0.0; });
    }
    return weighted_mean(values, xs, ys, x_scale, nodata, x, y, [&s](double d2) { return idw_station_weight(s, d2); });
}

}  // namespace

double idw_value(const station_view& stations, double nodata, const idw_settings& s, double x, double y) {
    return weighted_mean(stations.value, stations.x, stations.y, 1.0, nodata, s, x, y);
}

double idw_value_rotated(std::span<const double> values, std::span<const double> xr, std::span<const double> yr,
                         double ratio, double nodata, const idw_settings& s, double x, double y) {
    return weighted_mean(values, xr, yr, ratio, nodata, s, x, y);
}

}  // namespace vandra
