#pragma once
// Melt of ice and firn on the glacierized part of a cell in one step, for
// the static glaciers of an ice/firn code grid (methods 1, 2) and the
// dynamic glaciers with layered firn (methods 11, 12, 13).  Temperature
// index or radiation-enhanced temperature index; water in mm per step.
// Pure functions: the module does the grids.

#include <vector>

#include "snow/snow_pack.h"

namespace vandra {

// 1, 2, 11, 12 and 13 are glacier methods; anything else is refused.
bool is_glacier_method(int method);
// Methods 11 to 13 keep firn in layers and change their glaciers once a year.
bool is_dynamic_glacier_method(int method);

struct glacier_melt_settings {
    int method = 1;
    double T0 = 0;            // melt threshold
    double DDFice = 0;        // mm per °C and day
    double DDFfirn = 0;
    double DDFsnow = 0;       // snow on glacierized cells
    double MF = 0;            // melt factor of the radiation-enhanced index
    double steps_per_day = 1; // n
};

struct glacier_melt_inputs {
    double temperature = 0;
    double radiation = 0;         // I of the step (radiation-enhanced methods)
    double ice_factor = 0;        // Aice of the day
    double snow_factor = 0;       // Asnow of the day (snow and firn)
    double debris = 1;            // d of the cell
    double debris_scaling = 1;    // g
    double onglacier_solid = 0;   // solid snow on the glacier after this step's snow melt
    double onglacier_melt = 0;    // F, the snow melt on the glacier in this step
};

// Potentials before F is subtracted: ice ΔT·d·g·DDFice/n or
// ΔT·d·g·(MF/n + I·Aice); firn ΔT·DDFfirn/n or ΔT·(I·Asnow + MF/n).
double ice_melt_potential(const glacier_melt_settings& s, const glacier_melt_inputs& in);
double firn_melt_potential(const glacier_melt_settings& s, const glacier_melt_inputs& in);

struct glacier_melt {
    double ice = 0;   // "melt_from_ice"
    double firn = 0;  // "melt_from_firn"
};

// Whether ice or firn melts at all: T > T0 and no solid snow left on the glacier.
bool glacier_melts(const glacier_melt_settings& s, const glacier_melt_inputs& in);

// Methods 1 and 2: code 1 melts ice, code 2 firn, other codes nothing.
glacier_melt static_glacier_melt(const glacier_melt_settings& s, int code, const glacier_melt_inputs& in);

// Methods 11 to 13.  `firn_layers` holds layers 1..L (a nodata layer counts
// as 0); firn melts while the cell has firn, taken from layer 1 upwards.
// What the layers cannot give comes from the ice, so that "melt_from_firn"
// is what left the firn and nothing is counted twice.  Returns the melt;
// the layers are updated (nodata layers that gave nothing stay nodata).
glacier_melt dynamic_glacier_melt(const glacier_melt_settings& s, const glacier_melt_inputs& in,
                                  std::vector<double>& firn_layers, double nodata);

// Snow on a glacierized cell (both its parts, methods 1, 2, 11, 12): the
// step's snow and rain are stored, and a cover that held water at the start
// of the step melts by ΔT·DDFsnow/n (1, 11) or ΔT·(I·Asnow + MF/n) (2, 12)
// when T > T0; the liquid water above CWH·S leaves.
struct glacier_snow_step_result {
    snow_pack pack;
    double melt = 0;       // F = min(S, potential), moved from the solid to the liquid store
    double outflow = 0;    // the water above the holding capacity
    double melt_only = 0;  // the outflow when snow melted in the step, else 0
};
glacier_snow_step_result glacier_snow_step(const glacier_melt_settings& s, double CWH, const glacier_melt_inputs& in,
                                           double snow, double rain, snow_pack pack);

// Firn water equivalent of the layers (layer 0 and the sum grid); nodata counts as 0.
double firn_sum(const std::vector<double>& firn_layers, double nodata);

}  // namespace vandra
