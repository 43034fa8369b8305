#include "snow/energy_balance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "snow/fourth_power.h"

namespace vandra {

namespace {

constexpr double sensible_coefficient = 18.85;  // times f(u), W/(m² K)
constexpr double latent_coefficient = 32.82;    // times f(u), W/(m² hPa)
// The surface search stops at this balance, W/m², or after this many evaluations.
constexpr double closed_balance = 0.25;
constexpr int search_evaluations = 151;
// The surface is at most this much colder than the air.
constexpr double largest_surface_deficit = 13.0;
// Refreezing cools the pack to at most this much below the surface.
constexpr double refreeze_cooling_limit = 3.0;
constexpr double wet_bulb_tolerance = 1e-6;
constexpr int wet_bulb_halvings = 100;

double psychrometer_excess(double tw, double t, double p, double e) {
    const double saturated = 6.1115 * std::exp(22.46 * tw / (tw + 272.62));
    return saturated - (0.00115 * tw + 1.0) * p * (t - tw) * 0.00066 - e;
}

}  // namespace

double vapour_pressure_over_ice(double t) { return 6.1071 * std::exp(22.4429 * t / (t + 272.44)); }

double vapour_pressure_over_water(double t) { return 6.1078 * std::exp(17.08085 * t / (t + 234.175)); }

double saturation_vapour_pressure_of_air(double t) {
    return t + melting_point_k <= melting_point_k ? vapour_pressure_over_ice(t) : vapour_pressure_over_water(t);
}

double air_pressure_at(double elevation) { return 1013.25 * std::pow(1.0 - 0.0065 * elevation / 288.15, 5.255); }

double longwave_cloud_factor(double precipitation, double cloudiness) {
    if (precipitation != 0) return 0.24;
    if (cloudiness <= 0.2) return 0.08;
    if (cloudiness < 0.6) return 0.17;
    return 0.2;
}

double air_vapour_pressure(const surface_weather& w) {
    return saturation_vapour_pressure_of_air(w.temperature) * w.humidity;
}

namespace {

// The bisection of wet_bulb_temperature.  sign_only: it stops as soon as the
// bracket lies wholly above 0 °C or at or below it, where the halvings to come
// cannot move the result across 0 °C any more.
double wet_bulb_search(double t, double e, double p, bool sign_only) {
    e = std::max(e, least_vapour_pressure);
    const double x = std::log(e / 6.112);
    const double dew_point = 272.62 * x / (22.46 - x);
    // The excess grows with the wet-bulb temperature: negative at the dew
    // point, positive at the air temperature for air that is not saturated.
    double lo = std::min(dew_point, t), hi = std::max(dew_point, t);
    if (psychrometer_excess(lo, t, p, e) >= 0) return lo;
    if (psychrometer_excess(hi, t, p, e) <= 0) return hi;
    for (int k = 0; k < wet_bulb_halvings && hi - lo > wet_bulb_tolerance; ++k) {
        if (sign_only && (lo > 0 || hi <= 0)) break;
        const double mid = 0.5 * (lo + hi);
        (psychrometer_excess(mid, t, p, e) > 0 ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

double wet_bulb_temperature(double t, double e, double p) { return wet_bulb_search(t, e, p, false); }

bool wet_bulb_above_zero(double t, double e, double p) { return wet_bulb_search(t, e, p, true) > 0; }

air_side air_side_of(const energy_balance_settings& s, const surface_weather& w) {
    air_side a;
    a.tk = w.temperature + melting_point_k;
    a.vapour_pressure = air_vapour_pressure(w);
    const double tk = a.tk, e = a.vapour_pressure;
    const double c = w.cloudiness;
    a.wind_factor = wind_function(w.wind_speed);
    const double seconds = 60.0 * s.time_step;
    energy_terms& q = a.terms;
    q.shortwave = (1.0 - w.albedo) * w.radiation * 60.0 / s.time_step;
    q.longwave_in = s.LWINcorr * stefan_boltzmann * fourth_power(tk) * (0.61 + 0.05 * std::sqrt(std::max(e, 0.0))) *
                    (1.0 + longwave_cloud_factor(w.precipitation, c) * c * c);
    q.rain_heat = (tk - melting_point_k) * heat_capacity_water * w.rain / seconds;
    q.snow_heat = (tk - melting_point_k) * heat_capacity_ice * w.snow / seconds;
    q.ground = ground_heat_flux;
    return a;
}

namespace {

// surface_energy_terms with the surface temperature's fourth power.
energy_terms terms_at_surface(const air_side& a, double surface_k, double surface_k4, double surface_vapour_pressure,
                              double longwave_out_factor) {
    energy_terms q = a.terms;
    q.longwave_out = -longwave_out_factor * stefan_boltzmann * surface_k4;
    q.sensible = sensible_coefficient * a.wind_factor * (a.tk - surface_k);
    q.latent = latent_coefficient * a.wind_factor * (a.vapour_pressure - surface_vapour_pressure);
    return q;
}

// A melting surface radiates at the melting point in every call.
const double melting_point_k4 = std::pow(melting_point_k, 4);

}  // namespace

energy_terms surface_energy_terms(const air_side& a, double surface_k, double surface_vapour_pressure,
                                  double longwave_out_factor) {
    return terms_at_surface(a, surface_k, fourth_power(surface_k), surface_vapour_pressure, longwave_out_factor);
}

energy_terms surface_energy_terms(const energy_balance_settings& s, const surface_weather& w, double surface_k,
                                  double surface_vapour_pressure) {
    return surface_energy_terms(air_side_of(s, w), surface_k, surface_vapour_pressure, s.LWOUTcorr);
}

namespace {

double surface_vapour_pressure_at(double surface_k) { return vapour_pressure_over_ice(surface_k - melting_point_k); }

// The surface of a pack with liquid water is at the melting point in every call.
const double melting_point_ice_vapour = surface_vapour_pressure_at(melting_point_k);

// Takes a loss of water (mm, negative `change`) from the solid, then the
// liquid store; returns what could be taken.  A gain goes to the solid store.
double change_snow(snow_pack& p, double change) {
    p.solid += change;
    if (p.solid < 0) {
        p.liquid += p.solid;
        p.solid = 0;
        if (p.liquid < 0) {
            change -= p.liquid;
            p.liquid = 0;
        }
    }
    return change;
}

energy_balance_call melt_conditions(const energy_balance_settings& s, const surface_weather& w, bool measured,
                                    double surface, double share, snow_pack p, pack_temperatures t) {
    energy_balance_call out;
    const double seconds = 60.0 * s.time_step * share;
    if (!measured) surface = melting_point_k;
    const air_side air = air_side_of(s, w);
    const double e = air.vapour_pressure;
    const double q =
        s.EnBalScaling * terms_at_surface(air, surface, measured ? fourth_power(surface) : melting_point_k4,
                                          melting_surface_vapour_pressure, s.LWOUTcorr)
                             .sum();
    const double f = air.wind_factor;
    // Negative: the snow loses water.  Already for the call's share.
    double vapour = latent_coefficient * f * (e - melting_surface_vapour_pressure) * seconds / latent_heat_sublimation;
    // Ice and liquid water warm together, so that the heat above the melting
    // point is the heat put in less the cold content.
    const double capacity = p.solid * heat_capacity_ice + p.liquid * heat_capacity_water;
    if (q > 0) t.pack += seconds * q / capacity;
    if (t.pack > melting_point_k) {
        const double heat = (t.pack - melting_point_k) * capacity;
        t.pack = melting_point_k;
        if (wet_bulb_above_zero(w.temperature, e, air_pressure_at(w.elevation))) {
            out.melt = heat / latent_heat_fusion;
        } else {
            vapour -= heat / latent_heat_sublimation;
        }
    }
    // Condensation on a melting surface adds nothing.
    if (vapour < 0) out.evaporation = -change_snow(p, vapour);
    t.surface = surface;
    out.pack = p;
    out.temperatures = t;
    out.balance = q;
    return out;
}

energy_balance_call cold_conditions(const energy_balance_settings& s, const surface_weather& w, bool measured,
                                    double surface, double share, snow_pack p, pack_temperatures t) {
    energy_balance_call out;
    const double tk = w.temperature + melting_point_k;
    double ts = p.liquid > 0 || tk > melting_point_k + 2.0 ? melting_point_k : (measured ? surface : tk - 2.0);
    const air_side air = air_side_of(s, w);
    // The surface's vapour pressure at the last temperature the balance took.
    double last_x = 0, last_vapour = 0;
    bool evaluated = false;
    auto surface_vapour = [&](double x) {
        if (!evaluated || std::memcmp(&x, &last_x, sizeof x) != 0) {
            last_x = x;
            last_vapour = x == melting_point_k ? melting_point_ice_vapour : surface_vapour_pressure_at(x);
            evaluated = true;
        }
        return last_vapour;
    };
    auto balance = [&](double x) {
        const double x4 = x == melting_point_k ? melting_point_k4 : fourth_power(x);
        return terms_at_surface(air, x, x4, surface_vapour(x), s.LWOUTcorr).sum();
    };
    double q = 0;
    if (measured) {
        q = balance(ts);
    } else {
        // Steps of 10 K until the balance changes sign, then back by the
        // share of the last step that the secant gives, and on by halves.
        double d = -10.0, previous = 0.0;
        bool changed = false;
        for (int n = 1;; ++n) {
            q = balance(ts);
            if (std::fabs(q) <= closed_balance || p.liquid > 0 || n == search_evaluations) break;
            double m = 0;
            if (n == 1 && q >= 0) {
                m = -1.0;
            } else if ((q < 0 && previous <= 0) || (q >= 0 && previous > 0)) {
                m = changed ? 0.5 : 1.0;
            } else {
                const double ratio = std::fabs(q / (q - previous));
                m = ratio < 1 ? -ratio : -0.5;
                changed = true;
            }
            d *= m;
            ts += d;
            previous = q;
        }
        if (tk - ts > largest_surface_deficit) ts = tk - largest_surface_deficit;
        if (ts > melting_point_k) ts = melting_point_k;
    }
    const double seconds = 60.0 * s.time_step * share;
    const double total = p.solid + p.liquid;
    // Conduction from the surface into the pack, never past the surface.
    double pack = t.pack + 0.3 * (ts - t.pack) * (0.6 * share * s.time_step * 60.0 * 1000.0) /
                               (heat_capacity_ice * total * total);
    pack = t.pack < ts ? std::min(pack, ts) : std::max(pack, ts);
    pack = std::min(pack, melting_point_k);
    // Positive: vapour deposits on the snow; negative: the snow sublimates.
    const double f = air.wind_factor;
    const double vapour =
        latent_coefficient * f * (air.vapour_pressure - surface_vapour(ts)) * seconds / latent_heat_sublimation;
    const double taken = change_snow(p, vapour);
    out.evaporation = -taken;
    const bool dried_out = taken != vapour;
    const double refrozen = -q * seconds / latent_heat_fusion;
    if (!dried_out && refrozen > 0 && p.liquid > 0) {
        if (refrozen <= p.liquid) {
            p.liquid -= refrozen;
            p.solid += refrozen;
        } else {
            const double liquid = p.liquid;
            p.solid += liquid;
            p.liquid = 0;
            pack -= (refrozen - liquid) * latent_heat_fusion / ((p.solid + p.liquid) * heat_capacity_ice);
            pack = std::min(std::max(pack, ts - refreeze_cooling_limit), melting_point_k);
        }
    }
    t.pack = pack;
    t.surface = ts;
    out.pack = p;
    out.temperatures = t;
    out.balance = q;
    return out;
}

}  // namespace

energy_balance_call energy_balance_melt_on_snow(const energy_balance_settings& s, const surface_weather& w,
                                                double measured_surface, double share, snow_pack pack,
                                                pack_temperatures t, double nodata) {
    const double tk = w.temperature + melting_point_k;
    if (t.surface == nodata || t.surface == 0) t.surface = tk - 3.0;
    const bool measured = measured_surface != nodata;
    double surface = measured ? (measured_surface < 100 ? measured_surface + melting_point_k : measured_surface)
                              : t.surface;
    surface = std::min(surface, melting_point_k);
    if (t.pack == nodata || t.pack == 0) t.pack = std::min(tk, melting_point_k);

    energy_balance_call out = w.temperature > s.T0 ? melt_conditions(s, w, measured, surface, share, pack, t)
                                                   : cold_conditions(s, w, measured, surface, share, pack, t);
    if (out.pack.solid + out.pack.liquid <= 0) out.temperatures = {nodata, nodata};
    return out;
}

}  // namespace vandra
