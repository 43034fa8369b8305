/*
 * Turns the station values of one step into a piecewise line over altitude plus a horizontal
 * plane. fit_elevation_regression splits the stations into two groups, lets them lend each other
 * neighbours, shrinks narrow groups to a point and fits a line to each. It then settles the breaks
 * and arranges the segments from bottom to top; the plane comes last, since its remainders need
 * the finished segments. The set starts out invalid, so a coefficient that no step fills stays
 * marked.
 */
#include "meteo/elevation_regression.h"

#include <cstddef>
#include <vector>

namespace vandra {

double determinant3(const std::array<double, 3>& c1, const std::array<double, 3>& c2,
                    const std::array<double, 3>& c3) {
    return c1[0] * c2[1] * c3[2] + c2[0] * c3[1] * c1[2] + c3[0] * c1[1] * c2[2] - c3[0] * c2[1] * c1[2] -
           c1[0] * c3[1] * c2[2] - c2[0] * c1[1] * c3[2];
}

namespace {

// Running sums are all that a line fit needs, so groups can be merged without keeping their
// points.
struct group {
    int n = 0;
    double sz = 0, sv = 0, szz = 0, szv = 0;
    double zmin = 0, zmax = 0;

    void add(double z, double v) {
        if (n == 0) {
            zmin = z;
            zmax = z;
        } else {
            if (z < zmin) zmin = z;
            if (z > zmax) zmax = z;
        }
        ++n;
        sz += z;
        sv += v;
        szz += z * z;
        szv += z * v;
    }
    // A group spanning less than range altitude becomes its mean point.
    void cluster(double range, bool lower) {
        // Range 0 turns clustering off, since zmax - zmin >= 0 holds even for equal altitudes.
        // Setting n to 1 below makes line() refuse the group, and the caller then treats it as a
        // single point.
        if (n <= 1 || zmax - zmin >= range) return;
        sz /= n;
        sv /= n;
        szz = sz * sz;
        szv = sz * sv;
        n = 1;
        if (lower) {
            zmin = sz;
        } else {
            zmax = sz;
        }
    }
    // Least-squares line a + b z; false when there are too few points or no spread.
    bool line(double& a, double& b, bool& zero_divisor) const {
        if (n <= 1) return false;
        // Sum of the squared altitude deviations from the mean. The points (0, 10) and (100, 9)
        // give s = 10000 - 5000 = 5000, b = (900 - 950) / 5000 = -0.01 and a = (19 + 1) / 2 = 10.
        // On failure a and b keep what the caller put there.
        const double s = szz - sz * sz / n;
        if (s == 0.0) {
            zero_divisor = true;
            return false;
        }
        b = (szv - sz * sv / n) / s;
        a = (sv - b * sz) / n;
        return true;
    }
};

regression_coefficients invalid_set(double nodata) {
    // One below -nodata, so a coefficient fails the same test as a missing value: nodata 9999
    // gives -10000.
    const double x = -nodata - 1.0;
    return {x, x, x, x, x, x, x, x, x, x, x};
}

}  // namespace

elevation_fit fit_elevation_regression(const station_view& st, double nodata, const elevation_regression_settings& s) {
    elevation_fit fit;
    fit.set = invalid_set(nodata);
    const double li = s.lower_inversion, ui = s.upper_inversion;
    const std::size_t count = st.count();

    group lower, upper;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(st.value[i] > -nodata)) continue;
        (st.altitude[i] <= li ? lower : upper).add(st.altitude[i], st.value[i]);
    }
    // The altitudes next to the lower inversion, over every station whatever its value.
    double zb = -1e8, za = 1e9;
    for (std::size_t i = 0; i < count; ++i) {
        const double z = st.altitude[i];
        if (z < li && z > zb) zb = z;
        if (z > li && z < za) za = z;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!(st.value[i] > -nodata)) continue;
        const double z = st.altitude[i], v = st.value[i];
        // Without overlap only a group of one point borrows a neighbour, to make a line possible.
        // Once it holds two, the count test keeps further stations of that altitude out.
        if (z == zb && (s.overlap > 0 || upper.n == 1)) upper.add(z, v);
        if (z == za && (s.overlap > 0 || lower.n == 1)) lower.add(z, v);
    }
    lower.cluster(s.cluster_range, true);
    upper.cluster(s.cluster_range, false);
    if (lower.n == 1 && upper.n == 1) {
        if (upper.sz - lower.sz < s.cluster_range) {
            upper = group{};
        } else {
            // The two points make one line that serves both groups; having equal slopes, it gets
            // its break at the lower inversion further down.
            group both = lower;
            both.n = 2;
            both.sz += upper.sz;
            both.sv += upper.sv;
            both.szz += upper.szz;
            both.szv += upper.szv;
            if (upper.zmin < both.zmin) both.zmin = upper.zmin;
            if (upper.zmax > both.zmax) both.zmax = upper.zmax;
            lower = both;
            upper = both;
        }
    }
    if (lower.n == 0 && upper.n == 0) return fit;

    regression_coefficients& r = fit.set;
    bool zero = false;
    bool lower_ok = lower.line(r.a1, r.b1, zero);
    bool upper_ok = upper.line(r.a2, r.b2, zero);
    // A single point of one group is joined to the other group's line at the lower inversion.
    if (lower.n == 0) {
        if (upper.n == 1) {
            r.a1 = r.a2 = upper.sv;
            r.b1 = r.b2 = 0;
            lower_ok = upper_ok = true;
        } else {
            r.a1 = r.a2;
            r.b1 = r.b2;
            lower_ok = upper_ok;
        }
    } else if (upper.n == 0) {
        if (lower.n == 1) {
            r.a1 = r.a2 = lower.sv;
            r.b1 = r.b2 = 0;
            lower_ok = upper_ok = true;
        } else {
            r.a2 = r.a1;
            r.b2 = r.b1;
            upper_ok = lower_ok;
        }
    } else if (lower.n == 1 && upper_ok) {
        if (li - lower.sz == 0.0) {
            zero = true;
        } else {
            r.b1 = (li * r.b2 + r.a2 - lower.sv) / (li - lower.sz);
            r.a1 = r.a2 + (r.b2 - r.b1) * li;
            lower_ok = true;
        }
    } else if (upper.n == 1 && lower_ok) {
        if (li - upper.sz == 0.0) {
            zero = true;
        } else {
            r.b2 = (li * r.b1 + r.a1 - upper.sv) / (li - upper.sz);
            r.a2 = r.a1 + (r.b1 - r.b2) * li;
            upper_ok = true;
        }
    }
    fit.degenerate = zero;
    // Without both lines the set would mix a fitted segment with invalid ones.
    if (!lower_ok || !upper_ok) {
        r = invalid_set(nodata);
        return fit;
    }

    const double zx = r.b1 != r.b2 ? (r.a2 - r.a1) / (r.b1 - r.b2) : li;
    bool two_segments = true;
    if (li - s.tolerance <= zx && zx <= ui + s.tolerance) {
        r.z1 = 0;
        r.z2 = zx;
    } else {
        r.z1 = li;
        r.z2 = ui;
        two_segments = li <= 0;
    }
    // The third segment must take the upper line before a2 and b2 are overwritten. With two
    // segments the lower line then moves to the middle one, and b1 = 0 leaves the constant a1
    // below z1.
    r.a3 = r.a2;
    r.b3 = r.b2;
    if (two_segments) {
        r.a2 = r.a1;
        r.b2 = r.b1;
        r.b1 = 0;
    } else {
        if (r.z2 - r.z1 == 0.0) {
            fit.degenerate = true;
            r = invalid_set(nodata);
            return fit;
        }
        // The middle segment joins the lower line at z1 to the upper line at z2; a2 follows from
        // continuity at z1.
        r.b2 = (r.a3 + r.b3 * r.z2 - r.a1 - r.b1 * r.z1) / (r.z2 - r.z1);
        r.a2 = r.a1 + (r.b1 - r.b2) * r.z1;
    }
    if (s.upper_lapse_rate > -9998) {
        // The segment turns about its value at z2. For 20 - 0.01 z, z2 1000 and a lapse rate of
        // -0.006, a3 = 20 - 10 + 6 = 16, which again gives 10 at 1000.
        r.a3 = r.a3 + r.b3 * r.z2 - s.upper_lapse_rate * r.z2;
        r.b3 = s.upper_lapse_rate;
    }

    // The plane through the remainders v - R(z) + a1 of the stations taking part.
    struct remainder {
        double x, y, r;
    };
    std::vector<remainder> rest;
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = st.value[i];
        if (!(v > -nodata)) continue;
        const double z = st.altitude[i];
        double segment;
        if (z < r.z1) {
            segment = r.a1 + r.b1 * z;
        } else if (z > r.z2) {
            segment = r.a3 + r.b3 * z;
        } else {
            segment = r.a2 + r.b2 * z;
        }
        // A station right on its segment leaves exactly a1, so the constant of the plane carries
        // the level a1 and not just a deviation around 0.
        rest.push_back({st.x[i], st.y[i], v - segment + r.a1});
        mx += st.x[i];
        my += st.y[i];
    }
    if (rest.size() > 3) {
        // The normal equations about the stations' centre: with projected
        // coordinates (millions of metres) the raw sums cancel in the
        // determinants to noise, which hides stations on one line and gives
        // gradients of the wrong size.  The plane is the same.
        const double n = static_cast<double>(rest.size());
        mx /= n;
        my /= n;
        double sr = 0, sxx = 0, sxy = 0, syy = 0, sxr = 0, syr = 0;
        for (const remainder& p : rest) {
            const double dx = p.x - mx, dy = p.y - my;
            sr += p.r;
            sxx += dx * dx;
            sxy += dx * dy;
            syy += dy * dy;
            sxr += dx * p.r;
            syr += dy * p.r;
        }
        const std::array<double, 3> c1{n, 0, 0}, c2{0, sxx, sxy}, c3{0, sxy, syy}, rhs{sr, sxr, syr};
        // With centred sums d is n * (sxx * syy - sxy * sxy), so the test below is relative and
        // does not depend on the unit of the coordinates. It also fails when all stations share
        // one x or one y, because both sides are then 0.
        const double d = determinant3(c1, c2, c3);
        // Stations on one line (to rounding): no plane.
        if (!(d > 1e-10 * n * sxx * syy)) {
            fit.degenerate = true;
        } else {
            r.cx = determinant3(c1, rhs, c3) / d;
            r.cy = determinant3(c1, c2, rhs) / d;
            // Moves the constant from the stations' centre back to the origin, so that the plane
            // is evaluated with unshifted x and y.
            r.c0 = sr / n - r.cx * mx - r.cy * my;
        }
    }
    return fit;
}

}  // namespace vandra
