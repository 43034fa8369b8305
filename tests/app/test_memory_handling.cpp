/*
 * Checks how matrices and buffers are split into allocations, zeroed, moved, freed and refused. A
 * subclass of the allocator under test records the site and size of each request and can turn a
 * chosen one into a failure, so tests compare requests with the block plan and see the error paths
 * without exhausting memory. Errors arrive as thrown integer codes plus a line on the console
 * stream, which the fixture shares with its diagnostics log. After each fixture test the log is
 * closed and its file validated. The block rule itself is tested without allocating.
 */
#include "app/memory_handling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include <omp.h>

#include "app/diagnostics_log.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Records every allocation and can make the n-th one at a site fail.
class recording_memory : public memory_handling {
public:
    using memory_handling::memory_handling;

    // nth counts from 1, and the default 0 never matches, so nothing fails unless asked. The
    // failure happens once: requests after the nth succeed again.
    void fail_at(allocation_site site, int nth) {
        fail_site_ = site;
        fail_nth_ = nth;
    }

    struct call {
        allocation_site site;
        std::size_t bytes;
    };
    // Mutable because allocate is const. Requests stand in the order made, across all sites.
    mutable std::vector<call> calls;

    std::vector<std::size_t> sizes(allocation_site site) const {
        std::vector<std::size_t> out;
        for (const auto& c : calls)
            if (c.site == site) out.push_back(c.bytes);
        return out;
    }

protected:
    // The request is recorded before the failure is decided, so a refused allocation shows up in
    // calls as well.
    void* allocate(std::size_t bytes, allocation_site site) const override {
        calls.push_back({site, bytes});
        // The count advances just for the chosen site, thanks to the short-circuit. With row_block
        // and 3, two blocks are handed out and the third request gets null.
        if (site == fail_site_ && ++seen_[site] == fail_nth_) return nullptr;
        return memory_handling::allocate(bytes, site);
    }

private:
    allocation_site fail_site_ = allocation_site::row_table;
    int fail_nth_ = 0;
    // Not reset by fail_at: a second use on the same object goes on counting from the old value.
    // Tests that need a fresh count make a new object.
    mutable std::map<allocation_site, int> seen_;
};

class MemoryTest : public ::testing::Test {
protected:
    void TearDown() override {
        log.close();
        EXPECT_TRUE(test::validates_against_pi_diag(diag_file));
    }

    // 0 means that nothing was thrown. Exceptions other than int pass through and fail the test,
    // so a standard exception leaking out of the allocator is noticed.
    int thrown_by(auto&& f) {
        try {
            f();
        } catch (int code) {
            return code;
        }
        return 0;
    }

    // The order of these members matters: the log needs the file path and the console, and mem
    // needs the log. Destruction runs the other way round, so mem goes before the log it reports
    // to.
    test::temp_dir dir;
    std::filesystem::path diag_file = dir / "diag.xml";
    std::ostringstream console;
    diagnostics_log log{diag_file.string(), 4, console};
    recording_memory mem{log, "snow_model"};
};

// ---------------------------------------------------------------------------
// block rule

struct plan_case {
    // Columns run from 0 to last_col, so a row holds last_col + 1 doubles. Empty starts mean that
    // the plan refuses the bounds or has no rows to place.
    std::int64_t first_row, last_row, last_col;
    std::vector<std::int64_t> starts;
};

TEST(BlockPlan, FollowsTheBlockRule) {
    // For rows 1..100 with last_col 100, a row takes 101 * 8 = 808 bytes and the grid 80800, for
    // which 2^17 is the next power of two. Half of that, 65536, holds 81 rows, so the second block
    // starts at 82. The 19 rows left take 15352 bytes; half of 2^14 holds 10, giving 92. The last
    // 9 rows are under a tenth of the grid and form the final block.
    const std::vector<plan_case> cases = {
        {1, 1, 1, {1}},                            // 1x1 grid: one block
        {1, 2, 1, {1}},
        {1, 100, 100, {1, 82, 92}},                // 81 rows in half of 2^17, then 10, rest under a tenth
        {5, 8, 10, {5, 7, 8}},                     // last block forced by a row longer than half the rest
        {1, 19, 100, {1, 11, 16, 18}},             // the tenth is reckoned with one row more
        {1, 39, 100, {1, 21, 31, 36}},
        {1, 1000, 1000, {1, 524, 785, 915}},
        {1, 20000, 20000, {1, 13422, 16777, 18454}},  // 3.2 GB: first block capped at 2147480000 bytes
        {1, 3, 268434996, {1, 2, 3}},              // longest row allowed: one row per block
        {1, 3, 268434997, {}},                     // row too long
        {1, 0, 10, {}},                            // no rows
        {3, 2, 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first_row << ".." << c.last_row << " x 0.." << c.last_col);
        EXPECT_THAT(memory_handling::block_plan(c.first_row, c.last_row, c.last_col), ElementsAreArray(c.starts));
    }
}

