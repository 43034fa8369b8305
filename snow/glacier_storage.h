#pragma once
// The three linear storages of the glacier melt of a subbasin (ice, firn,
// snow on glaciers), in mm of glacierized area per step.  They keep only
// their outflow Q; with e = exp(−1/k) the stored volume is Q·e/(1 − e), so
// that volume_after = volume_before + inflow − outflow holds each step.

#include "snow/snow_storage_section.h"

namespace vandra {

// e = exp(−1/k) of a recession constant k >= 0 in steps; k = 0 is a
// pass-through (e = 0).  The module refuses k < 0 at set-up.
double recession_factor(double k);

// One step Q = Q·e + (1 − e)·I; returns the new outflow.
double linear_storage_step(double outflow, double inflow, double e);

// Water held by a storage with outflow Q and factor e: Q·e/(1 − e).
double linear_storage_volume(double outflow, double e);

struct glacier_recession {
    double ice = 0, firn = 0, snow = 0;  // factors e of the three storages
};

// The subbasin means of the step (mm over the subbasin area).
struct glacier_melt_means {
    double ice = 0, firn = 0, snow = 0;
};

// One step of the three storages of a subbasin with glacierized share q:
// the inflow is the subbasin mean divided by q.  With q <= 0 all three
// become 0.  Returns the glacier runoff over the subbasin area, q·(Qice +
// Qfirn + Qsnow), in mm.
double glacier_storage_step(glacier_storage& storage, const glacier_melt_means& melt, double q,
                            const glacier_recession& e);

// When the glacierized share of a subbasin changes from q_old to q_new (the
// annual change of extent), the water the three storages hold over the
// subbasin, q·V, stays the same: with q_new > 0 the outflows are scaled by
// q_old/q_new and 0 is returned; with q_new <= 0 the storages become 0 and
// the water they held, q_old·(Vice + Vfirn + Vsnow) in mm over the
// subbasin, is returned for the module to hand on as runoff.
double carry_glacier_storage(glacier_storage& storage, const glacier_recession& e, double q_old, double q_new);

}  // namespace vandra
