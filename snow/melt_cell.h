#pragma once
// The snow cover of one cell in one step: the split of precipitation into
// snow and rain, the solid and liquid stores, melt by the temperature index,
// the temperature-wind index and the radiation/temperature index with its
// rain-on-snow formula and refreezing, the liquid water the cover holds, its
// outflow, the snow age and the albedo.  Water in mm per step, temperatures
// in °C.  Pure functions: the module (snow/schneemodellklasse.h) does the grids.

#include <algorithm>
#include <cmath>

#include "snow/energy_balance.h"
#include "snow/snow_pack.h"

namespace vandra {

// What a method number melts with; numbers without a melt method store snow
// and never melt it.
enum class melt_kind { none, temperature_index, temperature_wind_index, radiation_index, energy_balance };
melt_kind melt_kind_of(int method);
// Methods whose snow slides down steep slopes.
bool is_slide_method(int method);
// Methods whose snow input is raised by the cell's wind deposition index.
bool is_deposition_method(int method);

struct melt_settings {
    int method = 1;
    double transzone = 0;  // half width of the mixed band around T0R
    double T0R = 0;        // rain/snow threshold
    double T0 = 0;         // melt threshold
    double CWH = 0;        // liquid holding capacity, share of the solid store
    double CRFR = 0;       // refreezing coefficient
    double C0 = 0;         // degree-day factor, mm per °C and day
    double C1 = 0, C2 = 0; // temperature-wind index: constant, and per m/s
    double steps_per_day = 1;  // n
    energy_balance_settings energy;  // methods 5, 6, 7, 11
};

// Snow share D of precipitation at temperature t: 1 at or below T0R −
// transzone, 0 above T0R + transzone, linear between.  A lake cell with
// ponded water takes all as rain.
double snow_share(double t, double T0R, double transzone, bool ponded_lake);

// Saturation vapour pressure over ice, 6.1078·exp(21.874·T/(265.5 + T)) hPa.
double saturation_vapour_pressure_ice(double t);

// The seasonal day n: the day in January, day + (month − 1)·L afterwards,
// with L the length of the month itself.  Not a day of the year: 31 January
// gives 31, 1 February 29, 31 December 372.
int seasonal_day(int day, int month, int month_length);
// m + a·sin((n − 80)·0.017214206) with m and a the middle and the half range
// of lowest..highest: largest near n = 171, smallest near n = 354.
double seasonal_factor(int day, int month, int month_length, double lowest, double highest);

// What one call of MeltCell needs besides the pack.
struct melt_inputs {
    double precipitation = 0;     // P of the step (after wind deposition)
    double temperature = 0;       // of this call
    double wind_speed = 0;        // m/s, temperature-wind and radiation index
    double vapour_pressure = 0;   // hPa, method 4
    double radiation_factor = 1;  // r = (c + 1)/2 of the radiation correction c, 1 without it
    double melt_factor = 0;       // F of the day
    bool ponded_lake = false;
    // Energy balance: the cell's weather (its temperature, snow and rain are
    // set by the call), a measured surface temperature or nodata, and nodata.
    surface_weather weather;
    double measured_surface = 0;
    double nodata = -9999;
};

struct melt_call {
    double snow_share = 0;  // D
    double melt = 0;        // mm in this call (already times its time share)
    snow_pack pack;
    pack_temperatures temperatures;  // energy balance: the cell's new ones
    double evaporation = 0;          // energy balance: mm leaving as vapour (negative: deposited)
};

// One call for a time share s of the step: stores s of the snow and rain,
// then melts, or for the radiation index refreezes at or below T0; the
// energy-balance methods follow snow/energy_balance.h with the cell's pack
// and surface temperatures.  The melt is never negative.
melt_call MeltCell(const melt_settings& m, const melt_inputs& in, double share, snow_pack pack,
                   pack_temperatures temperatures = {});

// Moves melt m = min(S, M) from the solid to the liquid store and lets the
// liquid above CWH·S flow out; the melt-only outflow is that outflow in a
// step with melt.
struct liquid_release {
    double outflow = 0;
    double melt_only = 0;
    snow_pack pack;
};
liquid_release release_liquid(double melt, double CWH, snow_pack pack);

struct albedo_settings {
    double old_snow = 0;    // ALBsnow_min
    double fresh_snow = 0;  // ALBsnow_max
};

// A cover above 5 mm counts as snow in the days, the age and the albedo.
inline constexpr double snow_cover_mm = 5.0;
inline bool counts_as_snow_cover(double total) { return total > snow_cover_mm; }

// Albedo of a snow cover of the age (days): ALBsnow_min + (ALBsnow_max −
// ALBsnow_min)·exp(k·age), k = −0.05 above 0 °C, −0.12 otherwise.
double snow_albedo(const albedo_settings& a, double age, double temperature);

// The whole step of a cell that is not glacierized.
struct snow_cell_inputs {
    double precipitation = 0;     // P as the input grid holds it
    double temperature = 0;       // T of the step
    double night_temperature = 0;
    double wind_speed = 0;
    double vapour_pressure = 0;
    double radiation_factor = 1;
    double melt_factor = 0;
    double deposition_index = 0;  // x; 0 where the method has no wind deposition
    bool ponded_lake = false;
    bool day_and_night = false;   // a step over 720 minutes: night, then day
    double night_share = 0, day_share = 1;
    double landuse_albedo = 0;    // snow-free albedo of the cell on the date
    // Energy balance: the weather (temperature, albedo, snow and rain are
    // set by the step), a measured surface temperature or nodata, and nodata.
    surface_weather weather;
    double measured_surface = 0;
    double nodata = -9999;
};
struct snow_cell_state {
    snow_pack pack;
    double age = 0;  // days since the last snowfall on the cover
    pack_temperatures temperatures;  // energy balance
};
struct snow_cell_result {
    snow_cell_state state;
    double precipitation = 0;  // P after wind deposition (the grid's new value)
    double deposited = 0;      // what the wind deposition added, mm
    double snow = 0, rain = 0; // the step's amounts, D·P and (1 − D)·P
    double outflow = 0, melt_only = 0;
    double melted = 0;         // min(S, M): what moved from the solid to the liquid store
    double days = 0;           // 1/n with a cover over 5 mm
    double albedo = 0;         // at the end of the step
    double total = 0;          // S + L
    double evaporation = 0;    // energy balance: mm left as vapour in the step (negative: deposited)
};

// Wind deposition once, then one or two MeltCell calls (the energy balance
// with the albedo at the start of the step: that of the snow above 2.5 mm, else
// the land use's), the liquid water,
// the days with snow, the age and the albedo at the end of the step.
snow_cell_result SnowCellStep(const melt_settings& m, const albedo_settings& a, const snow_cell_inputs& in,
                              const snow_cell_state& state);

// The end of a cell's step on its cover after the melt: the days with snow,
// the age (fresh snow at or below T0R + transzone resets it) and the albedo
// at the end, the total; the pack and age go into out.state.
void finish_snow_step(const melt_settings& m, const albedo_settings& a, double temperature, double precipitation,
                      double landuse_albedo, double age, snow_pack pack, snow_cell_result& out);

// The definitions: the snow model's cell loop runs them for every cell, so
// they are compiled into it.

namespace melt_cell_detail {

// Above this much precipitation per day (2.4/n per step) melt follows the rain-on-snow formula.
inline constexpr double rain_on_snow_per_day = 2.4;
// Fresh snow: more than this many mm of precipitation in the step.
inline constexpr double fresh_snow_mm = 1.0;
// At the start of a step a cover above this much has the albedo of snow.
inline constexpr double snow_albedo_mm = 2.5;

}  // namespace melt_cell_detail

inline melt_kind melt_kind_of(int method) {
    switch (method) {
        case 1: case 8: case 9: case 10: return melt_kind::temperature_index;
        case 2: case 12: case 13: case 14: return melt_kind::temperature_wind_index;
        case 3: case 4: return melt_kind::radiation_index;
        case 5: case 6: case 7: case 11: return melt_kind::energy_balance;
        default: return melt_kind::none;
    }
}

inline bool is_slide_method(int method) {
    return method == 6 || method == 7 || method == 8 || method == 9 || method == 12 || method == 14;
}

inline bool is_deposition_method(int method) {
    return method == 7 || method == 9 || method == 10 || method == 11 || method == 13 || method == 14;
}

inline double snow_share(double t, double T0R, double transzone, bool ponded_lake) {
    if (ponded_lake) return 0.0;
    if (t <= T0R - transzone) return 1.0;
    if (t > T0R + transzone) return 0.0;
    return (T0R + transzone - t) / (2.0 * transzone);
}

inline double saturation_vapour_pressure_ice(double t) { return 6.1078 * std::exp(21.874 * t / (265.5 + t)); }

inline melt_call MeltCell(const melt_settings& m, const melt_inputs& in, double share, snow_pack pack,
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
                    if (p > melt_cell_detail::rain_on_snow_per_day / n) {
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

inline liquid_release release_liquid(double melt, double CWH, snow_pack pack) {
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

inline double snow_albedo(const albedo_settings& a, double age, double temperature) {
    const double k = temperature > 0 ? -0.05 : -0.12;
    return a.old_snow + (a.fresh_snow - a.old_snow) * std::exp(k * age);
}

inline snow_cell_result SnowCellStep(const melt_settings& m, const albedo_settings& a, const snow_cell_inputs& in,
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
            start > melt_cell_detail::snow_albedo_mm ? snow_albedo(a, state.age, in.temperature) : in.landuse_albedo;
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

inline void finish_snow_step(const melt_settings& m, const albedo_settings& a, double temperature, double precipitation,
                      double landuse_albedo, double age, snow_pack pack, snow_cell_result& out) {
    const double total = pack.solid + pack.liquid;
    out.days = counts_as_snow_cover(total) ? 1.0 / m.steps_per_day : 0.0;
    if (temperature <= m.T0R + m.transzone && precipitation > melt_cell_detail::fresh_snow_mm && counts_as_snow_cover(total)) {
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
