/*
 * Writes small grids through write_grid and write_grid_masked and reads the files back as text or
 * as raw numbers. A binary file is 12 header values followed by the cells row by row, all float or
 * all double, so v[6] to v[11] are the statistics and the cells start at v[12]. The fixture
 * supplies the geometry, the row extents and the grids; a test sets the geometry before it builds
 * a grid of other than the default size. Other tests cover cell text, output names, failed writes
 * and the Ctrl-C handler.
 */
#include "core/grid_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <omp.h>

#include "app/interrupt_handling.h"
#include "core/grid_file.h"
#include "core/grid_text.h"
#include "tests/core/test_grid_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class GridWriterTest : public test::grid_file_test {
protected:
    // T must match the precision the file was written with: float when the last argument of the
    // writer is false, double when it is true. Bytes beyond the last whole T are dropped.
    template <class T>
    std::vector<T> file_values(const fs::path& p) const {
        const std::string bytes = test::read_file(p);
        std::vector<T> v(bytes.size() / sizeof(T));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
        return v;
    }
};

TEST_F(GridWriterTest, AsciiGridIsSixHeaderLinesAndOneTabSeparatedLinePerRow) {
    set_geometry(3, 2, 3456789.5, 5200000.25, 25.0);
    // 0.000125 and 1.25e-04 are both 8 characters long; the plain form is expected on such a tie.
    matrix_2d g = grid_of({1.5, -2, 1234567, 0.000125, 3, 100});
    write_grid(*obj, "out.asc", g.rows(), true, false);
    // Corners and cells keep all their digits ("%g" would give 3.45679e+06
    // and 1.23457e+06, which read back as other values).
    EXPECT_EQ(test::read_file(dir / "out.asc"),
              "ncols\t3\nnrows\t2\nxllcorner\t3456789.5\nyllcorner\t5200000.25\ncellsize\t25\nnodata_value\t-9999\n"
              "1.5\t-2\t1234567\n0.000125\t3\t100\n");
}

TEST_F(GridWriterTest, NullRowIsMinus9999InWriteGridAndTheNodataValueInWriteGridMasked) {
    // A nodata value other than -9999 is needed here, or the two writers would give the same text.
    set_geometry(3, 2, 0, 0, 1, -8888);
    matrix_2d g = obj->matrix(2, 2, 1, 3, 2);  // row 1 is null
    g[2][1] = g[2][2] = g[2][3] = 7;
    write_grid(*obj, "plain.asc", g.rows(), true, false);
    write_grid_masked(*obj, "masked.asc", g.rows(), true, false);
    EXPECT_THAT(test::read_file(dir / "plain.asc"), HasSubstr("nodata_value\t-8888\n-9999\t-9999\t-9999\n7\t7\t7\n"));
    EXPECT_THAT(test::read_file(dir / "masked.asc"), HasSubstr("nodata_value\t-8888\n-8888\t-8888\t-8888\n7\t7\t7\n"));
}

// The text may be no longer than needed, yet must give back every bit: 0.1 + 0.2 needs 17 digits,
// while 1e15 is shorter with an exponent than written out.
TEST_F(GridWriterTest, CellTextIsTheShortestThatReadsBackAsTheSameDouble) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"},           {-0.0, "-0"},         {1, "1"},
                 {-9999, "-9999"},   {0.1, "0.1"},         {123456, "123456"},
                 {1234567, "1234567"}, {3456789.5, "3456789.5"}, {999999.5, "999999.5"},
                 {0.1 + 0.2, "0.30000000000000004"}, {1.0 / 3, "0.3333333333333333"}, {2.5e-7, "2.5e-07"},
                 {1e100, "1e+100"},  {-1e-300, "-1e-300"}, {5e-324, "5e-324"},
                 {3.14159265358979, "3.14159265358979"}, {1e15, "1e+15"}};
    for (const auto& c : cases) {
        std::string text;
        append_cell_text(text, c.value);
        EXPECT_EQ(text, c.text) << c.value;
        const double back = std::strtod(text.c_str(), nullptr);
        // Bytes are compared because -0.0 == 0 holds, so a lost sign would pass an ordinary
        // comparison.
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << text;
    }
}

