/*
 * Computes the ice, firn and snow melt of one cell in one step from the values passed in. The snow
 * step yields the melt that ice and firn then subtract from their own potentials, so it has to run
 * before them. `glacier_melts` gates both, since a potential turns negative below T0 and remaining
 * solid snow keeps ice and firn from melting. Only the layered variant changes the caller's data,
 * namely its firn layers.
 */
#include "snow/glacier_melt.h"

#include <algorithm>

#include "snow/melt_cell.h"

namespace vandra {

bool is_glacier_method(int method) {
    return method == 1 || method == 2 || is_dynamic_glacier_method(method);
}

bool is_dynamic_glacier_method(int method) { return method >= 11 && method <= 13; }

namespace {

bool radiation_enhanced(int method) { return method == 2 || method == 12 || method == 13; }

}  // namespace

double ice_melt_potential(const glacier_melt_settings& s, const glacier_melt_inputs& in) {
    const double dt = in.temperature - s.T0;
    const double n = s.steps_per_day;
    if (radiation_enhanced(s.method)) return dt * in.debris * in.debris_scaling * (s.MF / n + in.radiation * in.ice_factor);
    // With T 5 above T0, DDFice 6, n 24 and both debris factors 1, the step gives 5·6/24 = 1.25
    // mm.
    return dt * in.debris * in.debris_scaling * s.DDFice / n;
}

double firn_melt_potential(const glacier_melt_settings& s, const glacier_melt_inputs& in) {
    const double dt = in.temperature - s.T0;
    const double n = s.steps_per_day;
    if (radiation_enhanced(s.method)) return dt * (in.radiation * in.snow_factor + s.MF / n);
    return dt * s.DDFfirn / n;
}

bool glacier_melts(const glacier_melt_settings& s, const glacier_melt_inputs& in) {
    return in.temperature > s.T0 && in.onglacier_solid <= 0;
}

glacier_melt static_glacier_melt(const glacier_melt_settings& s, int code, const glacier_melt_inputs& in) {
    glacier_melt out;
    if (!glacier_melts(s, in)) return out;
    if (code == 1) out.ice = std::max(0.0, ice_melt_potential(s, in) - in.onglacier_melt);
    if (code == 2) out.firn = std::max(0.0, firn_melt_potential(s, in) - in.onglacier_melt);
    return out;
}

glacier_snow_step_result glacier_snow_step(const glacier_melt_settings& s, double CWH, const glacier_melt_inputs& in,
                                           double snow, double rain, snow_pack pack) {
    // Taken before the step's snow and rain are added, so snow falling on a bare glacier does not
    // melt in the same step.
    const bool covered = pack.solid + pack.liquid > 0;
    pack.solid += snow;
    pack.liquid += rain;
    double potential = 0;
    if (in.temperature > s.T0 && covered) {
        const double dt = in.temperature - s.T0;
        potential = radiation_enhanced(s.method) ? dt * (in.radiation * in.snow_factor + s.MF / s.steps_per_day)
                                                 : dt * s.DDFsnow / s.steps_per_day;
    }
    glacier_snow_step_result out;
    out.melt = std::max(0.0, std::min(pack.solid, potential));
    // `pack.solid` is not reduced by the melt here: `release_liquid` gets the uncapped potential,
    // and the pack it returns is the one handed back.
    const liquid_release r = release_liquid(potential, CWH, pack);
    out.pack = r.pack;
    out.outflow = r.outflow;
    out.melt_only = r.melt_only;
    return out;
}

double firn_sum(const std::vector<double>& firn_layers, double nodata) {
    double sum = 0;
    for (const double v : firn_layers)
        if (v != nodata) sum += v;
    return sum;
}

glacier_melt dynamic_glacier_melt(const glacier_melt_settings& s, const glacier_melt_inputs& in,
                                  std::vector<double>& firn_layers, double nodata) {
    glacier_melt out;
    if (!glacier_melts(s, in)) return out;
    if (firn_sum(firn_layers, nodata) <= 0) {
        out.ice = std::max(0.0, ice_melt_potential(s, in) - in.onglacier_melt);
        return out;
    }
    // With g = 10, layers of 2, nodata and 5 give 7 from firn and leave 3 for ice; with g = 4 the
    // last layer keeps 3 and ice gives 0.
    double g = std::max(0.0, firn_melt_potential(s, in) - in.onglacier_melt);
    for (double& layer : firn_layers) {
        if (g <= 0) break;
        if (layer == nodata || layer <= 0) continue;
        const double take = std::min(layer, g);
        layer -= take;
        g -= take;
        out.firn += take;
    }
    // The remainder stays at the firn rate; debris and the ice factors play no part in it.
    out.ice = g;
    return out;
}

}  // namespace vandra
