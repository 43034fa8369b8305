#pragma once
// The release of a reservoir over one step by its rule table
// ("[abstraction_rule_reservoir_%d]", read as the abstraction rule tables),
// followed in sub-steps of dTmin seconds during which the abstractions that
// draw on the reservoir take their water.  Above the table's top volume a
// reservoir passes its inflow whatever the rule's window.

#include <functional>
#include <vector>

#include "routing/abstraction_rules.h"
#include "routing/step_date.h"

namespace vandra {

// Flow in m^3/s an abstraction asks at a volume in m^3.
using reservoir_demand = std::function<double(double volume)>;

struct reservoir_release {
    double release = 0;         // mean of the step, m^3/s
    std::vector<double> flows;  // per demand, mean of the step, m^3/s
};

// volume in m^3, inflow in m^3/s, dt in minutes, dt_min in seconds (> 0).
// A date with month 0 (the routing's initialisation) never activates the rule.
reservoir_release compute_release(const rule_table& rules, double volume, double inflow, double dt, double dt_min,
                                  const step_date& date, const std::vector<reservoir_demand>& demands);

}  // namespace vandra