TEST_F(GridWriterTest, BinaryGridSizesAreHeaderPlusCells) {
    set_geometry(100, 200, 0, 0, 10);
    matrix_2d g = obj->matrix(1, 200, 1, 100, 200);
    write_grid(*obj, "single.bin", g.rows(), false, false);
    write_grid(*obj, "double.bin", g.rows(), false, true);
    // 12 header values and 100 * 200 cells are 20012 numbers: 80048 bytes at 4 bytes each, 160096
    // at 8.
    EXPECT_EQ(fs::file_size(dir / "single.bin"), 80048u);
    EXPECT_EQ(fs::file_size(dir / "double.bin"), 160096u);
}

TEST_F(GridWriterTest, BinaryHeaderHoldsGeometryAndStatisticsOfTheModelArea) {
    set_geometry(3, 2, 100, 200, 5);
    // Row 1 counts its cells 2 to 3 and row 2 its cells 1 to 2. That leaves 1, 2, 3 and -9999, and
    // the last is skipped as nodata.
    obj->row_extent[1] = {2, 3};
    obj->row_extent[2] = {1, 2};
    // 50 lies outside the model area: written by write_grid, but not counted.
    matrix_2d g = grid_of({50, 1, 2, 3, -9999, 50});
    write_grid(*obj, "out.bin", g.rows(), false, true);
    const std::vector<double> v = file_values<double>(dir / "out.bin");
    ASSERT_EQ(v.size(), 12u + 6u);
    EXPECT_EQ((std::vector<double>(v.begin(), v.begin() + 6)), (std::vector<double>{3, 2, 100, 200, 5, -9999}));
    EXPECT_EQ(v[6], 3);   // count
    EXPECT_EQ(v[7], 1);   // min
    EXPECT_EQ(v[8], 3);   // max
    EXPECT_EQ(v[9], 6);   // sum
    EXPECT_EQ(v[10], 2);  // mean
    // The divisor is the count less one: (1 + 0 + 1) / 2 = 1. Dividing by the count of 3 would
    // give about 0.816.
    EXPECT_EQ(v[11], 1);  // standard deviation
    EXPECT_EQ((std::vector<double>(v.begin() + 12, v.end())), (std::vector<double>{50, 1, 2, 3, -9999, 50}));
    // The statistics also stay in the object's header after the write, where the large grid test
    // picks up its deviation.
    EXPECT_EQ(obj->grid_header[6], 3);
}

// Large grids are converted block by block by all threads; the file must be
// the one a single thread writes, over more rows than one block holds, with
// null rows, empty extents and rows of different extents.
TEST_F(GridWriterTest, LargeGridIsTheSameFileForOneAndFourThreads) {
    const int ncols = 1000, nrows = 1100;
    set_geometry(ncols, nrows, 3500000, 5600000, 25);
    // The extents start at cells 1 to 7 and end 0 to 4 cells before the last, so the masked
    // margins change from row to row.
    for (int r = 1; r <= nrows; ++r) obj->row_extent[static_cast<std::size_t>(r)] = {1 + r % 7, ncols - r % 5};
    obj->row_extent[5] = {0, 0};
    const auto fill = [&](matrix_2d& g) {
        for (int r = 1; r <= nrows; ++r) {
            if (g[r] == nullptr) continue;
            for (int c = 1; c <= ncols; ++c) g[r][c] = r % 11 == 0 ? -9999 : 400 + 0.1 * r + std::sin(0.01 * c * r);
        }
    };
    const int saved = omp_get_max_threads();
    std::array<std::string, 2> files[3];
    std::array<double, 2> deviation{};
    for (int run = 0; run < 2; ++run) {
        omp_set_num_threads(run == 0 ? 1 : 4);
        // Each run needs a newly filled grid, since the masked writer changes the cells it is
        // given.
        matrix_2d g = obj->matrix(1, nrows, 1, ncols, nrows);
        fill(g);
        const std::string tag = std::to_string(run);
        write_grid_masked(*obj, "t" + tag + ".asc", g.rows(), true, false);
        write_grid_masked(*obj, "f" + tag + ".bin", g.rows(), false, false);
        write_grid_masked(*obj, "d" + tag + ".bin", g.rows(), false, true);
        deviation[static_cast<std::size_t>(run)] = obj->grid_header[11];
        files[0][static_cast<std::size_t>(run)] = test::read_file(dir / ("t" + tag + ".asc"));
        files[1][static_cast<std::size_t>(run)] = test::read_file(dir / ("f" + tag + ".bin"));
        files[2][static_cast<std::size_t>(run)] = test::read_file(dir / ("d" + tag + ".bin"));
    }
    // The thread count is put back before the first ASSERT, which would leave the test early and
    // pass the setting on to later tests.
    omp_set_num_threads(saved);
    for (const auto& f : files) {
        ASSERT_FALSE(f[0].empty());
        // A plain bool keeps a mismatch from printing files of several megabytes, as EXPECT_EQ
        // would.
        EXPECT_TRUE(f[0] == f[1]);
    }
    EXPECT_GT(deviation[0], 0);
    EXPECT_EQ(files[2][0].size(), (12u + static_cast<std::size_t>(ncols) * nrows) * sizeof(double));
    // Row 5 has no model area: nodata however it was filled.
    EXPECT_THAT(files[0][0], HasSubstr("\n-9999\t-9999\t"));
}

