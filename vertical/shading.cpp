#include "vertical/shading.h"

#include <cmath>
#include <cstdint>

#include "core/parallel_rows.h"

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

// Every ray takes the same steps from its start, so the rays are shifted
// copies of one line.  Rays whose starts lie one main-axis step apart share
// the cells where the line goes straight on: there the ray that starts one
// step further decides.  So a ray of that kind writes a cell only when its
// next step moves on the minor axis, or when it is the last of its kind
// (keeps_all); the other rays meet no other ray and keep every cell.  The
// start cell is lit unless the next ray of its kind crosses it (its first
// step goes straight on), and then that ray writes it.
void trace(const terrain& t, const ray_pattern& p, int row, int col, bool keeps_all, double** shadow) {
    double h = t.elevation[row][col];
    long error = -(p.denominator / 2);
    if ((keeps_all || error + p.increment >= 0) && t.reference[row][col] != t.nodata) shadow[row][col] = 0.0;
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
        const bool decides = keeps_all || error + p.increment >= 0;
        const double z = t.elevation[row][col];
        if (h > z) {
            if (decides) shadow[row][col] = 1.0;
        } else {
            if (decides) shadow[row][col] = 0.0;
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
    // Ray k (0-based) in the order of the one-after-the-other sweep: the rows
    // of the edge column from the far edge towards the edge row, then the
    // whole edge row from the far column to the edge column.  The rays that
    // start along the main axis of the line are those that share cells; the
    // last of them starts in the corner of the two edges.
    const int column_rays = t.nrows - 1;
    const int rays = column_rays + t.ncols;
    const std::int64_t ray_length = p.along_columns ? t.ncols : t.nrows;
    for_each_row(nullptr, row_range{0, rays - 1, ray_length}, [&](int k) {
        int row = 0, col = 0;
        bool on_edge_row = false;
        if (k < column_rays) {
            row = edge_row == 1 ? t.nrows - k : 1 + k;
            col = edge_col;
        } else {
            const int j = k - column_rays;
            row = edge_row;
            col = col_dir == 1 ? 1 + j : t.ncols - j;
            on_edge_row = true;
        }
        const bool corner = row == edge_row && col == edge_col;
        const bool sharing = p.along_columns ? on_edge_row : !on_edge_row || corner;
        trace(t, p, row, col, corner || !sharing, shadow);
    });
}

}  // namespace vandra
