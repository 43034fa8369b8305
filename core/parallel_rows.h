#pragma once
// The one parallel loop over grid rows.  Every cell loop of the model runs
// through it: rows are shared among the threads, each cell is written by the
// thread of its row, and nothing is logged inside the parallel region.  A row
// keeps what it has to say (entries, and the code of a failure) and the loop
// reports it after the region in row order, so that the log and the thrown
// code are the same whatever the number of threads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "app/diagnostics_log.h"

namespace vandra {

// What one row of a parallel loop has to log: complete entries without their
// "[end-entry]", logged after the region in row order.
class row_report {
public:
    void add(std::string entry) { entries_.push_back(std::move(entry)); }
    const std::vector<std::string>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::string> entries_;
};

// Below this many cells a parallel region costs more than the work it shares.
inline constexpr std::int64_t parallel_cell_threshold = 16384;

// Rows first..last (inclusive) of a loop whose rows hold about cells_per_row cells.
struct row_range {
    int first = 1;
    int last = 0;
    std::int64_t cells_per_row = 0;
};

namespace detail {

// Rows handed out together: small enough to balance rows of unequal work,
// large enough that the hand-out costs little.  The threads finish a region
// up to one chunk apart, so a chunk is a thirty-second of a thread's share:
// with an eighth, regions of a few milliseconds took some 4 % longer.
inline int row_chunk(int rows) {
#ifdef _OPENMP
    const int threads = std::max(1, omp_get_max_threads());
#else
    const int threads = 1;
#endif
    return std::max(1, rows / (threads * 32));
}

}  // namespace detail

// Runs body(row), or body(row, report), for every row of the range: in a
// parallel region when the range holds at least parallel_cell_threshold cells,
// else on the calling thread.  A body that throws an int ends its row with that
// code (any other exception counts as 103); the other rows still run.  After
// the loop the reports are logged row by row up to and including the first
// failed row, whose code is then thrown.  log may be null when the body never
// reports.
template <class Body>
void for_each_row(diagnostics_log* log, const row_range& range, Body&& body) {
    const int rows = range.last - range.first + 1;
    if (rows <= 0) return;
    constexpr bool reports = std::is_invocable_v<Body&, int, row_report&>;
    const bool parallel = static_cast<std::int64_t>(rows) * std::max<std::int64_t>(range.cells_per_row, 1) >=
                          parallel_cell_threshold;
    const int chunk = detail::row_chunk(rows);
    const int first = range.first;
    if constexpr (!reports) {
        // Without reports only the first failed row matters: no table per row.
        int failed = rows, failed_code = 0;
        const auto fail = [&](int i, int c) {
#pragma omp critical(vandra_row_failure)
            if (i < failed) {
                failed = i;
                failed_code = c;
            }
        };
#pragma omp parallel for schedule(dynamic, chunk) if (parallel)
        for (int i = 0; i < rows; ++i) {
            try {
                body(first + i);
            } catch (int c) {
                fail(i, c != 0 ? c : 103);
            } catch (...) {
                fail(i, 103);
            }
        }
        if (failed_code != 0) throw failed_code;
    } else {
        const auto n = static_cast<std::size_t>(rows);
        std::vector<int> code(n, 0);
        std::vector<row_report> report(n);
#pragma omp parallel for schedule(dynamic, chunk) if (parallel)
        for (int i = 0; i < rows; ++i) {
            const auto k = static_cast<std::size_t>(i);
            try {
                body(first + i, report[k]);
            } catch (int c) {
                code[k] = c != 0 ? c : 103;
            } catch (...) {
                code[k] = 103;
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (log != nullptr) {
                // As a text piece, so the entry reads as one logged in place would.
                for (const std::string& e : report[k].entries()) *log << e.c_str() << "[end-entry]";
            }
            if (code[k] != 0) throw code[k];
        }
    }
}

}  // namespace vandra
