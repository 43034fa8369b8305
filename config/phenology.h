#pragma once
// The daily rates of the dynamic phenology: temperature forcing, chilling
// units and the soil-moisture factor that speeds up forcing under stress;
// and the columns the daily land-use cell loops visit.

#include <utility>

namespace vandra {

class defaultini;

// Columns of row r inside the domain's column extent, within 1..ncols.
std::pair<int, int> domainColumns(const defaultini& d, int r);

// Sigmoid forcing of a day with mean temperature t over the base temperature b.
double sigmoidForcing(double t, double b);

// Chilling unit of a day: rises from offset1 to 1 at the base temperature and
// falls back to 0 at offset2; 0 outside offset1..offset2.
double chillingUnit(double t, double offset1, double base, double offset2);

// Soil-moisture factor from the mean water content of the root zone and the
// entry's "HReduDry": 0 below it, 1 at 150.  With "HReduDry" at or above 150
// there is no range to scale over and the factor is 0.
double soilMoistureFactor(double theta, double hReduDry);

// A day's forcing with the stress factor s of the entry.
double stressedForcing(double raw, double moistureFactor, double s);

}  // namespace vandra
