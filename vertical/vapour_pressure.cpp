/*
 * Evaluates closed formulas for moist air from temperature, pressure and height, without state or
 * range checks. The saturation formulas divide by 237.3 + temperature, so the temperature has to
 * stay above -237.3; at 0 the pressure is 6.1078.
 */
#include "vertical/vapour_pressure.h"

#include <cmath>

namespace vandra {

double saturation_vapour_pressure(double temperature) {
    return 6.1078 * std::exp(17.269 * temperature / (237.3 + temperature));
}

double saturation_vapour_pressure_slope(double temperature) {
    const double t = 237.3 + temperature;
    return 25029.0 * std::exp(17.26 * temperature / t) / (t * t);
}

double psychrometric_constant(double air_pressure, double temperature) {
    return 1.6158 * air_pressure / (2500.8 - 2.372 * temperature);
}

double barometric_air_pressure(double elevation, double temperature) {
    return 1013.0 * std::exp(-elevation / (7991.0 + 29.33 * temperature));
}

double latent_heat_per_mm(double temperature) { return 694.67 - 0.6589 * temperature; }

}  // namespace vandra
