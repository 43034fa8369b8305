#pragma once
// Moist-air quantities the evapotranspiration formulas share: the saturation
// vapour pressure over water and the slope of its curve, the psychrometric
// constant, the air pressure of the standard atmosphere at a height and the
// latent heat of vaporisation.  Temperatures in °C, pressures in hPa.
//
// The slope uses 17.26 where the saturation pressure uses 17.269: the two
// stay as the model has always had them, so results do not shift.
//
// Inline: the cell loops call them for every cell and part of a step.

#include <cmath>

namespace vandra {

// 6.1078 · exp(17.269·T / (237.3 + T)), hPa.
inline double saturation_vapour_pressure(double temperature) {
    return 6.1078 * std::exp(17.269 * temperature / (237.3 + temperature));
}
// 25029 · exp(17.26·T / (237.3 + T)) / (237.3 + T)², hPa/K.
inline double saturation_vapour_pressure_slope(double temperature) {
    const double t = 237.3 + temperature;
    return 25029.0 * std::exp(17.26 * temperature / t) / (t * t);
}
// 1.6158 · p / (2500.8 − 2.372·T), hPa/K: cp·p / (0.622·λ) with λ in kJ/kg.
inline double psychrometric_constant(double air_pressure, double temperature) {
    return 1.6158 * air_pressure / (2500.8 - 2.372 * temperature);
}
// 1013 · exp(−z / (7991 + 29.33·T)), hPa, z in metres.
inline double barometric_air_pressure(double elevation, double temperature) {
    return 1013.0 * std::exp(-elevation / (7991.0 + 29.33 * temperature));
}
// 694.67 − 0.6589·T: the energy that evaporates 1 mm, Wh/m².
inline double latent_heat_per_mm(double temperature) { return 694.67 - 0.6589 * temperature; }

}  // namespace vandra
