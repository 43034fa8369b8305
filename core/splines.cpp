/*
 * Carries station values to model cells by way of a regular lattice, with two sweeps of cubic
 * splines. The constructor settles the geometry once: the lattice size, the part of it that model
 * cells need and the flags of the cells to evaluate. For each set of values, columnDerivatives
 * comes first, and its output goes to interpolate together with those same values. Both refill the
 * same work lists for each spline, so calls on one object must not overlap.
 */
#include "core/splines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/diagnostics_log.h"
#include "core/running_statistics.h"

namespace vandra {

namespace {

constexpr double natural_end = 1e30;
// Lattices beyond this many rows or columns are not made (the counts would not
// survive the conversion to integers).
constexpr double max_lattice_extent = 1e12;

}  // namespace

// A mesh without rows or columns, or a spacing that is not positive and finite, leaves the lattice
// at 0 by 0. No model cell then falls on it, the needed bounds stay empty and interpolate fills
// the grid with nodata.
TSplines::TSplines(diagnostics_log& log, const double* const* mesh_x, const double* const* mesh_y,
                   const double* const* model_x, const double* const* model_y, std::int64_t mesh_rows,
                   double mesh_origin_x, double mesh_origin_y, double row_spacing, double column_spacing,
                   double nodata_threshold, double rotation_centre_x, double rotation_centre_y, double cellsize,
                   std::int64_t mesh_columns, std::int64_t model_rows, std::int64_t model_columns,
                   double nodata_value, double rotation_angle, double refinement_divisor, int extension_flag,
                   const double* const* mask)
    : memory_handling(log, "TSplines"),
      mesh_x_(mesh_x),
      mesh_y_(mesh_y),
      model_x_(model_x),
      model_y_(model_y),
      mask_(mask),
      mesh_rows_(std::max<std::int64_t>(mesh_rows, 0)),
      mesh_cols_(std::max<std::int64_t>(mesh_columns, 0)),
      model_rows_(std::max<std::int64_t>(model_rows, 0)),
      model_cols_(std::max<std::int64_t>(model_columns, 0)),
      origin_x_(mesh_origin_x),
      origin_y_(mesh_origin_y),
      row_spacing_(row_spacing),
      column_spacing_(column_spacing),
      nodata_threshold_(nodata_threshold),
      nodata_value_(nodata_value),
      centre_x_(rotation_centre_x),
      centre_y_(rotation_centre_y),
      angle_(rotation_angle),
      divisor_(refinement_divisor),
      extension_(extension_flag) {
    // The origin comes in the frame of the model grid; turn it once, here.
    rotatePoint(origin_x_, origin_y_, angle_);

    spacing_ = cellsize / divisor_;
    if (mesh_rows_ >= 1 && mesh_cols_ >= 1 && spacing_ > 0 && std::isfinite(spacing_)) {
        double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
        double ymin = xmin, ymax = -xmin;
        // Only the outer mesh columns are scanned for the x range, and below only the outer rows
        // for the y range, which relies on the mesh running from west to east and from north to
        // south.
        for (std::int64_t i = 1; i <= mesh_rows_; ++i) {
            xmin = std::min(xmin, mesh_x_[i][1]);
            xmax = std::max(xmax, mesh_x_[i][mesh_cols_]);
        }
        for (std::int64_t j = 1; j <= mesh_cols_; ++j) {
            ymin = std::min(ymin, station_y(mesh_rows_, j));
            ymax = std::max(ymax, station_y(1, j));
        }
        // Rounds the extent to whole steps and adds one, so that both ends get a row: 96 at a
        // spacing of 10 gives floor(9.6 + 0.49999) + 1 = 11. The counts stay doubles until the
        // size test, which a NaN fails too.
        const double rows = std::floor((ymax - ymin) / spacing_ + 0.49999) + 1;
        const double cols = std::floor((xmax - xmin) / spacing_ + 0.49999) + 1;
        if (rows >= 1 && cols >= 1 && rows <= max_lattice_extent && cols <= max_lattice_extent) {
            xmin_ = xmin;
            ymin_ = ymin;
            lattice_rows_ = static_cast<std::int64_t>(rows);
            lattice_cols_ = static_cast<std::int64_t>(cols);
        }
    }

    // The bounds must come first, since the sizes of result_ and flags_ and the indexing in
    // needed() depend on them. Although virtual, the call runs this class's own version during
    // construction, not an override.
    latticeBounds();
    if (row_lo_ <= row_hi_) {
        const std::int64_t nr = row_hi_ - row_lo_ + 1, nc = col_hi_ - col_lo_ + 1;
        std::int64_t cells = 0;
        if (__builtin_mul_overflow(nr, nc, &cells)) memory_error(1);
        result_ = matrix(1, nr, 1, nc);
        for (std::int64_t i = 1; i <= nr; ++i) std::fill(result_[i] + 1, result_[i] + nc + 1, nodata_value_);
        flags_ = zeroed_buffer(static_cast<std::size_t>(cells), 1);
        column_x_at_row_ = matrix(1, nr, 1, mesh_cols_);
        column_value_at_row_ = matrix(1, nr, 1, mesh_cols_);
    }
    markNeededCells();

    const auto longest = static_cast<std::size_t>(std::max(mesh_rows_, mesh_cols_) + 2);
    knots_.resize(longest);
    coords_.resize(longest);
    values_.resize(longest);
    derivs_.resize(longest);
    xs_.resize(longest);
    u_.resize(longest);
}

// Works in polar coordinates about the centre. With the centre at (0, 0) and an angle of pi/2, the
// point (1, 0) moves from direction 0 to -pi/2 and lands on (0, -1): a positive angle turns
// clockwise.
void TSplines::rotatePoint(double& x, double& y, double angle) const {
    const double dx = x - centre_x_, dy = y - centre_y_;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double direction = dx == 0 ? (dy < 0 ? -1.570796326795 : 1.570796326795) : std::atan2(dy, dx);
    x = centre_x_ + r * std::cos(direction - angle);
    y = centre_y_ + r * std::sin(direction - angle);
}

void TSplines::coincident_knots(double x_lo, std::int64_t lo, double x_hi, std::int64_t hi) const {
    // The log shows the text on the console as it stands and keeps it as FATAL.
    log() << "FATAL: The two input coordinates " << x_lo << " (index " << lo << ") \n"
          << "and " << x_hi << " (index " << hi << ") for the 1-D-Splineevaluation are the same!"
          << "[end-entry]";
    throw 82;
}

// Solves a tridiagonal system by forward elimination and back substitution. During the forward
// sweep y2 holds elimination factors and u the reduced right-hand sides; only the last loop turns
// y2 into derivatives. For x = 1, 2, 3 and y = 0, 1, 0 with natural ends, the middle point gets
// the factor -0.25 and u = -3, and the result is 0, -3, 0.
void TSplines::splineSetup(const double* x, const double* y, std::int64_t first, std::int64_t last, double* y2,
                           double slope_first, double slope_last) {
    if (last < first) return;
    // Coincident knots would divide by zero below and leave NaN in every value.
    for (std::int64_t i = first + 1; i <= last; ++i) {
        // The negated comparison also stops a NaN coordinate, not just an equal or descending one.
        if (!(x[i] > x[i - 1])) coincident_knots(x[i - 1], i - 1, x[i], i);
    }
    if (last == first) {
        y2[first] = 0;
        return;
    }
    if (u_.size() < static_cast<std::size_t>(last + 1)) u_.resize(static_cast<std::size_t>(last + 1));
    double* u = u_.data();

    if (slope_first > 0.99 * natural_end) {
        y2[first] = 0;
        u[first] = 0;
    } else {
        const double h = x[first + 1] - x[first];
        y2[first] = -0.5;
        u[first] = (3.0 / h) * ((y[first + 1] - y[first]) / h - slope_first);
    }
    for (std::int64_t i = first + 1; i < last; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (6.0 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                    (x[i + 1] - x[i - 1]) -
                sig * u[i - 1]) /
               p;
    }
    double qn = 0, un = 0;
    if (!(slope_last > 0.99 * natural_end)) {
        const double h = x[last] - x[last - 1];
        qn = 0.5;
        un = (3.0 / h) * (slope_last - (y[last] - y[last - 1]) / h);
    }
    y2[last] = (un - qn * u[last - 1]) / (qn * y2[last - 1] + 1.0);
    // Runs backwards because each derivative needs the finished one after it.
    for (std::int64_t k = last - 1; k >= first; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// position is only a starting guess and is clamped to 1..n, so the 0 left by a point before the
// range is a valid input to the next call. Queries in coordinate order then need few steps each.
void TSplines::splineEvaluate(const double* x, const double* y, std::int64_t& position, std::int64_t& upper,
                              const double* y2, double xv, double nodata_threshold, double default_value,
                              std::int64_t n, double& result) {
    result = default_value;
    if (n < 2) {
        upper = 0;
        return;
    }
    // From the last position, down while xv lies below it, up while it is not
    // below the next point.
    std::int64_t lo = std::clamp<std::int64_t>(position, 1, n);
    while (lo > 1 && xv < x[lo]) --lo;
    while (lo < n && !(xv < x[lo + 1])) ++lo;
    // At an inner knot the interval to its right is taken. With x = 1, 2, 3, xv = 2 gives points 2
    // and 3, xv = 3 is pulled back to 2 and 3 below, and xv = 4 gives 3 and 4, which the range
    // test turns into default_value.
    std::int64_t hi = lo + 1;
    if (xv < x[lo]) {
        lo = 0;  // before the first point
        hi = 1;
    } else if (lo == n && xv == x[n]) {
        lo = n - 1;  // the last point is the end of the last interval
        hi = n;
    }
    position = lo;
    upper = hi;
    if (lo < 1 || hi < 2 || hi > n) return;

    const double valid = nodata_threshold + 0.01;
    if (y[lo] < valid || y[hi] < valid || y2[lo] < valid || y2[hi] < valid) return;
    if (x[hi] == x[lo]) coincident_knots(x[lo], lo, x[hi], hi);

    // a and b are the weights of the two ends and add up to 1; the cubic terms vanish at the
    // knots, so the curve passes through the data. For x = 1, 2, 3, y = 0, 1, 0 and y2 = 0, -3, 0,
    // xv = 1.5 gives 0.5 + (-0.375 * -3) / 6 = 0.6875.
    const double h = x[hi] - x[lo];
    const double a = (x[hi] - xv) / h;
    const double b = (xv - x[lo]) / h;
    result = a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}

// Rows count upwards from the origin, where the last one sits: with 5 rows and a column spacing of
// 10, row 2 lies 30 above it. A NaN fails the comparison and is placed in the same way.
double TSplines::station_y(std::int64_t i, std::int64_t j) const {
    const double y = mesh_y_[i][j];
    if (y >= nodata_threshold_ + 0.01) return y;
    return origin_y_ + static_cast<double>(mesh_rows_ - i) * column_spacing_;
}

// The station index travels with its knot, so that columnDerivatives can write results back to the
// right mesh row after sorting.
void TSplines::sort_knots(std::int64_t n) {
    // Ascending coordinate; a coordinate that is not a number goes last (and
    // fails the knot check if it ever is part of a spline).
    std::stable_sort(knots_.begin() + 1, knots_.begin() + n + 1, [](const knot& a, const knot& b) {
        // Without the NaN cases this would not be the strict weak ordering that std::stable_sort
        // requires.
        if (std::isnan(a.coord)) return false;
        return std::isnan(b.coord) || a.coord < b.coord;
    });
    for (std::int64_t k = 1; k <= n; ++k) {
        coords_[k] = knots_[k].coord;
        values_[k] = knots_[k].value;
        derivs_[k] = knots_[k].deriv;
        xs_[k] = knots_[k].x;
    }
}

template <class F>
void TSplines::for_each_run(std::int64_t n, F&& f) const {
    // For valid, valid, gap, valid, valid, valid, f gets (1, 2) and then (4, 6). No spline bridges
    // a gap.
    for (std::int64_t a = 1; a <= n;) {
        if (!is_value(values_[a])) {
            ++a;
            continue;
        }
        std::int64_t b = a;
        while (b < n && is_value(values_[b + 1])) ++b;
        if (b > a) f(a, b);
        a = b + 1;
    }
}

void TSplines::columnDerivatives(const double* const* values, double* const* second_derivatives) {
    const std::int64_t r = mesh_rows_;
    for (std::int64_t j = 1; j <= mesh_cols_; ++j) {
        for (std::int64_t i = 1; i <= r; ++i) knots_[i] = {station_y(i, j), values[i][j], 0, mesh_x_[i][j], i};
        sort_knots(r);
        // Nodata goes in first; the runs then overwrite only their own stations, so gaps and lone
        // values keep it.
        for (std::int64_t i = 1; i <= r; ++i) second_derivatives[i][j] = nodata_value_;
        for_each_run(r, [&](std::int64_t a, std::int64_t b) {
            splineSetup(coords_.data(), values_.data(), a, b, derivs_.data(), natural_end, natural_end);
            for (std::int64_t k = a; k <= b; ++k) second_derivatives[knots_[k].station][j] = derivs_[k];
        });
    }
}

void TSplines::interpolate(const double* const* values, const double* const* second_derivatives,
                           double* const* grid) {
    if (row_lo_ > row_hi_) {
        copyToGrid(grid);
        return;
    }
    const std::int64_t r = mesh_rows_, m = mesh_cols_;

    // First pass: every mesh column at the y of every needed lattice row.
    for (std::int64_t j = 1; j <= m; ++j) {
        for (std::int64_t i = 1; i <= r; ++i) {
            knots_[i] = {station_y(i, j), values[i][j], second_derivatives[i][j], mesh_x_[i][j], i};
        }
        sort_knots(r);
        for (std::int64_t i = row_lo_; i <= row_hi_; ++i) {
            const double y = row_y(i);
            double x = xs_[1];
            // Beyond its end stations the column keeps their x; in between, x follows the two
            // neighbouring stations, as a mesh column need not be straight.
            if (y >= coords_[r]) {
                x = xs_[r];
            } else if (y > coords_[1]) {
                std::int64_t k = 1;
                while (k + 1 < r && !(y < coords_[k + 1])) ++k;
                x = vandra::interpolate(coords_[k], xs_[k], coords_[k + 1], xs_[k + 1], y);
            }
            column_x_at_row_[i - row_lo_ + 1][j] = x;
            // The threshold itself lies below threshold + 0.01, so a row that no run reaches
            // counts as a gap in the second pass.
            column_value_at_row_[i - row_lo_ + 1][j] = nodata_threshold_;
        }
        for_each_run(r, [&](std::int64_t a, std::int64_t b) {
            std::int64_t position = 1, upper = 0;
            for (std::int64_t i = row_lo_; i <= row_hi_; ++i) {  // from the top down
                const double y = row_y(i);
                // Skipping, instead of storing the default, keeps a value that another run of this
                // column has set for the row.
                if (y < coords_[a] || y > coords_[b]) continue;
                double v = nodata_threshold_;
                // The shift by a - 1 makes the run look like points 1..n: for a = 4, index 1 reads
                // element 4.
                splineEvaluate(coords_.data() + a - 1, values_.data() + a - 1, position, upper,
                               derivs_.data() + a - 1, y, nodata_threshold_, nodata_threshold_, b - a + 1, v);
                column_value_at_row_[i - row_lo_ + 1][j] = v;
            }
        });
    }

    // Second pass: across the columns, at the needed cells of each lattice row.
    for (std::int64_t i = row_lo_; i <= row_hi_; ++i) {
        // Cleared on each call, so that a cell whose stations are now gaps does not keep its
        // earlier value.
        for (std::int64_t c = col_lo_; c <= col_hi_; ++c) result(i, c) = nodata_value_;
        for (std::int64_t j = 1; j <= m; ++j) {
            knots_[j] = {column_x_at_row_[i - row_lo_ + 1][j], column_value_at_row_[i - row_lo_ + 1][j], 0, 0, j};
        }
        sort_knots(m);
        for_each_run(m, [&](std::int64_t a, std::int64_t b) {
            splineSetup(coords_.data(), values_.data(), a, b, derivs_.data(), natural_end, natural_end);
            std::int64_t position = 1, upper = 0;
            for (std::int64_t c = col_lo_; c <= col_hi_; ++c) {
                if (!needed(i, c)) continue;
                const double x = column_x(c);
                if (x < coords_[a] || x > coords_[b]) continue;
                double v = nodata_value_;
                splineEvaluate(coords_.data() + a - 1, values_.data() + a - 1, position, upper,
                               derivs_.data() + a - 1, x, nodata_threshold_, nodata_value_, b - a + 1, v);
                result(i, c) = v;
            }
        });
    }
    copyToGrid(grid);
}

// Rows are centred on ymin_ plus whole steps, hence the rounding, while columns begin at xmin_ and
// are centred half a step in. With both minima 0, a spacing of 10 and 11 rows, the point (34, 34)
// gives row 11 - floor(3.8999) = 8, whose y is 30, and column 4, whose centre is 35.
bool TSplines::lattice_cell(double x, double y, std::int64_t& row, std::int64_t& col) const {
    const double fr = static_cast<double>(lattice_rows_) - std::floor((y - ymin_) / spacing_ + 0.4999);
    const double fc = std::floor((x - xmin_) / spacing_) + 1;
    // Tested as doubles, because converting an out-of-range double to an integer is undefined; the
    // negation rejects NaN too.
    if (!(fr >= 1 && fr <= static_cast<double>(lattice_rows_) && fc >= 1 && fc <= static_cast<double>(lattice_cols_))) {
        return false;
    }
    row = static_cast<std::int64_t>(fr);
    col = static_cast<std::int64_t>(fc);
    return true;
}

bool TSplines::takes_part(std::int64_t r, std::int64_t c) const {
    const double valid = nodata_value_ + 0.01;
    return (mask_ == nullptr || mask_[r][c] > valid) && model_x_[r][c] > valid && model_y_[r][c] > valid;
}

void TSplines::latticeBounds() {
    // With these extremes the first cell found sets all four bounds, and if none is found row_lo_
    // stays above row_hi_.
    row_lo_ = col_lo_ = std::numeric_limits<std::int64_t>::max();
    row_hi_ = col_hi_ = std::numeric_limits<std::int64_t>::min();
    for (std::int64_t r = 1; r <= model_rows_; ++r) {
        for (std::int64_t c = 1; c <= model_cols_; ++c) {
            std::int64_t row = 0, col = 0;
            if (!takes_part(r, c) || !lattice_cell(model_x_[r][c], model_y_[r][c], row, col)) continue;
            row_lo_ = std::min(row_lo_, row);
            row_hi_ = std::max(row_hi_, row);
            col_lo_ = std::min(col_lo_, col);
            col_hi_ = std::max(col_hi_, col);
        }
    }
    if (row_lo_ > row_hi_) {  // no model cell on the lattice
        row_lo_ = col_lo_ = 1;
        row_hi_ = col_hi_ = 0;
        return;
    }
    // The margin is clipped at the lattice edge: rows 1 to 6 of 11 become 1 to 7.
    row_lo_ = std::max<std::int64_t>(row_lo_ - 1, 1);
    row_hi_ = std::min(row_hi_ + 1, lattice_rows_);
    col_lo_ = std::max<std::int64_t>(col_lo_ - 1, 1);
    col_hi_ = std::min(col_hi_ + 1, lattice_cols_);
}

void TSplines::markNeededCells() {
    std::fill(flags_.begin(), flags_.end(), 0);
    if (row_lo_ > row_hi_) return;
    for (std::int64_t r = 1; r <= model_rows_; ++r) {
        for (std::int64_t c = 1; c <= model_cols_; ++c) {
            std::int64_t row = 0, col = 0;
            if (!takes_part(r, c) || !lattice_cell(model_x_[r][c], model_y_[r][c], row, col)) continue;
            // The bounds test protects the index into flags_. Unflagged cells are skipped by
            // interpolate and stay nodata.
            if (inside_bounds(row, col)) needed(row, col) = 1;
        }
    }
}

void TSplines::copyToGrid(double* const* grid) const {
    const double valid = nodata_value_ + 0.01;
    for (std::int64_t r = 1; r <= model_rows_; ++r) {
        for (std::int64_t c = 1; c <= model_cols_; ++c) {
            const double x = model_x_[r][c], y = model_y_[r][c];
            const bool part = mask_ != nullptr ? mask_[r][c] > valid : (x > valid && y > valid);
            std::int64_t row = 0, col = 0;
            // The order of the tests matters: result() indexes relative to the needed bounds, so
            // it may be reached only for a cell inside them.
            grid[r][c] = part && lattice_cell(x, y, row, col) && inside_bounds(row, col) ? result(row, col)
                                                                                     : nodata_value_;
        }
    }
}

}  // namespace vandra
