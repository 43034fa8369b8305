// Cell sizes, relative cell area and coordinates of every cell, derived from
// the zone grid's geometry and from whichever of these grids the user gave;
// the lookup of the optional ice and firn grid; the release of all grids
// derived by this object.

#include <cmath>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"

namespace vandra {

namespace {

constexpr const char* no_free_head = "no free grid found in memory (at position ";
constexpr const char* no_free_tail = ")";

// Where a cell of the cell-size loop stopped the run.
enum class cell_size_fault { none, x_zero, y_zero, mismatch };

struct fault_record {
    cell_size_fault kind = cell_size_fault::none;
    int column = 0;
};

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
    // Plain names, not a structured binding: clang-14 cannot capture those in lambdas.
    const std::pair<int, int> rows_of_domain = covered_rows(*this);
    const int r0 = rows_of_domain.first, r1 = rows_of_domain.second;
    double** zones = zone_data(*this);
    const std::string& zone_file = pool()[1].file_name;
    const auto take_or_create = [&](derived_grid& g, const char* grid_name, const char* extension) {
        if (take_given_grid(*this, g, grid_name)) return;
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, g, k, grid_name, derived_file_name(zone_file, extension), r0, r1);
    };
    take_or_create(cellSizeX, "CellSizeX", ".$csx");
    take_or_create(cellSizeY, "CellSizeY", ".$csy");
    take_or_create(relCellArea, "RelCellArea", ".$rca");
    rel_cell_area = relCellArea.data;

    // A relative area made here starts at 1 in the domain, so that a single
    // given cell size yields the other from a real area rather than from 0.
    if (!relCellArea.given) {
        double** a = relCellArea.data;
#pragma omp parallel for schedule(dynamic, 16)
        for (int i = r0; i <= r1; ++i) {
            for (int j = 1; j <= ncols; ++j) a[i][j] = zones[i][j] != nodata ? 1.0 : nodata;
        }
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
    std::vector<fault_record> faults(static_cast<std::size_t>(r1 >= r0 ? r1 - r0 + 1 : 0));
#pragma omp parallel for schedule(dynamic, 16)
    for (int i = r0; i <= r1; ++i) {
        fault_record& fault = faults[static_cast<std::size_t>(i - r0)];
        for (int j = 1; j <= ncols && fault.kind == cell_size_fault::none; ++j) {
            if (zones[i][j] == nodata) {
                sx[i][j] = nodata;
                sy[i][j] = nodata;
                ra[i][j] = nodata;
            } else if (x_given) {
                if (sx[i][j] == 0) {
                    fault = {cell_size_fault::x_zero, j};
                } else if (y_given) {
                    if (!area_given) {
                        ra[i][j] = sx[i][j] * sy[i][j] / cs2;
                    } else if (std::fabs(ra[i][j] - sx[i][j] * sy[i][j] / cs2) > 0.00001) {
                        fault = {cell_size_fault::mismatch, j};
                    }
                } else {
                    sy[i][j] = cs2 * ra[i][j] / sx[i][j];
                }
            } else if (y_given) {
                if (sy[i][j] == 0) {
                    fault = {cell_size_fault::y_zero, j};
                } else {
                    sx[i][j] = cs2 * ra[i][j] / sy[i][j];
                }
            } else {
                sx[i][j] = sy[i][j] = std::sqrt(cs2 * ra[i][j]);
            }
        }
    }
    // The first faulty cell in row order stops the run, whatever the threads did.
    for (int i = r0; i <= r1; ++i) {
        const fault_record& fault = faults[static_cast<std::size_t>(i - r0)];
        const int j = fault.column;
        switch (fault.kind) {
            case cell_size_fault::none: continue;
            case cell_size_fault::x_zero:
                log() << "FATAL: cell size in x direction is zero at row " << i << ", column " << j
                      << ",\nread from file " << pool()[cellSizeX.index].file_name << "\n" << "[end-entry]";
                throw 66;
            case cell_size_fault::y_zero:
                log() << "FATAL: cell size in y direction is zero at row " << i << ", column " << j
                      << ",\nread from file " << pool()[cellSizeY.index].file_name << "[end-entry]";
                throw 66;
            case cell_size_fault::mismatch:
                log() << "FATAL: cell sizes and relative cell area do not agree at row " << i << ", column " << j
                      << ":\ncell size in x direction " << sx[i][j] << " (read from file "
                      << pool()[cellSizeX.index].file_name << "),\ncell size in y direction " << sy[i][j]
                      << " (read from file " << pool()[cellSizeY.index].file_name
                      << "),\nx size * y size / (mean cell size)^2 = " << sx[i][j] * sy[i][j] / cs2
                      << ",\nrelative cell area " << ra[i][j] << " (read from file "
                      << pool()[relCellArea.index].file_name << ")" << "[end-entry]";
                throw 66;
        }
    }

    for (const derived_grid* g : {&cellSizeX, &cellSizeY, &relCellArea}) {
        if (!g->given) write_once(*this, g->index);
    }
}

void defaultini::makeCoordinateGrids() {
    // Plain names, not a structured binding: clang-14 cannot capture those in lambdas.
    const std::pair<int, int> rows_of_domain = domain_rows(*this);
    const int d0 = rows_of_domain.first, d1 = rows_of_domain.second;
    if (d0 == 0) return;  // no zone cell: nothing has a place
    double** zones = zone_data(*this);
    const std::string& zone_file = pool()[1].file_name;
    // A coordinate grid the user gave stays as it is: the other one is
    // worked out beside a scratch copy that is thrown away.
    const bool x_given = take_given_grid(*this, coordX, "CoordX");
    const bool y_given = take_given_grid(*this, coordY, "CoordY");
    if (x_given && y_given) return;
    if (!x_given) {
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, coordX, k, "CoordX", derived_file_name(zone_file, ".$cx"), d0, d1);
    }
    if (!y_given) {
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, coordY, k, "CoordY", derived_file_name(zone_file, ".$cy"), d0, d1);
    }
    matrix_2d scratch;
    if (x_given || y_given) scratch = matrix(d0, d1, 1, ncols, nrows);
    double** cx = x_given ? scratch.rows() : coordX.data;
    double** cy = y_given ? scratch.rows() : coordY.data;
    const double cs = cellsize;

