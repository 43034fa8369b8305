#pragma once
// Hydraulic look-up tables of the soil layers: van Genuchten water retention
// and Mualem relative conductivity at fixed suction steps, so that water
// content, suction and relative conductivity are found by table look-up; and
// the frozen-soil operations on the frost tables of a layer.
//
// Effective saturation Se(h) = (1 / (1 + (alpha h)^n))^m, water content
// theta(h) = theta_r + (theta_s - theta_r) Se(h), relative conductivity
// Kr(h) = Se^tau (1 - (1 - Se^(1/m))^m)^2.  Rows descend in water content
// with growing index; look-ups bisect over elements 1..30 and interpolate
// linearly.  The look-ups only read the entry.

#include <array>
#include <span>

#include "tables/soil_entry.h"

namespace vandra {

inline constexpr int hydraulic_points = 30;

// Suction steps in m, elements 1..30 (element 0 holds no value).
inline constexpr std::array<double, hydraulic_points + 1> suctionSteps{
    0.0,   0.0,  0.0005, 0.001, 0.002, 0.005, 0.007, 0.01, 0.02, 0.03, 0.05,
    0.07,  0.1,  0.15,   0.2,   0.3,   0.4,   0.6,   0.8,  1.2,  1.6,  2.6,
    3.45,  6.9,  20.0,   35.0,  50.0,  75.0,  100.0, 125.0, 150.0};

// Fills the four hydraulic rows of a layer from its van Genuchten and Mualem
// parameters; contentPoints and suctionPoints (at most 30) give the row sizes.
void buildHydraulicTables(soil_entry& e, int layer);

// Water content at a suction (m); theta_s for a negative suction, theta_r at
// and beyond the last step.
double contentAtSuction(const soil_entry& e, int layer, double suction);
// Suction (m) at a water content: 0 at and above the content of the first
// step, the last step (150 m) at and below theta_r.
double suctionAtContent(const soil_entry& e, int layer, double content);
// Relative conductivity at a water content limited to `bound`: 1 at and above
// the first step, 0 below theta_r.
double relConductivityAtContent(const soil_entry& e, int layer, double bound, double content);

// Allocates the three frost rows (frostPoints + 1 values) of a layer.
void makeFrostRows(soil_entry& e, int layer);
// Fills the frozen-share and slope rows of a layer over the temperatures 0 ..
// frostMinTemperature for the temperature scale s.  The depth row keeps only
// its element 0 (|frostMinTemperature|); its further values are not derived.
void buildFrostTables(soil_entry& e, int layer, double scale);
// |depth row| interpolated at the relative position x (0..1) of the row.
double frostTableValue(const soil_entry& e, int layer, double x);

// Per-layer operations over the layers 1..L; every array has L+1 elements.
// Unfrozen share of the water (1 above 0 degrees C, 0 at and below the lowest
// frost temperature).
void unfrozenShare(const soil_entry& e, std::span<double> result, std::span<const double> temperature,
                   std::span<const double> content);
// The same steps on the slope row (0 where the share is 1).
void unfrozenWaterContent(const soil_entry& e, std::span<double> result, std::span<const double> temperature,
                          std::span<const double> content);
// Conductivity of partly frozen soil: ksat without a share array; otherwise
// with w = content / reference limited to 0.001..1 (1 for a reference that is
// not positive while content is) and K = ksat Kr(content),
// exp((1 - (1 - share) w) ln max(K, 1e-23) + w (1 - share) logKMinFrozen).
void frozenConductivity(const soil_entry& e, std::span<double> result, const double* share,
                        std::span<const double> content, std::span<const double> reference);
// Heat capacity of each layer: DryDensity DryHeatCapacity + (share c + f (1 -
// share)) (factor b) + addend, with f = e below -20 degrees C, d from 0 on and
// linear in between.
void layerHeatCapacity(const soil_entry& e, std::span<double> result, std::span<const double> temperature,
                       std::span<const double> share, std::span<const double> addend,
                       std::span<const double> factor, double b, double c, double d, double e_value);

}  // namespace vandra
