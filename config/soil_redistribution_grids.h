#pragma once
// The four grids of the soil model that follow a change of the deepest root
// of a cell.  The soil model owns them; the configuration's daily land-use
// update writes them when it moves soil water between the root zone and the
// layer below (config/landuse_parameters.cpp).

namespace vandra {

struct soil_redistribution_grids {
    double** root_zone_ratio = nullptr;  // set to the root zone's new ratio
    double** root_zone_share = nullptr;  // its deficit (1 - value) keeps its amount when the root zone changes
    double** lower_depth = nullptr;      // depth of the layer below the root zone; gives or takes the difference
    double** lower_ratio = nullptr;      // ratio of the layer below

    // The redistribution runs only with all four grids.
    bool complete() const {
        return root_zone_ratio != nullptr && root_zone_share != nullptr && lower_depth != nullptr &&
               lower_ratio != nullptr;
    }
};

}  // namespace vandra
