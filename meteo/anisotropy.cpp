/*
 * Rotates station coordinates about a corner point, checks a slope and ratio, and estimates both
 * from the station layout. derive_anisotropy links stations to near neighbours, picks the 10
 * degree class holding the most link directions and averages the directions in it. rotate_point,
 * rotate_stations and check_anisotropy work in radians while the derived slope is in degrees, so
 * it must be converted before it is passed to them.
 */
#include "meteo/anisotropy.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace vandra {

rotated_point rotate_point(double x, double y, double xll, double yll, double alpha) {
    const double dx = x - xll, dy = y - yll;
    const double r = std::sqrt(dx * dx + dy * dy);
    double theta;
    if (dx == 0.0) {
        theta = dy > 0.0 ? anisotropy_half_pi : -anisotropy_half_pi;
    } else {
        theta = std::atan2(dy, dx);
    }
    // Subtracting alpha turns the point clockwise for positive alpha, so a point lying in
    // direction alpha ends up level with the corner. The radius is unaffected by the turn.
    return {r * std::cos(theta - alpha) + xll, r * std::sin(theta - alpha) + yll, r};
}

int check_anisotropy(double alpha, double ratio, std::string& message) {
    if (alpha < -anisotropy_half_pi || alpha > anisotropy_half_pi) {
        message = "FATAL: anisotropy slope has to range from -90 to +90 degree \n";
        return 54;
    }
    // The negated comparison also refuses a NaN ratio.
    if (!(ratio > 0.0) || ratio > 1.0) {
        message = "FATAL: ratio of anisotropy has to range from +1 to >0 liegen";
        return 54;
    }
    return 0;
}

rotated_stations rotate_stations(std::span<const double> x, std::span<const double> y, double xll, double yll,
                                 double alpha, double ratio) {
    rotated_stations r;
    r.x.assign(x.begin(), x.end());
    r.y.assign(y.begin(), y.end());
    // With a ratio of 1 the coordinates stay as given and no radii are filled in; the ratio itself
    // never scales anything here.
    if (ratio < 1.0) {
        r.radius.resize(x.size());
        for (std::size_t k = 0; k < x.size(); ++k) {
            const rotated_point p = rotate_point(x[k], y[k], xll, yll, alpha);
            r.x[k] = p.x;
            r.y[k] = p.y;
            r.radius[k] = p.radius;
        }
    }
    return r;
}

station_spacing mean_station_spacing(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = x.size();
    double hsum = 0, vsum = 0;
    int hcount = 0, vcount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double h = -9999, v = -9999;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const double dx = x[j] - x[i], dy = y[j] - y[i];
            const double d = std::sqrt(dx * dx + dy * dy);
            if (std::fabs(dy) <= std::fabs(dx)) {
                if (dx > 0 && (d < h || h < -1000)) h = d;
            } else if (dy > 0 && (d < v || v < -1000)) {
                v = d;
            }
        }
        if (h > -1000) {
            hsum += h;
            ++hcount;
        }
        if (v > -1000) {
            vsum += v;
            ++vcount;
        }
    }
    station_spacing s;
    if (hcount > 0) s.horizontal = hsum / hcount;
    if (vcount > 0) s.vertical = vsum / vcount;
    return s;
}

derived_anisotropy derive_anisotropy(std::span<const double> x, std::span<const double> y) {
    const std::size_t n = x.size();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // Nearest neighbour of each station, skipping one that already took this
    // station as its own (so that a pair counts once), and taking a clearly
    // nearer skipped one after all.
    std::vector<std::size_t> neighbour(n, none);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t accepted = none, candidate = none;
        double accepted_d2 = -9999, candidate_d2 = -9999;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const double dx = x[j] - x[i], dy = y[j] - y[i];
            const double d2 = dx * dx + dy * dy;
            if (accepted == none || d2 < accepted_d2) {
                candidate = j;
                candidate_d2 = d2;
                if (neighbour[j] != i) {
                    accepted = j;
                    accepted_d2 = d2;
                }
            }
        }
        // The margin applies to squared distances: against an accepted 100, a candidate of 99 wins
        // (99.99) but 99.5 does not (100.495).
        if (accepted != none && accepted_d2 > 0 && candidate_d2 * 1.01 < accepted_d2) accepted = candidate;
        neighbour[i] = accepted;
    }
    // Direction of each pair folded into (-90, 90] degrees, counted in 18 classes of 10 degrees.
    std::vector<double> direction(n, 0);
    // Class -1 keeps stations without a neighbour out of the average below.
    std::vector<int> cls(n, -1);
    std::array<int, 18> count{};
    for (std::size_t i = 0; i < n; ++i) {
        if (neighbour[i] == none) continue;
        const std::size_t k = neighbour[i];
        double theta = std::atan2(y[k] - y[i], x[k] - x[i]);
        if (theta > anisotropy_half_pi) theta -= anisotropy_pi;
        if (theta < -anisotropy_half_pi) theta += anisotropy_pi;
        const double g = theta * 180.0 / anisotropy_pi;
        direction[i] = g;
        // The extra 5 degrees centres class c on 10c, and the modulo joins opposite directions:
        // -30 gives 335, then 33, then class 15, centred on 150. Both -90 and 90 fall in class 9.
        cls[i] = static_cast<int>(std::fmod(g + 365.0, 360.0) / 10.0) % 18;
        ++count[static_cast<std::size_t>(cls[i])];
    }
    int dominant = -1, best = 0;
    for (int c = 0; c < 18; ++c) {
        // The strict comparison lets the lowest class win a tie.
        if (count[static_cast<std::size_t>(c)] > best) {
            best = count[static_cast<std::size_t>(c)];
            dominant = c;
        }
    }
    derived_anisotropy result;
    if (dominant < 0) return result;
    double sum = 0;
    int taken = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (cls[i] != dominant) continue;
        double a = std::fmod(direction[i] + 360.0, 180.0);
        // Class 0 straddles zero, so 176 must become -4 or it would spoil the mean.
        if (dominant == 0 && a > 5) a -= 180.0;
        if (10.0 * dominant - 5 <= a && a <= 10.0 * dominant + 5) {
            sum += a;
            ++taken;
        }
    }
    if (taken == 0) return result;
    double alpha = sum / taken;
    if (alpha > 45) alpha -= 90;
    // A slope of practically zero leaves the default result. Otherwise the ratio only has to be
    // below 1 for rotate_stations to rotate.
    if (std::fabs(alpha) > 0.001) {
        result.slope_degrees = alpha;
        result.ratio = 0.995;
    }
    return result;
}

}  // namespace vandra
