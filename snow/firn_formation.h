#pragma once
// The close of the glacier year of the dynamic glacier methods, at the end
// of the evaluation day: the snow left on the glacierized part of a cell
// becomes a new firn layer (the deepest layer is dropped), snow beyond a
// limit on partly glacierized cells moves onto the glacier, and cells
// outside glaciers with more snow than that limit become new glaciers.
// Snow is in mm over the part of the cell that holds it (the glacierized
// part f, the rest 1 − f), so a move of x mm off the rest gives the glacier
// part x·(1 − f)/f.  Pure functions over plain values and grid views.

#include <cstdint>
#include <utility>
#include <vector>

namespace vandra {

// Whether the step of that date ends the glacier year: it lies on the
// evaluation day and month, and the next step would end after midnight.
// `hour` is the step's hour, `step_minutes` Δt and `shift_minutes` the shift
// from that hour to the end of the step ("min_to_int_end"); both in minutes.
bool ends_glacier_year(int day, int month, int hour, double step_minutes, double shift_minutes, int eval_day,
                       int eval_month);

struct firn_settings {
    double max_snow_pack = 1000;     // maxSnowPackToCreateGlacier, mm; a negative one counts as 0
    double new_glacier_size = 0.25;  // relSizeNewGlacier r; outside (0, 1] no new glacier forms
};

struct snow_part {
    double total = 0, solid = 0, liquid = 0;  // mm over the part
};

// One cell at the close of the year.
struct firn_cell {
    double fraction = 0;  // "GlacierizedCells", unclamped
    double code = 0, code_old = 0;
    snow_part off_glacier;                 // the non-glacier storages
    bool has_on_glacier = true;            // the on-glacier storages exist
    snow_part on_glacier;
    std::vector<double> layers;            // firn layers 1..N (index 0 is layer 1); nodata counts as 0
    double mass_balance = 0, old_mass_balance = 0;
};

struct firn_cell_outcome {
    double dropped_firn = 0;    // the deepest layer's firn, mm over the glacierized part
    double moved = 0;           // x, mm taken off the non-glacier part
    bool new_glacier = false;
};

// The year's close of one cell (nothing for a cell without glacier whose
// snow is at most the limit).  The mass balance of a partly glacierized
// cell grows by what its glacier part gains, x·(1 − f)/f.
firn_cell_outcome close_glacier_year(firn_cell& c, const firn_settings& s, double nodata);

// The grids of the pass, rows first_row..last_row, columns over each row's extent.
struct firn_grids {
    int first_row = 0, last_row = 0, ncols = 0;
    double nodata = -9999;
    const std::vector<std::pair<int, int>>* row_extent = nullptr;  // null or empty: 1..ncols
    const double* const* reference = nullptr;  // cells with a value take part
    double** fraction = nullptr;               // "GlacierizedCells"
    double** codes = nullptr;                  // "GlacierCodes"
    double** codes_old = nullptr;              // "GlacierCodesOld"
    double** total = nullptr;                  // "snow_storage_total"
    double** solid = nullptr;                  // "snowstorage_solid"
    double** liquid = nullptr;                 // "snowstorage_liquid"
    double** glacier_total = nullptr;          // "TotalSnowStorage_onGlacier" (null: none)
    double** glacier_solid = nullptr;          // "SolidSnowStorage_onGlacier"
    double** glacier_liquid = nullptr;         // "LiquidSnowStorage_onGlacier"
    double*** firn = nullptr;                  // "firn_WE_stack" [layer][row][col], layer 0 the sum
    int firn_levels = 0;                       // N
    double** firn_sum = nullptr;               // its sum grid
    double** mass_balance = nullptr;           // "GlacierMassBalance"
    double** old_mass_balance = nullptr;       // "OldGlacierMassBalance"
    double** dropped_firn = nullptr;           // optional: receives each cell's dropped firn (mm over f)
};

struct firn_pass_result {
    double dropped_firn = 0;     // Σ share·dropped firn over the cells, mm times cells
    std::int64_t new_glaciers = 0;
};

// close_glacier_year for every cell of the grids; layer 0 and the sum grid
// become the sum of layers 1..N.
firn_pass_result close_glacier_year(const firn_grids& g, const firn_settings& s);

// After the change of extent: on cells with glacier "OldGlacierMassBalance"
// takes "GlacierMassBalance", every other cell with a subbasin value gets 0
// in both.  Same rows and extent as the pass; `subbasin` selects the cells.
void renew_reference_mass_balance(const firn_grids& g, const double* const* subbasin);

}  // namespace vandra
