#pragma once
// Value of the nearest station, and the nearest station's value carried to
// the cell's elevation by a lapse rate.

#include "meteo/station_view.h"

namespace vandra {

// Value of the nearest station with a value (not below -nodata) by squared
// distance; of two equally near stations the later in the file.  -nodata - 1
// when no station has a value.
double thiessen_value(const station_view& stations, double nodata, double x, double y);

// Lapse-rate settings of the nearest-station-with-gradient method.
struct lapse_settings {
    double lapse_rate = 0;          // change per unit of elevation
    double inversion = -9999;       // inversion height; -9998 or below: none
    double upper_lapse_rate = -9999;  // fixed rate beyond the inversion; -9998 or below: not set
    bool p_type = false;            // a nearest value of 0 stays 0 at every elevation
};

// The nearest station with a value (of two equally near the earlier in the
// file) carried from its altitude to z: by the lapse rate alone, or, with an
// inversion and an upper rate, by the lapse rate up to the inversion and the
// upper rate beyond it.  -nodata - 1 when no station has a value.
double thiessen_lapse_value(const station_view& stations, double nodata, const lapse_settings& s, double x,
                            double y, double z);

}  // namespace vandra
