#pragma once
// From a decoded GIF raster to a model grid: bilinear resampling of the image
// (which has its own origin and pixel size) onto the model cells, and the
// two-branch exponential law that turns pixel values into physical values
// (radar composites store classes, not rates).
//
// Grids are row tables as matrix_2d hands them out: rows 1..n, columns 1..m.

#include <cstdint>

namespace vandra {

// Lower-left corner of the image and its pixel size.
struct gif_georeference {
    double x0 = 0.0;
    double y0 = 0.0;
    double p = 0.0;
};

// The part of the model geometry the resampling needs.
struct gif_model_geometry {
    double xll = 0.0;
    double yll = 0.0;
    double cellsize = 0.0;
    std::int64_t ncols = 0;
    std::int64_t nrows = 0;
};

// The five mapping parameters, in the order the control file gives them.
struct gif_mapping_parameters {
    double f1 = 0.0;
    double x1 = 0.0;
    int threshold = 0;
    double f2 = 0.0;
    double x2 = 0.0;
};

// Samples the image (rows 1..height, columns 1..width; -9999 and below is no
// data) at the lower-left corner of every model cell and writes the result to
// grid.  A cell whose mask value is -9999 or below takes the mask's value; mask
// may be null.  Throws gif_error when the pixel size is not a positive number
// or the georeference is not finite.
void resample(const double* const* image, std::int64_t height, std::int64_t width, const gif_georeference& ref,
              const gif_model_geometry& model, const double* const* mask, double* const* grid);

// Replaces every value v of rows 1..nrows, columns 1..ncols: v <= -9999 stays,
// 0 gives 0, v <= threshold gives f1 * exp(x1 * v), v <= 250 gives
// f2 * exp(x2 * v), anything larger -9999.
void mapValues(double* const* grid, std::int64_t nrows, std::int64_t ncols, const gif_mapping_parameters& m);

}  // namespace vandra
