#pragma once
// The water of one reservoir over one step: what it holds, gains and gives.
// Every withdrawal is limited to the volume held at the moment it is taken,
// so the amounts reported are the amounts taken, and the balance
// inflow + precipitation + groundwater - outflow - evaporation - abstraction
// - irrigation - change of volume closes.

#include <vector>

namespace vandra {

struct reservoir_step_input {
    double volume = 0;         // m^3 at the start of the step
    double inflow = 0;         // m^3/s
    double precipitation = 0;  // m^3 on the lake ("real_transpiration0" gives the evaporation)
    double groundwater = 0;    // m^3, exchange with the ground below (negative: loss)
    double evaporation = 0;    // m^3 asked
    double irrigation = 0;     // m^3 asked
    double abstraction = 0;    // m^3 asked
    std::vector<double> rule_flows;  // m^3/s asked by abstractions that draw on the reservoir's rule
    double release = 0;        // m^3/s asked by the release rule
    double step_seconds = 0;   // > 0
    // false in the routing's initialisation: nothing is added or taken and
    // the volume stays; only the release, cut to the volume over the step, is given.
    bool dated = true;
};

struct reservoir_step_result {
    double volume = 0;       // m^3 at the end
    double inflow = 0;       // m^3 counted (0 without a date)
    double precipitation = 0, groundwater = 0, evaporation = 0;  // m^3 taken
    double irrigation = 0;   // m^3 taken
    double abstraction = 0;  // m^3 taken, the rule abstractions included
    double asked_abstraction_taken = 0;  // m^3 of in.abstraction taken
    std::vector<double> rule_flows;  // m^3/s taken per rule abstraction
    double release = 0;      // m^3/s released
    double outflow = 0;      // m^3 released
    double change = 0;       // volume at the end minus at the start
    double error = 0;        // m^3, the balance left over (rounding only)
};

// Adds the volumes and amounts of t (not the rule flows or the release rate):
// the terms of several reservoirs or steps together.
reservoir_step_result& operator+=(reservoir_step_result& sum, const reservoir_step_result& t);

// Gains of the lake first, then evaporation, irrigation, abstraction and the
// rule abstractions from what is held; then the inflow; the release last,
// cut to what is then held.
reservoir_step_result reservoir_step(const reservoir_step_input& in);

// (a*|wa| + b*|wb|) / (|wa| + |wb|); 0 when both weights are 0.
double mix_weighted(double a, double b, double wa, double wb);

}  // namespace vandra
