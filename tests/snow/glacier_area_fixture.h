/*
 * Two sets of raw pointers, one for the glacier list and one for the year-end firn pass, are laid
 * over a single set of grids, so what one pass writes is seen by the other and by the test through
 * `at()`. A test constructs the area, marks glacier cells, sets their firn, runs a pass on `g` or
 * `fg` and then reads the grids or an area-weighted sum. Rows and columns count from 1.
 */
#pragma once
// A small model area for the glacier list and the annual glacier passes:
// every grid they work on, owned by the test, one subbasin, cell size 100 m,
// bare cells with fraction 0 and the nodata code, no snow and no firn.

#include <memory>
#include <vector>

#include "snow/firn_formation.h"
#include "snow/glacier_grids.h"
#include "tests/vertical/module_grids_fixture.h"

namespace vandra::test {

struct glacier_area {
    static constexpr double nodata = -9999;
    int nrows, ncols, levels;
    test_grid subbasin, elevation, fraction, fraction_old, codes, codes_old, G, G0, firn_sum;
    test_grid total, solid, liquid, glacier_total, glacier_solid, glacier_liquid;
    // Held by pointer so that the grids stay where they are while the vector grows.
    std::vector<std::unique_ptr<test_grid>> layer_grids;
    std::vector<double**> layer_rows;
    glacier_grids g;
    firn_grids fg;

    glacier_area(int rows, int cols, int firn_levels)
        : nrows(rows), ncols(cols), levels(firn_levels), subbasin(rows, cols, 1), elevation(rows, cols, 3000),
          fraction(rows, cols, 0), fraction_old(rows, cols, 0), codes(rows, cols, nodata),
          codes_old(rows, cols, nodata), G(rows, cols, 0), G0(rows, cols, 0), firn_sum(rows, cols, 0),
          total(rows, cols, 0), solid(rows, cols, 0), liquid(rows, cols, 0), glacier_total(rows, cols, 0),
          glacier_solid(rows, cols, 0), glacier_liquid(rows, cols, 0) {
        // One grid more than there are layers: index 0 holds the sum, 1 to `firn_levels` the
        // layers, so two layers need three grids.
        for (int l = 0; l <= firn_levels; ++l) {
            layer_grids.push_back(std::make_unique<test_grid>(rows, cols, 0));
            layer_rows.push_back(layer_grids.back()->rows());
        }
        g.nrows = rows;
        g.ncols = cols;
        g.nodata = nodata;
        g.cellsize = 100;
        g.subbasin = subbasin.rows();
        g.elevation = elevation.rows();
        g.fraction = fraction.rows();
        g.fraction_old = fraction_old.rows();
        g.codes = codes.rows();
        g.codes_old = codes_old.rows();
        g.mass_balance = G.rows();
        g.old_mass_balance = G0.rows();
        g.firn_sum = firn_sum.rows();
        // Taken after the loop, because growing `layer_rows` could move its array and leave this
        // pointer dangling; nothing may be appended later.
        g.firn = layer_rows.data();
        g.firn_levels = firn_levels;

        // The row range is inclusive. `dropped_firn` is not set here; a test that wants the loss
        // per cell assigns its own grid.
        fg.first_row = 1;
        fg.last_row = rows;
        fg.ncols = cols;
        fg.nodata = nodata;
        fg.reference = subbasin.rows();
        fg.fraction = g.fraction;
        fg.codes = g.codes;
        fg.codes_old = g.codes_old;
        fg.total = total.rows();
        fg.solid = solid.rows();
        fg.liquid = liquid.rows();
        fg.glacier_total = glacier_total.rows();
        fg.glacier_solid = glacier_solid.rows();
        fg.glacier_liquid = glacier_liquid.rows();
        fg.firn = g.firn;
        fg.firn_levels = firn_levels;
        fg.firn_sum = g.firn_sum;
        fg.mass_balance = g.mass_balance;
        fg.old_mass_balance = g.old_mass_balance;
    }
    // A copy's `g` and `fg` would still point into the grids of the source.
    glacier_area(const glacier_area&) = delete;
    glacier_area& operator=(const glacier_area&) = delete;

    // Cells rows r0..r1, columns c0..c1 become glacier `code` with fraction f.
    void glacier(int r0, int r1, int c0, int c1, int code, double f) {
        for (int i = r0; i <= r1; ++i)
            for (int j = c0; j <= c1; ++j) {
                fraction.at(i, j) = f;
                // Old and current state are set alike, so the cell does not look as if its extent
                // had just changed.
                fraction_old.at(i, j) = f;
                codes.at(i, j) = code;
                codes_old.at(i, j) = code;
            }
    }
    // Takes at most `levels` values. With fewer, the deeper layers keep their content but are
    // missing from the sum; {60, 20} stores 80 in layer 0 and in `firn_sum`.
    void set_firn(int i, int j, const std::vector<double>& layers_1_to_n) {
        double sum = 0;
        for (std::size_t l = 0; l < layers_1_to_n.size(); ++l) {
            layer_rows[l + 1][i][j] = layers_1_to_n[l];
            sum += layers_1_to_n[l];
        }
        layer_rows[0][i][j] = sum;
        firn_sum.at(i, j) = sum;
    }
    // Σ over the cells of f·x(i, j).
    template <class F>
    double weighted(F&& x) const {
        // Not divided by the area: a quantity in mm gives mm times cells.
        double s = 0;
        g.for_each_cell([&](int i, int j) { s += g.share(i, j) * x(i, j); });
        return s;
    }
    // Fractions of 0.5 and 1.0 count as 1.5 cells.
    double glacier_cells() const {
        return weighted([](int, int) { return 1.0; });
    }
};

}  // namespace vandra::test
