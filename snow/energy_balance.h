#pragma once
// The energy balance of a snow surface for one call of the melt: the heat
// fluxes at a surface temperature, the pack temperature they drive, melt when
// the pack warms above the melting point, refreezing and a cooling pack when
// the balance is negative, and the vapour exchange of the latent heat flux.
// Temperatures of pack and surface in kelvin, air temperature in °C, vapour
// pressure and air pressure in hPa, fluxes in W/m², water in mm (kg/m²).
// Pure functions: the snow model (snow/schneemodellklasse.h) does the grids.

#include "snow/snow_pack.h"

namespace vandra {

inline constexpr double melting_point_k = 273.16;
inline constexpr double stefan_boltzmann = 5.67e-08;
inline constexpr double heat_capacity_water = 4180;  // J/(kg K)
inline constexpr double heat_capacity_ice = 2100;
inline constexpr double latent_heat_sublimation = 2835500;  // J/kg
inline constexpr double latent_heat_fusion = 337500;
inline constexpr double ground_heat_flux = 1.0;  // into the snow, W/m²
// Vapour pressure at a melting surface, hPa.
inline constexpr double melting_surface_vapour_pressure = 6.1071;
// The wet-bulb search takes the air's vapour pressure at least this large, so
// that the dew point of perfectly dry air stays finite (about -76 °C), hPa.
inline constexpr double least_vapour_pressure = 1e-3;

// Saturation vapour pressure over ice, 6.1071·exp(22.4429·t/(t + 272.44)).
double vapour_pressure_over_ice(double t);
// Over water, 6.1078·exp(17.08085·t/(t + 234.175)).
double vapour_pressure_over_water(double t);
// Over ice at or below the melting point, over water above it.
double saturation_vapour_pressure_of_air(double t);
// Standard atmosphere at the elevation (m).
double air_pressure_at(double elevation);
// Cloud factor k of the incoming long-wave radiation: by the cloudiness on a
// dry step, 0.24 with any precipitation.
double longwave_cloud_factor(double precipitation, double cloudiness);
// f(u) = 0.18 + 0.098·u of the turbulent fluxes.
inline double wind_function(double wind_speed) { return 0.18 + 0.098 * wind_speed; }

// The wet-bulb temperature (°C) at air temperature t (°C), vapour pressure e
// and air pressure p: the root of the psychrometer equation, by bisection
// between the dew point and t to 1e-6 K.
double wet_bulb_temperature(double t, double e, double p);
// wet_bulb_temperature(t, e, p) > 0, with only the halvings that decide it.
bool wet_bulb_above_zero(double t, double e, double p);

struct energy_balance_settings {
    double LWINcorr = 1, LWOUTcorr = 1;  // factors of the incoming and outgoing long-wave radiation
    double EnBalScaling = 1;             // of the balance under melt conditions
    double T0 = 0;                       // melt threshold, °C
    double time_step = 1440;             // minutes
};

// The weather of a cell in a step.
struct surface_weather {
    double temperature = 0;    // °C
    double humidity = 0;       // relative, 0..1
    double cloudiness = 0;     // 0..1
    double wind_speed = 0;     // m/s
    double radiation = 0;      // global radiation on the slope, Wh/m² in the step
    double albedo = 0;
    double precipitation = 0;  // mm in the step: a dry step has the clear-sky cloud factor
    double snow = 0, rain = 0; // mm in the step, with their heat
    double elevation = 0;      // m
};

// Vapour pressure of the air, e_s(T)·h.
double air_vapour_pressure(const surface_weather& w);

// The terms of the balance (W/m², positive into the snow) at a surface temperature.
struct energy_terms {
    double shortwave = 0, longwave_in = 0, longwave_out = 0, sensible = 0, latent = 0, rain_heat = 0,
           snow_heat = 0, ground = 0;
    double sum() const {
        return shortwave + longwave_in + longwave_out + sensible + latent + rain_heat + snow_heat + ground;
    }
};
// surface_vapour_pressure: that of the surface, hPa.
energy_terms surface_energy_terms(const energy_balance_settings& s, const surface_weather& w, double surface_k,
                                  double surface_vapour_pressure);

// What the balance takes from the air alone, the same at any surface
// temperature: the search for the surface temperature works it out once.
struct air_side {
    double tk = 0;              // air temperature, K
    double vapour_pressure = 0; // e of the air, hPa
    double wind_factor = 0;     // f(u)
    energy_terms terms;         // the shortwave, incoming long-wave, rain, snow and ground terms
};
air_side air_side_of(const energy_balance_settings& s, const surface_weather& w);
// The terms at a surface temperature from the air's side; the same as
// surface_energy_terms of that weather.
energy_terms surface_energy_terms(const air_side& a, double surface_k, double surface_vapour_pressure,
                                  double longwave_out_factor);

// Pack and surface temperature of a cell (K); nodata without snow.
struct pack_temperatures {
    double pack = 0, surface = 0;
};

struct energy_balance_call {
    snow_pack pack;
    pack_temperatures temperatures;
    double melt = 0;         // mm in the call
    double evaporation = 0;  // mm that left the snow as vapour in the call; negative: deposited on it
    double balance = 0;      // Q of the call, W/m²
};

// One call for the time share s of the step, after the call's snow and rain
// are in the pack.  measured_surface: a measured surface temperature (K, or
// °C below 100), or nodata.  Above T0 the balance at a melting surface warms
// the pack; its heat above the melting point melts snow when the wet-bulb
// temperature is above 0 °C, else sublimates it.  At or below T0 the surface
// temperature that closes the balance is searched, conducts into the pack,
// the vapour exchange changes the snow and a negative balance refreezes
// liquid water and then cools the pack.  Without snow in the solid store
// nothing happens and the cell has no temperatures (inline, as most cells
// have no snow most of the time).
inline energy_balance_call energy_balance_melt(const energy_balance_settings& s, const surface_weather& w,
                                               double measured_surface, double share, snow_pack pack,
                                               pack_temperatures t, double nodata);
// energy_balance_melt on a pack whose solid store is not at or below 0.
energy_balance_call energy_balance_melt_on_snow(const energy_balance_settings& s, const surface_weather& w,
                                                double measured_surface, double share, snow_pack pack,
                                                pack_temperatures t, double nodata);

inline energy_balance_call energy_balance_melt(const energy_balance_settings& s, const surface_weather& w,
                                               double measured_surface, double share, snow_pack pack,
                                               pack_temperatures t, double nodata) {
    if (pack.solid <= 0) {
        energy_balance_call out;
        out.pack = pack;
        out.temperatures = {nodata, nodata};
        return out;
    }
    return energy_balance_melt_on_snow(s, w, measured_surface, share, pack, t, nodata);
}

}  // namespace vandra
