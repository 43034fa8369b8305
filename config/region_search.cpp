/*
 * Answers, for a cell of a grid, which other regions have a cell within a given radius and how far
 * their nearest cell is. The constructor reads the region grid once and turns it into sorted
 * codes, a code index per cell, runs of equal index per row and one grid of exact squared
 * distances per code. After that, others() asks reaches() about each code through the distance
 * grids, and walks the runs only when several regions compete. All queries depend on these tables,
 * so later changes to the grid are not seen.
 */
#include "config/region_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/parallel_rows.h"

namespace vandra {

namespace {

// Region codes are compared as the ranking takes them: rounded half up.
double region_code(double v) { return std::floor(v + 0.5); }

// C++ division truncates towards zero, so a negative quotient with a remainder is lowered by one:
// -7 / 2 gives -3, and this returns -4. The numerator in row_transform can be negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Lower envelope of the parabolas (x - i)^2 + h[i] over one row (Meijster,
// Roerdink and Hesselink): the exact squared distance, in integers.
void row_transform(const std::int64_t* h, std::int64_t* out, int n, std::vector<int>& s, std::vector<int>& t) {
    // Segment k of the envelope starts at column t[k] and belongs to the parabola centred at s[k];
    // q is the last segment. t[0] stays 0 throughout, so the segments cover the row from its first
    // column.
    s.assign(static_cast<std::size_t>(n), 0);
    t.assign(static_cast<std::size_t>(n), 0);
    const auto value = [&](std::int64_t x, std::int64_t i) { return (x - i) * (x - i) + h[i]; };
    // Last column where parabola i is no higher than parabola u, for i < u. With i = 0, u = 4 and
    // both heights 0 it is 16 / 8 = 2, so u takes over at column 3 and the tie at 2 stays with i.
    const auto separation = [&](std::int64_t i, std::int64_t u) {
        return floor_div(u * u - i * i + h[u] - h[i], 2 * (u - i));
    };
    int q = 0;
    for (int u = 1; u < n; ++u) {
        // A segment that u already undercuts at its start is hidden by u from there on, so it is
        // dropped. What remains is no higher than u at t[q], which puts the new start to the right
        // of t[q] and keeps t ascending.
        while (q >= 0 && value(t[static_cast<std::size_t>(q)], s[static_cast<std::size_t>(q)]) >
                             value(t[static_cast<std::size_t>(q)], u))
            --q;
        // u undercuts every earlier parabola and takes the whole row; t[0] is still 0.
        if (q < 0) {
            q = 0;
            s[0] = u;
        } else {
            const std::int64_t w = 1 + separation(s[static_cast<std::size_t>(q)], u);
            // A start at or beyond n means u would win only outside the row, so it is left out.
            if (w < n) {
                ++q;
                s[static_cast<std::size_t>(q)] = u;
                t[static_cast<std::size_t>(q)] = static_cast<int>(w);
            }
        }
    }
    // Read from the right, leaving a segment once its first column is written. As t[0] is 0, q
    // falls to -1 only after the last column is done.
    for (int u = n - 1; u >= 0; --u) {
        out[u] = value(u, s[static_cast<std::size_t>(q)]);
        if (u == t[static_cast<std::size_t>(q)]) --q;
    }
}

}  // namespace

std::vector<std::int64_t> region_search::squared_distances(const std::vector<char>& feature, int rows, int columns) {
    const auto n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<std::int64_t> result(n);
    if (rows <= 0 || columns <= 0) return result;
    // Larger than any distance between two cells of the grid, so a column without a feature never
    // beats a real one. Its square still fits the integer arithmetic, which a huge sentinel would
    // not.
    const std::int64_t infinity = static_cast<std::int64_t>(rows) + columns;
    // Down each column, the distance to the nearest feature of the column,
    // squared; columns are handed out in blocks of neighbours.
    std::vector<std::int64_t> vertical(n);
    constexpr int block = 64;
    // Rounded up so the last, narrower block is included: 130 columns give 193 / 64 = 3 blocks,
    // the third holding columns 128 and 129.
    const int blocks = (columns + block - 1) / block;
    for_each_row(nullptr, {0, blocks - 1, static_cast<std::int64_t>(rows) * block}, [&](int b) {
        const int c0 = b * block, c1 = std::min(columns, c0 + block);
        std::vector<std::int64_t> g(static_cast<std::size_t>(c1 - c0));
        for (int c = c0; c < c1; ++c) g[static_cast<std::size_t>(c - c0)] = infinity;
        for (int r = 0; r < rows; ++r) {
            const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
            for (int c = c0; c < c1; ++c) {
                std::int64_t& v = g[static_cast<std::size_t>(c - c0)];
                // Downward pass: steps since the last feature above, capped at infinity. The value
                // is stored unsquared because the upward pass still has to compare it.
                v = feature[base + static_cast<std::size_t>(c)] ? 0 : std::min(v + 1, infinity);
                vertical[base + static_cast<std::size_t>(c)] = v;
            }
        }
        for (int c = c0; c < c1; ++c) g[static_cast<std::size_t>(c - c0)] = infinity;
        for (int r = rows - 1; r >= 0; --r) {
            const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
            for (int c = c0; c < c1; ++c) {
                std::int64_t& v = g[static_cast<std::size_t>(c - c0)];
                std::int64_t& here = vertical[base + static_cast<std::size_t>(c)];
                // Upward pass: the smaller of the distances to the feature below and above. The
                // stored distance must be read here before the next statement replaces it with the
                // square.
                v = std::min(v + 1, here);
                here = v * v;
            }
        }
    });
    // The rows can be transformed only after all columns are finished, since each row needs its
    // complete vertical distances.
    for_each_row(nullptr, {0, rows - 1, columns}, [&](int r) {
        std::vector<int> s, t;
        const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
        row_transform(vertical.data() + base, result.data() + base, columns, s, t);
    });
    return result;
}

region_search::region_search(double** regions, int first_row, int last_row, int columns, double nodata, double radius)
    : first_row_(first_row),
      last_row_(last_row),
      columns_(columns),
      radius_(radius),
      reach_(static_cast<int>(radius)),
      radius_squared_(radius * radius) {
    // An empty row range gives 0 rows instead of a negative size.
    const int rows = std::max(0, last_row - first_row + 1);
    const std::int64_t cells_per_row = columns;
    // The codes present, in ascending order.
    std::vector<std::vector<double>> row_codes(static_cast<std::size_t>(rows));
    // Each row collects into its own vector, so the parallel rows share nothing; the lists are
    // merged serially afterwards.
    for_each_row(nullptr, {first_row, last_row, cells_per_row}, [&](int i) {
        std::vector<double>& found = row_codes[static_cast<std::size_t>(i - first_row)];
        double last = 0;
        bool any = false;
        for (int l = 1; l <= columns; ++l) {
            // Only values above nodata belong to a region. Written this way, a NaN is skipped too,
            // and the second pass must use the same test so that each code it looks up is in the
            // list.
            if (!(regions[i][l] > nodata)) continue;
            const double code = region_code(regions[i][l]);
            if (any && code == last) continue;
            any = true;
            last = code;
            if (std::find(found.begin(), found.end(), code) == found.end()) found.push_back(code);
        }
    });
    for (const auto& found : row_codes) {
        for (double code : found) {
            if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) codes_.push_back(code);
        }
    }
    // The position in this sorted list is the index used in all tables below, and the binary
    // search for it relies on the order.
    std::sort(codes_.begin(), codes_.end());

