#include "vertical/shading.h"

#include <cmath>
#include <cstdlib>

namespace vandra {

namespace {

struct ray_pattern {
    int row_dir = 1;       // the ray's row step on the row axis
    int col_step = -1;     // the ray's column step: against the column direction
    bool along_columns = true;  // main axis: one column per step
    long increment = 0;
    long denominator = 1;
    double drop = 0;       // height lost per step, metres
};

void trace(const terrain& t, const ray_pattern& p, int row, int col, double** shadow) {
    double h = t.elevation[row][col];
    long error = -(p.denominator / 2);
    for (;;) {
        h -= p.drop;
        if (p.along_columns) {
            col += p.col_step;
        } else {
            row += p.row_dir;
        }
        error += p.increment;
        if (error >= 0) {
            if (p.along_columns) {
                row += p.row_dir;
            } else {
                col += p.col_step;
            }
            error -= p.denominator;
        }
        if (row < 1 || row > t.nrows || col < 1 || col > t.ncols) return;
        if (t.reference[row][col] == t.nodata) continue;
        const double z = t.elevation[row][col];
        if (h > z) {
            shadow[row][col] = 1.0;
        } else {
            shadow[row][col] = 0.0;
            h = z;
        }
    }
}

}  // namespace

void shadow_sweep(const terrain& t, double azimuth, double sun_elevation, double** shadow) {
    if (t.nrows < 1 || t.ncols < 1) return;
    int col_dir = 1, row_dir = 1;
    if (azimuth <= 1.570796326795) {
        col_dir = 1;
        row_dir = 1;
    } else if (azimuth <= 3.14159265359) {
        col_dir = 1;
        row_dir = -1;
    } else {
        col_dir = -1;
        row_dir = azimuth <= 4.7123889803850005 ? -1 : 1;
    }
    ray_pattern p;
    p.row_dir = row_dir;
    p.col_step = -col_dir;
    const double s = std::sin(azimuth), c = std::cos(azimuth);
    const double slope = std::tan(sun_elevation);
    if (std::fabs(c) <= 0.707106781) {
        p.along_columns = true;
        p.denominator = t.ncols;
        p.increment = static_cast<long>(std::trunc(std::fabs(t.ncols * c / s)));
        p.drop = slope * std::fabs(t.cellsize / s);
    } else {
        p.along_columns = false;
        p.denominator = t.nrows;
        p.increment = static_cast<long>(std::trunc(std::fabs(t.nrows * s / c)));
        p.drop = slope * std::fabs(t.cellsize / c);
    }

    const int edge_row = row_dir == 1 ? 1 : t.nrows;
    const int edge_col = col_dir == 1 ? t.ncols : 1;
    // The rows of the edge column, from the far edge towards the edge row, then
    // the whole edge row.
    if (edge_row == 1) {
        for (int r = t.nrows; r >= 2; --r) trace(t, p, r, edge_col, shadow);
    } else {
        for (int r = 1; r <= t.nrows - 1; ++r) trace(t, p, r, edge_col, shadow);
    }
    if (col_dir == 1) {
        for (int col = 1; col <= t.ncols; ++col) trace(t, p, edge_row, col, shadow);
    } else {
        for (int col = t.ncols; col >= 1; --col) trace(t, p, edge_row, col, shadow);
    }
}

}  // namespace vandra
