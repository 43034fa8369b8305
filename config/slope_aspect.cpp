// Slope and aspect of every cell from the elevation model, by central
// differences over the four direct neighbours; cells without them are
// filled from the mean of their neighbours afterwards.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

constexpr double degrees_per_radian = 57.29577951307855;

}  // namespace

double defaultini::fillFromNeighbours(int row, int column, double** grid, int& neighbours_used) {
    // Upper right, right, lower right, below, lower left, left, upper left, above.
    static constexpr int offsets[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};
    double sum = 0;
    int used = 0;
    for (const auto& o : offsets) {
        const int r = row + o[0];
        const int c = column + o[1];
        if (r < 1 || r > nrows || c < 1 || c > ncols || grid[r] == nullptr) continue;
        const double v = grid[r][c];
        if (v == nodata) continue;
        sum += v;
        ++used;
    }
    neighbours_used = used;
    if (used > 0) grid[row][column] = sum / used;
    return grid[row][column];
}

void defaultini::make_Slope_and_Aspect() {
    const int elevation_index = find_grid(grid_names::elevation_model, false);
    if (elevation_index <= 0) return;
    const bool have_slope = take_given_grid(*this, slopeAngle, grid_names::slope_angle);
    const bool have_aspect = take_given_grid(*this, slopeAspect, grid_names::slope_aspect);
    if (have_slope && have_aspect) return;

    double** z = pool()[elevation_index].data;
    const std::pair<int, int> covered = covered_rows(*this);
    const int r0 = covered.first, r1 = covered.second;
    const std::string& elevation_file = pool()[elevation_index].file_name;
    // A grid the user gave stays as it is: its values are worked out in a
    // scratch matrix that is thrown away.
    matrix_2d scratch;
    if (!have_slope) {
        const int k = new_entry_index(*this, "no free grid found in memeory (at position ", ")");
        create_derived_grid(*this, slopeAngle, k, std::string(grid_names::slope_angle), derived_file_name(elevation_file, ".$sl"), r0, r1);
    }
    if (!have_aspect) {
        const int k = new_entry_index(*this, "no free grid left (at position ", ")\n");
        create_derived_grid(*this, slopeAspect, k, std::string(grid_names::slope_aspect), derived_file_name(elevation_file, ".$ex"), r0,
                            r1);
    }
    log() << "calculating the lokal topography (aspect, slope ...).. " << "[end-entry]";
    if (have_slope || have_aspect) scratch = matrix(r0, r1, 1, ncols, nrows);
    double** slope = have_slope ? scratch.rows() : slopeAngle.data;
    double** aspect = have_aspect ? scratch.rows() : slopeAspect.data;

    for (int i : {1, nrows}) {
        if (i < r0 || i > r1) continue;
        for (int j = 1; j <= ncols; ++j) slope[i][j] = aspect[i][j] = nodata;
    }
    const double two_cs = 2 * cellsize;
    for_each_row(nullptr, row_range{r0 + 1, r1 - 1, ncols}, [&](int i) {
        slope[i][1] = aspect[i][1] = nodata;
        slope[i][ncols] = aspect[i][ncols] = nodata;
        for (int j = 2; j <= ncols - 1; ++j) {
            const double zn = z[i - 1][j], zs = z[i + 1][j], zw = z[i][j - 1], ze = z[i][j + 1];
            // A cell outside the elevation model has no slope of its own.
            if (z[i][j] == nodata || zn == nodata || zs == nodata || zw == nodata || ze == nodata) {
                slope[i][j] = aspect[i][j] = nodata;
                continue;
            }
            const double dx = (ze - zw) / two_cs;
            const double dy = (zn - zs) / two_cs;
            slope[i][j] = (dx == 0 && dy == 0) ? 0.0 : std::atan(std::sqrt(dx * dx + dy * dy)) * degrees_per_radian;
            if (dx != 0) {
                aspect[i][j] = (dx > 0 ? 90.0 : -90.0) + 180.0 - std::atan(dy / dx) * degrees_per_radian;
            } else {
                aspect[i][j] = dy > 0 ? 180.0 : 0.0;
            }
        }
    });

    // Filled cells count for those after them: the sweeps run in order.  A
    // fill changes only its own cell, so the cells a sweep fills are known
    // before it starts: all threads find them, the fills then run in order.
    std::vector<std::vector<int>> to_fill(static_cast<std::size_t>(std::max(r1 - r0 + 1, 0)));
    for (int sweep = 0; sweep < 2; ++sweep) {
        for_each_row(nullptr, row_range{r0, r1, ncols}, [&](int i) {
            std::vector<int>& columns = to_fill[static_cast<std::size_t>(i - r0)];
            columns.clear();
            for (int j = 1; j <= ncols; ++j) {
                if (z[i][j] != nodata && (aspect[i][j] == nodata || slope[i][j] == nodata)) columns.push_back(j);
            }
        });
        for (int i = r0; i <= r1; ++i) {
            for (int j : to_fill[static_cast<std::size_t>(i - r0)]) {
                int used = 0;
                if (aspect[i][j] == nodata) fillFromNeighbours(i, j, aspect, used);
                if (slope[i][j] == nodata) fillFromNeighbours(i, j, slope, used);
            }
        }
    }

    if (!have_slope) write_once(*this, slopeAngle.index);
    if (!have_aspect) write_once(*this, slopeAspect.index);
}

}  // namespace vandra