    code_of_cell_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), -1);
    runs_.resize(static_cast<std::size_t>(rows));
    for_each_row(nullptr, {first_row, last_row, cells_per_row}, [&](int i) {
        std::vector<run>& row_runs = runs_[static_cast<std::size_t>(i - first_row)];
        for (int l = 1; l <= columns; ++l) {
            int index = -1;
            if (regions[i][l] > nodata) {
                const double code = region_code(regions[i][l]);
                index = static_cast<int>(std::lower_bound(codes_.begin(), codes_.end(), code) - codes_.begin());
            }
            code_of_cell_[cell(i, l)] = index;
            // Cells without a region form runs with code -1, so the runs of a row cover it from
            // column 1 without gaps. others() needs that to find the run holding a given column.
            if (row_runs.empty() || row_runs.back().code != index) row_runs.push_back({l, index});
        }
    });

    // One full grid of 8-byte distances per code, so memory grows with the number of codes times
    // the number of cells. Each code has at least one cell, so every distance is a real one.
    distances_.resize(codes_.size());
    // Bytes rather than vector<bool>, whose packed bits could make parallel rows write to the same
    // word.
    std::vector<char> feature(code_of_cell_.size());
    for (std::size_t c = 0; c < codes_.size(); ++c) {
        const int index = static_cast<int>(c);
        for_each_row(nullptr, {0, rows - 1, cells_per_row}, [&](int r) {
            const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
            for (std::size_t x = base; x < base + static_cast<std::size_t>(columns); ++x) {
                feature[x] = code_of_cell_[x] == index ? 1 : 0;
            }
        });
        distances_[c] = squared_distances(feature, rows, columns);
    }
}

// Rows count from first_row_ and columns from 1: with first_row_ 3 and 10 columns, row 4, column 2
// is index 11. The range is not checked, so callers clip first.
std::size_t region_search::cell(int row, int column) const {
    return static_cast<std::size_t>(row - first_row_) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column - 1);
}

