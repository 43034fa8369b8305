/*
 * Collects zone sums as runs, one run being consecutive cells of a row that fall in the same zone,
 * and adds them up in a fixed order. After reset, cell loops fill a current run per row and
 * quantity, and keep moves finished runs into the row's chunks. The first add_to has make_totals
 * sum all quantities at once, and later calls reuse that result until the next reset.
 * Floating-point sums depend on their order, so each path here takes a zone's runs by row and,
 * within a row, as they were made.
 */
#include "core/row_zone_sums.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "core/parallel_rows.h"

namespace vandra {

// Slots lie row by row with the quantities side by side. A last_row before first_row gives no
// rows, and a negative quantity count becomes 0.
void row_zone_sums::reset(int first_row, int last_row, int quantities) {
    first_ = first_row;
    totals_made_ = false;
    quantities_ = quantities > 0 ? quantities : 0;
    rows_ = last_row >= first_row ? last_row - first_row + 1 : 0;
    slots_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(quantities_),
                  slot{entry{no_zone, 0, 0, 0}, -1, -1});
    // The rows' chunks keep their capacity from step to step.
    chunks_.resize(static_cast<std::size_t>(rows_));
    for (std::vector<chunk>& c : chunks_) c.clear();
}

// Appends the current run to the quantity's last chunk; the caller then overwrites s.current. With
// 7 runs to a chunk, the eighth kept run opens a second one. Only this row's vector and slot
// change, so threads on different rows do not meet.
void row_zone_sums::keep(int row, int quantity, slot& s) {
    std::vector<chunk>& chunks = chunks_[static_cast<std::size_t>(row - first_)];
    if (s.last < 0 || chunks[static_cast<std::size_t>(s.last)].count == chunk_runs) {
        const int n = static_cast<int>(chunks.size());
        chunks.emplace_back(quantity);
        // Chunks are linked by index because emplace_back may move the whole vector, which would
        // leave pointers dangling.
        if (s.last >= 0)
            chunks[static_cast<std::size_t>(s.last)].next = n;
        else
            s.first = n;
        s.last = n;
    }
    chunk& c = chunks[static_cast<std::size_t>(s.last)];
    c.runs[c.count++] = s.current;
}

namespace {

// The accumulators hold +0 (adding x to them gives x itself).
bool at_zero(const zone_records& zones) {
    for (const zone_record& z : zones) {
        for (int f : {zone_field::area, zone_field::weight, zone_field::cell_count}) {
            const double v = z[static_cast<std::size_t>(f)];
            // A negative zero is refused as well: -0 plus -0 stays -0, while totals that start at
            // +0 would turn it into +0.
            if (v != 0.0 || std::signbit(v)) return false;
        }
    }
    return true;
}

}  // namespace

