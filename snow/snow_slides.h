#pragma once
// Snow that slides down steep slopes: a share of the snow of every cell at
// least as steep as the slide slope starts to move, goes to the four direct
// neighbours of the same zone in the shares the slide-fraction grids give,
// is deposited there up to each cell's largest deposition, and the rest moves
// on.  Cells are handled from the highest down, so snow arriving from above
// moves on in the same step; snow pushed into a cell handled earlier stays
// there.  The glacierized part of a cell (share H) keeps its own stores; both
// parts are mm over themselves.  The pass runs on one thread in the
// elevation order, so its result does not depend on the thread count.  Water
// is neither made nor lost: the snow of a zone, its parts weighted by 1 - H
// and H, is the same before and after.

#include <vector>

namespace vandra {

struct cell_position {
    int row = 0, col = 0;
};

// Largest deposition of a cell in one step (mm): factor·(1 − slope/max_slope),
// and never below 0 (a negative one would take snow out of the cell).
double max_deposition_of(double slope, double max_slope, double factor);
// A largest deposition as given (a user's grid): below 0, or not a number, is 0.
double usable_max_deposition(double value);

// The cells with a zone value, highest first; among equal elevations the one
// later in row-by-row order comes first.
std::vector<cell_position> elevation_order(const double* const* zone, const double* const* elevation, int nrows,
                                           int ncols, double nodata);

struct slide_settings {
    double minSlideSlope = 0;  // degrees
    double slideMassFrac = 0;  // share of the snow that starts to move
};

// Rows 1..nrows, columns 1..ncols.
struct slide_grids {
    int nrows = 0, ncols = 0;
    double nodata = -9999;
    const double* const* zone = nullptr;
    // Shares to the cell above, left, right and below; negative or missing shares send nothing.
    const double* const* fraction[4] = {nullptr, nullptr, nullptr, nullptr};
    const double* const* slope = nullptr;
    const double* const* max_deposition = nullptr;
    // Glacier share H (clamped to 0..1) and the on-glacier stores; null: none.
    const double* const* glacier_fraction = nullptr;
    double** solid = nullptr;
    double** liquid = nullptr;
    double** total = nullptr;
    double** glacier_solid = nullptr;
    double** glacier_liquid = nullptr;
    double** glacier_total = nullptr;
    // What started to move, what arrived and moved on no further, and what was deposited (mm over the cell).
    double** input_mass = nullptr;
    double** mobile_mass = nullptr;
    double** deposition = nullptr;
};

// One step of slides over the cells of the order.
void slide_snow(const slide_settings& s, const std::vector<cell_position>& order, const slide_grids& g);

}  // namespace vandra