TEST(BlockPlan, BlocksOfHugeMatricesCoverEveryRowAndStayUnderTheCap) {
    // Sizes far beyond what a test can allocate: the plan alone is checked.
    struct bounds {
        std::int64_t first_row, last_row, last_col;
    };
    // The first grid needs 100000 * 100000 * 8 bytes, 80 GB, and the last about 4.3 TB, so these
    // sizes also show that the plan reckons in more than 32 bits.
    for (const bounds b : {bounds{1, 100000, 99999}, bounds{7, 3000000, 4999}, bounds{1, 2000, 268434996}}) {
        const auto plan = memory_handling::block_plan(b.first_row, b.last_row, b.last_col);
        ASSERT_FALSE(plan.empty());
        EXPECT_EQ(plan.front(), b.first_row);
        const std::int64_t row_bytes = (b.last_col + 1) * 8;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            // A block ends where the next one starts, and the last one ends after last_row. With
            // the check on front(), increasing starts are therefore enough to prove that no row is
            // left out or placed twice.
            const std::int64_t end = i + 1 < plan.size() ? plan[i + 1] : b.last_row + 1;
            ASSERT_LT(plan[i], end) << "block " << i << " is empty or out of order";
            EXPECT_LE((end - plan[i]) * row_bytes, memory_handling::max_block_bytes) << "block " << i;
        }
        EXPECT_LE(plan.back(), b.last_row);
    }
}

TEST(Halvings, SmallestPowerOfTwoNotBelowX) {
    // Values up to 1, zero and negatives included, need no doubling and give 0. An exact power
    // must not be rounded up: 1024 gives 10 and 1025 gives 11. The pair around 2^32 shows the same
    // beyond 32-bit integers.
    const std::vector<std::pair<double, int>> cases = {
        {1.0, 0},  {0.5, 0},   {0.0, 0},    {-8.0, 0},           {1.5, 1},         {2.0, 1},
        {3.0, 2},  {1024, 10}, {1025, 11},  {2147480000.0, 31},  {4294967296.0, 32}, {4294967297.0, 33},
    };
    for (const auto& [x, p] : cases) EXPECT_EQ(memory_handling::halvings(x), p) << "x = " << x;
}

// ---------------------------------------------------------------------------
// 2-D matrices

TEST_F(MemoryTest, OneByOneGridHasTwoRowEntriesAndOneBlockOfTwoElements) {
    // Tables are indexed by the grid's own row number, so row 0 has an entry although it is not in
    // use and stays null. The columns are 0 and 1, hence two doubles for a single row.
    matrix_2d m = mem.matrix(1, 1, 1, 1);
    EXPECT_THAT(mem.sizes(allocation_site::row_table), ElementsAreArray({2 * sizeof(double*)}));
    EXPECT_THAT(mem.sizes(allocation_site::row_block), ElementsAreArray({2 * sizeof(double)}));
    EXPECT_EQ(m[0], nullptr);
    ASSERT_NE(m[1], nullptr);
    EXPECT_EQ(m[1][0], 0.0);
    EXPECT_EQ(m[1][1], 0.0);
    m[1][1] = 3.5;
    EXPECT_EQ(m.rows()[1][1], 3.5);
    EXPECT_THAT(m.block_rows(), ElementsAreArray({1}));
}

