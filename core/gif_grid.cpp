#include "core/gif_grid.h"

#include <cmath>

#include "core/gif_decoder.h"

namespace vandra {

namespace {

constexpr double nodata = -9999.0;

// Image row or column index from a position in pixel units, kept inside
// 1..last before it becomes an integer, so that positions far off the image
// (or not a number) never overflow the conversion.
std::int64_t clamped_index(double position, std::int64_t last) {
    if (!(position > 1.0)) return 1;
    if (position >= double(last)) return last;
    return std::int64_t(position);
}

}  // namespace

void resample(const double* const* image, std::int64_t height, std::int64_t width, const gif_georeference& ref,
              const gif_model_geometry& model, const double* const* mask, double* const* grid) {
    if (!(ref.p > 0.0) || !std::isfinite(ref.p) || !std::isfinite(ref.x0) || !std::isfinite(ref.y0))
        throw gif_error("image origin and pixel size must be finite numbers and the pixel size positive");
    if (height < 1 || width < 1) throw gif_error("image has no pixels");
    const double p = ref.p;

    for (std::int64_t k = model.nrows; k >= 1; --k) {
        const double y = model.yll + double(model.nrows - k) * model.cellsize;
        // Image row whose centre lies at or below y (rl) and the one above it (ru).
        const double r = double(height) - std::floor((y - (ref.y0 + 0.5 * p)) / p);
        const std::int64_t rl = clamped_index(r, height);
        const std::int64_t ru = clamped_index(r - 1.0, height);
        const double yc = ref.y0 + (double(height - rl) + 0.5) * p;
        const double W = (y - yc) / p;
        const double* lower = image[rl];
        const double* upper = image[ru];

        for (std::int64_t i = 1; i <= model.ncols; ++i) {
            if (mask && mask[k][i] <= nodata) {
                grid[k][i] = mask[k][i];
                continue;
            }
            const double x = model.xll + double(i - 1) * model.cellsize;
            // Image column whose centre lies at or left of x (cl) and the one right of it (cr).
            const double v = std::floor((x - (ref.x0 + 0.5 * p)) / p) + 1.0;
            const std::int64_t cl = clamped_index(v, width);
            const std::int64_t cr = clamped_index(v + 1.0, width);
            if (lower[cl] <= nodata || lower[cr] <= nodata || upper[cl] <= nodata || upper[cr] <= nodata) {
                grid[k][i] = nodata;
                continue;
            }
            const double xc = ref.x0 + (double(cl) - 0.5) * p;
            const double C = (x - xc) / p;
            grid[k][i] = lower[cr] * (1.0 - W) * C + lower[cl] * (1.0 - C) * (1.0 - W) + upper[cl] * (1.0 - C) * W +
                         upper[cr] * W * C;
        }
    }
}

void mapValues(double* const* grid, std::int64_t nrows, std::int64_t ncols, const gif_mapping_parameters& m) {
    const double threshold = m.threshold;
    for (std::int64_t k = 1; k <= nrows; ++k) {
        double* row = grid[k];
        for (std::int64_t i = 1; i <= ncols; ++i) {
            const double v = row[i];
            if (v <= nodata) continue;
            if (v == 0.0)
                row[i] = 0.0;
            else if (v <= threshold)
                row[i] = m.f1 * std::exp(m.x1 * v);
            else if (v <= 250.0)
                row[i] = m.f2 * std::exp(m.x2 * v);
            else
                row[i] = nodata;
        }
    }
}

}  // namespace vandra
