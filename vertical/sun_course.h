#pragma once
// The sun's course through a step in sub-intervals, and what it gives a
// sloped cell: the daylit part of a sub-interval, the clear-sky beam of a
// sub-interval, a cell's share of it, and the air temperature corrected for
// exposure.  Hours are local clock hours; they may lie outside 0..24.  What
// the cell loops call for every cell is inline.

#include <algorithm>
#include <cmath>

namespace vandra {

struct configuration_settings;

// The shift from the clock of the data to local time of the model area
// ("[coordinates]"), hours; 0 without a configuration.  The sun is followed
// on the data hour plus this shift.
double local_time_shift(const configuration_settings* configuration);

// The daylight within [a, b] when the days run from rise + 24k for `daylight`
// hours: daylight 24 or more is polar day, 0 or less polar night.
struct daylit_part {
    double hours = 0;   // daylight within [a, b]
    double middle = 0;  // the middle of the daylit hours (a + b halved when there are none)
};
daylit_part daylight_within(double a, double b, double rise, double daylight);

// Clear-sky direct radiation of a sub-interval on a surface normal to the
// beam, W/m² times hours: 1367 · 0.86^(0.9 / cos z) · length · day fraction
// above 0.017 rad of elevation, else 0.
double clear_sky_beam(double sun_elevation, double length_hours, double day_fraction);

// A cell's beam on its slope in a sub-interval: E · min(cos i, 5 · cos z).
// cos i counts as 0 by night, in shadow and facing away from the sun; under
// an overcast sky (sunshine below 0.1) a lit cell facing the sun takes cos z,
// as if flat.
struct cell_sun {
    bool night = false;
    bool shaded = false;
    bool overcast = false;
    double incidence = 0;  // cos i on the slope
};
inline double slope_beam(double beam, double cos_zenith, const cell_sun& cell) {
    double c = 0.0;
    if (!cell.night && !cell.shaded) {
        // A slope turned away from the sun stays dark under any sky.
        c = std::max(cell.incidence, 0.0);
        if (c > 0.0 && cell.overcast) c = cos_zenith;
    }
    return beam * std::min(c, 5.0 * cos_zenith);
}

// temperature + g · ln f · scaling for a factor above 0.2; below it the
// correction stays at that of 0.2 (ln 0.2 = −1.6094) while the sun was up in
// the step, and is 0 when it was not.
inline double exposure_corrected_temperature(double temperature, double factor, double sunshine, double scaling,
                                             bool sun_was_up) {
    if (factor > 0.2) return temperature + sunshine * std::log(factor) * scaling;
    return temperature - (sun_was_up ? 1.0 : 0.0) * sunshine * 1.6094 * scaling;
}

}  // namespace vandra