TEST_F(MemoryTest, MatrixSplitIntoBlocksHasZeroedRowsWithoutOverlap) {
    const std::int64_t n = 100, last_col = 100, row_len = last_col + 1;
    matrix_2d m = mem.matrix(1, n, 1, last_col);
    ASSERT_THAT(m.block_rows(), ElementsAreArray({1, 82, 92}));
    const std::size_t row_bytes = row_len * sizeof(double);
    // With 808 bytes a row the blocks are 65448, 8080 and 7272 bytes, matching the starts 1, 82
    // and 92.
    EXPECT_THAT(mem.sizes(allocation_site::row_block), ElementsAreArray({81 * row_bytes, 10 * row_bytes, 9 * row_bytes}));

    // Rows of one block follow each other; a new block starts a new allocation.
    for (std::int64_t r = 1; r < n; ++r) {
        // Rows 82 and 92 open new blocks, and the distance between separate allocations is not
        // defined.
        if (r + 1 != 82 && r + 1 != 92) {
            EXPECT_EQ(m[r + 1], m[r] + row_len) << "row " << r;
        }
    }
    for (std::int64_t r = 1; r <= n; ++r)
        for (std::int64_t c = 0; c <= last_col; ++c) ASSERT_EQ(m[r][c], 0.0);
    // Each cell gets a value of its own, since c stays below 1000. All rows are written before any
    // is read back, so two overlapping rows would show up as a wrong first or last cell.
    for (std::int64_t r = 1; r <= n; ++r)
        for (std::int64_t c = 0; c <= last_col; ++c) m[r][c] = static_cast<double>(r * 1000 + c);
    for (std::int64_t r = 1; r <= n; ++r) {
        EXPECT_EQ(m[r][0], r * 1000.0);
        EXPECT_EQ(m[r][last_col], r * 1000.0 + last_col);
    }
    mem.free_matrix(m);
    EXPECT_TRUE(m.empty());
    mem.free_matrix(m);  // freeing an empty matrix does nothing
}

// Large blocks are zeroed by several threads; memory given back by a grid
// before must come out zeroed too, up to its last byte.
TEST_F(MemoryTest, LargeMatrixIsZeroedOnEveryThreadCountAlsoWhenItsMemoryWasUsedBefore) {
    const std::int64_t rows = 700, last_col = 1000;  // blocks of a few MB, none a whole number of them
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        // The first round's matrix is filled with 7.5 and freed at the end of the loop body, so
        // the second round may be given the same dirty memory. Relying on fresh pages being zero
        // would fail here.
        for (int round = 0; round < 2; ++round) {
            matrix_2d m = mem.matrix(1, rows, 1, last_col);
            std::int64_t nonzero = 0;
            for (std::int64_t r = 1; r <= rows; ++r)
                for (std::int64_t c = 0; c <= last_col; ++c) nonzero += m[r][c] != 0.0;
            EXPECT_EQ(nonzero, 0);
            // Fills through column last_col, so the very last bytes of each block are dirty as
            // well.
            for (std::int64_t r = 1; r <= rows; ++r) std::fill(m[r], m[r] + last_col + 1, 7.5);
        }
    }
    // The thread count outlives the test, so it is set back to the processor count for those that
    // follow.
    omp_set_num_threads(omp_get_num_procs());
}

// The levels of a stack likewise, small ones (cleared by one thread) and large ones.
TEST_F(MemoryTest, StackLevelsAreZeroedOnEveryThreadCountAlsoWhenTheirMemoryWasUsedBefore) {
    struct shape {
        std::int64_t levels, rows, last_col;
    };
    // A level's block also has room for row 0: the small shape needs 5 * 6 * 8 = 240 bytes a
    // level, the large one 301 * 1001 * 8, about 2.4 MB.
    for (const shape s : {shape{3, 4, 5}, shape{3, 300, 1000}}) {
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << s.rows << " rows, " << threads << " threads");
            omp_set_num_threads(threads);
            for (int round = 0; round < 2; ++round) {
                matrix_3d m = mem.three_d_matrix(1, s.levels, 1, s.rows, s.last_col);
                std::int64_t nonzero = 0;
                for (std::int64_t l = 1; l <= s.levels; ++l)
                    for (std::int64_t r = 1; r <= s.rows; ++r)
                        for (std::int64_t c = 0; c <= s.last_col; ++c) nonzero += m[l][r][c] != 0.0;
                EXPECT_EQ(nonzero, 0);
                // Dirties the levels after the check, so that the next round can meet used memory.
                for (std::int64_t l = 1; l <= s.levels; ++l)
                    for (std::int64_t r = 1; r <= s.rows; ++r) std::fill(m[l][r], m[l][r] + s.last_col + 1, 7.5);
            }
        }
    }
    omp_set_num_threads(omp_get_num_procs());
}