// The disk as the search has always drawn it: rows within the truncated
// radius, and in each row the columns within the truncated half chord.
bool region_search::in_disk(std::int64_t dr, std::int64_t dc) const {
    const double r = static_cast<double>(dr);
    if (std::llabs(dr) > reach_) return false;
    // With radius 2.5 and dr 2 the half chord is sqrt(2.25) = 1.5, cut to 1, so an offset of (2,
    // 1) is inside and (2, 2) is not.
    const int half = static_cast<int>(std::sqrt(std::max(0.0, radius_ * radius_ - r * r)));
    return std::llabs(dc) <= half;
}

// Whether a cell of the region lies in the disk of (row, column).  The
// nearest cell decides, except where its squared distance lies within half a
// cell of the squared radius: there the rounding of the chord decides, and
// the cells at that distance are looked at one by one.
bool region_search::reaches(int row, int column, int code) const {
    // code is an index into codes_, not the region code itself.
    const std::int64_t q = distances_[static_cast<std::size_t>(code)][cell(row, column)];
    const double qd = static_cast<double>(q);
    if (qd <= radius_squared_ - 0.5) return true;
    if (qd >= radius_squared_ + 0.5) return false;
    // Tries each way to write q as dr * dr + dc * dc. With radius 5 and q = 25 neither test above
    // decides; dr = 3 leaves 16, so dc = 4 and the cells on both sides are checked.
    for (std::int64_t dr = -reach_; dr <= reach_; ++dr) {
        const std::int64_t rest = q - dr * dr;
        if (rest < 0) continue;
        // The root in floating point may be off by one, so the two loops bring it to the exact
        // integer root before the test for a perfect square.
        auto dc = static_cast<std::int64_t>(std::sqrt(static_cast<double>(rest)));
        while (dc * dc > rest) --dc;
        while ((dc + 1) * (dc + 1) <= rest) ++dc;
        if (dc * dc != rest) continue;
        const std::int64_t i = row - dr;
        if (i < first_row_ || i > last_row_) continue;
        for (std::int64_t side : {dc, -dc}) {
            const std::int64_t l = column - side;
            if (l < 1 || l > columns_) continue;
            if (code_of_cell_[cell(static_cast<int>(i), static_cast<int>(l))] == code && in_disk(dr, side)) return true;
        }
    }
    return false;
}

// Despite the type's name, the regions are chosen by the order in which the scan meets them, top
// row first and left to right, not by distance. Only the reported distance is that of the region's
// nearest cell.
region_search::nearest region_search::others(int row, int column, bool third) const {
    nearest n;
    const int own = code_of_cell_[cell(row, column)];
    int in_reach = 0;
    int only = -1;
    // Counting first lets cells with no other region, or just one, skip the scan; only is
    // meaningful when the count is 1.
    for (int c = 0; c < static_cast<int>(codes_.size()); ++c) {
        if (c == own || !reaches(row, column, c)) continue;
        ++in_reach;
        only = c;
    }
    if (in_reach == 0) return n;
    // Distances are cut to whole cells: a squared distance of 10 gives 3.
    const auto distance = [&](int c) {
        return static_cast<double>(static_cast<int>(
            std::sqrt(static_cast<double>(distances_[static_cast<std::size_t>(c)][cell(row, column)]))));
    };
    int second = -1, next = -1;
    if (in_reach == 1) {
        second = only;
    } else {
        // The order in which the scan meets the other regions.
        const bool want_next = third;
        // Draws the same disk as in_disk, clipped to the grid. The two must stay alike, or a
        // region that reaches() accepts could be missed here.
        for (int i = std::max(row - reach_, first_row_); i <= std::min(row + reach_, last_row_) && next < 0; ++i) {
            const double dr = row - i;
            const int half = static_cast<int>(std::sqrt(std::max(0.0, radius_ * radius_ - dr * dr)));
            const int lo = std::max(column - half, 1), hi = std::min(column + half, columns_);
            if (lo > hi) continue;
            const std::vector<run>& row_runs = runs_[static_cast<std::size_t>(i - first_row_)];
            // Finds the first run starting after lo and steps back to the one containing lo. With
            // runs starting at 1, 5 and 9 and lo = 6, it lands on the run at 5.
            auto it = std::upper_bound(row_runs.begin(), row_runs.end(), lo,
                                       [](int value, const run& r) { return value < r.first; });
            if (it != row_runs.begin()) --it;
            for (; it != row_runs.end() && it->first <= hi; ++it) {
                const int c = it->code;
                if (c < 0 || c == own) continue;
                if (second < 0) {
                    second = c;
                    if (!want_next) break;
                } else if (c != second) {
                    next = c;
                    break;
                }
            }
            if (second >= 0 && !want_next) break;
        }
    }
    if (second >= 0) {
        n.found2 = true;
        n.code2 = codes_[static_cast<std::size_t>(second)];
        n.d2 = distance(second);
    }
    // With a single region in reach next stays -1, so no third region is reported.
    if (third && next >= 0) {
        n.found3 = true;
        n.code3 = codes_[static_cast<std::size_t>(next)];
        n.d3 = distance(next);
    }
    return n;
}

}  // namespace vandra
