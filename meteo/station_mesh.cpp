/*
 * Groups the stations into north-south columns, taking them off a shared list of marks until none
 * is left. A column grows from the free station with the smallest x through neighbour_station, and
 * a mark is cleared as its station joins, so no station lands in two columns.
 */
#include "meteo/station_mesh.h"

#include <cstddef>
#include <deque>

namespace vandra {

int any_station_left(const std::vector<int>& marks, int n) {
    for (int k = 1; k <= n && static_cast<std::size_t>(k) < marks.size(); ++k) {
        if (marks[static_cast<std::size_t>(k)] != 0) return 1;
    }
    return 0;
}

bool station_mesh::regular() const {
    if (columns.empty()) return false;
    for (const auto& c : columns) {
        if (c.size() != columns.front().size()) return false;
    }
    return true;
}

station_mesh build_station_mesh(std::span<const double> xs, std::span<const double> ys, const box_spacing& s) {
    // The shorter span sets n, so stations 1..n have both coordinates; station k sits at index k -
    // 1.
    const int n = static_cast<int>(xs.size() < ys.size() ? xs.size() : ys.size());
    std::vector<int> free_marks(static_cast<std::size_t>(n) + 1, 1);
    free_marks[0] = 0;
    station_mesh mesh;
    while (any_station_left(free_marks, n) != 0) {
        int start = 0;
        double smallest = 1e40;
        for (int k = 1; k <= n; ++k) {
            // The test for start == 0 admits the first free station whatever its x, even one not
            // below 1e40.
            if (free_marks[static_cast<std::size_t>(k)] != 0 && (start == 0 || xs[static_cast<std::size_t>(k) - 1] < smallest)) {
                smallest = xs[static_cast<std::size_t>(k) - 1];
                start = k;
            }
        }
        std::deque<int> column{start};
        free_marks[static_cast<std::size_t>(start)] = 0;
        for (const box_direction d : {box_direction::south, box_direction::north}) {
            // Both walks leave from the start station: with 8 south of 5 and 2 north of it, the
            // column becomes 2, 5, 8.
            int current = start;
            for (;;) {
                const int next = neighbour_station(xs, ys, s, current, d);
                if (next == 0 || free_marks[static_cast<std::size_t>(next)] == 0) break;
                free_marks[static_cast<std::size_t>(next)] = 0;
                if (d == box_direction::south) {
                    column.push_back(next);
                } else {
                    column.push_front(next);
                }
                current = next;
            }
        }
        mesh.columns.emplace_back(column.begin(), column.end());
    }
    return mesh;
}

}  // namespace vandra
