#pragma once
// The grids the glacier list and the annual change of glacier extent work
// on, as views into the snow model's grids (rows 1..nrows, columns 1..ncols,
// m[row][col]).  Cells are visited row by row and, in each row, column by
// column over the row's extent; only cells with a subbasin value count.

#include <utility>
#include <vector>

namespace vandra {

// A cell of a glacier, by position: the grids may be reallocated, so nothing
// keeps pointers into them.
struct glacier_cell {
    int row = 0, col = 0;
    bool operator==(const glacier_cell&) const = default;
};

// The code a cell gets when it leaves its glacier.
inline constexpr double left_glacier_code = -9999;
// The code of a cell that is to become glacier (it takes a neighbour's code).
inline constexpr double new_glacier_code = -1;

struct glacier_grids {
    int nrows = 0, ncols = 0;
    double nodata = -9999;
    double cellsize = 0;  // m
    // First and last column of each row (index 1..nrows); null or empty: 1..ncols.
    const std::vector<std::pair<int, int>>* row_extent = nullptr;
    const double* const* subbasin = nullptr;   // "zonegrid_soilmodel"
    const double* const* elevation = nullptr;  // m
    double** fraction = nullptr;               // "GlacierizedCells"
    double** fraction_old = nullptr;           // "GlacierizedCellsOld"
    double** codes = nullptr;                  // "GlacierCodes"
    double** codes_old = nullptr;              // "GlacierCodesOld"
    double** mass_balance = nullptr;           // "GlacierMassBalance" G, mm over the glacierized part
    double** old_mass_balance = nullptr;       // "OldGlacierMassBalance" G₀
    double** firn_sum = nullptr;               // the sum grid of "firn_WE_stack"
    double*** firn = nullptr;                  // "firn_WE_stack" [layer][row][col], layers 0..firn_levels
    int firn_levels = 0;

    int first_col(int row) const {
        return row_extent == nullptr || row_extent->empty() ? 1 : (*row_extent)[static_cast<std::size_t>(row)].first;
    }
    int last_col(int row) const {
        return row_extent == nullptr || row_extent->empty() ? ncols
                                                            : (*row_extent)[static_cast<std::size_t>(row)].second;
    }
    bool inside(int row, int col) const { return row >= 1 && row <= nrows && col >= 1 && col <= ncols; }
    bool in_model(int row, int col) const { return subbasin[row][col] != nodata; }
    // A firn water equivalent above 0 (nodata is below).
    bool has_firn(int row, int col) const { return firn_sum[row][col] > 0; }
    // The glacier fraction as a share of the cell, 0..1 (nodata counts as 0).
    double share(int row, int col) const {
        const double v = fraction[row][col];
        return v > 1 ? 1.0 : (v > 0 ? v : 0.0);
    }

    // f(row, col) for every cell with a subbasin value, in visiting order.
    template <class F>
    void for_each_cell(F&& f) const {
        for (int i = 1; i <= nrows; ++i)
            for (int j = first_col(i), last = last_col(i); j <= last; ++j)
                if (in_model(i, j)) f(i, j);
    }
};

}  // namespace vandra
