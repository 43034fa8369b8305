#pragma once
// Natural cubic splines over a mesh of stations, onto the model grid.
//
// The stations form a mesh of rows and columns (row 1 the northernmost, column 1
// the westernmost, every column with the same number of stations).  Each step
// the values are splined along every mesh column (against the station y), the
// column splines are evaluated at the rows of a regular lattice that covers the
// mesh, and the results of each lattice row are splined across the columns and
// evaluated at the lattice cells that model cells fall in.  Every model cell then
// takes the value of its lattice cell.
//
// All matrices and grids are 1-based: mesh matrices [1..mesh rows][1..mesh
// columns], model grids [1..model rows][1..model columns].  The object keeps the
// pointers it is given; they must outlive it.  Station coordinates and model
// coordinates are in the same (already rotated) frame.
//
// Knots of one spline must lie at distinct coordinates: two coincident ones give
// the console message "The two input coordinates ... are the same!" (also a
// FATAL entry) and throw 82.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/memory_handling.h"

namespace vandra {

class TSplines : public memory_handling {
public:
    // mesh_origin: x and y of the first station of the last mesh row; the
    // spacings are those between mesh columns (along a row) and between the
    // stations of a column.  Stations whose y is missing (at most
    // nodata_threshold + 0.01) are placed from the origin and the column spacing.
    // Values at most nodata_threshold + 0.01 are gaps.  mask may be null.
    // Throws the matrix-memory codes when the storage cannot be had.
    TSplines(diagnostics_log& log, const double* const* mesh_x, const double* const* mesh_y,
             const double* const* model_x, const double* const* model_y, std::int64_t mesh_rows,
             double mesh_origin_x, double mesh_origin_y, double row_spacing, double column_spacing,
             double nodata_threshold, double rotation_centre_x, double rotation_centre_y, double cellsize,
             std::int64_t mesh_columns, std::int64_t model_rows, std::int64_t model_columns, double nodata_value,
             double rotation_angle, double refinement_divisor, int extension_flag, const double* const* mask);

    // Turns (x, y) about the rotation centre by minus the angle.
    virtual void rotatePoint(double& x, double& y, double angle) const;

    // Second derivatives y2[first..last] of the spline through (x[i], y[i]),
    // i = first..last.  An end slope of 1e30 gives a natural end (second
    // derivative 0), a smaller one prescribes the first derivative there.
    // The coordinates must ascend strictly: else 82.
    virtual void splineSetup(const double* x, const double* y, std::int64_t first, std::int64_t last, double* y2,
                             double slope_first, double slope_last);

    // Value at xv of the spline through points 1..n (arrays indexed from 1).
    // position holds the lower point of the previous call and comes back as the
    // lower point of this one; upper receives the upper point.  Outside
    // [x[1], x[n]], with fewer than 2 points, or where a value or second
    // derivative of the interval is below nodata_threshold + 0.01, result is
    // default_value.  At x[n] the last interval is used.
    virtual void splineEvaluate(const double* x, const double* y, std::int64_t& position, std::int64_t& upper,
                                const double* y2, double xv, double nodata_threshold, double default_value,
                                std::int64_t n, double& result);

    // Second derivatives along every mesh column, per station; stations outside
    // a run of at least two valid values get the nodata value.
    virtual void columnDerivatives(const double* const* values, double* const* second_derivatives);

    // Both passes and the copy onto grid [1..model rows][1..model columns].
    virtual void interpolate(const double* const* values, const double* const* second_derivatives,
                             double* const* grid);

    // Rows and columns of the lattice that model cells need, with a margin of one.
    virtual void latticeBounds();

    // Every model cell gets the result of its lattice cell, or the nodata value.
    virtual void copyToGrid(double* const* grid) const;

    // Flags every lattice cell inside the bounds that a taking-part model cell falls in.
    virtual void markNeededCells();

