// Cell sizes, relative cell area and coordinates of every cell, derived from
// the zone grid's geometry and from whichever of these grids the user gave;
// the lookup of the optional ice and firn grid; the release of all grids
// derived by this object.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/text_format.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "core/grid_names.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

constexpr const char* no_free_head = "no free grid found in memory (at position ";
constexpr const char* no_free_tail = ")";

// Rows of the domain: the first and the last row with a zone cell.
std::pair<int, int> domain_rows(const modelobject& o) {
    int first = 0, last = -1;
    const int rows = std::min<int>(o.nrows, static_cast<int>(o.row_extent.size()) - 1);
    for (int i = 1; i <= rows; ++i) {
        const auto& e = o.row_extent[static_cast<std::size_t>(i)];
        if (e.first > e.second) continue;
        if (first == 0) first = i;
        last = i;
    }
    return {first, last};
}

}  // namespace

void defaultini::makeCellSizeGrids() {
    const std::pair<int, int> covered = covered_rows(*this);
    const int r0 = covered.first, r1 = covered.second;
    double** zones = zone_data(*this);
    const std::string& zone_file = pool()[1].file_name;
    const auto take_or_create = [&](derived_grid& g, std::string_view grid_name, const char* extension) {
        if (take_given_grid(*this, g, grid_name)) return;
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, g, k, std::string(grid_name), derived_file_name(zone_file, extension), r0, r1);
    };
    take_or_create(cellSizeX, grid_names::cell_size_x, ".$csx");
    take_or_create(cellSizeY, grid_names::cell_size_y, ".$csy");
    take_or_create(relCellArea, grid_names::rel_cell_area, ".$rca");
    rel_cell_area = relCellArea.data;

    // A relative area made here starts at 1 in the domain, so that a single
    // given cell size yields the other from a real area rather than from 0.
    if (!relCellArea.given) {
        double** a = relCellArea.data;
        for_each_row(nullptr, row_range{r0, r1, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) a[i][j] = zones[i][j] != nodata ? 1.0 : nodata;
        });
    }
    log() << "Checking cell sizes for variable Cells..." << "[end-entry]";

    double** sx = cellSizeX.data;
    double** sy = cellSizeY.data;
    double** ra = relCellArea.data;
    const bool x_given = cellSizeX.given;
    const bool y_given = cellSizeY.given;
    const bool area_given = relCellArea.given;
    const double cs = cellsize;
    const double cs2 = cs * cs;
    const std::string& x_file = pool()[cellSizeX.index].file_name;
    const std::string& y_file = pool()[cellSizeY.index].file_name;
    const std::string& area_file = pool()[relCellArea.index].file_name;
    // The first faulty cell in row order stops the run, whatever the threads did.
    for_each_row(&log(), row_range{r0, r1, ncols}, [&](int i, row_report& report) {
        const auto at = [i](int j) { return " at row " + std::to_string(i) + ", column " + std::to_string(j); };
        for (int j = 1; j <= ncols; ++j) {
            if (zones[i][j] == nodata) {
                sx[i][j] = nodata;
                sy[i][j] = nodata;
                ra[i][j] = nodata;
            } else if (x_given) {
                if (sx[i][j] == 0) {
                    report.add("FATAL: cell size in x direction is zero" + at(j) + ",\nread from file " + x_file + "\n");
                    throw 66;
                } else if (y_given) {
                    if (!area_given) {
                        ra[i][j] = sx[i][j] * sy[i][j] / cs2;
                    } else if (std::fabs(ra[i][j] - sx[i][j] * sy[i][j] / cs2) > 0.00001) {
                        report.add("FATAL: cell sizes and relative cell area do not agree" + at(j) +
                                   ":\ncell size in x direction " + printed("%g", sx[i][j]) + " (read from file " +
                                   x_file + "),\ncell size in y direction " + printed("%g", sy[i][j]) +
                                   " (read from file " + y_file + "),\nx size * y size / (mean cell size)^2 = " +
                                   printed("%g", sx[i][j] * sy[i][j] / cs2) + ",\nrelative cell area " +
                                   printed("%g", ra[i][j]) + " (read from file " + area_file + ")");
                        throw 66;
                    }
                } else {
                    sy[i][j] = cs2 * ra[i][j] / sx[i][j];
                }
            } else if (y_given) {
                if (sy[i][j] == 0) {
                    report.add("FATAL: cell size in y direction is zero" + at(j) + ",\nread from file " + y_file);
                    throw 66;
                } else {
                    sx[i][j] = cs2 * ra[i][j] / sy[i][j];
                }
            } else {
                sx[i][j] = sy[i][j] = std::sqrt(cs2 * ra[i][j]);
            }
        }
    });

    for (const derived_grid* g : {&cellSizeX, &cellSizeY, &relCellArea}) {
        if (!g->given) write_once(*this, g->index);
    }
}

