/*
 * Picks four stations around a point and blends their values. choose_corners starts at the nearest
 * station and walks to the other three through neighbour_station, which asks find_station_in_box
 * for a station about one spacing away. bilinear_value then weights the four values, or hands the
 * point to idw_value_rotated when the corners do not carry an interpolation. A station number of 0
 * passes through the whole chain as a gap.
 */
#include "meteo/bilinear.h"

#include <cstddef>

namespace vandra {

// The first match in station order wins, even when a later one lies nearer the middle of the box.
// The bounds are exclusive, and an interval with swapped ends, as a negative spacing produces,
// matches nothing.
int find_station_in_box(std::span<const double> xs, std::span<const double> ys, double x0, double y0, double dx1,
                        double dx2, double dy1, double dy2) {
    const double x_lo = x0 + dx1, x_hi = x0 + dx2, y_lo = y0 + dy1, y_hi = y0 + dy2;
    const std::size_t n = xs.size() < ys.size() ? xs.size() : ys.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (x_lo < xs[k] && xs[k] < x_hi && y_lo < ys[k] && ys[k] < y_hi) return static_cast<int>(k) + 1;
    }
    return 0;
}

int neighbour_station(std::span<const double> xs, std::span<const double> ys, const box_spacing& s, int station,
                      box_direction d) {
    if (station < 1 || static_cast<std::size_t>(station) > xs.size() || static_cast<std::size_t>(station) > ys.size())
        return 0;
    const double x = xs[static_cast<std::size_t>(station) - 1], y = ys[static_cast<std::size_t>(station) - 1];
    // With dx 1000, dy 800 and tolerance 0.25 the box to the east spans x + 750 to x + 1250 and y
    // - 200 to y + 200. A tolerance below 1 keeps the starting station out of its own box.
    const double t = s.tolerance, near_x = t * s.dx, near_y = t * s.dy;
    const double far_x0 = (1 - t) * s.dx, far_x1 = (1 + t) * s.dx;
    const double far_y0 = (1 - t) * s.dy, far_y1 = (1 + t) * s.dy;
    switch (d) {
        case box_direction::north:
            return find_station_in_box(xs, ys, x, y, -near_x, near_x, far_y0, far_y1);
        case box_direction::south:
            return find_station_in_box(xs, ys, x, y, -near_x, near_x, -far_y1, -far_y0);
        case box_direction::east:
            return find_station_in_box(xs, ys, x, y, far_x0, far_x1, -near_y, near_y);
        case box_direction::west:
            return find_station_in_box(xs, ys, x, y, -far_x1, -far_x0, -near_y, near_y);
    }
    return 0;
}

lookup_corners choose_corners(std::span<const double> xs, std::span<const double> ys, const box_spacing& s,
                              double x, double y) {
    lookup_corners c;
    const std::size_t n = xs.size() < ys.size() ? xs.size() : ys.size();
    int nearest = 0;
    double best = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = xs[k] - x, dy = ys[k] - y;
        const double d = dx * dx + dy * dy;
        if (nearest == 0 || d < best) {
            best = d;
            nearest = static_cast<int>(k) + 1;
        }
    }
    if (nearest == 0) return c;
    const double dx = xs[static_cast<std::size_t>(nearest) - 1] - x;
    const double dy = ys[static_cast<std::size_t>(nearest) - 1] - y;
    const auto next = [&](int from, box_direction d) { return neighbour_station(xs, ys, s, from, d); };
    // The offsets run from the point to the station, so a station exactly on the point counts as
    // south-west. Each corner is reached from one already set, which fixes the order of the
    // assignments: a gap at north_west here leaves north_east at 0 as well.
    if (dx <= 0 && dy <= 0) {
        c.south_west = nearest;
        c.north_west = next(c.south_west, box_direction::north);
        c.north_east = next(c.north_west, box_direction::east);
        c.south_east = next(c.south_west, box_direction::east);
    } else if (dx <= 0) {
        c.north_west = nearest;
        c.south_west = next(c.north_west, box_direction::south);
        c.south_east = next(c.south_west, box_direction::east);
        c.north_east = next(c.north_west, box_direction::east);
    } else if (dy <= 0) {
        c.south_east = nearest;
        c.south_west = next(c.south_east, box_direction::west);
        c.north_west = next(c.south_west, box_direction::north);
        c.north_east = next(c.south_east, box_direction::north);
    } else {
        c.north_east = nearest;
        c.north_west = next(c.north_east, box_direction::west);
        c.south_west = next(c.north_west, box_direction::south);
        c.south_east = next(c.north_east, box_direction::south);
    }
    return c;
}

double bilinear_value(const lookup_corners& c, const bilinear_inputs& in, double x, double y) {
    const auto fallback = [&] {
        return idw_value_rotated(in.values, in.xs, in.ys, in.ratio, in.nodata, in.idw, x, y);
    };
    const std::size_t n = in.values.size();
    // A station without a value counts as not found.
    const auto usable = [&](int k) {
        return k >= 1 && static_cast<std::size_t>(k) <= n && static_cast<std::size_t>(k) <= in.xs.size() &&
               static_cast<std::size_t>(k) <= in.ys.size() && !(in.values[static_cast<std::size_t>(k) - 1] < -in.nodata);
    };
    if (!usable(c.north_east) || !usable(c.north_west) || !usable(c.south_west) || !usable(c.south_east))
        return fallback();
    const auto v = [&](int k) { return in.values[static_cast<std::size_t>(k) - 1]; };
    // Equal corners have width 0 and would end in the fallback below, so they are answered first.
    if (c.north_east == c.north_west && c.north_east == c.south_west && c.north_east == c.south_east)
        return v(c.north_east);
    const auto px = [&](int k) { return in.xs[static_cast<std::size_t>(k) - 1]; };
    const auto py = [&](int k) { return in.ys[static_cast<std::size_t>(k) - 1]; };
    const double width = px(c.north_east) - px(c.north_west);
    const double height = py(c.south_west) - py(c.north_west);
    if (width == 0 || height == 0) return fallback();
    // The fractions run west to east and north to south.
    const double u = (x - px(c.north_west)) / width;
    // height is normally negative, and so is y - py(c.north_west) between the stations, which
    // makes w 0 in the north and 1 in the south. With NW (0, 10), NE (10, 10), SW (0, 0) and the
    // point (2, 8), u and w are both 0.2, so NW weighs 0.64, NE and SW 0.16 each and SE 0.04. The
    // position of SE does not enter.
    const double w = (y - py(c.north_west)) / height;
    return (1 - u) * (1 - w) * v(c.north_west) + u * (1 - w) * v(c.north_east) + (1 - u) * w * v(c.south_west) +
           u * w * v(c.south_east);
}

}  // namespace vandra
