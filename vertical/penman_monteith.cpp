#include "vertical/penman_monteith.h"

#include <algorithm>
#include <cmath>

#include "vertical/vapour_pressure.h"

namespace vandra {

double roughness_term(double roughness_length) {
    if (roughness_length > 2.0) return 25.0;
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
    if (day) return leaf_resistance / (1.0 - std::pow(0.6, cover));
    return 1.0 / (0.0004 * cover);
}

double top_layer_energy(const top_layer_radiation& r, double temperature, double vapour_pressure) {
    const double latent = latent_heat_per_mm(temperature);
    if (r.net_radiation_given) return r.net_radiation / latent;
    const double kelvin = temperature + 273.15;
    const double k2 = kelvin * kelvin;
    const double emission = 0.48 - 0.065 * std::sqrt(std::max(vapour_pressure, 0.0));
    const double clouds = r.diffuse_share + (1.0 - r.diffuse_share) * r.relative_sunshine;
    const double longwave = 5.67e-8 * r.step_hours * r.share * k2 * k2 * emission * clouds;
    if (r.day) return 0.9 * (r.absorbed_shortwave - longwave) / latent;
    return -longwave / latent;
}

part_air air_of_part(double temperature, double air_pressure) {
    return {saturation_vapour_pressure(temperature),
            saturation_vapour_pressure_slope(temperature) / psychrometric_constant(air_pressure, temperature)};
}

double absorbed_share(double extinction, double leaf_area_index) {
    return 1.0 - std::exp(-extinction * leaf_area_index);
}

penman_monteith_fluxes penman_monteith_layer(const penman_monteith_inputs& in) {
    return penman_monteith_layer(in, air_of_part(in.temperature, in.air_pressure),
                                 absorbed_share(in.extinction, in.leaf_area_index));
}

penman_monteith_fluxes penman_monteith_layer(const penman_monteith_inputs& in, const part_air& moist, double absorbed) {
    const double t = in.temperature;
    const double es = moist.saturation;
    const double d = moist.slope_ratio;
    const double taken = in.coverage * in.energy * absorbed;
    const double left = std::max(in.energy - taken, 0.0);
    const double ra = in.aerodynamic;
    const double air = in.share * in.step_minutes * 60.0 * 0.216876 * std::max(es - in.vapour_pressure, 0.0) /
                       ((t + 273.15) * ra);

    penman_monteith_fluxes out;
    out.energy_left = left;
    if (in.open_water) {
        out.transpiration = (d * (taken + left) + air) / (d + 1.0 + in.canopy / ra);
        return out;
    }
    out.transpiration = (d * taken + air) / (d + 1.0 + in.canopy / ra);
    out.interception = (d * taken + air) / (d + 1.0 + in.interception / ra);
    if (in.bottom) out.soil_evaporation = (d * left + air) / (d + 1.0 + in.soil / ra);
    return out;
}

}  // namespace vandra