void defaultini::makeCoordinateGrids() {
    const std::pair<int, int> domain = domain_rows(*this);
    const int d0 = domain.first, d1 = domain.second;
    if (d0 == 0) return;  // no zone cell: nothing has a place
    double** zones = zone_data(*this);
    const std::string& zone_file = pool()[1].file_name;
    // A coordinate grid the user gave stays as it is: the other one is
    // worked out beside a scratch copy that is thrown away.
    const bool x_given = take_given_grid(*this, coordX, grid_names::coord_x);
    const bool y_given = take_given_grid(*this, coordY, grid_names::coord_y);
    if (x_given && y_given) return;
    if (!x_given) {
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, coordX, k, std::string(grid_names::coord_x), derived_file_name(zone_file, ".$cx"), d0, d1);
    }
    if (!y_given) {
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, coordY, k, std::string(grid_names::coord_y), derived_file_name(zone_file, ".$cy"), d0, d1);
    }
    matrix_2d scratch;
    if (x_given || y_given) scratch = matrix(d0, d1, 1, ncols, nrows);
    double** cx = x_given ? scratch.rows() : coordX.data;
    double** cy = y_given ? scratch.rows() : coordY.data;
    const double cs = cellsize;

    for_each_row(nullptr, row_range{d0, d1, ncols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) {
            cx[i][j] = xllcorner + (j - 1) * cs;
            cy[i][j] = yllcorner + (nrows - i) * cs;
        }
    });

    // Individual cell sizes: each cell starts where its western neighbour
    // ends and its southern neighbour's top lies.  So x runs along each row
    // (rows apart), y up each column from the row below (columns apart).
    if (rel_cell_area != nullptr) {
        double** sx = cellSizeX.data;
        double** sy = cellSizeY.data;
        const auto size_of = [&](double** g, int i, int j) {
            if (g == nullptr || g[i] == nullptr) return cs;
            const double v = g[i][j];
            return v > nodata ? v : cs;
        };
        const int c = row_extent[static_cast<std::size_t>(d1)].first;
        for_each_row(nullptr, row_range{d0, d1, ncols}, [&](int i) {
            if (i == d1) {
                for (int j = std::max(c, 1); j < ncols; ++j) cx[d1][j + 1] = cx[d1][j] + size_of(sx, d1, j);
                return;
            }
            cx[i][1] = xllcorner;
            for (int j = 1; j < ncols; ++j) cx[i][j + 1] = cx[i][j] + size_of(sx, i, j);
        });
        // Blocks of columns, each climbing from the last row to the first.
        constexpr int block = 64;
        const int blocks = (ncols - 1 + block - 1) / block;
        for_each_row(nullptr, row_range{0, blocks - 1, static_cast<std::int64_t>(block) * (d1 - d0 + 1)}, [&](int b) {
            const int from = 1 + b * block, to = std::min(ncols - 1, from + block - 1);
            for (int i = d1 - 1; i >= d0; --i) {
                for (int j = from; j <= to; ++j) cy[i][j + 1] = cy[i + 1][j + 1] + size_of(sy, i + 1, j + 1);
            }
        });
    }

    for_each_row(nullptr, row_range{d0, d1, ncols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) {
            if (zones[i][j] != nodata) continue;
            cx[i][j] = nodata;
            cy[i][j] = nodata;
        }
    });
    if (!x_given) write_once(*this, coordX.index);
    if (!y_given) write_once(*this, coordY.index);
}

void defaultini::check_ice_firn_grid() {
    // Found wherever it lies: a released entry before it does not hide it.
    const int k = find_grid(grid_names::ice_firn, false);
    if (k > 0) {
        iceFirnGrid = pool()[k].data;
        return;
    }
    iceFirnGrid = nullptr;
    const int stop = free_grid_index();
    log() << "INFO: ice-grid not found in memory (at position "
          << (stop >= grid_pool::no_free_entry ? grid_pool::last_usable : stop) << ")" << "[end-entry]";
}

void defaultini::releaseDerivedGrids() {
    derived_grid* grids[] = {&cellSizeX, &cellSizeY, &relCellArea, &coordX, &coordY, &slopeAngle, &slopeAspect,
                             &availableSoilMoisture, &hydraulicConductivity, &fillablePorosity, &regressionRegions,
                             &regressionWeights[1], &regressionWeights[2], &regressionWeights[3],
                             &furtherRegions[2], &furtherRegions[3]};
    for (derived_grid* g : grids) {
        if (!g->owned.empty()) {
            if (has_pool() && g->index > 0 && pool()[g->index].data == g->data) release_grid(g->index);
            g->owned.reset();
        }
        if (rel_cell_area == g->data && g == &relCellArea) rel_cell_area = nullptr;
        *g = derived_grid{};
    }
    iceFirnGrid = nullptr;
}

}  // namespace vandra
