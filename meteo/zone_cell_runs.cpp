/*
 * Turns each row of zone codes into runs of neighbouring cells that share a record. The
 * constructor looks codes up through zone_record_of, and only where the code changes along a row.
 */
#include "meteo/zone_cell_runs.h"

#include <cmath>

#include "core/parallel_rows.h"

namespace vandra {

int zone_record_of(double code, const std::vector<int>& zone_map, int zone_count) {
    // Rounds halves up, 3.5 to 4. The range is tested on the double before the cast, so NaN and
    // codes too large for an index end at record 0.
    const double rounded = std::floor(code + 0.5);
    const int record = rounded >= 0 && rounded < static_cast<double>(zone_map.size())
                           ? zone_map[static_cast<std::size_t>(rounded)]
                           : 0;
    // A negative map entry becomes 0 as well, so it can't be mistaken for outside, which is -1.
    return record < 0 || record > zone_count ? 0 : record;
}

zone_cell_runs::zone_cell_runs(const double* const* zone, double nodata, const std::vector<int>& zone_map,
                               int zone_count, int first_row, int last_row,
                               const std::vector<std::pair<int, int>>& row_extent, int ncols)
    : made_(true), first_row_(first_row),
      rows_(last_row >= first_row ? static_cast<std::size_t>(last_row - first_row + 1) : 0) {
    for_each_row(nullptr, {first_row, last_row, ncols}, [&](int i) {
        const std::size_t r = static_cast<std::size_t>(i);
        const int j_first = r < row_extent.size() ? row_extent[r].first : 1;
        const int j_last = r < row_extent.size() ? row_extent[r].second : ncols;
        // Each row fills its own vector and rows_ has its full size beforehand, so the parallel
        // rows need no lock.
        std::vector<run>& runs = rows_[static_cast<std::size_t>(i - first_row)];
        const double* const codes = zone != nullptr ? zone[i] : nullptr;
        // Equal codes next to each other have one record: it is looked up where the code changes.
        bool have_code = false;
        double last_code = 0;
        int code_record = 0;
        for (int j = j_first; j <= j_last; ++j) {
            int record = outside;
            if (codes != nullptr && codes[j] != nodata) {
                if (!have_code || !(codes[j] == last_code)) {
                    have_code = true;
                    last_code = codes[j];
                    code_record = zone_record_of(last_code, zone_map, zone_count);
                }
                record = code_record;
            }
            // Records 2 2 -1 2 from column 1 on give the runs 1..2, 3..3 and 4..4.
            if (runs.empty() || runs.back().record != record) {
                runs.push_back(run{j, j, record});
            } else {
                runs.back().last = j;
            }
        }
        runs.shrink_to_fit();
    });
}

std::size_t zone_cell_runs::bytes() const {
    std::size_t b = rows_.capacity() * sizeof(std::vector<run>);
    for (const std::vector<run>& r : rows_) b += r.capacity() * sizeof(run);
    return b;
}

}  // namespace vandra
