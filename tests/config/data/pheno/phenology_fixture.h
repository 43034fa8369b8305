/*
 * Builds a configuration object on which the phenology can run without the initialisation. A test
 * makes entries with pheno_entry, changes their series where it needs to, and passes them to
 * build(), which creates the object, allocates the grids and links the entries to them. The
 * methods of the entries decide whether the temperature grids and the fix point stacks exist at
 * all. The small accessors then read and write cells of those grids, so they need a build() before
 * them.
 */
#pragma once
// A small catchment (rows x columns, every cell in the domain at 400 m) with
// the land-use layer grids, the per-layer parameter and phenology grids, the
// daily temperature grids and a "temperature" grid in the pool, laid out as
// the initialisation leaves them.  Entries are made by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/defaultini.h"
#include "tests/config/config_fixture.h"

namespace vandra::test {

// An entry with fix points `days` (all at altitude gradient 0); every series
// holds `values` unless a test sets it.
inline landuse_entry pheno_entry(int code, int method, const std::vector<int>& days,
                                 const std::vector<double>& values) {
    landuse_entry e;
    initLanduseEntry(e, code);
    e.method = method;
    e.fixPointCount = static_cast<int>(days.size());
    // Element 0 is the last fix point moved back by 366 days, so the list also reaches before the
    // first fix point: days {100, 300} give {-66, 100, 300}. The vectors must not be empty, since
    // back() is read from both.
    e.julDays = {days.back() - 366};
    e.julDays.insert(e.julDays.end(), days.begin(), days.end());
    e.julDaysWork = e.julDays;
    e.AltDep.assign(days.size() + 1, 0.0);
    // The values follow the layout of julDays, with the last one repeated in front: {1, 5} becomes
    // {5, 1, 5}.
    std::vector<double> v{values.back()};
    v.insert(v.end(), values.begin(), values.end());
    const parameter_series s{v, false};
    e.rsc = e.rs_interception = e.rs_evaporation = e.Albedo = e.LAI = e.Z0 = e.VCF = e.RootDepth = s;
    e.ForcingThreshold = parameter_series{std::vector<double>(days.size() + 1, -1.0), false};
    e.JDVegetationResetForBalance = 0;
    e.StartVegetationPeriodForBalance = 0;
    e.StopVegetationPeriodForBalance = 0;
    e.JDReset_TStart = 1000;  // no reset unless a test sets one
    return e;
}

class PhenologyFixture : public ConfigTest {
protected:
    static constexpr double nd = -9999;
    int rows = 1, cols = 1, layers = 1;
    std::vector<matrix_2d> owned;
    std::vector<matrix_3d> stacks;
    matrix_3d history;