void row_zone_sums::make_totals(std::size_t zone_count) const {
    totals_.resize(static_cast<std::size_t>(quantities_));
    for (zone_records& t : totals_) t.resize(zone_count);
    std::size_t chunk_count = 0;
    for (const std::vector<chunk>& c : chunks_) chunk_count += c.size();
    // An upper bound, since it counts each chunk as full and each slot as used; it only steers the
    // choice of path.
    const auto runs = static_cast<std::int64_t>(slots_.size() + chunk_count * chunk_runs);
#ifdef _OPENMP
    const int threads = std::max(1, omp_get_max_threads());
#else
    const int threads = 1;
#endif
    // Each quantity is a task, split into blocks of zones where there are
    // fewer than two quantities per thread (each block reads all of the
    // quantity's runs, and takes those of its zones).
    const int quantity_blocks =
        threads == 1 || zone_count == 0
            ? 1
            : std::clamp((2 * threads + quantities_ - 1) / std::max(quantities_, 1), 1,
                         static_cast<int>(std::min<std::size_t>(zone_count, 64)));
    const int tasks = quantities_ * quantity_blocks;
    const auto rows = static_cast<std::size_t>(rows_);
    const auto q_count = static_cast<std::size_t>(quantities_);
    // A run costs far less than a cell: a parallel region pays from many more of them.
    if (threads == 1 || tasks <= 1 || runs < 4 * parallel_cell_threshold) {
        // Row by row, the runs in the order they lie in memory; each
        // quantity's in the order they were made.
        for (zone_records& t : totals_) std::fill(t.begin(), t.end(), zone_record{});
        for (std::size_t r = 0; r < rows; ++r) {
            for (const chunk& c : chunks_[r]) {
                zone_records& total = totals_[static_cast<std::size_t>(c.quantity)];
                for (int k = 0; k < c.count; ++k) add_entry(total, c.runs[k]);
            }
            const slot* s = slots_.data() + r * q_count;
            // The current run is the row's latest, so it follows the chunks. A slot that never got
            // a cell still has no_zone, which add_entry skips.
            for (std::size_t q = 0; q < q_count; ++q) add_entry(totals_[q], s[q].current);
        }
        return;
    }
    const auto per_quantity = static_cast<std::size_t>(quantity_blocks);
    for_each_row(nullptr, row_range{0, tasks - 1, runs / tasks}, [&](int t) {
        const auto q = static_cast<std::size_t>(t) / per_quantity;
        const auto b = static_cast<std::size_t>(t) % per_quantity;
        // Both bounds round up in the same way, so blocks meet without gap or overlap and tasks
        // write to separate records. 10 zones in 4 blocks give 0-2, 3-4, 5-7 and 8-9.
        const std::size_t z0 = (b * zone_count + per_quantity - 1) / per_quantity;
        const std::size_t z1 = ((b + 1) * zone_count + per_quantity - 1) / per_quantity;
        zone_records& total = totals_[q];
        // Each task clears just its own zones; resize leaves the sums of an earlier step in place.
        std::fill(total.begin() + static_cast<std::ptrdiff_t>(z0), total.begin() + static_cast<std::ptrdiff_t>(z1),
                  zone_record{});
        const auto add = [&](const entry& e) {
            if (e.zone < 0) return;
            const auto z = static_cast<std::size_t>(e.zone);
            if (z >= z0 && z < z1) add_entry(total, e);
        };
        // Row by row: the row's finished runs of the quantity, then its current one.
        for (std::size_t r = 0; r < rows; ++r) {
            const slot& s = slots_[r * q_count + q];
            const chunk* chunks = chunks_[r].data();
            for (int i = s.first; i >= 0; i = chunks[i].next) {
                const chunk& c = chunks[i];
                for (int k = 0; k < c.count; ++k) add(c.runs[k]);
            }
            add(s.current);
        }
    });
}

// Although const, it fills the cached totals, so calls on one object must not overlap. A table of
// another size makes the totals anew, and a quantity out of range adds nothing.
void row_zone_sums::add_to(zone_records& zones, int quantity) const {
    if (quantity < 0 || quantity >= quantities_) return;
    if (!totals_made_ || totals_.empty() || totals_[0].size() != zones.size()) {
        make_totals(zones.size());
        totals_made_ = true;
    }
    if (at_zero(zones)) {
        const zone_records& t = totals_[static_cast<std::size_t>(quantity)];
        for (std::size_t z = 0; z < zones.size(); ++z)
            add_entry(zones, entry{static_cast<int>(z), t[z][zone_field::area], t[z][zone_field::weight],
                                   t[z][zone_field::cell_count]});
        return;
    }
    // Accumulators that already hold something get the runs one by one, because adding a finished
    // total can round differently: 1e16 + 1 + 1 stays 1e16 in doubles, but 1e16 + 2 does not.
    const auto q_count = static_cast<std::size_t>(quantities_);
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows_); ++r) {
        const slot& s = slots_[r * q_count + static_cast<std::size_t>(quantity)];
        const chunk* chunks = chunks_[r].data();
        for (int i = s.first; i >= 0; i = chunks[i].next)
            for (int k = 0; k < chunks[i].count; ++k) add_entry(zones, chunks[i].runs[k]);
        add_entry(zones, s.current);
    }
}

}  // namespace vandra