// Grids of one shape, and the levels of a stack, must not start their rows at
// one place within a page (their cells would share a set of the first cache);
// the shifted blocks are still freed whole, also when a later block of the
// matrix cannot be had.
TEST_F(MemoryTest, LargeMatricesOfOneShapeStartTheirRowsAtDifferentPlacesInAPage) {
    const std::int64_t rows = 400, last_col = 1000;  // blocks of a few MB
    std::vector<matrix_2d> grids;
    std::vector<std::uintptr_t> in_page;
    // All eight grids stay alive together; if each were freed first, the next could get the same
    // address and the comparison would say nothing about the shift.
    for (int k = 0; k < 8; ++k) {
        grids.push_back(mem.matrix(1, rows, 1, last_col));
        in_page.push_back(reinterpret_cast<std::uintptr_t>(grids.back()[1]) % 4096);
        // Writes the last cell, because a block whose start is shifted must still have room for
        // its whole last row.
        grids.back()[rows][last_col] = 1.0;
    }
    // The levels of a stack likewise.
    matrix_3d stack = mem.three_d_matrix(0, 3, 1, rows, last_col);
    // Row 1 stands for its level: rows lie at the same distance in all levels, so levels that
    // differ here differ in every row.
    for (std::int64_t l = 0; l <= 3; ++l) {
        in_page.push_back(reinterpret_cast<std::uintptr_t>(stack[l][1]) % 4096);
        stack[l][rows][last_col] = 1.0;
    }
    // Sorting brings equal offsets together, so adjacent_find reports any duplicate among the 8
    // grids and 4 levels.
    std::sort(in_page.begin(), in_page.end());
    EXPECT_EQ(std::adjacent_find(in_page.begin(), in_page.end()), in_page.end());
    grids.clear();
    stack.reset();

    // A new object starts its count at zero. The grid needs more than one block: half of 2^22
    // bytes holds 261 of the 400 rows. The second request therefore fails while the first, shifted
    // block is held and has to be given back.
    recording_memory failing{log, "snow_model"};
    failing.fail_at(allocation_site::row_block, 2);
    EXPECT_EQ(thrown_by([&] { (void)failing.matrix(1, rows, 1, last_col); }), 1);
    EXPECT_GE(failing.sizes(allocation_site::row_block).size(), 2u);
}

TEST_F(MemoryTest, PartitionMatrixKeepsWholeGridRowIndices) {
    const std::int64_t nrows = 12;
    // Rows 5 to 8 of a 12-row grid: the table has 13 entries, 0 to 12, so a partition is addressed
    // with whole-grid row numbers. Storage exists for its own four rows and the other entries are
    // null.
    matrix_2d m = mem.matrix(5, 8, 1, 6, nrows);
    EXPECT_THAT(mem.sizes(allocation_site::row_table), ElementsAreArray({(nrows + 1) * sizeof(double*)}));
    EXPECT_EQ(m.row_capacity(), nrows);
    for (std::int64_t r = 0; r <= nrows; ++r) {
        if (r >= 5 && r <= 8) {
            ASSERT_NE(m[r], nullptr) << "row " << r;
            m[r][6] = 1.0;
        } else {
            EXPECT_EQ(m[r], nullptr) << "row " << r;
        }
    }
}

TEST_F(MemoryTest, MovedMatrixKeepsItsRowsAndLeavesTheSourceEmpty) {
    matrix_2d a = mem.matrix(1, 3, 1, 2);
    double* row2 = a[2];
    matrix_2d b = std::move(a);
    EXPECT_TRUE(a.empty());
    // The same address shows that the move hands over the storage and does not copy the cells.
    EXPECT_EQ(b[2], row2);
    matrix_2d c = mem.matrix(1, 1, 1, 1);
    c = std::move(b);  // c's old matrix is freed (the leak checker sees it otherwise)
    EXPECT_EQ(c[2], row2);
    EXPECT_EQ(c.last_row(), 3);
}

TEST_F(MemoryTest, TooLongRowsAreRefusedBeforeAnyAllocation) {
    // The second value would overflow: 2^62 columns of 8 bytes are 2^65. The column limit
    // therefore has to be tested before any byte size is worked out.
    for (std::int64_t last_col : {std::int64_t{268434997}, std::int64_t{1} << 62}) {
        // Emptied in each round, as an old message would otherwise satisfy EndsWith when nothing
        // new is written.
        console.str("");
        EXPECT_EQ(thrown_by([&] { (void)mem.matrix(1, 1, 1, last_col); }), 1);
        EXPECT_TRUE(mem.calls.empty());
        EXPECT_THAT(console.str(), EndsWith("too long matrix rows\n"));
    }
}

