#pragma once
// The other regions near a cell of the region grid: within a disk of a given
// radius (in cells), the first two regions other than the cell's own that a
// scan of the disk meets, row by row from the top and column by column from
// the left, each with its smallest truncated distance.  Exact Euclidean
// distance transforms (one per region) give the distances and tell which
// regions lie within the disk, so that the cost per cell no longer grows with
// the disk's area; only a cell with two or more other regions in reach scans
// the disk, and only until it has met them.

#include <cstdint>
#include <vector>

namespace vandra {

class region_search {
public:
    struct nearest {
        bool found2 = false;
        bool found3 = false;
        double code2 = 0;  // 0: none
        double code3 = 0;
        double d2 = 0;  // truncated distance in cells
        double d3 = 0;
    };

    // The region codes (rounded half up; values not above nodata are no region)
    // of rows first_row..last_row, columns 1..columns.
    region_search(double** regions, int first_row, int last_row, int columns, double nodata, double radius);

    // The other regions of cell (row, column) in reach; the second one only
    // when `third` asks for it.
    nearest others(int row, int column, bool third) const;

    // Squared distance of every cell of the band to the nearest cell whose
    // feature flag is set (row-major, rows of `columns` cells); cells of a
    // band without any feature get at least (rows + columns)^2.
    static std::vector<std::int64_t> squared_distances(const std::vector<char>& feature, int rows, int columns);

private:
    struct run {
        int first;  // first column of the run
        int code;   // index into codes_, -1: no region
    };

    bool in_disk(std::int64_t dr, std::int64_t dc) const;
    bool reaches(int row, int column, int code) const;
    std::size_t cell(int row, int column) const;

    int first_row_;
    int last_row_;
    int columns_;
    double radius_;
    int reach_;
    double radius_squared_;
    std::vector<double> codes_;
    std::vector<int> code_of_cell_;
    std::vector<std::vector<run>> runs_;                  // per band row
    std::vector<std::vector<std::int64_t>> distances_;   // per code
};

}  // namespace vandra
