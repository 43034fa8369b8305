/*
 * Exercises write_stack and read_stack with stacks, grids that hold several levels per cell, on a
 * small geometry set on obj. Most tests either write a matrix and read it back or lay down
 * hand-built bytes with stack_file or dir.write. Results are compared as flat vectors from
 * values_of, failures by the thrown code and the console text. The helpers take their dimensions
 * from obj, so set_geometry has to run before a matrix or file image is built.
 */
#include "core/stack_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/grid_reader.h"
#include "tests/core/test_grid_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using test::bytes_of;
namespace fs = std::filesystem;

class StackTest : public test::grid_file_test {
protected:
    void SetUp() override {
        grid_file_test::SetUp();
        // Columns come first, then rows. The second corner coordinate does not fit a float:
        // 5301234.25 becomes 5301234.0 there, so the single precision round trip also shows that
        // the reader accepts a header rounded this way.
        set_geometry(2, 2, 3456789.5, 5301234.25, 0.1);
    }

    // levels + 1 values per cell: 100 * row + 10 * column + level, halves added.
    matrix_3d numbered_stack(int levels) const {
        // Layers run from 0 to levels inclusive, while rows and columns count from 1.
        matrix_3d s = obj->three_d_matrix(0, levels, 1, obj->nrows, obj->ncols);
        for (int k = 0; k <= levels; ++k) {
            for (int r = 1; r <= obj->nrows; ++r) {
                // Row 2, column 1, level 3 gives 213.5. With these small sizes each cell and level
                // has its own value, so a swapped index shows up, and the halves are exact in
                // float, which lets the tests compare with equality.
                for (int c = 1; c <= obj->ncols; ++c) s[k][r][c] = 100 * r + 10 * c + k + 0.5;
            }
        }
        return s;
    }

    // Flattens in the order of the file: rows outermost, levels innermost. Pass first when the
    // matrix starts below row 1, as the rows before it must not be indexed.
    std::vector<double> values_of(const matrix_3d& s, int levels, int first = 1) const {
        std::vector<double> v;
        for (int r = first; r <= obj->nrows; ++r) {
            for (int c = 1; c <= obj->ncols; ++c) {
                for (int k = 0; k <= levels; ++k) v.push_back(s[k][r][c]);
            }
        }
        return v;
    }

    // Builds a binary stack as 12 header values of type T followed by the cell values. The corner
    // xll is a parameter so that a test can make it differ from obj; the count of values is not
    // checked against levels, which allows files that are too short.
    template <class T>
    std::vector<T> stack_file(int levels, const std::vector<double>& values, double xll) const {
        std::vector<T> v{T(obj->ncols), T(obj->nrows), T(xll), T(obj->yllcorner), T(obj->cellsize), T(obj->nodata),
                         0, 0, 0, 0, 0, T(levels)};
        for (double x : values) v.push_back(T(x));
        return v;
    }
};

struct format_case {
    const char* name;
    bool ascii;
    bool double_precision;
};

TEST_F(StackTest, StacksWrittenInEveryFormatReadBackWithTheirLevels) {
    const format_case cases[] = {{"ascii", true, false}, {"single", false, false}, {"double", false, true}};
    for (const auto& c : cases) {
        const matrix_3d written = numbered_stack(3);
        write_stack(*obj, c.name, written, 3, c.ascii, c.double_precision);
        matrix_3d back;
        // The return value is the highest level index, not the number of layers: 3 stands for four
        // values per cell.
        EXPECT_EQ(read_stack(*obj, c.name, back, true), 3) << c.name;
        EXPECT_EQ(values_of(back, 3), values_of(written, 3)) << c.name;
        EXPECT_EQ(obj->grid_header[11], 3) << c.name;
    }
}

TEST_F(StackTest, FileSizesAndHeader) {
    const matrix_3d s = numbered_stack(3);
    write_stack(*obj, "s.asc", s, 3, true, false);
    write_stack(*obj, "s.bin", s, 3, false, true);
    const std::string text = test::read_file(dir / "s.asc");
    // 12 header lines, then one line for each of the 2 * 2 cells * 4 levels.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12 + 16);
    EXPECT_TRUE(text.starts_with("stack_ncols\t2\nnrows\t2\nxll\t3456789.5\nyll\t5301234.25\ncs\t0.1\nnodata\t-9999\n"
                                 "cnt\t0\nmin\t0\nmax\t0\nsum\t0\naverage\t0\nnumlevels\t3\n110.5\n111.5\n112.5\n113.5\n"
                                 "120.5\n"))
        << text;
    // The header takes 12 doubles of 8 bytes, 96 in all, and the 16 values another 128.
    EXPECT_EQ(fs::file_size(dir / "s.bin"), 96u + 4 * 4 * 8);
}