TEST_F(MemoryTest, BoundsWithoutATableAreReportedBeforeAnyAllocation) {
    struct bounds_case {
        std::int64_t first_row, last_row, last_col, row_capacity;
    };
    // In turn: a negative first row, a row capacity of 3 below last row 8, a negative last column,
    // and a last row two below the first. They get the message of a failed row table.
    for (const bounds_case c : {bounds_case{-1, 3, 4, 0}, bounds_case{5, 8, 6, 3}, bounds_case{1, 3, -1, 0},
                                bounds_case{4, 2, 4, 0}}) {
        console.str("");
        EXPECT_EQ(thrown_by([&] { (void)mem.matrix(c.first_row, c.last_row, 1, c.last_col, c.row_capacity); }), 1);
        EXPECT_THAT(console.str(), EndsWith("memory allocation error 1 in matrix()\n"));
    }
    console.str("");
    EXPECT_EQ(thrown_by([&] { (void)mem.three_d_matrix(1, 4, 1, 3, 5, 2); }), 1);  // capacity below last level
    EXPECT_THAT(console.str(), EndsWith("memory allocation error (1) in 3_d_matrix()\n"));
    EXPECT_TRUE(mem.calls.empty());

    // A matrix without rows is only its row table.
    matrix_2d none = mem.matrix(1, 0, 1, 4);
    // Last row 0 with first row 1 is a valid empty range, unlike 4..2 above: no block is made and
    // the table's single entry is null.
    EXPECT_TRUE(none.block_rows().empty());
    EXPECT_EQ(none[0], nullptr);
}

// ---------------------------------------------------------------------------
// failed allocations

struct failure_case {
    allocation_site site;
    int nth;  // which allocation at that site fails
    bool three_d;
    const char* message;
};

