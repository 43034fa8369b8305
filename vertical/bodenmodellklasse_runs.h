#pragma once
// The soil model's cells in runs: per row, the cells of the model area in
// column order, cut wherever the subbasin or the flow-time zone changes.  A
// step sums the cells of each run, and each subbasin then adds its runs in
// row order, which gives the bytes of one pass over the rows in row order
// for any number of threads.  Subbasins, flow times and the model area stay
// as set-up made them, so the runs are laid out once.
//
// The runs are kept subbasin by subbasin (in row order within a subbasin),
// so that a subbasin's runs lie together; a row finds its own, in column
// order, through a list of positions.

#include <cstddef>
#include <span>
#include <vector>

namespace vandra {

struct soil_run {
    int row = 0;
    int first = 0, last = 0;  // columns; cells between them outside the model area belong to no run
    int subbasin = 0;         // zone record of the subbasin
    int zone = 1;             // flow-time zone
    int cells = 0;            // cells of the model area in the run
};

class soil_run_layout {
public:
    // runs: every run of rows 1..rows in row order and, within a row, in
    // column order (as the cell loop makes them); subbasins 0..subbasins.
    void build(const std::vector<soil_run>& runs, int rows, int subbasins);

    std::size_t size() const { return runs_.size(); }
    const soil_run& operator[](std::size_t k) const { return runs_[k]; }
    // Positions of the runs of row r (1..rows), in column order; empty for other rows.
    std::span<const std::size_t> row(int r) const;
    // Positions first..end of the runs of subbasin j (0..subbasins), in row order.
    std::size_t subbasin_begin(int j) const { return subbasin_start_[static_cast<std::size_t>(j)]; }
    std::size_t subbasin_end(int j) const { return subbasin_start_[static_cast<std::size_t>(j) + 1]; }
    // The subbasins 1..subbasins by the number of their cells, largest first
    // (i from 1): handed out in this order, the threads finish together.
    int by_size(int i) const { return by_size_[static_cast<std::size_t>(i) - 1]; }
    // Whether the subbasins are enough to give each thread several: then a
    // step works subbasin by subbasin and adds each cell straight into its
    // subbasin's sums; else row by row, each run's sums kept for the subbasins to add.
    static bool by_subbasin(int subbasins);

private:
    std::vector<soil_run> runs_;                // subbasin by subbasin
    std::vector<std::size_t> subbasin_start_;   // per subbasin, and one past the last
    std::vector<std::size_t> row_order_;        // positions, row by row
    std::vector<std::size_t> row_start_;        // per row 0..rows, and one past the last
    std::vector<int> by_size_;
};

}  // namespace vandra