#pragma omp parallel for schedule(dynamic, 16)
    for (int i = d0; i <= d1; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            cx[i][j] = xllcorner + (j - 1) * cs;
            cy[i][j] = yllcorner + (nrows - i) * cs;
        }
    }

    // Individual cell sizes: each cell starts where its western neighbour
    // ends and its southern neighbour's top lies.  Each row needs the one
    // below it, so this runs in row order.
    if (rel_cell_area != nullptr) {
        double** sx = cellSizeX.data;
        double** sy = cellSizeY.data;
        const auto size_of = [&](double** g, int i, int j) {
            if (g == nullptr || g[i] == nullptr) return cs;
            const double v = g[i][j];
            return v > nodata ? v : cs;
        };
        const int c = row_extent[static_cast<std::size_t>(d1)].first;
        for (int j = std::max(c, 1); j < ncols; ++j) cx[d1][j + 1] = cx[d1][j] + size_of(sx, d1, j);
        for (int i = d1 - 1; i >= d0; --i) {
            cx[i][1] = xllcorner;
            for (int j = 1; j < ncols; ++j) {
                cx[i][j + 1] = cx[i][j] + size_of(sx, i, j);
                cy[i][j + 1] = cy[i + 1][j + 1] + size_of(sy, i + 1, j + 1);
            }
        }
    }

#pragma omp parallel for schedule(dynamic, 16)
    for (int i = d0; i <= d1; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            if (zones[i][j] != nodata) continue;
            cx[i][j] = nodata;
            cy[i][j] = nodata;
        }
    }
    if (!x_given) write_once(*this, coordX.index);
    if (!y_given) write_once(*this, coordY.index);
}

void defaultini::check_ice_firn_grid() {
    // Found wherever it lies: a released entry before it does not hide it.
    const int k = find_grid("ice_firn", false);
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
