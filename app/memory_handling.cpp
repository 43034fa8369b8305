#include "app/memory_handling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "app/diagnostics_log.h"

namespace vandra {

namespace {

constexpr std::int64_t allocator_overhead = 24;
constexpr std::int64_t element_bytes = 8;
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
// Matrices of this size and more are zeroed by all threads: the first touch
// of a large grid's pages costs more than the zeros, and a block the allocator
// gives back from earlier use would otherwise be cleared by one thread alone.
constexpr std::size_t parallel_zero_bytes = std::size_t{256} << 10;
constexpr std::size_t zero_piece_bytes = std::size_t{64} << 10;

// Large blocks come from the system page by page, so the grids of one shape
// would all start each row at the same place within a 4 KiB page: cell (i, j)
// of every grid a cell loop reads falls into the same set of the first-level
// cache, and the grids evict each other there cell by cell.  Each large block
// starts its rows a number of cache lines into its allocation instead, the
// number turning from block to block.
constexpr std::size_t shifted_block_bytes = parallel_zero_bytes;
constexpr std::int64_t cache_line_elements = 8;
constexpr unsigned block_shifts = 63;
std::atomic<unsigned> next_block_shift{0};

// Smallest p with 2^p >= x for x >= 1, in integers so that sizes beyond 2^53
// are not rounded.
int int_halvings(std::int64_t x) {
    int p = 0;
    while (p < 63 && (std::int64_t{1} << p) < x) ++p;
    return p;
}

bool row_too_long(std::int64_t last_col) {
    // (last_col + 1) * 8 + 24 > max_block_bytes, without overflowing for huge last_col
    return last_col >= (memory_handling::max_block_bytes - allocator_overhead) / element_bytes;
}

[[noreturn]] void fail(diagnostics_log& log, const char* message) {
    log << message << "[end-entry]";
    throw 1;
}

// count * unit in bytes when it fits; false when it does not.
bool checked_bytes(std::int64_t count, std::int64_t unit, std::size_t& out) {
    if (count < 0 || unit < 0) return false;
    if (unit != 0 && count > int64_max / unit) return false;
    out = static_cast<std::size_t>(count * unit);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// owners

matrix_2d::~matrix_2d() { reset(); }

matrix_2d::matrix_2d(matrix_2d&& o) noexcept
    : rows_(std::exchange(o.rows_, nullptr)),
      first_row_(o.first_row_),
      last_row_(o.last_row_),
      last_col_(o.last_col_),
      row_capacity_(o.row_capacity_),
      block_rows_(std::move(o.block_rows_)),
      block_shift_(o.block_shift_) {
    o.block_rows_.clear();
}

matrix_2d& matrix_2d::operator=(matrix_2d&& o) noexcept {
    if (this != &o) {
        reset();
        rows_ = std::exchange(o.rows_, nullptr);
        first_row_ = o.first_row_;
        last_row_ = o.last_row_;
        last_col_ = o.last_col_;
        row_capacity_ = o.row_capacity_;
        block_rows_ = std::move(o.block_rows_);
        block_shift_ = o.block_shift_;
        o.block_rows_.clear();
    }
    return *this;
}

void matrix_2d::reset() {
    if (rows_ != nullptr) {
        // A block not yet allocated (failure half way) has a null first row.
        for (std::int64_t r : block_rows_) {
            if (rows_[r] != nullptr) std::free(rows_[r] - block_shift_);
            rows_[r] = nullptr;
        }
        std::free(rows_);
        rows_ = nullptr;
    }
    block_rows_.clear();
    block_shift_ = 0;
    first_row_ = 0;
    last_row_ = -1;
    last_col_ = -1;
    row_capacity_ = 0;
}

matrix_3d::~matrix_3d() { reset(); }

matrix_3d::matrix_3d(matrix_3d&& o) noexcept
    : levels_(std::exchange(o.levels_, nullptr)),
      first_level_(o.first_level_),
      last_level_(o.last_level_),
      level_capacity_(o.level_capacity_),
      first_row_(o.first_row_),
      last_row_(o.last_row_),
      last_col_(o.last_col_) {}

matrix_3d& matrix_3d::operator=(matrix_3d&& o) noexcept {
    if (this != &o) {
        reset();
        levels_ = std::exchange(o.levels_, nullptr);
        first_level_ = o.first_level_;
        last_level_ = o.last_level_;
        level_capacity_ = o.level_capacity_;
        first_row_ = o.first_row_;
        last_row_ = o.last_row_;
        last_col_ = o.last_col_;
    }
    return *this;
}

void matrix_3d::reset() {
    if (levels_ != nullptr) {
        for (std::int64_t l = first_level_; l <= last_level_; ++l) {
            double** rows = levels_[l];
            if (rows == nullptr) continue;
            std::free(rows[0]);  // entry 0 holds the level's block
            std::free(rows);
        }
        std::free(levels_);
        levels_ = nullptr;
    }
    first_level_ = 0;
    last_level_ = -1;
    level_capacity_ = 0;
    first_row_ = 0;
    last_row_ = -1;
    last_col_ = -1;
}

// ---------------------------------------------------------------------------
// memory_handling

memory_handling::memory_handling(diagnostics_log& log, std::string object_name)
    : log_(&log), object_name_(std::move(object_name)) {}

void* memory_handling::allocate(std::size_t bytes, allocation_site) const {
    return std::malloc(bytes == 0 ? 1 : bytes);
}

namespace {

struct zero_span {
    void* start;
    std::size_t bytes;
};

// All blocks of one matrix in one pass, each thread clearing one stretch of
// them.  A grid's blocks shrink down to a megabyte and less; cleared block by
// block, the threads' pieces of a small block share a page table, and the
// threads wait for each other's page faults on its lock.
void zero_blocks(const std::vector<zero_span>& blocks) {
    std::size_t total = 0;
    for (const zero_span& b : blocks) total += b.bytes;
    if (total < parallel_zero_bytes) {
        for (const zero_span& b : blocks) std::memset(b.start, 0, b.bytes);
        return;
    }
    std::vector<zero_span> pieces;
    pieces.reserve(total / zero_piece_bytes + blocks.size());
    for (const zero_span& b : blocks) {
        auto* start = static_cast<unsigned char*>(b.start);
        for (std::size_t from = 0; from < b.bytes; from += zero_piece_bytes)
            pieces.push_back({start + from, std::min(zero_piece_bytes, b.bytes - from)});
    }
    const auto n = static_cast<std::int64_t>(pieces.size());
    // Independent pieces, nothing that can fail: no cell loop.
#pragma omp parallel for schedule(static)
    for (std::int64_t k = 0; k < n; ++k) {
        const zero_span& p = pieces[static_cast<std::size_t>(k)];
        std::memset(p.start, 0, p.bytes);
    }
}

}  // namespace

int memory_handling::halvings(double x) {
    if (!(x > 1.0)) return 0;  // also NaN
    if (std::isinf(x)) return std::numeric_limits<double>::max_exponent;
    int e = 0;
    const double m = std::frexp(x, &e);  // x = m * 2^e, 0.5 <= m < 1
    return m == 0.5 ? e - 1 : e;
}

std::vector<std::int64_t> memory_handling::block_plan(std::int64_t first_row, std::int64_t last_row,
                                                      std::int64_t last_col) {
    std::vector<std::int64_t> plan;
    if (last_col < 0 || row_too_long(last_col) || last_row < first_row) return plan;
    const std::int64_t row_bytes = (last_col + 1) * element_bytes;
    const std::int64_t rows = last_row - first_row + 1;
    // The whole is reckoned with one row more than the matrix holds.
    if (rows + 1 > (int64_max - allocator_overhead) / row_bytes) return plan;
    const std::int64_t total = (rows + 1) * row_bytes;
    const std::int64_t tenth = total / 10;

    std::int64_t r = first_row;
    std::int64_t rest = total;
    for (;;) {
        const int p = int_halvings(rest + allocator_overhead);
        const std::int64_t half = std::int64_t{1} << (p - 1);
        plan.push_back(r);
        if ((rest <= tenth && (std::int64_t{1} << p) < max_block_bytes) || row_bytes + allocator_overhead > half) {
            break;  // r..last_row is the last block
        }
        const std::int64_t k = std::min(half - allocator_overhead, max_block_bytes) / row_bytes;
        rest = (last_row - r - k + 1) * row_bytes;
        r += k;
        if (rest <= 0) break;
    }
    return plan;
}

matrix_2d memory_handling::matrix(std::int64_t first_row, std::int64_t last_row, std::int64_t /*first_col*/,
                                  std::int64_t last_col, std::int64_t row_capacity) const {
    if (row_too_long(last_col)) fail(log(), "FATAL: too long matrix rows");
    constexpr const char* table_error = "FATAL: memory allocation error 1 in matrix()";
    constexpr const char* block_error = "FATAL: memory allocation error 2 in matrix()";

    // Bounds that describe no row table cannot get one.
    if (first_row < 0 || last_row < 0 || last_row < first_row - 1 || last_col < 0 ||
        (row_capacity > 0 && row_capacity < last_row)) {
        fail(log(), table_error);
    }
    const std::int64_t row_bytes = (last_col + 1) * element_bytes;
    const std::int64_t rows = last_row - first_row + 1;
    if (rows > 0 && rows + 1 > (int64_max - allocator_overhead) / row_bytes) fail(log(), block_error);
    const std::int64_t table_entries = (row_capacity >= 1 ? row_capacity : last_row) + 1;
    std::size_t table_bytes = 0;
    if (!checked_bytes(table_entries, static_cast<std::int64_t>(sizeof(double*)), table_bytes)) fail(log(), table_error);

    matrix_2d m;
    m.block_rows_ = block_plan(first_row, last_row, last_col);
    m.rows_ = static_cast<double**>(allocate(table_bytes, allocation_site::row_table));
    if (m.rows_ == nullptr) fail(log(), table_error);
    for (std::int64_t i = 0; i < table_entries; ++i) m.rows_[i] = nullptr;
    m.first_row_ = first_row;
    m.last_row_ = last_row;
    m.last_col_ = last_col;
    m.row_capacity_ = row_capacity;

    const std::int64_t row_elements = last_col + 1;
    const auto& plan = m.block_rows_;
    if (rows * row_bytes >= static_cast<std::int64_t>(shifted_block_bytes)) {
        const unsigned k = next_block_shift.fetch_add(1, std::memory_order_relaxed) % block_shifts;
        m.block_shift_ = cache_line_elements * (1 + static_cast<std::int64_t>(k));
    }
    const auto shift_bytes = static_cast<std::size_t>(m.block_shift_ * element_bytes);
    std::vector<zero_span> blocks;
    blocks.reserve(plan.size());
    for (std::size_t b = 0; b < plan.size(); ++b) {
        const std::int64_t start = plan[b];
        const std::int64_t end = b + 1 < plan.size() ? plan[b + 1] - 1 : last_row;
        const std::size_t bytes = static_cast<std::size_t>((end - start + 1) * row_bytes) + shift_bytes;
        auto* block = static_cast<double*>(allocate(bytes, allocation_site::row_block));
        if (block == nullptr) fail(log(), block_error);  // m frees the blocks it already has
        blocks.push_back({block, bytes});
        block += m.block_shift_;
        for (std::int64_t r = start; r <= end; ++r) m.rows_[r] = block + (r - start) * row_elements;
    }
    zero_blocks(blocks);
    return m;
}

matrix_3d memory_handling::three_d_matrix(std::int64_t first_level, std::int64_t last_level, std::int64_t first_row,
                                          std::int64_t last_row, std::int64_t last_col,
                                          std::int64_t level_capacity) const {
    constexpr const char* level_table_error = "FATAL: memory allocation error (1) in 3_d_matrix()";
    constexpr const char* row_table_error = "FATAL: memory allocation error (2) in 3_d_matrix()";
    constexpr const char* block_error = "FATAL: memory allocation error (3) in 3_d_matrix()";

    if (first_level < 0 || last_level < 0 || last_level < first_level - 1 ||
        (level_capacity > 0 && level_capacity < last_level)) {
        fail(log(), level_table_error);
    }
    if (first_row < 0 || last_row < 0 || first_row > last_row + 1) fail(log(), row_table_error);
    if (last_col < 0) fail(log(), block_error);

    const std::int64_t level_entries = (level_capacity >= 1 ? level_capacity : last_level) + 1;
    std::size_t level_table_bytes = 0, row_table_bytes = 0, block_bytes = 0;
    if (!checked_bytes(level_entries, static_cast<std::int64_t>(sizeof(double**)), level_table_bytes)) {
        fail(log(), level_table_error);
    }
    if (!checked_bytes(last_row + 1, static_cast<std::int64_t>(sizeof(double*)), row_table_bytes)) {
        fail(log(), row_table_error);
    }
    const std::int64_t row_elements = last_col + 1;
    if (row_elements > int64_max / element_bytes ||
        !checked_bytes(last_row + 1, row_elements * element_bytes, block_bytes)) {
        fail(log(), block_error);
    }

    matrix_3d m;
    m.levels_ = static_cast<double***>(allocate(level_table_bytes, allocation_site::level_table));
    if (m.levels_ == nullptr) fail(log(), level_table_error);
    for (std::int64_t l = 0; l < level_entries; ++l) m.levels_[l] = nullptr;
    m.first_level_ = first_level;
    m.last_level_ = last_level;
    m.level_capacity_ = level_capacity;
    m.first_row_ = first_row;
    m.last_row_ = last_row;
    m.last_col_ = last_col;

    // Levels whose row 0 is no row of theirs start their rows a turning
    // number of cache lines into the block, as the blocks of 2-D matrices do;
    // entry 0 keeps the block's start.
    const bool shifted = first_row >= 1 && block_bytes >= shifted_block_bytes;
    std::vector<zero_span> blocks;
    for (std::int64_t l = first_level; l <= last_level; ++l) {
        auto** rows = static_cast<double**>(allocate(row_table_bytes, allocation_site::level_row_table));
        if (rows == nullptr) fail(log(), row_table_error);  // m frees the levels it already has
        for (std::int64_t i = 0; i <= last_row; ++i) rows[i] = nullptr;
        m.levels_[l] = rows;
        std::int64_t shift = 0;
        if (shifted) {
            const unsigned k = next_block_shift.fetch_add(1, std::memory_order_relaxed) % block_shifts;
            shift = cache_line_elements * (1 + static_cast<std::int64_t>(k));
        }
        const auto shift_bytes = static_cast<std::size_t>(shift * element_bytes);
        auto* block = static_cast<double*>(allocate(block_bytes + shift_bytes, allocation_site::level_block));
        if (block == nullptr) fail(log(), block_error);  // the row table alone is freed with entry 0 still null
        blocks.push_back({block, block_bytes + shift_bytes});
        rows[0] = block;
        for (std::int64_t i = first_row; i <= last_row; ++i) rows[i] = block + shift + i * row_elements;
    }
    zero_blocks(blocks);
    return m;
}

std::vector<unsigned char> memory_handling::zeroed_buffer(std::size_t bytes, int code) const {
    try {
        return std::vector<unsigned char>(bytes, 0);
    } catch (const std::bad_alloc&) {
        memory_error(code);
    } catch (const std::length_error&) {
        memory_error(code);
    }
}

void memory_handling::memory_error(int code) const {
    log() << "FATAL: memory allocation error in " << object_name_ << " (" << code << ")" << "[end-entry]";
    throw 81;
}

}  // namespace vandra
