#pragma once
// One time step of the soil column of one cell: reinfiltration from the
// interflow storage, the saturated zone in and below the root zone, the
// snowmelt share, macropores, soil and drainage overflow, interflow, direct
// runoff, recharge and the second baseflow.  Pure functions: the module
// (vertical/bodenmodellklasse.h) gathers the cell's grids and its subbasin's
// parameters, calls them and sums the fluxes per subbasin.
//
// Water in mm per step; SB, SBia and SSP relative.  The cell's deficit SD is
// not carried from step to step: it is formed anew from the subbasin's mean
// deficit and the cell's topographic term.

#include <algorithm>
#include <cmath>

namespace vandra {

// The subbasin's parameters as the module stores them (after conversion).
struct soil_subbasin_parameters {
    double m = 1;                 // recession parameter, mm
    double Kkorr = 1;             // scaling of the recharge
    double SHmax = 0;             // interflow storage capacity, mm
    double interflow_factor = 0;  // exp(-dt / k) of the interflow storage
    double Pgrenz = 0;            // macropore threshold, mm per step
    double Rrueck = 0;            // reinfiltration factor
    double QDsnow = 0;            // share of snowmelt that becomes direct runoff
    double alpha = 0;             // second baseflow at zero deficit, mm per step
    bool second_baseflow = false; // method 2
};

// State of a cell that lasts from step to step.
struct soil_cell_state {
    double SB = 0;     // relative soil storage
    double SUZ = 0;    // unsaturated (drainage) zone, mm
    double SIF = 0;    // interflow storage, mm
    double SBia = 1;   // relative inactive soil moisture
    double nFKia = 0;  // inactive field capacity, mm
    double SSP = 0;    // share of the root zone in the saturated zone
    double SBold = 0;  // soil storage left by the last step
};

struct soil_cell_inputs {
    double SDmean = 0;       // mean deficit of the subbasin, mm
    double local_term = 0;   // m * (lambda - mean lambda) of the cell, mm
    double P = 0;            // water reaching the soil surface, mm
    double nFK = 0;          // usable field capacity, mm
    double K = 0;            // hydraulic conductivity, mm per step
    double G = 0;            // root-zone saturation threshold, mm
    bool snow_covered = false;        // solid snow storage above 10 mm
    double infiltration_excess = 0;   // from the infiltration, mm
};

struct soil_cell_result {
    soil_cell_state state;
    double SD = 0;      // the cell's deficit after the exchanges with the root zone
    double P_left = 0;  // the input water once the snowmelt share is taken
    double QD = 0;      // direct runoff formed in the cell
    double QI = 0;      // interflow
    double QV = 0;      // recharge into the saturated zone
    double QBB = 0;     // second baseflow (method 2)
};


// The state of a lake or glacier cell: saturated, no runoff.
soil_cell_state saturated_cell_state();

// Water of a cell held in the soil storage, the drainage zone, the interflow
// storage and the inactive zone (whose content counts below its capacity),
// mm.  The saturated zone is counted per subbasin through the mean deficit.
double cell_water(const soil_cell_state& s, double nFK);

// Root-zone saturation threshold: 1000 * drainable porosity * deepest root (m) * Rrueck.
inline double root_zone_threshold(double drainable_porosity, double deepest_root, double Rrueck) {
    return 1000 * drainable_porosity * deepest_root * Rrueck;
}

// Factor of safety of the slope (c_root, c_soil in N/m2-like units of the
// grids, depth D in m, density rho in kg/m3, phi the tangent's argument as
// given, slope in degrees); -1 where the slope, depth or density make it
// undefined.
double soil_stability_index(double SD, double drainable_porosity, double D, double rho, double slope_degrees,
                            double phi, double c_root, double c_soil);

// The step of a soil cell.  A cell without usable field capacity (nFK <= 0)
// holds nothing in its soil storage: it stays saturated (SB = 1) and what
// would enter the storage goes on to the drainage zone.  Inline: the soil
// step runs it for every cell, and its state stays in registers.
[[gnu::always_inline]] inline soil_cell_result soil_cell_step(const soil_cell_state& state, const soil_cell_inputs& in,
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

// Conversions of the parameter table (dt in minutes).
namespace soil_conversion {
double recession_m(double metres);                       // mm
double recession_minutes(double hours);                  // below 0.001 h counts as 1 h
double storage_factor(double hours, double dt);          // exp(-dt / k)
double per_step_alpha(double alpha, double dt);          // alpha given for one hour
double per_step_threshold(double pgrenz, double dt);     // Pgrenz given for one hour
double conductivity_per_step(double metres_per_second, double dt);  // mm per step
double baseflow_at_zero_deficit(double Tkorr, double mean_lambda, double dt);
}  // namespace soil_conversion

}  // namespace vandra
