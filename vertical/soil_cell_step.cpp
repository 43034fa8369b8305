#include "vertical/soil_cell_step.h"

#include <algorithm>
#include <cmath>

namespace vandra {

soil_cell_result soil_cell_step(const soil_cell_state& state, const soil_cell_inputs& in,
                                const soil_subbasin_parameters& p) {
    soil_cell_result r;
    soil_cell_state s = state;
    const double nFK = in.nFK;
    // Without capacity the soil storage can neither hold nor give water.
    const bool holds_water = nFK > 0;
    if (!holds_water) s.SB = 1;
    double SD = in.SDmean - in.local_term;

    // Reinfiltration from the interflow storage into the soil storage.
    if (p.SHmax > 0.001 && holds_water) {
        const double L = (1 - s.SB) * nFK;
        double R;
        if (s.SIF > L) {
            R = s.SIF > 0 ? p.Rrueck * (s.SIF / p.SHmax) * L : 0;
        } else {
            R = p.Rrueck * s.SIF * (s.SIF / p.SHmax);
        }
        s.SIF -= R;
        s.SB += R / nFK;
    }

    if (in.G > SD) {
        // The saturated zone reaches into the root zone.
        double T = 0;
        if (SD <= 0.1) {
            T = holds_water ? (1 - s.SB) * nFK : 0;
            s.SSP = 1;
        } else {
            const double SSPneu = 1 - SD / in.G;
            if (!holds_water) {
                T = 0;
            } else if (s.SSP >= SSPneu) {
                T = nFK * SSPneu * (s.SBold - s.SB);
            } else {
                const double T1 = s.SSP * nFK * (s.SBold - s.SB);
                T = T1 + ((1 - s.SB) * nFK - T1) * (SSPneu - s.SSP) / (1 - s.SSP);
            }
            s.SSP = SSPneu;
        }
        SD += T;
        if (holds_water) s.SB += T / nFK;
        SD += (1 - s.SBia) * s.nFKia;
        s.nFKia = 0;
        s.SBia = 1;
    } else {
        // The saturated zone lies below the root zone.
        const double SSPneu = in.G > 0 ? 1 - SD / in.G : 1;
        const double q = holds_water ? 1 - s.nFKia / nFK : 1;
        if (SSPneu > q) {
            const double T = (s.nFKia + nFK * SSPneu) * (1 - s.SBia);
            SD += T;
            s.nFKia = -nFK * SSPneu;
        }
        s.SSP = SSPneu;
    }
    r.SD = SD;

    double P = in.P;
    double S = 0;
    if (in.snow_covered && P > 0) {
        S = p.QDsnow * P;
        P -= S;
    }
    r.P_left = P;

    // Macropores take what exceeds the threshold past the soil storage.
    if (!holds_water) {
        s.SUZ += P;
    } else if (P > p.Pgrenz) {
        s.SB += p.Pgrenz / nFK;
        s.SUZ += P - p.Pgrenz;
    } else {
        s.SB += P / nFK;
    }

    if (s.SB > 1) {
        if (s.nFKia < 1) {
            s.SUZ += (s.SB - 1) * nFK;
            s.SB = 1;
        } else {
            s.SBia += (s.SB - 1) * nFK / s.nFKia;
            s.SB = 1;
            if (s.SBia > 1) {
                s.SUZ += (s.SBia - 1) * s.nFKia;
                s.SBia = 1;
                s.nFKia = 0;
            }
        }
    }
    s.SBold = s.SB;

    if (s.SUZ > SD - p.SHmax) {
        if (SD >= p.SHmax) {
            s.SIF += s.SUZ - (SD - p.SHmax);
            s.SUZ = SD - p.SHmax;
        } else {
            s.SIF += s.SUZ;
            s.SUZ = 0;
        }
    }

    double X = 0;
    if (s.SIF > p.SHmax) {
        X = s.SIF - p.SHmax;
        s.SIF = p.SHmax;
    }

    r.QI = s.SIF * (1 - p.interflow_factor);
    s.SIF -= r.QI;
    r.QD = X + S + in.infiltration_excess;

    // Recharge and second baseflow fall off with the same factor of the deficit.
    const double decay = SD >= 0 ? std::exp(-SD / p.m) : 0;
    double QV = SD >= 0 ? in.K * p.Kkorr * decay : in.K * p.Kkorr;
    QV = std::min(QV, s.SUZ);
    s.SUZ -= QV;
    r.QV = QV;

    if (p.second_baseflow) r.QBB = SD >= 0 ? p.alpha * decay : p.alpha;
    r.state = s;
    return r;
}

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
    return (nFK > 0 ? s.SB * nFK : 0) + s.SUZ + s.SIF + (s.SBia - 1) * s.nFKia;
}

double soil_stability_index(double SD, double drainable_porosity, double D, double rho, double slope_degrees,
                            double phi, double c_root, double c_soil) {
    constexpr double pi = 3.14159265359;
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
double per_step_threshold(double pgrenz, double dt) { return pgrenz * std::pow(dt / 60, 0.6); }
double conductivity_per_step(double metres_per_second, double dt) { return metres_per_second * dt * 60000; }
double baseflow_at_zero_deficit(double Tkorr, double mean_lambda, double dt) {
    return std::exp(std::log(6e7 * dt * Tkorr) - mean_lambda);
}

}  // namespace soil_conversion

}  // namespace vandra
