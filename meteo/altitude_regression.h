#pragma once
// Value of a regression set at one cell.

#include "meteo/regression_coefficients.h"

namespace vandra {

// -nodata - 1 when a1 is below -nodata.  The plane is used when c0 is not
// below -nodata and neither coordinate is grid_nodata.  An elevation equal to
// a break takes the middle segment.
double regression_value(const regression_coefficients& r, double nodata, double grid_nodata, double x, double y,
                        double z);

// Regression and inverse distance combined with the fraction f of the latter:
// f D + (1 - f) R with a valid set and D a value, R alone with a valid set and
// no value D, else D.
double regression_idw_value(const regression_coefficients& r, double nodata, double fraction, double regression,
                            double idw);

}  // namespace vandra
