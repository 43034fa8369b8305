/*
 * Routes glacier melt through three linear storages and carries their water over a change of
 * glacierized area. The storages work per glacierized area, so melt is divided by the share q on
 * the way in and runoff multiplied by it on the way out. The negated tests on q make NaN count as
 * no glacier.
 */
#include "snow/glacier_storage.h"

#include <cmath>

namespace vandra {

double recession_factor(double k) { return k > 0 ? std::exp(-1.0 / k) : 0.0; }

double linear_storage_step(double outflow, double inflow, double e) { return outflow * e + (1.0 - e) * inflow; }

// A pass-through (e = 0) holds nothing; Q = 4 with e = 0.5 holds 4.
double linear_storage_volume(double outflow, double e) { return e > 0 ? outflow * e / (1.0 - e) : 0.0; }

double glacier_storage_step(glacier_storage& storage, const glacier_melt_means& melt, double q,
                            const glacier_recession& e) {
    if (!(q > 0)) {
        storage = glacier_storage{};
        return 0.0;
    }
    storage.ice = linear_storage_step(storage.ice, melt.ice / q, e.ice);
    storage.firn = linear_storage_step(storage.firn, melt.firn / q, e.firn);
    storage.snow = linear_storage_step(storage.snow, melt.snow / q, e.snow);
    return q * (storage.ice + storage.firn + storage.snow);
}

double carry_glacier_storage(glacier_storage& storage, const glacier_recession& e, double q_old, double q_new) {
    if (!(q_old > 0)) q_old = 0;
    if (q_new > 0) {
        // Going from 0.2 to 0.4 halves each outflow: 3 becomes 1.5, and 0.2·3 = 0.4·1.5.
        const double scale = q_old / q_new;
        storage.ice *= scale;
        storage.firn *= scale;
        storage.snow *= scale;
        return 0.0;
    }
    // Must be worked out before the reset below clears the outflows.
    const double held = q_old * (linear_storage_volume(storage.ice, e.ice) +
                                 linear_storage_volume(storage.firn, e.firn) +
                                 linear_storage_volume(storage.snow, e.snow));
    storage = glacier_storage{};
    return held;
}

}  // namespace vandra
