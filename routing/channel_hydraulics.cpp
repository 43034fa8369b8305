/*
 * Tabulates how long water takes through a channel with a mean bed and a flood plain, over
 * discharges spaced evenly in the logarithm. build_wq_table calls the given solver for each row,
 * balances the two parts of the cross-section, and derives sub-channels, delays and array sizes
 * from the travel times. It divides by widths and takes logarithms of the discharge bounds, so
 * these must be positive; with_defaults sees to the widths. table_row later leads from a runoff in
 * mm back to a row.
 */
#include "routing/channel_hydraulics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandra {

namespace {

// The comparison is false for NaN as well, so that also yields the fallback.
double positive_or(double value, double fallback) { return value > 0 ? value : fallback; }

// Passes of the balance between mean channel and flood plain, and the level
// difference at which it stops (m).
constexpr int balance_passes = 50;
constexpr double balance_tolerance = 0.01;
constexpr double table_tolerance = 0.005;
constexpr int table_limit = 50;

}  // namespace

// The slope passes through unchanged, because root_of_slope has a fallback of its own.
channel_parameters with_defaults(const channel_parameters& p) {
    channel_parameters d = p;
    d.storage_mean = positive_or(p.storage_mean, 0.01);
    d.storage_flood = positive_or(p.storage_flood, 0.01);
    d.width_mean = positive_or(p.width_mean, 0.1);
    d.width_flood = positive_or(p.width_flood, 0.1);
    d.depth_mean = positive_or(p.depth_mean, 0.1);
    d.manning_mean = positive_or(p.manning_mean, 1.0);
    d.manning_flood = positive_or(p.manning_flood, 1.0);
    d.length = positive_or(p.length, 1.0);
    d.area = positive_or(p.area, 1e-6);
    return d;
}

// 0.0316 is about the root of a slope of 0.001.
double root_of_slope(double slope) { return slope > 0 ? std::sqrt(slope) : 0.0316; }

// Repeats velocity to area to depth to hydraulic radius to Manning velocity until the change is
// within tolerance or limit passes are done. With discharge 10, width 5 and velocity 1, the area
// is 10, the depth 2 and the radius 10 / 9. The coefficient multiplies, so a larger manning means
// faster flow. depth and radius belong to the velocity before the last update.
double solve_velocity(double discharge, double width, double& depth, double& radius, double velocity, double manning,
                      double root_slope, double tolerance, int limit) {
    double v = velocity;
    for (int pass = 0; pass < limit; ++pass) {
        // A velocity of 0 gives area 0 and again velocity 0, so the loop ends instead of dividing
        // by zero.
        const double area = v > 0 ? discharge / v : 0.0;
        depth = area / width;
        const double wetted = 2 * depth + width;
        double next = 0;
        if (wetted > 0) {
            radius = area / wetted;
            next = radius > 0 ? std::pow(radius, 0.66667) * manning * root_slope : 0.0;
        } else {
            radius = 0;
        }
        const double change = std::fabs(next - v);
        v = next;
        if (change <= tolerance) break;
    }
    return v;
}

