/*
 * Checks how read_grid treats holes, the nodata cells that the reference grid in pool entry 1
 * places inside the model area. A test sets the geometry first, because the reference and the file
 * text both take their size from the object, then the reference, and then calls read_filled, which
 * writes an ASCII grid and reads it back. The outcome is judged by the cells, the thrown code, the
 * console text and the log modell_0.log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/grid_reader.h"
#include "tests/core/test_grid_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Equal to the nodata value that set_geometry gives the object by default, so N marks a hole in a
// file and the outside in a reference grid.
constexpr double N = -9999;

class GridFillTest : public test::grid_file_test {
protected:
    // Writes the values as an ASCII grid of the object's geometry and reads it back.
    matrix_2d read_filled(const std::vector<double>& cells, int fill_mode, bool fill_from_neighbours,
                          double fill_value = 0.5, double file_nodata = -9999) {
        // The corner and the cell size are fixed, so a test must call set_geometry with 0, 0 and
        // 1, or the geometry check would refuse the file.
        std::string text = "ncols " + std::to_string(obj->ncols) + "\nnrows " + std::to_string(obj->nrows) +
                           "\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value " + std::to_string(file_nodata) + "\n";
        for (double v : cells) text += std::to_string(v) + " ";
        dir.write("grid.asc", text);
        matrix_2d m;
        // The holder m is empty, so the fifth argument must be true to let the reader allocate it.
        read_grid(*obj, "grid.asc", m, fill_mode, true, true, fill_value, fill_from_neighbours, true, 0, true);
        return m;
    }

    void reference_everywhere() {
        // The grid is kept in a fixture member so that the rows handed to the pool still exist
        // when the read uses them.
        reference = obj->matrix(1, obj->nrows, 1, obj->ncols, obj->nrows);
        for (int r = 1; r <= obj->nrows; ++r) {
            for (int c = 1; c <= obj->ncols; ++c) reference[r][c] = 1;
        }
        pool[1].name = "zone";
        pool[1].data = reference.rows();
    }
};

TEST_F(GridFillTest, HoleInTheTopRowTakesTheFirstCellFromTheLeftInTheRowBelow) {
    set_geometry(3, 2, 0, 0, 1);
    reference_everywhere();
    // Row 2 lies two rows below the tip row 0, so it is searched over c - 2 .. c + 2.
    const matrix_2d m = read_filled({N, N, N, 4, 5, 6}, 1, true);
    // The hole at (1,3) searches columns 1 to 5 of row 2 from the left and so takes the 4 of
    // column 1, not the 6 right below it.
    EXPECT_EQ(values_of(m), (std::vector<double>{4, 4, 4, 4, 5, 6}));
}

TEST_F(GridFillTest, FilledHoleDoesNotFeedTheNextHole) {
    set_geometry(3, 2, 0, 0, 1);
    reference_everywhere();
    // The hole at (2,2) would find the filled (1,2) first if filled values spread.
    const matrix_2d m = read_filled({8, N, 8, 3, N, 3}, 1, true);
    // The rows hold different values so that the source shows: a spread 8 would turn up at (2,2)
    // instead of the 3.
    EXPECT_EQ(values_of(m), (std::vector<double>{8, 8, 8, 3, 3, 3}));
}

// At radius r the tip lies r rows above the hole and each row further down is one cell wider on
// both sides. For the hole (3,3), radius 1 covers (2,3), row 3 from column 2 to 4 and row 4 from
// column 1 to 5.
TEST_F(GridFillTest, SearchedCellsFormATriangleWithItsTipAboveTheHole) {
    set_geometry(5, 5, 0, 0, 1);
    reference_everywhere();
    // (2,4) lies at radius 1 in a square search but not in the triangle,
    // which reaches (4,5) at radius 1 and (2,4) only at radius 2.
    std::vector<double> cells(25, N);
    cells[1 * 5 + 3] = 1;  // row 2, column 4
    cells[3 * 5 + 4] = 2;  // row 4, column 5
    const matrix_2d m = read_filled(cells, 1, true);
    EXPECT_EQ(m[3][3], 2);
}

struct radius_case {
    const char* what;
    int data_row;  // the only data cell, column 1; the hole is at row 1
    bool fill_from_neighbours;
    // 0 when the grid is read, 25 when a hole finds no data within the radius.
    int code;
    double value;  // of the hole
};

TEST_F(GridFillTest, HoleWithoutDataWithinRadiusTenIsFatalOrGetsTheFillValue) {
    const radius_case cases[] = {
        {"ten rows below", 11, true, 0, 7},
        {"eleven rows below", 12, true, 25, N},
        {"eleven rows below, no neighbours", 12, false, 0, 0.5},
        {"ten rows below, no neighbours", 11, false, 0, 0.5},
    };
    for (const auto& c : cases) {
        set_geometry(1, 12, 0, 0, 1);
        reference = obj->matrix(1, 12, 1, 1, 12);
        // Just the hole and the data cell are inside the model area. The nodata cells between them
        // would otherwise be holes too and would be filled or raise the error themselves.
        for (int r = 1; r <= 12; ++r) reference[r][1] = r == 1 || r == c.data_row ? 1 : N;
        pool[1].name = "zone";
        pool[1].data = reference.rows();
        std::vector<double> cells(12, N);
        cells[static_cast<std::size_t>(c.data_row - 1)] = 7;
        matrix_2d m;
        // Without neighbours the hole gets read_filled's default of 0.5, even where data lies
        // within reach.
        const int code = test::thrown_code([&] { m = read_filled(cells, 1, c.fill_from_neighbours); });
        EXPECT_EQ(code, c.code) << c.what;
        if (code == 0) {
            EXPECT_EQ(m[1][1], c.value) << c.what;
        }
    }
    EXPECT_THAT(console.str(), HasSubstr("In grid.asc is a too big hole at x/y = 1/1!"));
    EXPECT_THAT(test::read_file(dir / "modell_0.log"), HasSubstr("In grid.asc is a too big hole at x/y = 1/1\n!\n"));
}

TEST_F(GridFillTest, FillModeTwoGivesEveryHoleTheFillValue) {
    set_geometry(3, 2, 0, 0, 1);
    reference_everywhere();
    // The fill value wins although filling from neighbours is switched on and every hole has data
    // beside it.
    const matrix_2d m = read_filled({1, N, 3, N, 5, 6}, 2, true, 42);
    EXPECT_EQ(values_of(m), (std::vector<double>{1, 42, 3, 42, 5, 6}));
}

TEST_F(GridFillTest, CellsOutsideTheModelAreaBecomeNodataOnlyWhenAHoleWasFilled) {
    set_geometry(3, 2, 0, 0, 1);
    set_reference({1, 1, N, 1, 1, N});
    // The first file has no hole, so 3 and 6 survive outside the area. In the second the hole at
    // (1,2) takes the 1 on its left, and column 3 is then blanked in both rows.
    EXPECT_EQ(values_of(read_filled({1, 2, 3, 4, 5, 6}, 1, true)), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(values_of(read_filled({1, N, 3, 4, 5, 6}, 1, true)), (std::vector<double>{1, 1, N, 4, 5, N}));
}

TEST_F(GridFillTest, FileNodataBecomesTheModelsOnlyWithANodataCheck) {
    set_geometry(3, 1, 0, 0, 1);
    set_reference({N, N, N});  // nothing inside: no hole
    // Mode 0 makes no nodata check and keeps the file's -99999; modes 1 and 2 turn it into the
    // object's -9999.
    EXPECT_EQ(values_of(read_filled({1, -99999, 3}, 0, true, 0, -99999)), (std::vector<double>{1, -99999, 3}));
    EXPECT_EQ(values_of(read_filled({1, -99999, 3}, 1, true, 0, -99999)), (std::vector<double>{1, N, 3}));
    EXPECT_EQ(values_of(read_filled({1, -99999, 3}, 2, true, 0, -99999)), (std::vector<double>{1, N, 3}));
}

TEST_F(GridFillTest, EveryFilledHoleIsLoggedAndCounted) {
    set_geometry(3, 2, 0, 0, 1);
    reference_everywhere();
    read_filled({8, N, 8, 3, N, 3}, 1, true);
    EXPECT_THAT(console.str(), HasSubstr("y: 1 x: 2in grid.asc: -9999 replaced by 8\n"));
    EXPECT_THAT(console.str(), HasSubstr("In grid.asc: 2 nodata values replaced!\n"));
    EXPECT_THAT(console.str(), HasSubstr("... grid.asc checking nodata values and replace\n"));
    // The whole log is compared, so the order of the holes, row by row, and the blank line at the
    // end count as well.
    EXPECT_EQ(test::read_file(dir / "modell_0.log"),
              "y: 1 x: 2  in grid.asc -9999.000000 replaced by 8.000000!\n"
              "y: 2 x: 2  in grid.asc -9999.000000 replaced by 3.000000!\n"
              "in grid.asc: 2 nodata values replaced!\n\n");
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(GridFillTest, WithoutAReferenceGridNoCellCountsAsAHole) {
    set_geometry(3, 1, 0, 0, 1);
    // Pool entry 1 is left unset, so the nodata cell stays as it is even in mode 1.
    EXPECT_EQ(values_of(read_filled({1, N, 3}, 1, true)), (std::vector<double>{1, N, 3}));
}

TEST_F(GridFillTest, ModelLogThatCannotBeOpenedIs5) {
    set_geometry(3, 1, 0, 0, 1);
    // A folder in the log's place makes opening it fail. The grid has no hole, so the log must be
    // opened before one is found.
    fs::create_directory(dir / "modell_0.log");
    EXPECT_EQ(test::thrown_code([&] { read_filled({1, 2, 3}, 1, true); }), 5);
    EXPECT_THAT(console.str(), HasSubstr("error opening log file modell_0.log"));
}

}  // namespace
}  // namespace vandra