TEST_F(StackTest, RowTheStackDoesNotHoldIsWrittenAsNodata) {
    matrix_3d s = obj->three_d_matrix(0, 1, 2, 2, 2);  // row 1 missing
    s[0][2][1] = s[1][2][1] = s[0][2][2] = s[1][2][2] = 5;
    write_stack(*obj, "s.bin", s, 1, false, true);
    matrix_3d back;
    read_stack(*obj, "s.bin", back, true);
    // Row 1 yields four nodata values, 2 columns * 2 levels; the stored row 2 follows unshifted.
    EXPECT_EQ(values_of(back, 1), (std::vector<double>{-9999, -9999, -9999, -9999, 5, 5, 5, 5}));
}

TEST_F(StackTest, SmallSinglePrecisionStackShorterThanTwelveDoublesIsRead) {
    set_geometry(1, 1, 0, 0, 1);
    const matrix_3d s = numbered_stack(1);
    write_stack(*obj, "small", s, 1, false, false);
    // 12 floats and 2 values make 56 bytes, less than the 96 of a double header, so length alone
    // must not rule the file out before single precision is tried.
    ASSERT_EQ(fs::file_size(dir / "small"), 48u + 8u);
    matrix_3d back;
    EXPECT_EQ(read_stack(*obj, "small", back, true), 1);
    EXPECT_EQ(values_of(back, 1), values_of(s, 1));
}

TEST_F(StackTest, StackMustMatchTheCornerExactlyUnlikeAGrid) {
    set_geometry(2, 2, 3500.0, 0, 1);
    // Level 0 still means one value per cell, so four values fill the 2 x 2 cells. The corner is
    // off by half a cell, which read_stack refuses with 24 and read_grid accepts.
    write_values("stack", stack_file<double>(0, {1, 2, 3, 4}, 3500.5));
    matrix_3d s;
    EXPECT_EQ(test::thrown_code([&] { read_stack(*obj, "stack", s, true); }), 24);
    EXPECT_THAT(console.str(), HasSubstr("stack has not the specified grid measures (in grid_test)\n"));
    write_values("grid", stack_file<double>(0, {1, 2, 3, 4}, 3500.5));
    matrix_2d g;
    EXPECT_EQ(test::thrown_code([&] { read_grid(*obj, "grid", g, 0, true, false, 0, false, true, 0, false); }), 0);
}

struct bad_stack_case {
    const char* what;
    std::string bytes;
    int code;
    const char* message;
};

TEST_F(StackTest, ShortOrImplausibleFilesGiveTheirMessageAndCode) {
    std::vector<double> cut = stack_file<double>(1, {1, 2, 3, 4, 5, 6, 7, 8}, obj->xllcorner);
    cut.resize(cut.size() - 3);  // cell (2,1) is incomplete
    std::vector<float> cut_single = stack_file<float>(1, {1, 2, 3, 4, 5, 6, 7, 8}, obj->xllcorner);
    // Seven of eight values remain: four for row 1, two for cell (2,1) and one for (2,2), which is
    // therefore the cell named in the message.
    cut_single.pop_back();
    const bad_stack_case cases[] = {
        {"double cut", bytes_of(cut), 22, "error reading double stack stackat row 2, column 1"},
        {"single cut", bytes_of(cut_single), 22, "error reading float stack stackat row 2, column 2"},
        {"a billion levels", bytes_of(stack_file<double>(1000000000, {1, 2, 3, 4}, obj->xllcorner)), 22,
         "error reading double stack stackat row 1, column 1"},
        {"negative levels", bytes_of(stack_file<double>(-2, {1, 2, 3, 4}, obj->xllcorner)), 22,
         "error reading from stack"},
        {"ascii values cut",
         "stack_ncols 2\nnrows 2\nxll 3456789.5\nyll 5301234.25\ncs 0.1\nnodata -9999\ncnt 0\nmin 0\nmax 0\nsum 0\n"
         "average 0\nnumlevels 1\n1\n2\n3\n4\n5\n6\n7\n",
         22, "error reading ascii stack stackat row 2, column 2, level 1"},
        {"ascii values of several digits cut",
         "stack_ncols 2\nnrows 2\nxll 3456789.5\nyll 5301234.25\ncs 0.1\nnodata -9999\ncnt 0\nmin 0\nmax 0\nsum 0\n"
         "average 0\nnumlevels 1\n100\n200\n300\n",
         22, "error reading ascii stack stackat row 1, column 2, level 1"},
        {"ascii header cut", "stack_ncols 2\nnrows 2\nxll", 22, "error reading from stack"},
        {"ascii nan",
         "stack_ncols 2\nnrows 2\nxll 3456789.5\nyll 5301234.25\ncs 0.1\nnodata -9999\ncnt 0\nmin 0\nmax 0\nsum 0\n"
         "average 0\nnumlevels 1\n1\n2\n3\nnan\n5\n6\n7\n8\n",
         22, "the value nan at row 1, column 2, level 1 is not a number a grid can hold"},
        {"double inf", bytes_of(stack_file<double>(1, {1, 2, 3, 4, 5, INFINITY, 7, 8}, obj->xllcorner)), 22,
         "the value inf at row 2, column 1, level 1 is not a number a grid can hold"},
        {"too short", "abc", 22, "error reading from stack"},
        {"unknown", std::string(200, 'x'), 22,
         "could not recognise file format (ascii, double or double) for stack stack"},
    };
    for (const auto& c : cases) {
        // The name stays the same for every case because the expected messages contain it.
        dir.write("stack", c.bytes);
        matrix_3d s;
        EXPECT_EQ(test::thrown_code([&] { read_stack(*obj, "stack", s, true); }), c.code) << c.what;
        EXPECT_THAT(console.str(), HasSubstr(c.message)) << c.what;
    }
}

