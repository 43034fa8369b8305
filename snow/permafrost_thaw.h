#pragma once
// The thaw depth of permafrost ground: from the time the ground has been
// free of snow it thaws as α·√t (t in days, depth in m), and a snow cover
// that lasts long enough freezes it again.  Pure functions; the snow model
// keeps the grids.

namespace vandra {

struct permafrost_settings {
    double min_snow_age_refreeze = 0;  // days of continuous cover after which the ground is frozen again
    double max_swe_snow_free = 0;      // largest snow water equivalent (mm) that still counts as snow-free
};

struct permafrost_state {
    double snow_cover_days = 0;  // of continuous snow cover
    double snow_free_days = 0;   // since the ground last refroze
    double thaw_depth = 0;       // m
};

// One step of 1/steps_per_day days with the cell's snow water equivalent swe
// (mm) at its end and thaw coefficient alpha (m per √day).
permafrost_state thaw_step(const permafrost_settings& s, permafrost_state state, double alpha, double swe,
                           double steps_per_day);

// The rooting depth of the first land-use layer: the land use's, but no
// deeper than the ground has thawed.
inline double thaw_limited_root_depth(double landuse_root_depth, double thaw_depth) {
    return thaw_depth < landuse_root_depth ? thaw_depth : landuse_root_depth;
}

}  // namespace vandra