    // The lattice, for callers that place points on it.
    double lattice_spacing() const { return spacing_; }
    double lattice_xmin() const { return xmin_; }
    double lattice_ymin() const { return ymin_; }
    std::int64_t lattice_rows() const { return lattice_rows_; }
    std::int64_t lattice_columns() const { return lattice_cols_; }
    // Needed part of the lattice; empty (first > last) when no model cell lies on it.
    std::int64_t first_needed_row() const { return row_lo_; }
    std::int64_t last_needed_row() const { return row_hi_; }
    std::int64_t first_needed_column() const { return col_lo_; }
    std::int64_t last_needed_column() const { return col_hi_; }
    // The mesh origin after its turn about the rotation centre.
    double mesh_origin_x() const { return origin_x_; }
    double mesh_origin_y() const { return origin_y_; }

private:
    // y of station (i, j), placed from the origin when the mesh has none.
    double station_y(std::int64_t i, std::int64_t j) const;
    // Lattice cell of a point; false when it lies outside the lattice.
    bool lattice_cell(double x, double y, std::int64_t& row, std::int64_t& col) const;
    bool takes_part(std::int64_t r, std::int64_t c) const;
    bool is_value(double v) const { return v >= nodata_threshold_ + 0.01; }
    bool inside_bounds(std::int64_t row, std::int64_t col) const {
        return row >= row_lo_ && row <= row_hi_ && col >= col_lo_ && col <= col_hi_;
    }
    unsigned char& needed(std::int64_t row, std::int64_t col) {
        return flags_[static_cast<std::size_t>((row - row_lo_) * (col_hi_ - col_lo_ + 1) + (col - col_lo_))];
    }
    double& result(std::int64_t row, std::int64_t col) const {
        return result_[row - row_lo_ + 1][col - col_lo_ + 1];
    }
    // Centre of lattice row i and column j.
    double row_y(std::int64_t i) const { return ymin_ + static_cast<double>(lattice_rows_ - i) * spacing_; }
    double column_x(std::int64_t j) const { return xmin_ + (static_cast<double>(j) - 0.5) * spacing_; }
    // Sorts knots_[1..n] by ascending coordinate and spreads them into the work lists.
    void sort_knots(std::int64_t n);
    // Calls f(a, b) for every run a..b (b > a) of consecutive valid values among
    // the work list's points 1..n; a single valid point gives no spline.
    template <class F>
    void for_each_run(std::int64_t n, F&& f) const;
    // Console message and FATAL entry for two knots at one coordinate; throws 82.
    [[noreturn]] void coincident_knots(double x_lo, std::int64_t lo, double x_hi, std::int64_t hi) const;

    const double* const* mesh_x_;
    const double* const* mesh_y_;
    const double* const* model_x_;
    const double* const* model_y_;
    const double* const* mask_;
    std::int64_t mesh_rows_, mesh_cols_, model_rows_, model_cols_;
    double origin_x_, origin_y_, row_spacing_, column_spacing_;
    double nodata_threshold_, nodata_value_;
    double centre_x_, centre_y_, angle_, divisor_;
    int extension_;

    double spacing_ = 0, xmin_ = 0, ymin_ = 0;
    std::int64_t lattice_rows_ = 0, lattice_cols_ = 0;
    std::int64_t row_lo_ = 1, row_hi_ = 0, col_lo_ = 1, col_hi_ = 0;
    matrix_2d result_;                 // needed rows x needed columns
    std::vector<unsigned char> flags_; // needed rows x needed columns
    matrix_2d column_x_at_row_;        // first pass: x of each mesh column at each needed lattice row
    matrix_2d column_value_at_row_;    // first pass: value of each mesh column there

    // Knots of one spline and their work lists, 1-based, long enough for a
    // column or a row: coordinate, value, second derivative, and for a column the
    // station's x and row.
    struct knot {
        double coord, value, deriv, x;
        std::int64_t station;
    };
    std::vector<knot> knots_;
    std::vector<double> coords_, values_, derivs_, xs_, u_;
};

}  // namespace vandra
