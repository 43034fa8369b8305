/*
 * Supplies the resistances and a convenience form of the layer calculation, which derives the air
 * terms and the absorbed share itself before handing over to the inline form.
 */
#include "vertical/penman_monteith.h"

#include <algorithm>
#include <cmath>

#include "vertical/vapour_pressure.h"

namespace vandra {

double roughness_term(double roughness_length) {
    if (roughness_length > 2.0) return 25.0;
    // At a length of 2 this gives about 25.02, so switching to 25 above it leaves almost no step.
    const double l = std::log(20.0 / roughness_length);
    return 4.72 * l * l;
}

double top_aerodynamic_resistance(double roughness_length, double wind_speed) {
    return top_aerodynamic_resistance_of(roughness_term(roughness_length), wind_speed);
}

double lower_aerodynamic_resistance(double top_resistance, double increment, double leaf_area_above) {
    return top_resistance + increment * leaf_area_above;
}

double canopy_resistance(bool day, double leaf_area_index, double coverage, double leaf_resistance) {
    if (leaf_area_index <= 0.0 || coverage <= 0.0) return leaf_resistance > 0.0 ? 2500.0 : 0.0;
    if (leaf_resistance <= 0.0) return 0.0;
    const double cover = leaf_area_index * coverage;
    // The returns above keep out a cover of 0, which would make the divisor 0; rs 100 and cover 2
    // give 100 / 0.64 = 156.25.
    if (day) return leaf_resistance / (1.0 - std::pow(0.6, cover));
    return 1.0 / (0.0004 * cover);
}

penman_monteith_fluxes penman_monteith_layer(const penman_monteith_inputs& in) {
    return penman_monteith_layer(in, air_of_part(in.temperature, in.air_pressure),
                                 absorbed_share(in.extinction, in.leaf_area_index));
}

}  // namespace vandra
