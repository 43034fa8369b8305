#pragma once
// Penman-Monteith for one vegetation layer of a cell and one part of the step
// (the daylit or the dark part).  Amounts of water in mm per step, energy in
// mm of evaporated water, resistances in s/m, temperatures in °C, vapour
// pressures in hPa.
//
// The layers of a cell are computed from the top down: the top layer turns the
// radiation into the energy of the part and fixes the aerodynamic resistance;
// every layer takes its share of the energy and leaves the rest to the layers
// below, and the bottom layer's rest reaches the soil.
//
// What the cell loop calls for every cell and part is inline.

#include <algorithm>
#include <cmath>

#include "vertical/vapour_pressure.h"

namespace vandra {

// Aerodynamic resistance of the top layer: 25 / (1 + 0.54·u) for a roughness
// length above 2 m, else 4.72 · ln²(20 / z0) / (1 + 0.54·u).
double top_aerodynamic_resistance(double roughness_length, double wind_speed);
// Its numerator, which depends on the roughness alone (cells of one land use
// share it): 25 above 2 m, else 4.72 · ln²(20 / z0).
double roughness_term(double roughness_length);
// The top layer's resistance from that numerator.
inline double top_aerodynamic_resistance_of(double roughness_term_value, double wind_speed) {
    return roughness_term_value / (1.0 + 0.54 * wind_speed);
}
// A lower layer: the top layer's plus increment · (leaf area above).
double lower_aerodynamic_resistance(double top_resistance, double increment, double leaf_area_above);

// Surface resistance of the canopy.  By day (and on open water) the leaf
// resistance rs spread over the canopy: rs / (1 − 0.6^(LAI·c)); by night
// 2500 / (LAI·c).  No leaves (LAI or c not above 0): 2500 when rs > 0;
// rs not above 0: 0.
double canopy_resistance(bool day, double leaf_area_index, double coverage, double leaf_resistance);

// What the top layer offers in a part of the step, mm.
struct top_layer_radiation {
    bool net_radiation_given = false;
    double net_radiation = 0;    // Wh/m² per step, when given (the same for both parts)
    bool day = true;
    double absorbed_shortwave = 0;  // Wh/m² per step (Rsn), by day
    double relative_sunshine = 0;   // s, 0..1
    double diffuse_share = 0;       // C0
    double step_hours = 0;
    double share = 0;               // of the step that this part covers
};
// net radiation given: RN / λ.  Otherwise the net long-wave loss
// Rnl = σ·Δh·b·(T + 273.15)⁴·(0.48 − 0.065·√e)·(C0 + (1 − C0)·s), and by day
// 0.9·(Rsn − Rnl) / λ, by night −Rnl / λ.
inline double top_layer_energy(const top_layer_radiation& r, double temperature, double vapour_pressure) {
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

struct penman_monteith_inputs {
    double temperature = 0;
    double share = 0;              // of the step that this part covers (b)
    double step_minutes = 0;
    double vapour_pressure = 0;    // e
    double air_pressure = 1013;    // p
    double energy = 0;             // R offered to the layer
    double leaf_area_index = 0;
    double coverage = 0;           // vegetation coverage degree c
    double extinction = 0.3;       // light extinction k
    double aerodynamic = 0;        // ra
    double canopy = 0;             // rc
    double interception = 0;       // ri
    double soil = 0;               // rse, used by the bottom layer
    bool bottom = true;
    bool open_water = false;       // a lake cell's bottom layer
};

struct penman_monteith_fluxes {
    double transpiration = 0;
    double interception = 0;
    double soil_evaporation = 0;   // bottom layer only
    double energy_left = 0;        // for the layers below: max(R − Am, 0)
};

// What the air of a part of the step is for every layer of a cell: the
// saturation vapour pressure es and D = Δ/γ.
struct part_air {
    double saturation = 0;
    double slope_ratio = 0;
};
inline part_air air_of_part(double temperature, double air_pressure) {
    return {saturation_vapour_pressure(temperature),
            saturation_vapour_pressure_slope(temperature) / psychrometric_constant(air_pressure, temperature)};
}
// The share of the energy offered that the leaves take: 1 − exp(−k·LAI).
inline double absorbed_share(double extinction, double leaf_area_index) {
    return 1.0 - std::exp(-extinction * leaf_area_index);
}

// Am = c·R·(1 − exp(−k·LAI)) is the layer's energy; D = Δ/γ;
// Ea = b·Δt·60·0.216876·max(es − e, 0) / ((T + 273.15)·ra), the vapour taken
// away by the air.  Transpiration (D·Am + Ea) / (D + 1 + rc/ra), interception
// with ri, the soil (bottom layer) (D·Rleft + Ea) / (D + 1 + rse/ra).  Open
// water evaporates Am and the rest together through rc and gives no
// interception or soil evaporation.
penman_monteith_fluxes penman_monteith_layer(const penman_monteith_inputs& in);
// The same with the part's air and the layer's absorbed share given (a cell
// computes them once for all its layers and both parts).
inline penman_monteith_fluxes penman_monteith_layer(const penman_monteith_inputs& in, const part_air& moist,
                                                    double absorbed) {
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
