#pragma once
// The soil model's cells in pieces of rows: per row, the cells of the model
// area in column order, cut wherever the subbasin changes.  Within a piece a
// run ends wherever the flow-time zone changes; a step sums the cells of each
// run, and each subbasin adds its runs in row order, which gives the bytes of
// one pass over the rows in row order for any number of threads.
// Subbasins, flow times and the model area stay as set-up made them, so the
// pieces are laid out once.
//
// The pieces are kept subbasin by subbasin (in row order within a
// subbasin); a row finds its own, in column order, through a list of positions.

#include <cstddef>
#include <span>
#include <vector>

namespace vandra {

struct soil_segment {
    int row = 0;
    int first = 0, last = 0;  // columns; cells between them outside the model area belong to none
    int subbasin = 0;         // zone record of the subbasin
    int cells = 0;            // cells of the model area
    // Its runs, numbered row by row over the whole grid: run_begin..run_end.
    std::size_t run_begin = 0, run_end = 0;
};

class soil_segment_layout {
public:
    // segments: every piece of rows 1..rows in row order and, within a row,
    // in column order; subbasins 0..subbasins.
    void build(const std::vector<soil_segment>& segments, int rows, int subbasins);

    std::size_t size() const { return segments_.size(); }
    std::size_t runs() const { return run_count_; }
    std::size_t cells() const { return cell_count_; }
    const soil_segment& operator[](std::size_t k) const { return segments_[k]; }
    // Positions of the pieces of row r (1..rows), in column order; empty for other rows.
    std::span<const std::size_t> row(int r) const;
    // Positions begin..end of the pieces of subbasin j (0..subbasins), in row order.
    std::size_t subbasin_begin(int j) const { return subbasin_start_[static_cast<std::size_t>(j)]; }
    std::size_t subbasin_end(int j) const { return subbasin_start_[static_cast<std::size_t>(j) + 1]; }

private:
    std::vector<soil_segment> segments_;        // subbasin by subbasin
    std::vector<std::size_t> subbasin_start_;   // per subbasin, and one past the last
    std::vector<std::size_t> row_order_;        // positions, row by row
    std::vector<std::size_t> row_start_;        // per row 0..rows, and one past the last
    std::size_t run_count_ = 0, cell_count_ = 0;
};

}  // namespace vandra
