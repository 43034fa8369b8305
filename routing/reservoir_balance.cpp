/*
 * Settles the water of a reservoir for one step by passing a running volume through gains and
 * withdrawals in a fixed order. Withdrawals go through one helper that lowers the volume and
 * returns what was really taken, so the result reports amounts that the balance can close on.
 * Rates in m^3/s are turned into volumes with the step length and back again for the result.
 */
#include "routing/reservoir_balance.h"

#include <algorithm>
#include <cmath>

namespace vandra {

namespace {

// Takes up to asked (not below 0) from held and returns what was taken.
double take(double& held, double asked) {
    // The upper bound is raised to 0 because std::clamp needs its bounds in order; a negative
    // request takes nothing.
    const double t = std::clamp(asked, 0.0, std::max(held, 0.0));
    held -= t;
    return t;
}

}  // namespace

reservoir_step_result reservoir_step(const reservoir_step_input& in) {
    reservoir_step_result r;
    const double s = in.step_seconds;
    double v = std::max(in.volume, 0.0);
    const double start = v;
    r.rule_flows.assign(in.rule_flows.size(), 0.0);
    if (!in.dated) {
        // The volume stays as it is: what flows down only fills the channels below.
        r.release = std::clamp(in.release, 0.0, v / s);
        r.volume = v;
        return r;
    }

    r.precipitation = std::max(in.precipitation, 0.0);
    v += r.precipitation;
    if (in.groundwater >= 0) {
        r.groundwater = in.groundwater;
        v += r.groundwater;
    } else {
        // A loss is limited like a withdrawal: with 3 m^3 held and -5 asked, -3 is reported.
        r.groundwater = -take(v, -in.groundwater);
    }
    r.evaporation = take(v, in.evaporation);
    r.irrigation = take(v, in.irrigation);
    r.abstraction = r.asked_abstraction_taken = take(v, in.abstraction);

    for (std::size_t i = 0; i < in.rule_flows.size(); ++i) {
        const double t = take(v, in.rule_flows[i] * s);
        r.rule_flows[i] = t / s;
        r.abstraction += t;
    }
    // Added after the withdrawals, so only the release can draw on this step's inflow.
    r.inflow = std::max(in.inflow, 0.0) * s;
    v += r.inflow;

    r.outflow = take(v, in.release * s);
    r.release = r.outflow / s;
    r.volume = v;
    r.change = v - start;
    r.error = r.inflow + r.precipitation + r.groundwater - r.outflow - r.evaporation - r.abstraction - r.irrigation -
              r.change;
    return r;
}

double mix_weighted(double a, double b, double wa, double wb) {
    // Only the size of the weights counts: a = 10, b = 20, wa = -1, wb = 3 gives 70 / 4 = 17.5.
    const double w = std::fabs(wa) + std::fabs(wb);
    return w == 0 ? 0.0 : (a * std::fabs(wa) + b * std::fabs(wb)) / w;
}

reservoir_step_result& operator+=(reservoir_step_result& sum, const reservoir_step_result& t) {
    sum.volume += t.volume;
    sum.inflow += t.inflow;
    sum.precipitation += t.precipitation;
    sum.groundwater += t.groundwater;
    sum.evaporation += t.evaporation;
    sum.irrigation += t.irrigation;
    sum.abstraction += t.abstraction;
    sum.asked_abstraction_taken += t.asked_abstraction_taken;
    sum.outflow += t.outflow;
    sum.change += t.change;
    sum.error += t.error;
    return sum;
}

}  // namespace vandra
