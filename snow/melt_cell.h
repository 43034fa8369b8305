#pragma once
// The snow cover of one cell in one step: the split of precipitation into
// snow and rain, the solid and liquid stores, melt by the temperature index,
// the temperature-wind index and the radiation/temperature index with its
// rain-on-snow formula and refreezing, the liquid water the cover holds, its
// outflow, the snow age and the albedo.  Water in mm per step, temperatures
// in °C.  Pure functions: the module (snow/schneemodellklasse.h) does the grids.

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

}  // namespace vandra
