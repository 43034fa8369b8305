#pragma once
// The cells of each row of the zone grid as runs of one zone record, made
// once: the zone grid stays as it is for the whole run, so the cell loops of
// the steps take a cell's record from its run instead of rounding its zone
// code and looking it up in every step.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace vandra {

class zone_cell_runs {
public:
    // Record of the cells outside the zones (the zone grid's nodata).
    static constexpr int outside = -1;
    // Columns first..last of a row, next to each other, with one record: outside,
    // 0 for a code without a record, else the record (1..zone_count) of their code.
    struct run {
        int first = 0;
        int last = 0;
        int record = 0;
    };

    zone_cell_runs() = default;
    // zone: the zone grid's rows first_row..last_row; a row's cells are the
    // columns of its extent (1..ncols where the extent has no entry for it), a
    // row the grid does not have lies outside.  zone_map: rounded zone code ->
    // record, 0 for none; records above zone_count count as 0.  A parallel pass.
    zone_cell_runs(const double* const* zone, double nodata, const std::vector<int>& zone_map, int zone_count,
                   int first_row, int last_row, const std::vector<std::pair<int, int>>& row_extent, int ncols);

    bool made() const { return made_; }
    // The runs of row i in column order, covering its cells; none outside the rows.
    std::span<const run> row(int i) const {
        const std::size_t r = static_cast<std::size_t>(i - first_row_);
        if (i < first_row_ || r >= rows_.size()) return {};
        return rows_[r];
    }
    // Bytes the runs take.
    std::size_t bytes() const;

private:
    bool made_ = false;
    int first_row_ = 0;
    std::vector<std::vector<run>> rows_;
};

// The record a cell of zone code `code` adds to: the rounded code's entry of
// zone_map, 0 outside the map, for a record below 0 or above zone_count.
int zone_record_of(double code, const std::vector<int>& zone_map, int zone_count);

}  // namespace vandra
