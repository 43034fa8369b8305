#include "snow/melt_cell.h"

#include <algorithm>
#include <cmath>

namespace vandra {

namespace {

// Above this much precipitation per day (2.4/n per step) melt follows the rain-on-snow formula.
constexpr double rain_on_snow_per_day = 2.4;
// Fresh snow: more than this many mm of precipitation in the step.
constexpr double fresh_snow_mm = 1.0;
// At the start of a step a cover above this much has the albedo of snow.
constexpr double snow_albedo_mm = 2.5;

}  // namespace

melt_kind melt_kind_of(int method) {
    switch (method) {
        case 1: case 8: case 9: case 10: return melt_kind::temperature_index;
        case 2: case 12: case 13: case 14: return melt_kind::temperature_wind_index;
        case 3: case 4: return melt_kind::radiation_index;
        case 5: case 6: case 7: case 11: return melt_kind::energy_balance;
        default: return melt_kind::none;
    }
}

bool is_slide_method(int method) {
    return method == 6 || method == 7 || method == 8 || method == 9 || method == 12 || method == 14;
}

bool is_deposition_method(int method) {
    return method == 7 || method == 9 || method == 10 || method == 11 || method == 13 || method == 14;
}

double snow_share(double t, double T0R, double transzone, bool ponded_lake) {
    if (ponded_lake) return 0.0;
    if (t <= T0R - transzone) return 1.0;
    if (t > T0R + transzone) return 0.0;
    return (T0R + transzone - t) / (2.0 * transzone);
}

double saturation_vapour_pressure_ice(double t) { return 6.1078 * std::exp(21.874 * t / (265.5 + t)); }

int seasonal_day(int day, int month, int month_length) {
    return month == 1 ? day : day + (month - 1) * month_length;
}

double seasonal_factor(int day, int month, int month_length, double lowest, double highest) {
    const double a = (highest - lowest) / 2.0;
    const double m = a + lowest;
    return m + a * std::sin((seasonal_day(day, month, month_length) - 80) * 0.017214206);
}

melt_call MeltCell(const melt_settings& m, const melt_inputs& in, double share, snow_pack pack,
                   pack_temperatures temperatures) {
    melt_call out;
    const double t = in.temperature, p = in.precipitation, n = m.steps_per_day;
    const double d = snow_share(t, m.T0R, m.transzone, in.ponded_lake);
    out.snow_share = d;
    pack.solid += d * p * share;
    pack.liquid += (1.0 - d) * p * share;

    const melt_kind kind = melt_kind_of(m.method);
    if (kind == melt_kind::energy_balance) {
        surface_weather w = in.weather;
        w.temperature = t;
        w.precipitation = p;
        w.snow = d * p;
        w.rain = (1.0 - d) * p;
        const energy_balance_call e = energy_balance_melt(m.energy, w, in.measured_surface, share, pack,
                                                          temperatures, in.nodata);
        out.melt = e.melt;
        out.pack = e.pack;
        out.temperatures = e.temperatures;
        out.evaporation = e.evaporation;
        return out;
    }
    double melt = 0;
    if (t > m.T0) {
        if (pack.solid > 0) {
            switch (kind) {
                case melt_kind::temperature_index: melt = m.C0 * (t - m.T0) / n; break;
                case melt_kind::temperature_wind_index: melt = (m.C1 + m.C2 * in.wind_speed) * (t - m.T0) / n; break;
                case melt_kind::radiation_index:
                    if (p > rain_on_snow_per_day / n) {
                        const double f = m.C1 + m.C2 * in.wind_speed;
                        const double e = m.method == 4 ? in.vapour_pressure : saturation_vapour_pressure_ice(t);
                        // The rain brings its own heat: T, not T - T0.  Melt is never negative.
                        melt = std::max(0.0, f * (e - 6.11) / (0.662 * n) + f * t / n + 0.6 * t / n + 0.006 * t * p);
                    } else {
                        melt = (t - m.T0) * in.radiation_factor * in.melt_factor / n;
                    }
                    break;
                default: break;
            }
        }
    } else if (kind == melt_kind::radiation_index) {
        const double refrozen = std::fabs((t - m.T0) * m.CRFR * in.melt_factor / n) * share;
        if (pack.liquid < refrozen) {
            pack.solid += pack.liquid;
            pack.liquid = 0;
        } else {
            pack.liquid -= refrozen;
            pack.solid += refrozen;
        }
    }
    out.melt = melt * share;
    out.pack = pack;
    return out;
}

liquid_release release_liquid(double melt, double CWH, snow_pack pack) {
    liquid_release out;
    const double m = std::min(pack.solid, melt);
    pack.liquid += m;
    pack.solid -= m;
    const double capacity = CWH * pack.solid;
    if (pack.liquid > capacity) {
        out.outflow = pack.liquid - capacity;
        if (m > 0) out.melt_only = out.outflow;
        pack.liquid = capacity;
    }
    out.pack = pack;
    return out;
}

double snow_albedo(const albedo_settings& a, double age, double temperature) {
    const double k = temperature > 0 ? -0.05 : -0.12;
    return a.old_snow + (a.fresh_snow - a.old_snow) * std::exp(k * age);
}

snow_cell_result SnowCellStep(const melt_settings& m, const albedo_settings& a, const snow_cell_inputs& in,
                              const snow_cell_state& state) {
    snow_cell_result out;
    // The wind deposition raises the snow of the step once, at the step's temperature.
    double p = in.precipitation;
    if (in.deposition_index != 0) {
        out.deposited = in.deposition_index * snow_share(in.temperature, m.T0R, m.transzone, in.ponded_lake) * p;
        p += out.deposited;
    }
    out.precipitation = p;

    melt_inputs call;
    call.precipitation = p;
    call.wind_speed = in.wind_speed;
    call.vapour_pressure = in.vapour_pressure;
    call.radiation_factor = in.radiation_factor;
    call.melt_factor = in.melt_factor;
    call.ponded_lake = in.ponded_lake;
    call.weather = in.weather;
    call.measured_surface = in.measured_surface;
    call.nodata = in.nodata;
    {
        const double start = state.pack.solid + state.pack.liquid;
        call.weather.albedo =
            start > snow_albedo_mm ? snow_albedo(a, state.age, in.temperature) : in.landuse_albedo;
    }
    double melt = 0, d = 0;
    snow_pack pack = state.pack;
    pack_temperatures temperatures = state.temperatures;
    if (in.day_and_night) {
        call.temperature = in.night_temperature;
        const melt_call night = MeltCell(m, call, in.night_share, pack, temperatures);
        call.temperature = in.temperature;
        const melt_call day = MeltCell(m, call, in.day_share, night.pack, night.temperatures);
        melt = night.melt + day.melt;
        d = day.snow_share;
        pack = day.pack;
        temperatures = day.temperatures;
        out.evaporation = night.evaporation + day.evaporation;
    } else {
        call.temperature = in.temperature;
        const melt_call one = MeltCell(m, call, 1.0, pack, temperatures);
        melt = one.melt;
        d = one.snow_share;
        pack = one.pack;
        temperatures = one.temperatures;
        out.evaporation = one.evaporation;
    }
    out.state.temperatures = temperatures;

    out.melted = std::max(0.0, std::min(pack.solid, melt));
    const liquid_release r = release_liquid(melt, m.CWH, pack);
    pack = r.pack;
    out.outflow = r.outflow;
    out.melt_only = r.melt_only;
    out.snow = d * p;
    out.rain = (1.0 - d) * p;
    finish_snow_step(m, a, in.temperature, p, in.landuse_albedo, state.age, pack, out);
    return out;
}

void finish_snow_step(const melt_settings& m, const albedo_settings& a, double temperature, double precipitation,
                      double landuse_albedo, double age, snow_pack pack, snow_cell_result& out) {
    const double total = pack.solid + pack.liquid;
    out.days = counts_as_snow_cover(total) ? 1.0 / m.steps_per_day : 0.0;
    if (temperature <= m.T0R + m.transzone && precipitation > fresh_snow_mm && counts_as_snow_cover(total)) {
        age = 0;
    } else {
        age += 1.0 / m.steps_per_day;
    }
    out.albedo = counts_as_snow_cover(total) ? snow_albedo(a, age, temperature) : landuse_albedo;
    out.total = total;
    out.state.pack = pack;
    out.state.age = age;
}

}  // namespace vandra
