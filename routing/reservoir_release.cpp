#include "routing/reservoir_release.h"

#include <algorithm>
#include <cmath>

namespace vandra {

namespace {

// The release of a volume-indexed table above its top row: the last row's
// value with the slope of the last segment, blended as the table is.
double above_the_table(const rule_table& r, const table_blend& b, double f) {
    const auto t = static_cast<std::size_t>(b.t);
    const auto N = static_cast<std::size_t>(r.rows);
    const auto extrapolated = [&](std::size_t k) {
        const double slope = N >= 2 ? r.s[k][N - 1] : 0.0;
        return r.y[k][N] + slope * (f - r.x[N]);
    };
    double l = extrapolated(t);
    if (t >= 2) l = b.g * l + (1 - b.g) * extrapolated(t - 1);
    return l;
}

}  // namespace

reservoir_release compute_release(const rule_table& rules, double volume, double inflow, double dt, double dt_min,
                                  const step_date& date, const std::vector<reservoir_demand>& demands,
                                  const lake_spill* lake) {
    reservoir_release out;
    out.flows.assign(demands.size(), 0.0);
    const double step = 60 * dt;
    // A sub-step longer than the step would leave no sub-step at all and the
    // reservoir would never release: it is cut to the step.
    dt_min = std::min(dt_min, step);
    const auto m = static_cast<long long>(std::floor(step / dt_min));
    if (m <= 0) return out;

    const table_blend b = blend_of(rules, day_of_year(date.month, date.day));
    const auto t = static_cast<std::size_t>(b.t);
    const bool active = date.month >= 1 && in_window(rules, b.t, date, true);
    const double top = rules.x[static_cast<std::size_t>(rules.rows)];
    std::vector<double> taken(demands.size(), 0.0);
    double v = volume;
    for (long long k = 0; k < m; ++k) {
        const double f = v + inflow * dt_min;
        double q = 0;
        if (!rules.flow_indexed && f > top) {
            q = inflow;
            if (lake != nullptr) {
                q = above_the_table(rules, b, f);
                if (lake->level && lake->level(f) > lake->spill_level + 0.5) q = std::max(q, inflow);
            }
        } else if (active)
            q = table_value(rules, b, f);
        if (rules.cap[t] > 0) q = std::min(q, rules.cap[t]);
        v = f - q * dt_min;
        if (v < 0) {
            q += v / dt_min;
            v = 0;
        }
        out.release += std::max(q, 0.0) / static_cast<double>(m);
        for (std::size_t i = 0; i < demands.size(); ++i) {
            const double got = std::min(std::max(demands[i](v), 0.0) * dt_min, v);
            v -= got;
            taken[i] += got;
        }
    }
    for (std::size_t i = 0; i < demands.size(); ++i) out.flows[i] = taken[i] / step;
    return out;
}

}  // namespace vandra
