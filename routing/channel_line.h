#pragma once
// The routing of one channel through one time step: a translation (a delay
// line) followed by two parallel linear storages, the mean channel and the
// flood plain.  A channel is cut into sub-channels in series (see
// channel_hydraulics.h) and the step into s sub-intervals; the routing works
// on series of s values in mm per time step.
//
// Delay line of a channel: positions 1..storage_elements + s of its flow
// array (position 0 unused).  Sub-channel j (1..N) owns the stretch
// (j-1)*L + 1 .. (j-1)*L + L + s with L = line_length = largest delay + s,
// so every row of the table fits; neighbouring stretches share s positions,
// which hold the sub-channel's outflow of the step and are read by it before
// the sub-channel upstream writes there.  Positions (j-1)*L + s + 1 up to the
// chain end hold the water still in the line.
//
// Water is kept when the delay changes between steps: when it shrinks, the
// new values are added onto the stored ones they fall on, and the chain end
// stays behind the last stored value; when it grows by g sub-intervals, the
// step's input is spread evenly over the g positions of the gap and its own
// s positions.  The storages carry their outflow and the flood plain's part
// of it from one sub-interval to the next, so each storage holds
// k / (1 - k) times its own outflow.

#include <span>
#include <vector>

#include "routing/channel_hydraulics.h"

namespace vandra {

struct sub_channel_state {
    int chain_end = 0;          // last position of the stretch that holds water in the line
    double flood_share = 0;     // share of the flood plain in the last outflow
    std::vector<double> outflow;  // sub-intervals 1..s of the last step (0 and s+1 unused)
};

struct channel_state {
    std::vector<sub_channel_state> sub;  // 1..N (0 unused)
};

// Recession factors of the two storages for one sub-interval of dt / s minutes.
double recession_factor(double storage_constant_hours, double dt, int sub_intervals);

// Sets the state for a constant discharge x (mm per step): outflows x, the
// chain end after the delay of x's row, the flood-plain share of that row.
void init_channel_state(channel_state& state, const wq_table& table, double x, double dt);

// Routes the series series[1..s] (mm per step) through the channel; on return
// series[1..s] is the channel's outflow.  line is the channel's flow array.
// kh, kv: recession factors of mean channel and flood plain.
void route_channel(const wq_table& table, double kh, double kv, double dt, std::span<double> line,
                   channel_state& state, std::vector<double>& series);

// Water in the channel (mm per step times steps, i.e. mm over the area the
// values refer to): in the delay line and in both storages.
double channel_content(const wq_table& table, double kh, double kv, std::span<const double> line,
                       const channel_state& state);

}  // namespace vandra