wq_table build_wq_table(const channel_parameters& p, double q_min, double q_max, int intervals, double dt,
                        int sub_intervals, const velocity_solver& solve) {
    wq_table t;
    t.intervals = intervals;
    t.q_min = q_min;
    t.q_max = q_max;
    t.sub_intervals = sub_intervals;
    t.rows.assign(static_cast<std::size_t>(intervals) + 2, wq_row{});
    t.log_step = std::log(q_max / q_min) / intervals;
    const double root_slope = root_of_slope(p.slope);

    double vm = 1.0;
    // Runs from the largest discharge down, each row starting from the velocity of the one before.
    // With q_min 1, q_max 100 and 2 intervals, the rows 3, 2 and 1 hold 100, 10 and 1.
    for (int k = intervals + 1; k >= 1; --k) {
        wq_row& r = t.rows[static_cast<std::size_t>(k)];
        r.q_specific = std::exp(std::log(q_max) - (intervals + 1 - k) * t.log_step);
        r.q_mm = specific_to_mm(r.q_specific, dt);
        r.Q = r.q_specific / 1000 * p.area;
        double Qm = r.Q, Qf = 0, dm = 0, df = 0, Rm = 0, Rf = 0, vf = 0;
        vm = solve(Qm, p.width_mean, dm, Rm, vm, p.manning_mean, root_slope, table_tolerance, table_limit);
        if (dm > p.depth_mean) {
            vf = vm;
            for (int pass = 0; pass < balance_passes; ++pass) {
                // Both levels are measured from the bed of the mean channel, hence df plus
                // depth_mean. With depth_mean 2, dm 3 and df 0, d is 2.5 and the flood plain gets
                // a depth of 0.5.
                const double d = (df + dm + p.depth_mean) / 2;
                df = d - p.depth_mean;
                // The smaller of the two exchange flows is moved. What one part loses the other
                // gains, so Qm + Qf stays equal to the row's Q.
                const double moved = std::min(p.width_mean * std::fabs(d - dm) * vm, p.width_flood * std::fabs(d - dm) * vf);
                if (d >= dm) {
                    Qm += moved;
                    Qf -= moved;
                } else {
                    Qm -= moved;
                    Qf += moved;
                }
                vm = solve(Qm, p.width_mean, dm, Rm, vm, p.manning_mean, root_slope, table_tolerance, table_limit);
                vf = solve(Qf, p.width_flood, df, Rf, vf, p.manning_flood, root_slope, table_tolerance, table_limit);
                if (std::fabs(dm - df - p.depth_mean) <= balance_tolerance) break;
            }
        }
        const double total = Qm + Qf;
        r.vm = vm;
        r.vf = vf;
        // Mean velocity weighted by the discharge of each part.
        r.v = Qf / total * vf + Qm / total * vm;
        r.Rm = Rm;
        r.Rf = Rf;
        r.dm = dm;
        r.df = df;
        r.flood_share = Qf / total;
        r.t = p.length / r.v / 3600;
        // A velocity of 0 would make the travel time infinite; it is stopped here before delays
        // are computed from it.
        if (!std::isfinite(r.t) || r.t < 0)
            throw wq_table_fault{"no finite travel time at " + std::to_string(r.q_specific) + " l/s/km2"};
    }

    // Sub-channels: as many as keep the spread of travel times within one sub-channel to one time step.
    const double step_hours = dt / 60;
    const double slowest = t.rows[1].t, fastest = t.rows[static_cast<std::size_t>(intervals) + 1].t;
    if (slowest > fastest + step_hours) {
        const double needed = std::ceil((slowest - fastest) / step_hours);
        // Tested before the cast to int; the negated form refuses NaN too.
        if (!(needed < 1e7)) throw wq_table_fault{"too many sub-channels"};
        // With travel times of 10 and 2 hours and a step of 1 hour, needed is 8, and 10 / 8 = 1.25
        // just meets 2 / 8 + 1. The loops that follow correct a count that rounding put one off.
        int n = std::max(2, static_cast<int>(needed));
        while (n > 2 && slowest / (n - 1) <= fastest / (n - 1) + step_hours) --n;
        while (!(slowest / n <= fastest / n + step_hours)) ++n;
        t.sub_channels = n;
    }

    double largest = 0;
    for (int k = 1; k <= intervals + 1; ++k) {
        // Delay of one sub-channel in sub-intervals: 10 hours over 8 sub-channels with dt 60 and 4
        // sub-intervals per step give 1.25 * 4 = 5.
        const double delay = sub_intervals * (t.rows[static_cast<std::size_t>(k)].t / t.sub_channels / dt) * 60;
        if (!(delay < static_cast<double>(std::numeric_limits<int>::max() / 4)))
            throw wq_table_fault{"a delay of more sub-intervals than can be counted"};
        t.rows[static_cast<std::size_t>(k)].delay = static_cast<int>(delay);
        largest = std::max(largest, delay);
    }
    t.max_delay = static_cast<int>(largest);
    // Computed in double first, so that the int product for storage_elements below cannot
    // overflow.
    const double elements = (static_cast<double>(t.max_delay) + sub_intervals) * t.sub_channels;
    if (!(elements < 2e8)) throw wq_table_fault{"a flow array of more positions than can be held"};
    t.line_length = t.max_delay + sub_intervals;
    t.storage_elements = t.line_length * t.sub_channels;
    return t;
}

int table_row(const wq_table& table, double x_mm, double dt) {
    const double q = mm_to_specific(x_mm, dt);
    int k = 1;
    if (table.log_step > 0) {
        // The floor of 1e-7 keeps zero or negative runoff out of the logarithm. Rounding up picks
        // the row just below q: with rows 1, 10 and 100, q = 50 lies at 1.7 and gives row 2, which
        // holds 10.
        const double position = std::ceil(std::log(std::max(q, 1e-7) / table.q_min) / table.log_step);
        // Compared while still a double, so a position beyond the table is never cast.
        if (position > 1) k = position < table.last_row() ? static_cast<int>(position) : table.last_row();
    }
    return std::min(k, table.last_row());
}

}  // namespace vandra
