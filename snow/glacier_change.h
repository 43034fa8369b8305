#pragma once
// The annual change of glacier extent: every glacier of the list changes its
// volume by its mass balance since the last evaluation (divided by 0.85),
// takes the area of that volume (V = c·A^γ), and turns the change of area
// into changes of its cells' glacier fractions, spread over its elevation
// bands with more weight on the lower ones.  A glacier that must grow beyond
// its cells takes in neighbouring cells; one that shrinks gives up cells
// whose fraction reaches 0.  Afterwards the mass balance of the area lost is
// spread over the glacier's remaining cells.  No log here: the report says
// what happened, for the module to write.

#include <cstdint>
#include <vector>

#include "snow/glacier_list.h"

namespace vandra {

// Divides the mass balance when it becomes a change of volume.
inline constexpr double mass_balance_density_divisor = 0.85;
// The change of one glacier stops after this many iterations.
inline constexpr int glacier_change_iterations = 31;
// A neighbour with less firn than this counts as firn-free when growing.
inline constexpr double firn_free_limit = 1e-4;

struct glacier_change_report {
    struct iteration {
        enum kind { spread, grow, shrink } what = spread;
        double cells_to_add = 0;        // D before the iteration
        std::int64_t changeable = 0;    // n (spread)
        double fraction = 0;            // g (spread)
    };
    struct glacier {
        int index = 0;  // position in the list, from 0
        double old_volume = 0, new_volume = 0, old_area = 0, new_area = 0;
        std::vector<iteration> iterations;
        bool too_many_iterations = false;  // |D| still above the tolerance after the last one
    };
    std::vector<glacier> glaciers;
    // Band applications that did not converge in five passes (each gets the
    // line "error: could not remove or add the required number of cells for
    // the glacier" on the error stream).
    int unconverged_band_applications = 0;
    // Firn water equivalent of all glacier cells (Σ f·firn sum, mm times
    // cells) before and after: it changes only through the fractions.
    double firn_before = 0, firn_after = 0;
};

// The whole change of extent for all glaciers ("GlacierizedCellsOld" takes
// the fractions before the change first); RedistributeMassBalance for all
// glaciers follows it.  Volume and area stay at least the smallest volume
// and its area; a glacier keeps the area of its volume as its previous area.
glacier_change_report AnnualGlacierChange(glacier_list& list, const glacier_grids& g);

// Spreads the mass balance of the area each selected glacier (all when code
// < 0) lost since "GlacierizedCellsOld"/"GlacierCodesOld" over its present
// cells, so that Σ f·G of the glacier stays the same.
void RedistributeMassBalance(glacier_list& list, const glacier_grids& g, int code);

// Takes in bare neighbours of full cells of glacier `code` (fraction 0, so
// that the band applications raise it) and sorts them into the bands; the
// firn-free neighbours of firn-free cells first.  Returns the cells sorted.
std::int64_t GrowGlacier(glacier_list& list, const glacier_grids& g, int code);

}  // namespace vandra
