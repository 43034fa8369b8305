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
double top_layer_energy(const top_layer_radiation& radiation, double temperature, double vapour_pressure);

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
part_air air_of_part(double temperature, double air_pressure);
// The share of the energy offered that the leaves take: 1 − exp(−k·LAI).
double absorbed_share(double extinction, double leaf_area_index);

// Am = c·R·(1 − exp(−k·LAI)) is the layer's energy; D = Δ/γ;
// Ea = b·Δt·60·0.216876·max(es − e, 0) / ((T + 273.15)·ra), the vapour taken
// away by the air.  Transpiration (D·Am + Ea) / (D + 1 + rc/ra), interception
// with ri, the soil (bottom layer) (D·Rleft + Ea) / (D + 1 + rse/ra).  Open
// water evaporates Am and the rest together through rc and gives no
// interception or soil evaporation.
penman_monteith_fluxes penman_monteith_layer(const penman_monteith_inputs& in);
// The same with the part's air and the layer's absorbed share given (a cell
// computes them once for all its layers and both parts).
penman_monteith_fluxes penman_monteith_layer(const penman_monteith_inputs& in, const part_air& air, double absorbed);

}  // namespace vandra
