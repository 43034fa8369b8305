#pragma once
// A configuration object with a small model grid and grids placed in its
// pool by hand, for the operations that derive grids from others.

#include <gtest/gtest.h>
#include <omp.h>

#include <deque>
#include <string>
#include <vector>

#include "config/defaultini.h"
#include "tests/config/config_fixture.h"

namespace vandra::test {

using grid_rows = std::vector<std::vector<double>>;  // row 1 first

class DerivedGridTest : public ConfigTest {
protected:
    static constexpr double nd = -9999;
    std::deque<matrix_2d> owned;

    // The object with the geometry of `zones` (its first row is row 1) and
    // the zone grid in pool entry 1, ranked.
    defaultini& with_zones(const grid_rows& zones, double cell_size = 100, double x = 1000, double y = 2000,
                           const std::string& control_text = "[model_time]\n1\n") {
        defaultini& d = make(control_text);
        d.nrows = static_cast<int>(zones.size());
        d.ncols = static_cast<int>(zones.front().size());
        d.cellsize = cell_size;
        d.xllcorner = x;
        d.yllcorner = y;
        d.nodata = nd;
        d.first_row = 1;
        d.last_row = d.nrows;
        d.zoneGrid = add(1, "[zone_grid]", "zones.asc", zones);
        d.rankZones(pool[1], nullptr, d.ncols, d.nrows, d.nodata);
        return d;
    }

    // Empties the pool for a fresh object (table cases in one test).
    void reset_pool() {
        for (int k = 1; k < grid_pool::entry_count; ++k) pool.release_grid(k);
        ini.reset();
        owned.clear();
    }

    // A grid of the object's geometry at pool entry k.
    double** add(int k, const std::string& name, const std::string& file, const grid_rows& values) {
        defaultini& d = *ini;
        owned.push_back(d.matrix(1, d.nrows, 1, d.ncols, d.nrows));
        matrix_2d& m = owned.back();
        for (int i = 1; i <= d.nrows; ++i) {
            for (int j = 1; j <= d.ncols; ++j) {
                m[i][j] = values[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
            }
        }
        d.register_grid(k, file, m.rows(), nullptr, 0, name, 0, 1, d.nrows);
        return m.rows();
    }
    double** add(const std::string& name, const std::string& file, const grid_rows& values) {
        return add(ini->free_grid_index(), name, file, values);
    }
    // A grid of one value everywhere.
    grid_rows filled(double v) const {
        return grid_rows(static_cast<std::size_t>(ini->nrows), std::vector<double>(static_cast<std::size_t>(ini->ncols), v));
    }

    double** data(const std::string& name) const {
        const int k = pool.find_grid(name, false);
        return k > 0 ? pool[k].data : nullptr;
    }

    // The grid's cells, row 1 first, for comparing runs.
    std::vector<double> cells(double** g) const {
        std::vector<double> v;
        for (int i = 1; i <= ini->nrows; ++i) {
            for (int j = 1; j <= ini->ncols; ++j) v.push_back(g[i] != nullptr ? g[i][j] : 1e300);
        }
        return v;
    }

    // Runs f with the given number of OpenMP threads.
    template <class F>
    static void with_threads(int n, F&& f) {
        const int saved = omp_get_max_threads();
        omp_set_num_threads(n);
        f();
        omp_set_num_threads(saved);
    }
};

}  // namespace vandra::test