TEST_F(GridWriterTest, MaskedWriterSetsNodataOutsideTheModelAreaInTheCallersGrid) {
    set_geometry(3, 3, 0, 0, 1);
    obj->row_extent[1] = {2, 3};
    obj->row_extent[2] = {0, 0};  // empty row
    obj->row_extent[3] = {1, 1};
    // Row 1 keeps 2 and 3, row 2 keeps nothing and row 3 keeps only its first cell, 7. The count
    // is therefore 3 and the sum 12.
    const std::vector<double> expected{-9999, 2, 3, -9999, -9999, -9999, 7, -9999, -9999};

    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6, 7, 8, 9});
    write_grid_masked(*obj, "out.bin", g.rows(), false, false);
    // The nodata cells are set in the grid itself, not just in the file, so a caller that still
    // needs the old values must copy them first.
    EXPECT_EQ(values_of(g), expected);
    const std::vector<float> v = file_values<float>(dir / "out.bin");
    ASSERT_EQ(v.size(), 12u + 9u);
    EXPECT_EQ((std::vector<double>(v.begin() + 12, v.end())), expected);
    EXPECT_EQ(v[6], 3);  // 2, 3 and 7
    EXPECT_EQ(v[9], 12);

    // The first grid is already masked and would prove nothing about the text writer.
    matrix_2d text_grid = grid_of({1, 2, 3, 4, 5, 6, 7, 8, 9});
    write_grid_masked(*obj, "out.asc", text_grid.rows(), true, false);
    EXPECT_EQ(values_of(text_grid), expected);
    EXPECT_THAT(test::read_file(dir / "out.asc"),
                ::testing::EndsWith("nodata_value\t-9999\n-9999\t2\t3\n-9999\t-9999\t-9999\n7\t-9999\t-9999\n"));
}

TEST_F(GridWriterTest, StatisticsOfAnEmptyExtentRowAndCellWeights) {
    set_geometry(2, 2, 0, 0, 1);
    obj->row_extent[1] = {0, 0};  // write_grid counts the whole row with weight 1
    matrix_2d area = grid_of({0.5, 0.5, 0.5, 2});
    // The weights of 0.5 in row 1 must have no effect, because its extent is empty; only row 2
    // uses its weights, 0.5 and 2.
    obj->rel_cell_area = area.rows();
    matrix_2d g = grid_of({1, 3, 4, 8});
    write_grid(*obj, "out.bin", g.rows(), false, true);
    const std::vector<double> v = file_values<double>(dir / "out.bin");
    // The count is a sum of weights and need not be whole: here 4.5, with a weighted sum of 22.
    // All these numbers are exact in binary, so no tolerance is needed.
    EXPECT_EQ(v[6], 1 + 1 + 0.5 + 2);          // count: weights
    EXPECT_EQ(v[9], 1 + 3 + 4 * 0.5 + 8 * 2);  // weighted sum
}

TEST_F(GridWriterTest, AllNodataGridHasCountZeroAndNoMeanOrDeviation) {
    matrix_2d g = grid_of({-9999, -9999, -9999, -9999, -9999, -9999});
    write_grid(*obj, "out.bin", g.rows(), false, false);
    const std::vector<float> v = file_values<float>(dir / "out.bin");
    EXPECT_EQ(v[6], 0);
    // With a count of 0 there is nothing to divide by, so mean and deviation are given as -9999.
    EXPECT_EQ(v[10], -9999);
    EXPECT_EQ(v[11], -9999);
}