TEST_F(MemoryTest, EachFailedAllocationGetsItsMessageAndCode1) {
    // The allocation numbers fit the shapes used below: rows 1..100 with last_col 100 make three
    // row blocks, and levels 1..4 ask for one row table and one block each. Failing a later
    // request tests the clean-up of what is already held.
    const std::vector<failure_case> cases = {
        {allocation_site::row_table, 1, false, "memory allocation error 1 in matrix()"},
        {allocation_site::row_block, 1, false, "memory allocation error 2 in matrix()"},
        {allocation_site::row_block, 3, false, "memory allocation error 2 in matrix()"},  // two blocks held
        {allocation_site::level_table, 1, true, "memory allocation error (1) in 3_d_matrix()"},
        {allocation_site::level_row_table, 1, true, "memory allocation error (2) in 3_d_matrix()"},
        {allocation_site::level_row_table, 3, true, "memory allocation error (2) in 3_d_matrix()"},  // two levels held
        {allocation_site::level_block, 1, true, "memory allocation error (3) in 3_d_matrix()"},
        {allocation_site::level_block, 2, true, "memory allocation error (3) in 3_d_matrix()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + std::string(" at allocation ") + std::to_string(c.nth));
        // One object per case, so that its count of requests at the site starts at zero.
        recording_memory failing{log, "snow_model"};
        failing.fail_at(c.site, c.nth);
        console.str("");
        const int code = thrown_by([&] {
            if (c.three_d) {
                (void)failing.three_d_matrix(1, 4, 1, 3, 5);
            } else {
                (void)failing.matrix(1, 100, 1, 100);  // three blocks
            }
        });
        EXPECT_EQ(code, 1);
        EXPECT_THAT(console.str(), EndsWith(std::string(c.message) + "\n"));
        // What was already allocated is given back; the leak checker of the
        // sanitizer build reports it otherwise.
    }
}

TEST_F(MemoryTest, MessagesReachTheDiagnosticsFileAsFatalLines) {
    EXPECT_EQ(thrown_by([&] { (void)mem.matrix(1, 1, 1, 268434997); }), 1);
    // Closed before reading so that the file is complete. TearDown closes the log a second time,
    // so close() has to tolerate repeated calls.
    log.close();
    EXPECT_THAT(test::read_file(diag_file), HasSubstr("<line level=\"0\" description= \"too long matrix rows\"/>"));
}

// ---------------------------------------------------------------------------
// 3-D matrices

TEST_F(MemoryTest, ThreeDMatrixLevelsShareOneBlockEach) {
    // Levels 2 and 3 with a level capacity of 5 give a table of six entries, 0 to 5. Each block
    // spans rows 0 to 4, not just 2 to 4: 5 * 6 * 8 = 240 bytes. That lets row i start at i *
    // row_len from the block's beginning.
    const std::int64_t first_row = 2, last_row = 4, last_col = 5, row_len = last_col + 1;
    matrix_3d m = mem.three_d_matrix(2, 3, first_row, last_row, last_col, 5);
    EXPECT_THAT(mem.sizes(allocation_site::level_table), ElementsAreArray({6 * sizeof(double**)}));
    EXPECT_THAT(mem.sizes(allocation_site::level_block),
                ElementsAreArray({5 * row_len * sizeof(double), 5 * row_len * sizeof(double)}));
    for (std::int64_t l : {0, 1, 4, 5}) EXPECT_EQ(m[l], nullptr) << "level " << l;
    for (std::int64_t l : {2, 3}) {
        double** rows = m[l];
        ASSERT_NE(rows, nullptr);
        ASSERT_NE(rows[0], nullptr);  // the level's block
        // Row 1 lies below first_row and stays null, although the block has space for it; entry 0
        // is set because it holds the block's address.
        EXPECT_EQ(rows[1], nullptr);
        for (std::int64_t i = first_row; i <= last_row; ++i) {
            EXPECT_EQ(rows[i], rows[0] + i * row_len) << "level " << l << " row " << i;
            for (std::int64_t c = 0; c <= last_col; ++c) EXPECT_EQ(rows[i][c], 0.0);
        }
    }
    // Level, row and column become the digits of the value, so a cell reached through the wrong
    // level or row is recognised: level 2, row 4, column 5 gives 200 + 40 + 5 = 245.
    for (std::int64_t l : {2, 3})
        for (std::int64_t i = first_row; i <= last_row; ++i)
            for (std::int64_t c = 0; c <= last_col; ++c) m[l][i][c] = static_cast<double>(l * 100 + i * 10 + c);
    EXPECT_EQ(m[2][4][5], 245.0);
    EXPECT_EQ(m[3][2][0], 320.0);
    mem.free_three_d_matrix(m);
    EXPECT_TRUE(m.empty());
}

TEST_F(MemoryTest, ThreeDLevelTableWithoutCapacityEndsAtLastLevel) {
    // With no capacity given, the table covers levels 0 to 2, three pointers, and the unused level
    // 0 is null.
    matrix_3d m = mem.three_d_matrix(1, 2, 1, 3, 4);
    EXPECT_THAT(mem.sizes(allocation_site::level_table), ElementsAreArray({3 * sizeof(double**)}));
    EXPECT_EQ(m[0], nullptr);
    EXPECT_NE(m[1][3], nullptr);
    EXPECT_EQ(m.last_level(), 2);
}

// ---------------------------------------------------------------------------
// buffers and the object's own report

TEST_F(MemoryTest, ZeroedBufferOrMemoryErrorWithObjectName) {
    // The second argument does not affect the buffer; it is the number shown in brackets when the
    // request fails.
    const auto buffer = mem.zeroed_buffer(100, 7);
    ASSERT_EQ(buffer.size(), 100u);
    for (unsigned char b : buffer) EXPECT_EQ(b, 0);

    // More than a vector can ever hold fails without trying to allocate it.
    EXPECT_EQ(thrown_by([&] { (void)mem.zeroed_buffer(static_cast<std::size_t>(-1), 7); }), 81);
    // The impossible size must come out as code 81 with this line, since a length error from the
    // vector itself would pass through thrown_by uncaught.
    EXPECT_THAT(console.str(), EndsWith("memory allocation error in snow_model (7)\n"));

    console.str("");
    // Calling the report directly must give the same code and wording as a failed buffer, with its
    // own number in the brackets.
    EXPECT_EQ(thrown_by([&] { mem.memory_error(12); }), 81);
    EXPECT_THAT(console.str(), EndsWith("memory allocation error in snow_model (12)\n"));
}

}  // namespace
}  // namespace vandra
