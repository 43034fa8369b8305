#pragma once
// Matrix memory: the owners of every grid (2-D) and stack (3-D) of the model.
//
// A matrix hands out the row-table layout the whole model indexes with:
// rows first_row..last_row, columns 0..last_col, m[i][j]; row 0 and rows outside
// the allocated range are null.  Rows are placed in blocks by a fixed rule so
// large grids never need one huge allocation.  Owners are move-only and free
// with the bounds they were made with, so nothing can free a matrix wrongly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vandra {

class diagnostics_log;

class matrix_2d {
public:
    matrix_2d() = default;
    ~matrix_2d();
    matrix_2d(matrix_2d&& o) noexcept;
    matrix_2d& operator=(matrix_2d&& o) noexcept;
    matrix_2d(const matrix_2d&) = delete;
    matrix_2d& operator=(const matrix_2d&) = delete;

    double* operator[](std::int64_t row) const { return rows_[row]; }
    double** rows() const { return rows_; }   // the row table, for code that keeps double**
    explicit operator bool() const { return rows_ != nullptr; }
    bool empty() const { return rows_ == nullptr; }

    std::int64_t first_row() const { return first_row_; }
    std::int64_t last_row() const { return last_row_; }
    std::int64_t last_col() const { return last_col_; }
    std::int64_t row_capacity() const { return row_capacity_; }
    // Rows that start a block, in order (what the block rule decided).
    const std::vector<std::int64_t>& block_rows() const { return block_rows_; }

    void reset();  // frees everything; the matrix becomes empty

private:
    friend class memory_handling;
    double** rows_ = nullptr;
    std::int64_t first_row_ = 0, last_row_ = -1, last_col_ = -1, row_capacity_ = 0;
    std::vector<std::int64_t> block_rows_;
    // Elements between the start of each block's allocation and its first row.
    std::int64_t block_shift_ = 0;
};

class matrix_3d {
public:
    matrix_3d() = default;
    ~matrix_3d();
    matrix_3d(matrix_3d&& o) noexcept;
    matrix_3d& operator=(matrix_3d&& o) noexcept;
    matrix_3d(const matrix_3d&) = delete;
    matrix_3d& operator=(const matrix_3d&) = delete;

    double** operator[](std::int64_t level) const { return levels_[level]; }
    double*** levels() const { return levels_; }
    explicit operator bool() const { return levels_ != nullptr; }
    bool empty() const { return levels_ == nullptr; }

    std::int64_t first_level() const { return first_level_; }
    std::int64_t last_level() const { return last_level_; }
    std::int64_t level_capacity() const { return level_capacity_; }
    std::int64_t first_row() const { return first_row_; }
    std::int64_t last_row() const { return last_row_; }
    std::int64_t last_col() const { return last_col_; }

    void reset();  // frees everything; the matrix becomes empty

private:
    friend class memory_handling;
    double*** levels_ = nullptr;
    std::int64_t first_level_ = 0, last_level_ = -1, level_capacity_ = 0;
    std::int64_t first_row_ = 0, last_row_ = -1, last_col_ = -1;
};

// Where an allocation of matrix memory is made; a test double that fails one
// of them sees the matching report.
enum class allocation_site {
    row_table,        // row table of a 2-D matrix
    row_block,        // a block of rows of a 2-D matrix
    level_table,      // level table of a 3-D matrix
    level_row_table,  // row table of one level
    level_block,      // storage of one level
};

// Root base class of the driver, of every model object and of the splines.
class memory_handling {
public:
    memory_handling(diagnostics_log& log, std::string object_name);
    virtual ~memory_handling() = default;

    // New zeroed matrix; throws 1 after its FATAL message when refused or
    // unallocatable.  first_col is not used: every row has columns 0..last_col.
    // Bounds no table can be made for (negative ones, a capacity below
    // last_row) are reported as a table that could not be allocated.
    matrix_2d matrix(std::int64_t first_row, std::int64_t last_row, std::int64_t first_col,
                     std::int64_t last_col, std::int64_t row_capacity = 0) const;
    matrix_3d three_d_matrix(std::int64_t first_level, std::int64_t last_level, std::int64_t first_row,
                             std::int64_t last_row, std::int64_t last_col,
                             std::int64_t level_capacity = 0) const;
    void free_matrix(matrix_2d& m) const { m.reset(); }
    void free_three_d_matrix(matrix_3d& m) const { m.reset(); }

    // Zero-filled buffer of the given size; memory_error(code) when it cannot be had.
    std::vector<unsigned char> zeroed_buffer(std::size_t bytes, int code) const;
    // FATAL "memory allocation error in <name> (<code>)", then throws 81.
    [[noreturn]] void memory_error(int code) const;

    // Smallest p with 2^p >= x (0 for x <= 1).
    static int halvings(double x);

    // The rows that start a block for these bounds, as the block rule gives them
    // (block i holds rows plan[i]..plan[i+1]-1, the last one up to last_row);
    // empty when a row is too long, there are no rows, or the size overflows.
    static std::vector<std::int64_t> block_plan(std::int64_t first_row, std::int64_t last_row, std::int64_t last_col);

    // No block is larger; a row plus the 24 bytes reckoned for the allocator
    // must fit in it.
    static constexpr std::int64_t max_block_bytes = 2147480000;

    diagnostics_log& log() const { return *log_; }
    const std::string& object_name() const { return object_name_; }

protected:
    void set_object_name(std::string n) { object_name_ = std::move(n); }

    // Every table and block of a matrix comes from here: storage, not yet
    // cleared, that the matrix later gives back with std::free, or null when
    // there is none.  The matrix sets its tables and zeroes its blocks itself.
    // Test doubles override it to fail a chosen allocation (they return null or
    // what this base version returns, nothing else).
    virtual void* allocate(std::size_t bytes, allocation_site site) const;

private:
    diagnostics_log* log_;
    std::string object_name_;
};

}  // namespace vandra
