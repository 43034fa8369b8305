#pragma once
// One glacier of the glacier list (`glacier_class`) and the elevation bands
// its changeable cells are sorted into (`elevationband_class`).  A glacier
// has a volume tied to its area by V = c·A^γ (A in km², V in 10⁶ m³); the
// annual change spreads a change of area over its bands, more in the lower
// ones, by changing the glacier fractions of the cells there.

#include <cstdint>
#include <vector>

#include "snow/glacier_bands.h"
#include "snow/glacier_grids.h"

namespace vandra {

// Tolerance for the cells still to add or remove and for the rest of a band.
inline constexpr double glacier_change_tolerance = 1e-5;
// Passes of one band application at most.
inline constexpr int band_application_passes = 5;

class elevationband_class {
public:
    elevationband_class() = default;
    elevationband_class(double lower, double upper) : lower(lower), upper(upper), width(upper - lower) {}

    double lower = 0, upper = 0, width = 0;  // m
    std::vector<glacier_cell> cells;
    std::vector<int> marks;  // 1: the cell cannot change in the current direction

    std::int64_t cell_count() const { return static_cast<std::int64_t>(cells.size()); }
    void ClearCells();
    bool Contains(double x) const { return lower <= x && x < upper; }
    void AddBandCell(glacier_cell cell);
    // Marks the cells that cannot change by D (growth D > 0: f < 1 can; loss
    // D < 0: f > 0 can; D = 0: none can) and returns how many can.
    std::int64_t CountChangeable(double D, const glacier_grids& g);

    // What one application did: the part of X = g·n it could not apply, and
    // whether five passes were not enough.
    struct application {
        double rest = 0;
        bool converged = true;
    };
    // Adds fraction change g·n over the band's unmarked cells (n of them),
    // spreading what cells at 0 or 1 cannot take over the others, five
    // passes at most.  A cell falling to 0 leaves its glacier (code −9999).
    application ApplyChange(double g, const glacier_grids& grids);
};

// The settings of the glacier list ("[ice_firn]").
struct glacier_list_settings {
    double scaling = 28.5;   // c
    double exponent = 1.36;  // γ
    int bands = 1;           // numElevBands N; the module refuses N <= 0 at set-up
    int band0_weight = 0;    // extraWeightFactorBand0 w₀
    double new_glacier_size = 0.25;  // relSizeNewGlacier r
};

class glacier_class {
public:
    glacier_class() = default;
    glacier_class(int code, int bands, int band0_weight, int subbasin, double scaling, double exponent, double volume,
                  double area, double cellsize);

    int code = 0;
    double cellsize = 100;      // m
    std::int64_t cell_count = 0;
    double area = 0;            // km²
    double volume = 0;          // 10⁶ m³
    double previous_area = 0, previous_volume = 0;
    double scaling = 28.5, exponent = 1.36;
    double lowest = 10000, highest = -10000;  // m; unset as given
    int band_count = 1;
    double cells_to_add = 0;    // change of area in full cells; negative for a loss
    double band_sum = 0;        // rests of one spreading
    std::int64_t cells_in_bands = 0;
    int band0_weight = 0;
    int subbasin = 0;
    std::vector<elevationband_class> bands;  // from the lowest up

    bool elevation_unset() const { return lowest == 10000; }
    // Forgets the registered cells: count and area 0, elevation range unset.
    void ResetCells();
    // Counts a cell of glacier share f (0..1) at elevation z; the first sets
    // the elevation range, a later one widens it only when `widen` is set.
    void AddGlacierCell(double f, double z, bool widen);
    // Adds to the previous volume (10⁶ m³).
    void AddVolumeChange(double v) { previous_volume += v; }
    // N equal bands over the elevation range (none when N <= 0).
    void BuildBands();
    void ClearBandCells();
    void FreeBands() { bands.clear(); }
    // Sorts a cell at elevation x into its band; false when none fits.
    bool AddCellToBand(glacier_cell cell, double x);
    // D = (area − previous area)·10⁶/(cell size)²; the band sum becomes 0.
    void ComputeCellsToAdd();
    std::int64_t CountChangeableCells(double D, const glacier_grids& g);
    // g = D / (Σ_b n_b·(N − b) + n_0·w₀·N), n_b the unmarked cells of band b.
    double FractionPerIteration(double D) const;
    // Applies g to bands 0..k (band 0 another w₀ times) and returns the sum
    // of their rests (also kept as the band sum); counts the applications
    // that did not converge into `unconverged`.
    double SpreadOverBands(int k, double g, const glacier_grids& grids, int& unconverged);
    void VolumeFromArea();           // area floored at 0.01, volume = c·area^γ
    void AreaFromVolume();           // volume floored at 0.0543, area = (volume/c)^(1/γ)
    void PreviousAreaFromVolume();   // the same with the previous values
};

}  // namespace vandra
