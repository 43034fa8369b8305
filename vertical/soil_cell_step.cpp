/*
 * Converts parameters to the mm and per-step units of the inline soil step, and works out a cell's
 * stored water, saturated state and slope stability.
 */
#include "vertical/soil_cell_step.h"

#include <algorithm>
#include <cmath>

namespace vandra {

soil_cell_state saturated_cell_state() {
    soil_cell_state s;
    s.SB = 1;
    s.SUZ = 0;
    s.SIF = 0;
    s.SBia = 1;
    s.nFKia = 1;
    s.SSP = 1;
    s.SBold = 1;
    return s;
}

double cell_water(const soil_cell_state& s, double nFK) {
    // The inactive term is a shortfall while SBia is below 1: 0.8 of 50 mm counts as -10 mm.
    return (nFK > 0 ? s.SB * nFK : 0) + s.SUZ + s.SIF + (s.SBia - 1) * s.nFKia;
}

double soil_stability_index(double SD, double drainable_porosity, double D, double rho, double slope_degrees,
                            double phi, double c_root, double c_soil) {
    constexpr double pi = 3.14159265359;
    // SD in mm becomes metres of drained depth: 200 mm at porosity 0.2 is 1 m, leaving h = 2 of D
    // = 3.
    const double h = SD < 0 || drainable_porosity <= 0 ? 0 : std::min(D, std::max(0.0, D - SD / 1000 / drainable_porosity));
    const double beta = pi * slope_degrees / 180;
    if (!(D > 0 && rho > 0 && beta > 0 && beta < 1.570796326795)) return -1;
    return (std::cos(beta) * (1 - (h / D) * 999.7 / rho) * std::tan(phi) + (c_root + c_soil) / (9.81 * D * rho)) /
           std::sin(beta);
}

namespace soil_conversion {

double recession_m(double metres) { return metres * 1000; }
double recession_minutes(double hours) { return hours >= 0.001 ? hours * 60 : 60; }
double storage_factor(double hours, double dt) { return std::exp(-dt / recession_minutes(hours)); }
double per_step_alpha(double alpha, double dt) { return alpha * dt / 60; }
// A threshold of 10 for one hour becomes about 6.6 at dt = 30, more than half.
double per_step_threshold(double pgrenz, double dt) { return pgrenz * std::pow(dt / 60, 0.6); }
double conductivity_per_step(double metres_per_second, double dt) { return metres_per_second * dt * 60000; }
double baseflow_at_zero_deficit(double Tkorr, double mean_lambda, double dt) {
    // The logarithm needs dt and Tkorr above 0.
    return std::exp(std::log(6e7 * dt * Tkorr) - mean_lambda);
}

}  // namespace soil_conversion

}  // namespace vandra