TEST_F(StackTest, ByteOrderMarkBeforeAnAsciiStackIsSkipped) {
    // The three mark bytes stand directly before the keyword; the last hex escape ends there
    // because s is not a hex digit.
    dir.write("stack",
              "\xEF\xBB\xBFstack_ncols 2\nnrows 2\nxll 3456789.5\nyll 5301234.25\ncs 0.1\nnodata -9999\ncnt 0\nmin 0\n"
              "max 0\nsum 0\naverage 0\nnumlevels 0\n1\n2\n3\n4\n");
    matrix_3d s;
    EXPECT_EQ(read_stack(*obj, "stack", s, true), 0);
    EXPECT_EQ(values_of(s, 0), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(StackTest, MissingFileIs21WithoutRetries) {
    matrix_3d s;
    EXPECT_EQ(test::thrown_code([&] { read_stack(*obj, "missing", s, true); }), 21);
    EXPECT_THAT(console.str(), HasSubstr("error opening missing"));
}

TEST_F(StackTest, StackThatCannotBeCreatedIs26) {
    EXPECT_EQ(test::thrown_code([&] { write_stack(*obj, "missing/s", numbered_stack(1), 1, true, false); }), 26);
    EXPECT_THAT(console.str(), HasSubstr("error opening missing/s"));
}

// A write that fails part-way (here the file size limit) is 18 and leaves the
// old file under the final name as it was, with no temporary file beside it.
TEST_F(StackTest, FailedWriteIs18AndLeavesNoHalfWrittenStack) {
    // 100 * 100 cells * 3 levels are 30000 values, so both the text and the double file run far
    // past the limit of 10000.
    set_geometry(100, 100, 0, 0, 1);
    const matrix_3d s = numbered_stack(2);
    dir.write("s.bin", "old stack");
    EXPECT_EQ(code_with_file_size_limit(10000, [&] { write_stack(*obj, "s.bin", s, 2, true, false); }), 18);
    EXPECT_EQ(code_with_file_size_limit(10000, [&] { write_stack(*obj, "s.bin", s, 2, false, true); }), 18);
    EXPECT_THAT(console.str(), HasSubstr("write error s.bin ! (18)"));
    EXPECT_EQ(test::read_file(dir / "s.bin"), "old stack");
    // The match is exact, so a leftover temporary file would fail it.
    EXPECT_THAT(file_names(), ::testing::UnorderedElementsAre("s.bin", "diag.xml"));
}

TEST_F(StackTest, BinaryStackReadsTheInstanceRowsFromTheirPlace) {
    set_geometry(1, 3, 3456789.5, 5301234.25, 0.1);
    // Each row holds one cell with two levels. Row 2 thus starts at byte 96 + 2 * 8 = 112, and 10
    // and 11 must not appear in the result.
    write_values("stack", stack_file<double>(1, {10, 11, 20, 21, 30, 31}, obj->xllcorner));
    obj->first_row = 2;
    obj->last_row = 3;
    matrix_3d s;
    // With false as the last argument only first_row to last_row are read, and the matrix keeps
    // the row numbers of the whole grid, hence the start at 2 below.
    EXPECT_EQ(read_stack(*obj, "stack", s, false), 1);
    EXPECT_EQ(s.first_row(), 2);
    EXPECT_EQ(values_of(s, 1, 2), (std::vector<double>{20, 21, 30, 31}));
}

}  // namespace
}  // namespace vandra
