/*
 * Computes inverse distance weighted means over all stations or over a preselected list.
 * make_idw_settings prepares the exponent and radius, with_weight picks the weight function once
 * per call, and weighted_mean does the summing for all public value functions. For many points in
 * one area, idw_near_box first lists the stations that can matter, and the overloads taking near
 * visit only those. idw_point_weights yields the bare weights instead of a mean. Station indices
 * are 0-based here.
 */
#include "meteo/idw.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vandra {

idw_settings make_idw_settings(double weight, double stored_max_distance) {
    idw_settings s;
    s.weight = weight;
    // floor of the product as the weight arrives: 1.001 gives 1000.9999... and thus mode 1000.
    s.mode = static_cast<int>(std::floor(1000.0 * weight));
    // For weight 2 the stored distance is already squared: 250000 means a radius of 500. For other
    // weights it is the plain distance. Both forms are filled because a weight such as 2.0005
    // takes the second branch and still gets mode 2000, which compares squares.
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
    // A station on the point counts as one unit away, which avoids a division by zero and gives it
    // the weight 1.
    if (d2 == 0.0) d2 = 1.0;
    // Mode 2000 needs no square root. The radius itself still counts as inside, here and in the
    // other modes.
    if (s.mode == 2000) return d2 <= s.radius_squared ? 1.0 / d2 : 0.0;
    const double d = std::sqrt(d2);
    if (d > s.radius) return 0.0;
    return s.mode == 1000 ? 1.0 / d : std::pow(d, -s.weight);
}

namespace {

// Every station in order, or the listed ones.
struct all_stations {
    // Offers the same size() and [] as listed_stations, so weighted_mean compiles into a separate
    // loop for each and the full loop needs no index list.
    std::size_t count;
    std::size_t size() const { return count; }
    std::size_t operator[](std::size_t m) const { return m; }
};
struct listed_stations {
    std::span<const int> near;
    std::size_t size() const { return near.size(); }
    std::size_t operator[](std::size_t m) const { return static_cast<std::size_t>(near[m]); }
};

// Squared distance of station k from the point, 0 counted as 1.
inline double squared_distance(std::span<const double> xs, std::span<const double> ys, std::size_t k,
                               double x_scale, double x, double y) {
    // Only x is scaled, so a ratio below 1 shortens distances along the main axis: with 0.5, a
    // station 200 away in x counts as 100 away. The radius applies to this scaled distance.
    const double dx = (xs[k] - x) * x_scale, dy = ys[k] - y;
    const double d2 = dx * dx + dy * dy;
    return d2 == 0.0 ? 1.0 : d2;
}

// Calls f with the weight of the mode, chosen outside the station loop, so
// that the loop of the common weight 2 holds no branch on the mode.
template <class F>
auto with_weight(const idw_settings& s, F f) {
    // f is instantiated for both weight functions and has to return the same type for each.
    if (s.mode == 2000) {
        const double r2 = s.radius_squared;
        return f([r2](double d2) { return d2 <= r2 ? 1.0 / d2 : 0.0; });
    }
    return f([&s](double d2) { return idw_station_weight(s, d2); });
}

template <class Stations>
double weighted_mean(std::span<const double> values, std::span<const double> xs, std::span<const double> ys,
                     const Stations& stations, double x_scale, double nodata, const idw_settings& s, double x,
                     double y) {
    return with_weight(s, [&](auto weight) {
        double sum = 0.0, weights = 0.0;
        const std::size_t n = stations.size();
        for (std::size_t m = 0; m < n; ++m) {
            const std::size_t k = stations[m];
            const double v = values[k];
            if (v < -nodata) continue;
            const double w = weight(squared_distance(xs, ys, k, x_scale, x, y));
            if (w > 0.0) {
                sum += w * v;
                weights += w;
            }
        }
        // Without a station in reach the result lies one below -nodata and so reads as missing.
        // With weight 2, the value 10 at distance 10 and 20 at distance 20 weigh 0.01 and 0.0025,
        // giving 0.15 / 0.0125 = 12.
        return weights == 0.0 ? -nodata - 1.0 : sum / weights;
    });
}

// Distance from v to the interval lo..hi, 0 inside.
double outside(double v, double lo, double hi) {
    if (v < lo) return lo - v;
    if (v > hi) return v - hi;
    return 0.0;
}

}  // namespace

double idw_value(const station_view& stations, double nodata, const idw_settings& s, double x, double y) {
    return weighted_mean(stations.value, stations.x, stations.y, all_stations{stations.count()}, 1.0, nodata, s, x,
                         y);
}

// The loop runs over values, so xr and yr must be at least as long, and (x, y) must be given in
// the same rotated frame.
double idw_value_rotated(std::span<const double> values, std::span<const double> xr, std::span<const double> yr,
                         double ratio, double nodata, const idw_settings& s, double x, double y) {
    return weighted_mean(values, xr, yr, all_stations{values.size()}, ratio, nodata, s, x, y);
}

// The list holds for every point of the box, provided the later calls use the same settings and
// scale. Indices come out ascending, so the sums add up in the same order as over all stations.
void idw_near_box(std::span<const double> xs, std::span<const double> ys, double x_scale, const idw_settings& s,
                  double x0, double x1, double y0, double y1, std::vector<int>& near) {
    near.clear();
    // The squared distance to the box is at most that to any of its points,
    // in floating point too (each step is monotonic); the margin only adds
    // stations that then weigh 0.
    const double limit = s.radius_squared * (1.0 + 1e-9);
    for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) {
        const double dx = outside(xs[k], x0, x1) * x_scale, dy = outside(ys[k], y0, y1);
        if (!(dx * dx + dy * dy > limit)) near.push_back(static_cast<int>(k));
    }
}

double idw_value(const station_view& stations, std::span<const int> near, double nodata, const idw_settings& s,
                 double x, double y) {
    return weighted_mean(stations.value, stations.x, stations.y, listed_stations{near}, 1.0, nodata, s, x, y);
}

// Appends without clearing, so a caller can collect several points one after another; station and
// weight stay paired. Values are not seen here, so missing ones are not left out and the weights
// are not normalised. Indices must fit into 16 bits, that is up to 65535.
void idw_point_weights(std::span<const double> xs, std::span<const double> ys, std::span<const int> near,
                       double x_scale, const idw_settings& s, double x, double y,
                       std::vector<std::uint16_t>& station, std::vector<double>& weight) {
    with_weight(s, [&](auto weight_at) {
        for (const int k : near) {
            const double w = weight_at(squared_distance(xs, ys, static_cast<std::size_t>(k), x_scale, x, y));
            if (w > 0.0) {
                station.push_back(static_cast<std::uint16_t>(k));
                weight.push_back(w);
            }
        }
        return 0;
    });
}

double idw_value_rotated(std::span<const double> values, std::span<const double> xr, std::span<const double> yr,
                         std::span<const int> near, double ratio, double nodata, const idw_settings& s, double x,
                         double y) {
    return weighted_mean(values, xr, yr, listed_stations{near}, ratio, nodata, s, x, y);
}

}  // namespace vandra
