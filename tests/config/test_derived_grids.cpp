/*
 * Checks grids that are computed from a zone grid and an elevation model when they are not given:
 * cell sizes, relative areas, coordinates, slope and aspect, besides the header reader and the
 * derived file names. A test puts the zone grid into a pool with with_zones, adds given grids with
 * add, calls the make methods and looks results up by name with data. Grids found in the pool
 * count as given, so a test that builds a second model empties the pool first. Cell sizes come
 * before coordinates, which are built from them. Pool grids count rows and columns from 1,
 * grid_rows literals from 0.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/derived_grid_support.h"
#include "core/result_grids.h"
#include "tests/config/derived_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::grid_rows;

// Marks a cell without a value, in the zone grid as well as in the results. A double holds -9999
// exactly, so the tests may compare against it with EXPECT_EQ.
constexpr double nd = -9999;

class DerivedGrids : public test::DerivedGridTest {};

// ---------------------------------------------------------------------------
// File names of derived grids

TEST(DerivedFileName, ReplacesTheExtensionOfTheFileNameOnly) {
    // The extension starts at the last dot behind the last slash: "a.b.c" loses just ".c", and a
    // name without such a dot gets the new extension appended.
    struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"zones.asc", "zones.$csx"},
        {"grids/zones.asc", "grids/zones.$csx"},
        {"a.b.c", "a.b.$csx"},
        {"zones", "zones.$csx"},
        {"run.v2/zones", "run.v2/zones.$csx"},  // a dot in a folder is not an extension
    };
    for (const auto& c : cases) EXPECT_EQ(derived_file_name(c.source, ".$csx"), c.expected) << c.source;
    // With a third argument the choice depends on the source name: no extension takes the third,
    // an existing extension is replaced by the second.
    EXPECT_EQ(derived_file_name("zones", ".$w1", ".$rw1"), "zones.$rw1");
    EXPECT_EQ(derived_file_name("zones.asc", ".$w1", ".$rw1"), "zones.$w1");
}

// ---------------------------------------------------------------------------
// Header of the zone grid

class GridHeader : public test::ConfigTest {
protected:
    // The reader fills these through references. The zero defaults make a field that was not
    // filled visible, since the expected sizes and nodata values are not zero.
    struct geometry {
        int columns = 0, rows = 0;
        double x = 0, y = 0, cs = 0, nodata_value = 0;
    };
    // Reads the header of `file` (in the test folder) as the zone grid's.
    int read(const std::string& file, geometry& g) {
        // The object is made once per test and then reused, so several files can be read in a
        // loop. The control text holds no grid entry; the file name reaches the reader by way of
        // the pool instead.
        defaultini& d = ini ? *ini : make("[model_time]\n1\n");
        // The reader has no file argument: it opens whatever name pool entry 1 holds, so this must
        // be set before the call.
        pool[1].file_name = (dir / file).string();
        // A header that was read without an exception gives 0, any refusal gives the code it was
        // thrown with.
        return test::thrown_code([&] { d.readGridHeader(g.columns, g.rows, g.x, g.y, g.cs, g.nodata_value); });
    }
    // Writes the values as they lie in memory, followed by zero bytes that stand for the cells.
    // extra_bytes counts bytes, not elements, so callers multiply by the size of the number type.
    template <class T>
    void write_binary(const std::string& name, const std::vector<T>& values, std::size_t extra_bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
        const std::string pad(extra_bytes, '\0');
        out.write(pad.data(), static_cast<std::streamsize>(pad.size()));
    }
};

// Covers the three formats the reader has to tell apart without being told which one it gets:
// text, doubles and floats.
TEST_F(GridHeader, AsciiDoubleAndFloatHeadersGiveTheGeometry) {
    // Keywords may be followed by a tab as well as a blank. There is one line of cells where the
    // header promises three, and the geometry is still read: the header does not depend on the
    // body.
    dir.write("a.asc", "ncols 4\nnrows\t3\nxllcorner 3500000.5\nyllcorner 5200000\ncellsize 250\nNODATA_value -9999\n1 2 3 4\n");
    // As editors that put a UTF-8 byte-order mark before the text save it.
    dir.write("bom.asc", "\xEF\xBB\xBFncols 4\nnrows 3\nxllcorner 3500000.5\nyllcorner 5200000\ncellsize 250\nNODATA_value -9999\n");
    // The column count 4.7 comes back as 4, so the fraction is dropped. Twelve header values are
    // followed by 4 x 3 cells of 8 bytes, 96 + 96 = 192 bytes together; the size matches the
    // geometry. The float file below matches in the same way with 48 + 2 x 2 x 4 = 64 bytes.
    write_binary<double>("d.bin", {4.7, 3, 100, 200, 25, -9999, 12, 0, 1, 2, 3, 4}, 12 * 8);
    // Two by two floats: shorter than twelve doubles, still a float grid.
    write_binary<float>("f.bin", {2, 2, 10.5f, 20, 5, -9999, 4, 0, 1, 2, 3, 4}, 4 * 4);
    struct {
        const char* file;
        geometry expected;
    } cases[] = {
        {"a.asc", {4, 3, 3500000.5, 5200000, 250, -9999}},
        {"bom.asc", {4, 3, 3500000.5, 5200000, 250, -9999}},
        {"d.bin", {4, 3, 100, 200, 25, -9999}},
        {"f.bin", {2, 2, 10.5, 20, 5, -9999}},
    };
    for (const auto& c : cases) {
        // A fresh geometry for each file keeps values of the previous one from passing as read.
        geometry g;
        ASSERT_EQ(read(c.file, g), 0) << c.file;
        EXPECT_EQ(g.columns, c.expected.columns) << c.file;
        EXPECT_EQ(g.rows, c.expected.rows) << c.file;
        EXPECT_EQ(g.x, c.expected.x) << c.file;
        EXPECT_EQ(g.y, c.expected.y) << c.file;
        EXPECT_EQ(g.cs, c.expected.cs) << c.file;
        EXPECT_EQ(g.nodata_value, c.expected.nodata_value) << c.file;
    }
}

TEST_F(GridHeader, UnreadableHeadersAreRefusedWithTheirMessages) {
    // Ends after the third of six header lines. The next file has all six, but a grid of 0 columns
    // is refused with the same message.
    dir.write("short.asc", "ncols 4\nnrows 3\nxllcorner 0\n");
    dir.write("zero.asc", "ncols 0\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n");
    // The header asks for 4 x 3 cells, yet the file ends behind its twelve values: 96 bytes where
    // doubles would need 192. The size fits no format, so none is recognised. The next file has 3
    // doubles and ends inside the header itself.
    write_binary<double>("neither.bin", {4, 3, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0}, 0);
    write_binary<double>("tiny.bin", {4, 3, 0}, 0);
    struct {
        const char* file;
        int code;
        const char* message;
    } cases[] = {
        {"missing.asc", 21, "error opening "},
        {"short.asc", 22, "error reading "},
        {"zero.asc", 22, "error reading "},
        {"neither.bin", 22, "could not recognise file format (ascii, double or double) for "},
        {"tiny.bin", 22, "error reading double value from the header of "},
    };
    for (const auto& c : cases) {
        geometry g;
        EXPECT_EQ(read(c.file, g), c.code) << c.file;
        EXPECT_THAT(console_text(), HasSubstr(std::string(c.message) + (dir / c.file).string())) << c.file;
    }
    // The console text gathers over the whole test, so the message of the first case can still be
    // found after the last. It names the path twice, the second time with the reason from the
    // system.
    EXPECT_THAT(console_text(), HasSubstr("error opening " + (dir / "missing.asc").string() + " (" +
                                          (dir / "missing.asc").string() + ": No such file or directory)"));
}

// ---------------------------------------------------------------------------
// Cell sizes

const grid_rows zones3x4 = {{nd, 1, 1, nd}, {1, 1, 1, 1}, {1, 1, 2, nd}};

// With nothing given, both sizes fall back to the cell size of the zone grid, here 100, and the
// area is 100 x 100 / (100 x 100) = 1.
TEST_F(DerivedGrids, WithoutCellSizeGridsBothSizesAreTheCellSizeAndTheAreaOne) {
    defaultini& d = with_zones(zones3x4);
    // Output is installed and switched on here because this test looks for the written files
    // further down.
    install_result_grid_output(pool);
    d.write_ascii_grids = true;
    // Taken before the call, as the zone grid may already be counted. The three grids made below
    // must add exactly three.
    const int before = d.standardGridCount;
    d.makeCellSizeGrids();
    double** sx = data("CellSizeX");
    double** sy = data("CellSizeY");
    double** ra = data("RelCellArea");
    ASSERT_TRUE(sx && sy && ra);
    // The member points at the pool's own array, not at a copy, so both see the same cells.
    EXPECT_EQ(d.rel_cell_area, ra);
    EXPECT_EQ(d.standardGridCount, before + 3);
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 4; ++j) {
            // Loop indices follow the pool and start at 1, the literal starts at 0. Cells outside
            // the zones must hold nodata, not a default size.
            const bool in = zones3x4[i - 1][j - 1] != nd;
            EXPECT_EQ(sx[i][j], in ? 100.0 : nd);
            EXPECT_EQ(sy[i][j], in ? 100.0 : nd);
            EXPECT_EQ(ra[i][j], in ? 1.0 : nd);
        }
    }
    EXPECT_THAT(console_text(), HasSubstr("Checking cell sizes for variable Cells..."));
    for (const char* f : {"zones.$csx", "zones.$csy", "zones.$rca"}) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    EXPECT_EQ(pool[d.cellSizeX.index].write_code_units, 0);  // written once, not every step
}

// The missing size follows from the area: 100 x 100 x 1 / 50 = 200 for y, and in the second half
// 10000 / 25 = 400 for x.
TEST_F(DerivedGrids, OneGivenCellSizeGivesTheOtherFromAnAreaOfOne) {
    defaultini& d = with_zones(zones3x4);
    add("CellSizeX", "sx.asc", filled(50));
    d.makeCellSizeGrids();
    EXPECT_EQ(data("CellSizeY")[2][2], 200.0);
    EXPECT_EQ(data("RelCellArea")[2][2], 1.0);
    EXPECT_EQ(data("CellSizeX")[2][2], 50.0);

    // Without emptying the pool, the CellSizeX of the first half would be found as given and
    // nothing would be left to derive from CellSizeY.
    reset_pool();
    defaultini& e = with_zones(zones3x4);
    add("CellSizeY", "sy.asc", filled(25));
    e.makeCellSizeGrids();
    EXPECT_EQ(data("CellSizeX")[3][2], 400.0);
}

TEST_F(DerivedGrids, BothCellSizesGiveTheRelativeArea) {
    defaultini& d = with_zones(zones3x4);
    add("CellSizeX", "sx.asc", filled(50));
    add("CellSizeY", "sy.asc", filled(100));
    d.makeCellSizeGrids();
    // 50 x 100 / (100 x 100) = 0.5. Row 1, column 1 lies outside the zones and gets nodata,
    // although both given sizes have values there.
    EXPECT_EQ(data("RelCellArea")[2][1], 0.5);
    EXPECT_EQ(data("RelCellArea")[1][1], nd);
}

TEST_F(DerivedGrids, ThreeGivenGridsThatAgreeStayAsTheyAreAndAreNotWritten) {
    defaultini& d = with_zones(zones3x4);
    install_result_grid_output(pool);
    d.write_ascii_grids = true;
    add("CellSizeX", "sx.asc", filled(50));
    add("CellSizeY", "sy.asc", filled(100));
    // The sizes give 0.5, the given area is 0.500009. A difference of 0.000009 passes as
    // agreement, and the given value is kept instead of being recomputed.
    double** ra = add("RelCellArea", "ra.asc", filled(0.500009));
    d.makeCellSizeGrids();
    EXPECT_EQ(ra[2][2], 0.500009);
    // add puts the grid in memory under this name without creating a file, so a file found here
    // could only come from an unwanted write.
    EXPECT_FALSE(std::filesystem::exists(dir / "sx.asc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ra.asc"));
}

// Zero sizes must be caught because the other size is found by dividing by them. In the last case
// the sizes give 50 x 100 / 10000 = 0.5 against a given area of 0.6; column 1 of row 1 is outside
// the zones, so column 2 is the first cell named.
TEST_F(DerivedGrids, ZeroOrDisagreeingCellSizesStopTheRunWith66) {
    struct {
        const char* label;
        bool x, y, area;
        double area_value;
        const char* message;
    } cases[] = {
        {"x zero", true, false, false, 1, "cell size in x direction is zero at row 2, column 3,\nread from file sx.asc\n"},
        {"y zero", false, true, false, 1, "cell size in y direction is zero at row 2, column 3,\nread from file sy.asc"},
        {"disagree", true, true, true, 0.6, "cell sizes and relative cell area do not agree at row 1, column 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Grids left from the previous case would be taken as given and change which check fails.
        reset_pool();
        defaultini& d = with_zones(zones3x4);
        grid_rows sizes = filled(c.area ? 50 : 100);
        // Two faults are planted so that a thread working on row 3 can meet one before the thread
        // on row 2 does. The message must still name row 2.
        if (!c.area) {
            sizes[1][2] = 0;  // row 2, column 3 first ...
            sizes[2][0] = 0;  // ... then row 3, column 1
        }
        // The flags decide which grids count as given. Only the case with an area has all three,
        // and there x is 50 and y is 100.
        if (c.x) add("CellSizeX", "sx.asc", sizes);
        if (c.y) add("CellSizeY", "sy.asc", c.area ? filled(100) : sizes);
        if (c.area) add("RelCellArea", "ra.asc", filled(c.area_value));
        // The first faulty cell in row order is named, however many threads look.
        with_threads(4, [&] { EXPECT_EQ(test::thrown_code([&] { d.makeCellSizeGrids(); }), 66); });
        EXPECT_THAT(console_text(), HasSubstr(c.message));
    }
}

// ---------------------------------------------------------------------------
// Coordinates

TEST_F(DerivedGrids, UniformCoordinatesAreTheLowerLeftCornersOfTheCells) {
    // The arguments after the zones are cell size, x corner and y corner. Column 4 starts at 1000
    // + 3 x 100 = 1300. Rows count from the north, so row 1 of 3 lies at 2000 + 2 x 100 = 2200.
    defaultini& d = with_zones(zones3x4, 100, 1000, 2000);
    d.makeCellSizeGrids();
    d.makeCoordinateGrids();
    double** cx = data("CoordX");
    double** cy = data("CoordY");
    ASSERT_TRUE(cx && cy);
    EXPECT_EQ(cx[2][1], 1000.0);  // column 1 is the x corner
    EXPECT_EQ(cx[2][4], 1300.0);
    EXPECT_EQ(cy[3][1], 2000.0);  // the last row is the y corner
    EXPECT_EQ(cy[1][2], 2200.0);
    EXPECT_EQ(cx[1][1], nd);      // outside the zones
    EXPECT_EQ(cy[3][4], nd);
    EXPECT_EQ(pool[d.coordX.index].file_name, "zones.$cx");
    EXPECT_EQ(pool[d.coordY.index].file_name, "zones.$cy");
}

// One given coordinate does not stop the other from being made. The given grid keeps its 5 even in
// row 1, column 1, outside the zones, where a derived grid would have nodata.
TEST_F(DerivedGrids, AGivenCoordinateGridIsKept) {
    defaultini& d = with_zones(zones3x4, 100, 1000, 2000);
    double** given = add("CoordX", "cx.asc", filled(5));
    d.makeCellSizeGrids();
    d.makeCoordinateGrids();
    EXPECT_EQ(data("CoordX"), given);
    EXPECT_EQ(given[1][1], 5.0);
    EXPECT_EQ(data("CoordY")[3][1], 2000.0);
}

// Individual sizes are summed from cell to cell: widths 50, 150, 100 give starts at 0, 50 and 200.
// In column 2 each height is 66.67, so the rows start at 0, 66.67 and 133.33 from south to north.
TEST_F(DerivedGrids, CoordinatesFollowIndividualCellSizes) {
    const grid_rows all = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    defaultini& d = with_zones(all, 100, 0, 0);
    add("CellSizeX", "sx.asc", {{50, 150, 100}, {50, 150, 100}, {50, 150, 100}});
    d.makeCellSizeGrids();  // CellSizeY = 10000 / CellSizeX: 200, 66.67, 100
    d.makeCoordinateGrids();
    double** cx = data("CoordX");
    double** cy = data("CoordY");
    const double sy2 = 10000.0 / 150;
    // Columns start where their western neighbours end.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(cx[i][1], 0.0);
        EXPECT_EQ(cx[i][2], 50.0);
        EXPECT_EQ(cx[i][3], 200.0);
    }
    // The last row keeps its uniform y; a cell above starts on its southern neighbour's top.
    EXPECT_EQ(cy[3][2], 0.0);
    // Sums of 10000 / 150 carry rounding, hence the tolerant comparison here and exact ones where
    // whole numbers are expected.
    EXPECT_DOUBLE_EQ(cy[2][2], sy2);
    EXPECT_DOUBLE_EQ(cy[1][2], 2 * sy2);
    EXPECT_DOUBLE_EQ(cy[2][3], 100.0);
    EXPECT_EQ(cy[2][1], 100.0);  // column 1 keeps its uniform value
}

// ---------------------------------------------------------------------------
// Slope and aspect

grid_rows plane(int rows, int cols, double per_column, double per_row_north) {
    // Builds a tilted plane with 500 at its south-west corner. Its gradient is the same in every
    // cell, so the slope and aspect expected of it are known without a second implementation.
    grid_rows z(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(cols)));
    for (int i = 0; i < rows; ++i) {
        // Row 0 is the northernmost, so rows - 1 - i counts the rows to the south: with 5 rows and
        // 10 per row, row 0 gets 540 and row 4 gets 500.
        for (int j = 0; j < cols; ++j) z[i][j] = 500 + per_column * j + per_row_north * (rows - 1 - i);
    }
    return z;
}

// A rise of 10 over a cell of 100 is a gradient of 0.1, about 5.71 degrees. The aspect is the
// direction the slope faces, clockwise from north: ground rising to the east faces west, 270. Flat
// ground has no direction and gets 0.
TEST_F(DerivedGrids, PlanesGiveTheirSlopeAndAspectEverywhere) {
    struct {
        const char* label;
        double east, north;
        double slope, aspect;
    } cases[] = {
        {"rising to the east", 10, 0, std::atan(0.1) * 57.29577951307855, 270},
        {"rising to the north", 0, 10, std::atan(0.1) * 57.29577951307855, 180},
        {"rising to the west", -10, 0, std::atan(0.1) * 57.29577951307855, 90},
        {"flat", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reset_pool();
        defaultini& d = with_zones(grid_rows(5, std::vector<double>(6, 1)));
        add(2, "[elevation_model]", "dem.asc", plane(5, 6, c.east, c.north));
        d.make_Slope_and_Aspect();
        double** s = data("slope_angle");
        double** a = data("slope_aspect");
        ASSERT_TRUE(s && a);
        // Border cells are filled from their neighbours, which all agree.
        for (int i = 1; i <= 5; ++i) {
            for (int j = 1; j <= 6; ++j) {
                EXPECT_NEAR(s[i][j], c.slope, 1e-12) << i << "," << j;
                EXPECT_NEAR(a[i][j], c.aspect, 1e-12) << i << "," << j;
            }
        }
        // The derived names come from the elevation model's file, not from the zone grid as with
        // cell sizes and coordinates.
        EXPECT_EQ(pool[d.slopeAngle.index].file_name, "dem.$sl");
        EXPECT_EQ(pool[d.slopeAspect.index].file_name, "dem.$ex");
    }
    EXPECT_THAT(console_text(), HasSubstr("calculating the lokal topography (aspect, slope ...).. "));
}

TEST_F(DerivedGrids, CellsNextToAHoleAreFilledAndTheHoleStaysNodata) {
    defaultini& d = with_zones(grid_rows(5, std::vector<double>(5, 1)));
    grid_rows z = plane(5, 5, 10, 0);
    // On a plane the neighbours of a gap all have the plane's own slope and aspect, so a cell
    // filled with their mean must show the same numbers as one that was calculated.
    z[2][2] = nd;  // row 3, column 3
    add(2, "[elevation_model]", "dem.asc", z);
    d.make_Slope_and_Aspect();
    double** a = data("slope_aspect");
    double** s = data("slope_angle");
    EXPECT_EQ(a[3][3], nd);
    EXPECT_EQ(s[3][3], nd);
    for (auto [i, j] : {std::pair{2, 3}, {3, 2}, {4, 3}, {3, 4}}) {
        EXPECT_NEAR(a[i][j], 270, 1e-12) << i << "," << j;
        EXPECT_NEAR(s[i][j], std::atan(0.1) * 57.29577951307855, 1e-12) << i << "," << j;
    }
}

TEST_F(DerivedGrids, GivenSlopeGridsAreKept) {
    defaultini& d = with_zones(grid_rows(4, std::vector<double>(4, 1)));
    add(2, "[elevation_model]", "dem.asc", plane(4, 4, 10, 0));
    double** s = add("slope_angle", "slope.asc", filled(7));
    // The index of the next free pool entry tells how many grids were added: one if the given
    // slope is reused, two if it were made again.
    const int free_before = d.free_grid_index();
    d.make_Slope_and_Aspect();
    EXPECT_EQ(s[2][2], 7.0);  // not touched by the gap filling
    EXPECT_NEAR(data("slope_aspect")[2][2], 270, 1e-12);
    EXPECT_EQ(d.free_grid_index(), free_before + 1);  // only the aspect is new

    const int count = d.standardGridCount;
    d.make_Slope_and_Aspect();  // both present now: nothing is made
    EXPECT_EQ(d.standardGridCount, count);
}

// The zone grid alone is not enough: the call returns without an exception and leaves both names
// unknown to the pool.
TEST_F(DerivedGrids, WithoutElevationModelNothingIsMade) {
    defaultini& d = with_zones(grid_rows(3, std::vector<double>(3, 1)));
    d.make_Slope_and_Aspect();
    EXPECT_EQ(data("slope_angle"), nullptr);
    EXPECT_EQ(data("slope_aspect"), nullptr);
}

TEST_F(DerivedGrids, DerivedGridsDoNotDependOnTheThreadCount) {
    const int rows = 40, cols = 37;
    grid_rows zones(rows, std::vector<double>(cols, 1));
    grid_rows z(rows, std::vector<double>(cols));
    // A fixed seed gives the same terrain on each run, and unsigned arithmetic wraps by
    // definition. Roughly one height in seven becomes a hole, the others lie between 300 and 300 +
    // 999 x 0.37 = 669.63, so that many cells go through gap filling.
    unsigned seed = 12345;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            seed = seed * 1103515245u + 12345u;
            z[i][j] = (seed >> 16) % 7 == 0 ? nd : 300 + (seed >> 8) % 1000 * 0.37;
            if ((i * 7 + j * 3) % 23 == 0) zones[i][j] = nd;
        }
    }
    defaultini& d = with_zones(zones);
    add(2, "[elevation_model]", "dem.asc", z);
    // A given width of 80 makes the heights 10000 / 80 = 125 and sends the coordinates through the
    // summing of individual sizes, where the order of rows and columns matters.
    add("CellSizeX", "sx.asc", grid_rows(rows, std::vector<double>(cols, 80)));
    std::vector<double> slope1, aspect1, area1, x1, y1;
    with_threads(1, [&] {
        d.makeCellSizeGrids();
        d.makeCoordinateGrids();
        d.make_Slope_and_Aspect();
    });
    // Copies are taken because the grids are released before the second run. area1 holds the y
    // cell sizes.
    slope1 = cells(d.slopeAngle.data);
    aspect1 = cells(d.slopeAspect.data);
    area1 = cells(d.cellSizeY.data);
    x1 = cells(d.coordX.data);
    y1 = cells(d.coordY.data);
    // Grids still present would be kept, and the second run would then compare the first one with
    // itself. The given CellSizeX has to survive this, or the y sizes would come out as 100
    // instead of 125.
    d.releaseDerivedGrids();
    EXPECT_EQ(data("slope_angle"), nullptr);
    with_threads(4, [&] {
        d.makeCellSizeGrids();
        d.makeCoordinateGrids();
        d.make_Slope_and_Aspect();
    });
    // Exact equality is intended: a sum taken in a different order, or a gap filled from a cell
    // another thread has just filled, would show up here.
    EXPECT_EQ(cells(d.slopeAngle.data), slope1);
    EXPECT_EQ(cells(d.slopeAspect.data), aspect1);
    EXPECT_EQ(cells(d.cellSizeY.data), area1);
    EXPECT_EQ(cells(d.coordX.data), x1);
    EXPECT_EQ(cells(d.coordY.data), y1);
}

// ---------------------------------------------------------------------------
// Neighbour filling and the ice grid

TEST_F(DerivedGrids, FillFromNeighboursTakesTheMeanOfValidNeighboursInsideTheGrid) {
    // Diagonal neighbours count too: row 2, column 2 takes 2 and 4 from its sides and 9 from its
    // corner, 15 / 3 = 5. Nodata neighbours enter neither the sum nor the count.
    defaultini& d = with_zones(grid_rows(3, std::vector<double>(3, 1)));
    double** g = add("g", "g.asc", {{nd, 2, nd}, {4, nd, nd}, {nd, nd, 9}});
    struct {
        int row, column;
        double value;
        int used;
    } cases[] = {
        {1, 1, 3, 2},    // right and below; nothing outside the grid
        {2, 2, 5, 3},    // 2, 4 and 9
        {1, 3, 2, 1},    // left only
        {3, 1, 4, 1},    // above only
    };
    for (const auto& c : cases) {
        // The count is an output. Starting at -1, which no count can be, shows that the call has
        // set it.
        int used = -1;
        EXPECT_EQ(d.fillFromNeighbours(c.row, c.column, g, used), c.value) << c.row << "," << c.column;
        EXPECT_EQ(used, c.used);
        // Puts the hole back so the cases stay independent: a 3 left in row 1, column 1 would turn
        // the next mean into 18 / 4 = 4.5.
        g[c.row][c.column] = nd;
    }
    double** lonely = add("h", "h.asc", {{nd, nd, nd}, {nd, 5, nd}, {nd, nd, nd}});
    int used = -1;
    EXPECT_EQ(d.fillFromNeighbours(2, 2, lonely, used), 5.0);  // no valid neighbour: unchanged
    EXPECT_EQ(used, 0);
}

TEST_F(DerivedGrids, IceFirnGridIsFoundOrReportedMissing) {
    defaultini& d = with_zones(grid_rows(2, std::vector<double>(2, 1)));
    // A missing ice grid is no error: the pointer stays null and a message names the position that
    // was reached.
    d.check_ice_firn_grid();
    EXPECT_EQ(d.iceFirnGrid, nullptr);
    EXPECT_THAT(console_text(), HasSubstr("ice-grid not found in memory (at position 2)"));

    add(2, "[elevation_model]", "dem.asc", filled(1));
    add(3, "something", "s.asc", filled(1));
    double** ice = add(4, "ice_firn", "ice.asc", filled(1));
    d.release_grid(3);  // a gap before it does not hide it
    d.check_ice_firn_grid();
    EXPECT_EQ(d.iceFirnGrid, ice);
}

}  // namespace
}  // namespace vandra
