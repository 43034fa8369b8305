/*
 * Moves a channel's water through one time step and keeps count of what stays behind.
 * init_channel_state sets up the state from a table row; route_channel then shifts the delay line
 * and runs both storages, and channel_content sums what they hold. The sub-channels pass their
 * water on in place through series: what one leaves there is the input of the next lower index.
 * The caller owns the flow array and must keep it together with the state between steps, since
 * chain_end points into it.
 */
#include "routing/channel_line.h"

#include <algorithm>
#include <cmath>

namespace vandra {

// With dt = 60, 4 sub-intervals and a constant of 0.25 h the exponent is -1, so about 0.368 of a
// storage's outflow carries over to the next sub-interval.
double recession_factor(double storage_constant_hours, double dt, int sub_intervals) {
    const double sub_interval_hours = dt / 60 / sub_intervals;
    return std::exp(-sub_interval_hours / storage_constant_hours);
}

void init_channel_state(channel_state& state, const wq_table& table, double x, double dt) {
    const int s = table.sub_intervals;
    const int r = table_row(table, x, dt);
    const wq_row& row = table.rows[static_cast<std::size_t>(r)];
    state.sub.assign(static_cast<std::size_t>(table.sub_channels) + 1, sub_channel_state{});
    for (int j = 1; j <= table.sub_channels; ++j) {
        sub_channel_state& c = state.sub[static_cast<std::size_t>(j)];
        c.outflow.assign(static_cast<std::size_t>(s) + 2, 0.0);
        for (int k = 1; k <= s; ++k) c.outflow[static_cast<std::size_t>(k)] = x;
        c.flood_share = row.flood_share;
        // The first s positions are the stretch's outflow, followed by one position per
        // sub-interval of delay. Only the state is set here; the flow array is left to the caller.
        c.chain_end = s + (j - 1) * table.line_length + row.delay;
    }
}

void route_channel(const wq_table& table, double kh, double kv, double dt, std::span<double> line,
                   channel_state& state, std::vector<double>& series) {
    const int s = table.sub_intervals;
    const int L = table.line_length;
    for (int j = table.sub_channels; j >= 1; --j) {
        sub_channel_state& c = state.sub[static_cast<std::size_t>(j)];
        const int base = (j - 1) * L;
        const double largest = *std::max_element(series.begin() + 1, series.begin() + 1 + s);
        const int d = table.rows[static_cast<std::size_t>(table_row(table, largest, dt))].delay;
        // With s = 2, base = 0 and an old delay of 1, the chain ends at 3. A delay of 1 writes at
        // 4 and 5, right behind it; a delay of 3 would write at 6 and 7, so the input is spread
        // over 4 to 7.
        const int write_at = base + 1 + s + d;
        const int end = c.chain_end;
        if (end + 1 < write_at) {
            // The delay grew: the input fills the gap and its own positions.
            double total = 0;
            for (int k = 1; k <= s; ++k) total += series[static_cast<std::size_t>(k)];
            const double spread = total / (write_at + s - 1 - end);
            for (int p = end + 1; p <= write_at + s - 1; ++p) line[static_cast<std::size_t>(p)] = spread;
        } else {
            for (int k = 1; k <= s; ++k) {
                const int p = write_at + k - 1;
                if (p <= end)
                    line[static_cast<std::size_t>(p)] += series[static_cast<std::size_t>(k)];
                else
                    line[static_cast<std::size_t>(p)] = series[static_cast<std::size_t>(k)];
            }
        }
        const int new_end = std::max(end, write_at + s - 1);
        // The shift also draws in values from beyond the chain end. They are stale, which is why
        // the branch above assigns past end and adds only up to it.
        for (int p = base + 1; p <= base + L; ++p) line[static_cast<std::size_t>(p)] = line[static_cast<std::size_t>(p + s)];
        c.chain_end = new_end - s;

        // The storages, for the share of the flood plain at this discharge.
        const double out_largest = *std::max_element(line.begin() + base + 1, line.begin() + base + 1 + s);
        const double a = table.rows[static_cast<std::size_t>(table_row(table, out_largest, dt))].flood_share;
        double previous = c.outflow[static_cast<std::size_t>(s)];
        double q = c.flood_share;
        for (int k = 1; k <= s; ++k) {
            const double x = line[static_cast<std::size_t>(base + k)];
            // Each storage keeps its own part of the previous outflow. In a steady state (previous
            // = x, q = a) the two parts sum to x again.
            const double flood = kv * q * previous + (1 - kv) * a * x;
            const double mean = kh * (1 - q) * previous + (1 - kh) * (1 - a) * x;
            const double out = flood + mean;
            series[static_cast<std::size_t>(k)] = out;
            c.outflow[static_cast<std::size_t>(k)] = out;
            previous = out;
            q = out != 0 ? flood / out : a;
        }
        c.flood_share = q;
    }
}

double channel_content(const wq_table& table, double kh, double kv, std::span<const double> line,
                       const channel_state& state) {
    const int s = table.sub_intervals;
    double in_line = 0, stored = 0;
    for (int j = 1; j <= table.sub_channels; ++j) {
        const sub_channel_state& c = state.sub[static_cast<std::size_t>(j)];
        const int base = (j - 1) * table.line_length;
        // The first s positions have already left as outflow and are not counted.
        for (int p = base + s + 1; p <= c.chain_end; ++p) in_line += line[static_cast<std::size_t>(p)];
        const double last = c.outflow[static_cast<std::size_t>(s)];
        stored += kv / (1 - kv) * c.flood_share * last + kh / (1 - kh) * (1 - c.flood_share) * last;
    }
    // Each position and each storage value is one sub-interval of a rate in mm per step.
    return (in_line + stored) / s;
}

}  // namespace vandra