TEST(PrefixDirectory, RelativeNamesGoIntoTheDirectory) {
    struct name_case {
        const char* directory;
        const char* name;
        const char* expected;
    };
    const name_case cases[] = {
        {"results/", "out.grd", "results/out.grd"},
        {"results/", "/data/out.grd", "/data/out.grd"},
        {"results/", "~/out.grd", "~/out.grd"},
        {"", "out.grd", "out.grd"},
        {"results", "out.grd", "resultsout.grd"},  // the directory brings its own separator
    };
    // The two parts are joined as plain text, and a name that starts with / or ~ is taken as it
    // is.
    for (const auto& c : cases) EXPECT_EQ(prefix_directory(c.directory, c.name), c.expected) << c.name;
    // Never cut short: a long name stays whole.
    const std::string dir_name(1190, 'd');
    EXPECT_EQ(prefix_directory(dir_name + "/", "a_long_file_name.asc"), dir_name + "/a_long_file_name.asc");
}

TEST_F(GridWriterTest, RelativeNameIsWrittenIntoTheDefaultOutputDirectory) {
    fs::create_directory(dir / "results");
    obj->default_output_directory = "results/";
    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6});
    write_grid(*obj, "out.asc", g.rows(), true, false);
    write_grid(*obj, (dir / "abs.asc").string(), g.rows(), true, false);
    EXPECT_TRUE(fs::exists(dir / "results" / "out.asc"));
    EXPECT_TRUE(fs::exists(dir / "abs.asc"));
}

TEST_F(GridWriterTest, FileThatCannotBeCreatedIs26) {
    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6});
    // The directory "missing" does not exist and is not created by the writer. The mode named in
    // the message follows the text flag, not the ending of the file name.
    EXPECT_EQ(test::thrown_code([&] { write_grid(*obj, "missing/out.asc", g.rows(), true, false); }), 26);
    EXPECT_EQ(test::thrown_code([&] { write_grid_masked(*obj, "missing/out.bin", g.rows(), false, true); }), 26);
    EXPECT_THAT(console.str(), HasSubstr("error creating missing/out.asc for writing in text mode."));
    EXPECT_THAT(console.str(), HasSubstr("error creating missing/out.bin for writing in binary mode."));
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

// A write that fails part-way (here the file size limit) is 18 and leaves the
// old file under the final name as it was, with no temporary file beside it.
TEST_F(GridWriterTest, FailedWriteIs18AndLeavesNoHalfWrittenGrid) {
    set_geometry(100, 200, 0, 0, 10);
    matrix_2d g = obj->matrix(1, 200, 1, 100, 200);
    // An existing file under the final name shows whether a failed write touches it.
    dir.write("out.bin", "old grid");
    // Both forms are far beyond the limit of 10000 bytes: 20000 cells take at least 40000 bytes as
    // text, with one character and one separator each, and 160096 bytes as doubles with the
    // header.
    EXPECT_EQ(code_with_file_size_limit(10000, [&] { write_grid(*obj, "out.bin", g.rows(), true, false); }), 18);
    EXPECT_EQ(code_with_file_size_limit(10000, [&] { write_grid(*obj, "out.bin", g.rows(), false, true); }), 18);
    EXPECT_THAT(console.str(), HasSubstr("write error out.bin ! (18)"));
    EXPECT_EQ(test::read_file(dir / "out.bin"), "old grid");
    // The list must match exactly, so a temporary file left by either write would show up here.
    EXPECT_THAT(file_names(), ::testing::UnorderedElementsAre("out.bin", "diag.xml"));
}

TEST_F(GridWriterTest, WriterGivesBackTheProgramsCtrlCHandler) {
    arm_interrupt_handler();
    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6});
    write_grid(*obj, "out.asc", g.rows(), true, false);
    // The handler must be back after a write that throws as well, so a failing one follows the
    // good one before the check.
    EXPECT_EQ(test::thrown_code([&] { write_grid(*obj, "missing/out.asc", g.rows(), true, false); }), 26);
    struct sigaction now {};
    // Passing a null new action only reads the current handler and changes nothing.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &on_interrupt);
    // The checks above are EXPECTs, which do not leave the test, so the reset is reached even when
    // one fails and later tests do not inherit the handler.
    reset_interrupt_handler();
}

}  // namespace
}  // namespace vandra