    // Allocates through ini with the current rows and cols, so both must be set first. The matrix
    // stays in owned because the configuration object gets only the row pointers returned here.
    double** grid(double value) {
        matrix_2d& m = owned.emplace_back(ini->matrix(1, rows, 1, cols, rows));
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) m[r][c] = value;
        }
        return m.rows();
    }

    // The configuration object with the grids; `entries` become table
    // positions 1..N and every cell of every layer holds `code`.
    defaultini& build(std::vector<landuse_entry> entries, double code = 1, int layer_count = 1, int r = 1,
                      int c = 1) {
        rows = r;
        cols = c;
        layers = layer_count;
        // The object must exist before the first grid() call, which allocates through it.
        defaultini& d = make("");
        d.ncols = cols;
        d.nrows = rows;
        d.nodata = nd;
        d.cellsize = 100;
        d.first_row = 1;
        d.last_row = rows;
        // Every row spans columns 1 to cols, so no cell lies outside the domain; index 0 is
        // unused.
        d.row_extent.assign(static_cast<std::size_t>(rows) + 1, {1, cols});
        d.month_days[2] = 28;
        d.zoneGrid = grid(1);
        d.elevationGrid = grid(400);
        d.register_grid(1, "zones.asc", d.zoneGrid, nullptr, 0, "[zone_grid]", 0, 1, rows);
        d.register_grid(2, "dem.asc", d.elevationGrid, nullptr, 0, "[elevation_model]", 0, 1, rows);

        // Position 0 of the table is a header whose code is the number of entries.
        landuse_entry header;
        initLanduseEntry(header, static_cast<int>(entries.size()));
        d.landuseTable.clear();
        d.landuseTable.push_back(header);
        int highest = 0;
        for (landuse_entry& e : entries) {
            // Read before the entry is moved into the table. The largest count sizes the stacks of
            // all layers.
            highest = std::max(highest, e.fixPointCount);
            if (e.method >= landuse_method_dynamic_1) d.dynamicPhenologyUsed = true;
            if (e.method >= landuse_method_dynamic_3) d.cellFixPointsUsed = true;
            d.landuseTable.push_back(std::move(e));
        }
        d.highestFixPointCount = highest;
        d.landuseLayerCount = layers;
        d.landuseLayerGrids.assign(static_cast<std::size_t>(layers) + 1, nullptr);
        for (auto& g : d.layerParameterGrids) g.assign(static_cast<std::size_t>(layers) + 1, nullptr);
        d.multipleStartTimesStacks.assign(static_cast<std::size_t>(layers) + 1, nullptr);
        for (int k = 1; k <= layers; ++k) {
            d.landuseLayerGrids[static_cast<std::size_t>(k)] = grid(code);
            for (int p = 0; p < defaultini::layer_parameter_count; ++p) {
                // Parameters from lp_SumOfForcingUnits on are state grids and start at -1, the
                // ones before it at 0; this depends on the order of the indices.
                const bool state = p >= defaultini::lp_SumOfForcingUnits;
                d.layerParameterGrids[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = grid(state ? -1 : 0);
            }
            if (d.cellFixPointsUsed) {
                // One level per fix point plus level 0: entries with 2 and 4 fix points give each
                // layer levels 0 to 4, all nodata until something is written.
                matrix_3d& s = stacks.emplace_back(d.three_d_matrix(0, highest, 1, rows, cols));
                for (int m = 0; m <= highest; ++m) {
                    for (int rr = 1; rr <= rows; ++rr) {
                        for (int cc = 1; cc <= cols; ++cc) s[m][rr][cc] = nd;
                    }
                }
                d.multipleStartTimesStacks[static_cast<std::size_t>(k)] = s.levels();
            }
        }
        // Linked only now, when the grids of all layers exist; the loop starts at 1 to pass over
        // the header.
        for (std::size_t j = 1; j < d.landuseTable.size(); ++j) {
            landuse_entry& e = d.landuseTable[j];
            e.phenology.startDay = d.layerParameterGrids[defaultini::lp_Pheno_start];
            e.phenology.forcingSum = d.layerParameterGrids[defaultini::lp_SumOfForcingUnits];
            e.phenology.forcingThreshold = d.layerParameterGrids[defaultini::lp_FStar_ForcingThreshold];
            if (d.cellFixPointsUsed) e.phenology.startTimes = d.multipleStartTimesStacks;
            e.phenology.highestFixPointCount = highest;
        }
        d.albedoGrid = grid(0);
        d.surfaceEvaporationResistanceGrid = grid(0);
        // Without a dynamic method these grids are not made, and set_day_mean and
        // set_seven_day_mean have nothing to write to. The history is a member of the fixture, and
        // the object holds only its address.
        if (d.dynamicPhenologyUsed) {
            d.temperatureAvgGrid = grid(0);
            d.startDayOfLeaveFallGrid = grid(0);
            d.temperatureMovAvg7Grid = grid(0);
            history = d.three_d_matrix(1, 8, 1, rows, cols);
            d.temperatureMovAvg7History = &history;
        }
        // temperature() finds this grid by its pool number 3, so the two must change together.
        d.register_grid(3, "temperature", grid(0), nullptr, 0, "temperature", 0, 1, rows);
        return d;
    }

    double** layer_grid(int p, int k = 1) {
        return ini->layerParameterGrids[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
    }
    double& at(int p, int k = 1, int r = 1, int c = 1) { return layer_grid(p, k)[r][c]; }
    // Usable only if an entry has a method from landuse_method_dynamic_3 on; otherwise the layer's
    // stack is null.
    double& q(int m, int k = 1, int r = 1, int c = 1) {
        return ini->multipleStartTimesStacks[static_cast<std::size_t>(k)][m][r][c];
    }
    // The day's mean temperature the phenology reads.
    void set_day_mean(double t) {
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) ini->temperatureAvgGrid[r][c] = t;
        }
    }
    // Sets the mean itself and leaves the history of daily values as it is.
    void set_seven_day_mean(double t) {
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= cols; ++c) ini->temperatureMovAvg7Grid[r][c] = t;
        }
    }
    double** temperature() const { return pool[3].data; }
};

}  // namespace vandra::test
