#pragma once
// The release of a reservoir over one step by its rule table
// ("[abstraction_rule_reservoir_%d]", read as the abstraction rule tables),
// followed in sub-steps of dTmin seconds during which the abstractions that
// draw on the reservoir take their water.  Above the table's top volume a
// reservoir passes its inflow whatever the rule's window; a lake there
// releases what the table gives extrapolated beyond its top, and at least its
// inflow once it stands more than 0.5 m above its spill level.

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

// What a lake adds to the release above the table.
struct lake_spill {
    std::function<double(double volume)> level;  // m a.s.l. for a volume in m^3
    double spill_level = 0;                       // m a.s.l.
};

// volume in m^3, inflow in m^3/s, dt in minutes, dt_min in seconds (> 0).
// A date with month 0 (the routing's initialisation) never activates the rule.
// lake: none for a reservoir that is not a lake.
reservoir_release compute_release(const rule_table& rules, double volume, double inflow, double dt, double dt_min,
                                  const step_date& date, const std::vector<reservoir_demand>& demands,
                                  const lake_spill* lake = nullptr);

}  // namespace vandra
