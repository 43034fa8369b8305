#include "vertical/bodenmodellklasse_segments.h"

#include <algorithm>

namespace vandra {

void soil_segment_layout::build(const std::vector<soil_segment>& segments, int rows, int subbasins) {
    const auto n = static_cast<std::size_t>(std::max(subbasins, 0)) + 1;
    const auto nr = static_cast<std::size_t>(std::max(rows, 0)) + 1;
    subbasin_start_.assign(n + 1, 0);
    row_start_.assign(nr + 1, 0);
    run_count_ = cell_count_ = 0;
    for (const soil_segment& s : segments) {
        ++subbasin_start_[static_cast<std::size_t>(s.subbasin) + 1];
        ++row_start_[static_cast<std::size_t>(s.row) + 1];
        run_count_ = std::max(run_count_, s.run_end);
        cell_count_ += static_cast<std::size_t>(s.cells);
    }
    for (std::size_t j = 1; j <= n; ++j) subbasin_start_[j] += subbasin_start_[j - 1];
    for (std::size_t r = 1; r <= nr; ++r) row_start_[r] += row_start_[r - 1];
    // A stable counting sort: each subbasin keeps its pieces in row order.
    segments_.assign(segments.size(), soil_segment{});
    row_order_.assign(segments.size(), 0);
    std::vector<std::size_t> next_of_subbasin(subbasin_start_.begin(), subbasin_start_.end() - 1);
    std::vector<std::size_t> next_of_row(row_start_.begin(), row_start_.end() - 1);
    for (const soil_segment& s : segments) {
        const std::size_t k = next_of_subbasin[static_cast<std::size_t>(s.subbasin)]++;
        segments_[k] = s;
        row_order_[next_of_row[static_cast<std::size_t>(s.row)]++] = k;
    }
}

std::span<const std::size_t> soil_segment_layout::row(int r) const {
    if (r < 0 || static_cast<std::size_t>(r) + 1 >= row_start_.size()) return {};
    const std::size_t b = row_start_[static_cast<std::size_t>(r)];
    const std::size_t e = row_start_[static_cast<std::size_t>(r) + 1];
    return {row_order_.data() + b, e - b};
}

}  // namespace vandra
