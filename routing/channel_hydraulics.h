#pragma once
// Hydraulics of one routing channel: a rectangular mean channel with flood
// plains on both sides, each with its own width and Manning-Strickler
// coefficient.  From these the channel's water level-discharge table is built
// once: for a logarithmic series of specific discharges the depths, the
// velocities, the travel time and the share of the discharge on the flood
// plain.  The routing looks the table up with the discharge of each step.

#include <functional>
#include <string>
#include <vector>

namespace vandra {

// The ten values of a channel line, in their order on the line.
struct channel_parameters {
    double storage_mean = 0;   // h
    double storage_flood = 0;  // h
    double width_mean = 0;     // m
    double width_flood = 0;    // m, both flood plains together
    double depth_mean = 0;     // m, bank-full depth of the mean channel
    double manning_mean = 0;   // m^(1/3)/s
    double manning_flood = 0;  // m^(1/3)/s
    double slope = 0;          // 1/1
    double length = 0;         // m
    double area = 0;           // km^2, catchment of the channel's upstream end
};

// Values not above 0 take their defaults (storage constants 0.01 h, widths
// and depth 0.1 m, Manning coefficients 1, length 1 m, area 1e-6 km^2); the
// slope stays as given (see root_of_slope).
channel_parameters with_defaults(const channel_parameters& p);
// The root of the slope as the table uses it: 0.0316 for a slope not above 0.
double root_of_slope(double slope);

// Velocity in a rectangular channel for a discharge: a fixed-point iteration
// of Manning-Strickler, v = k * R^0.66667 * sqrt(I), from the velocity v
// passed in, until the velocity changes by at most tolerance or after
// limit passes.  depth and radius get the water depth and the hydraulic
// radius of the last pass.
double solve_velocity(double discharge, double width, double& depth, double& radius, double velocity, double manning,
                      double root_slope, double tolerance, int limit);

// The solver the table uses (the routing element can put its own in place).
using velocity_solver = std::function<double(double discharge, double width, double& depth, double& radius,
                                             double velocity, double manning, double root_slope, double tolerance,
                                             int limit)>;

struct wq_row {
    double q_specific = 0;  // l/s/km^2
    double q_mm = 0;        // mm per time step
    double Q = 0;           // m^3/s over the channel's catchment
    double v = 0, vm = 0, vf = 0;  // m/s: discharge-weighted mean, mean channel, flood plain
    double t = 0;                  // h, travel time through the channel
    double Rm = 0, Rf = 0;         // m, hydraulic radii
    double dm = 0, df = 0;         // m, water depths
    int delay = 0;                 // sub-intervals per sub-channel
    double flood_share = 0;        // Qf / Q
};

// The table of one channel: rows 1..intervals+1 (row 0 holds nothing),
// row 1 at the minimum specific discharge.
struct wq_table {
    std::vector<wq_row> rows;
    int intervals = 0;
    double q_min = 0, q_max = 0;
    double log_step = 0;  // ln(q_max / q_min) / intervals
    int sub_intervals = 1;
    int sub_channels = 1;
    int max_delay = 0;    // largest delay of any row
    int line_length = 0;  // positions of one sub-channel's stretch: max_delay + sub_intervals
    int storage_elements = 0;  // line_length * sub_channels

    int last_row() const { return intervals + 1; }
};

// Why a table could not be built (the routing reports it as an allocation failure).
struct wq_table_fault {
    std::string what;
};

// Builds the table of a channel whose parameters have their defaults
// applied.  q_min and q_max in l/s/km^2 (0 < q_min < q_max), intervals >= 1,
// time step dt in minutes, sub_intervals >= 1.  A channel whose travel time
// or stretch cannot be counted throws wq_table_fault.
wq_table build_wq_table(const channel_parameters& p, double q_min, double q_max, int intervals, double dt,
                        int sub_intervals, const velocity_solver& solve);

// The row of a discharge x in mm per step: the row with the largest table
// value below it, 1 below the minimum (a discharge of 0 counts as 1e-7
// l/s/km^2), the last row above the maximum.
int table_row(const wq_table& table, double x_mm, double dt);

// Discharge conversions over an area in km^2 with the time step dt in minutes.
inline double m3s_to_mm(double Q, double area, double dt) { return (Q * 0.06) * dt / area; }
inline double mm_to_m3s(double q, double area, double dt) { return q * area * 16.6666667 / dt; }
// mm per step to l/s/km^2 and back.
inline double mm_to_specific(double x, double dt) { return x * (16666.668 / dt); }
inline double specific_to_mm(double q, double dt) { return q * 0.0036 * dt / 60; }

}  // namespace vandra
