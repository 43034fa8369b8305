/*
 * Checks read_grid from opening a file to the finished cells: telling the formats apart, judging
 * the header, placing rows, retrying and converting GIF images. Most tests write a file into the
 * fixture's folder, often under the same name "grid", read it through read or read_code, and
 * compare the cells, obj->grid_header, or the thrown code with the console text. Code 21 stands
 * for a file that cannot be opened, 22 for content that cannot be used and 24 for a geometry that
 * differs from the object's. The object's geometry must be set first, since the helpers size their
 * grids from it.
 */
#include "core/grid_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <pthread.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <omp.h>

#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "core/gif_decoder.h"
#include "core/gif_grid.h"
#include "core/grid_text.h"
#include "core/grid_writer.h"
#include "core/stack_io.h"
#include "tests/core/test_grid_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::bytes_of;
using ::testing::Not;
namespace fs = std::filesystem;

// Adds short ways to read a grid and to build binary and ASCII files on top of the fixture's
// object and folder.
class GridReaderTest : public test::grid_file_test {
protected:
    // Reads as the configuration reads standard grids without a nodata check.
    matrix_2d read(const std::string& name, int fill_mode = 0, bool whole_grid = true, bool halo = false) {
        // The holder starts empty and the reader allocates it. With whole_grid false and fill mode
        // 0, a binary grid gives just the rows from first_row to last_row, and halo adds one row
        // on each side.
        matrix_2d m;
        read_grid(*obj, name, m, fill_mode, true, true, 0.0, true, whole_grid, 0, halo);
        return m;
    }

    int read_code(const std::string& name) {
        // A result of 0 means that nothing was thrown; the grid itself is dropped.
        return test::thrown_code([&] { read(name); });
    }

    // A binary grid with the object's geometry: twelve header values, then the cells.
    template <class T>
    std::vector<T> binary_grid(const std::vector<double>& cells, double nodata = -9999) const {
        // Six values carry the geometry, nodata being the sixth, and six zeros fill the header up
        // to twelve. With no cells the result is a bare header, which callers shorten to get cut
        // files.
        std::vector<T> v{T(obj->ncols), T(obj->nrows), T(obj->xllcorner), T(obj->yllcorner), T(obj->cellsize),
                         T(nodata), 0, 0, 0, 0, 0, 0};
        for (double c : cells) v.push_back(T(c));
        return v;
    }

    std::string ascii_grid(const std::string& header_tail, const std::string& rows) const {
        // Matches the fixture's default geometry. The caller's tail has to bring the cellsize and
        // nodata_value lines, each with its line end, as the header takes six values before the
        // cells.
        return "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\n" + header_tail + rows;
    }
};

struct round_trip_case {
    const char* name;
    bool ascii;
    bool double_precision;
};

TEST_F(GridReaderTest, GridsWrittenInEveryFormatReadBackWithTheirGeometryAndValues) {
    const round_trip_case cases[] = {{"ascii", true, false}, {"single", false, false}, {"double", false, true}};
    for (const auto& c : cases) {
        // A corner with seven and more significant digits and a cell size no float holds exactly.
        set_geometry(3, 2, 3456789.5, 5301234.25, 0.1);
        // Each of these values is exact in single precision too, so one strict comparison serves
        // all three formats.
        matrix_2d written = grid_of({1.5, -2.25, 1000, -9999, 0, 123.5});
        write_grid(*obj, c.name, written.rows(), c.ascii, c.double_precision);
        // Clears what the previous format left behind, so the checks below see values that this
        // read has set.
        obj->grid_header.fill(0);
        const matrix_2d back = read(c.name);
        EXPECT_EQ(values_of(back), values_of(written)) << c.name;
        EXPECT_EQ(obj->grid_header[0], 3) << c.name;
        EXPECT_EQ(obj->grid_header[1], 2) << c.name;
        EXPECT_EQ(obj->grid_header[2], 3456789) << c.name;  // corners come back rounded down
        EXPECT_EQ(obj->grid_header[3], 5301234) << c.name;
    }
}

// Also used further down for truncated files.
struct detection_case {
    const char* what;
    std::string bytes;
    int code;
    // Part of the console text expected on failure, empty when the grid is read.
    const char* message;
};

TEST_F(GridReaderTest, FormatIsRecognisedByContentOnly) {
    const std::vector<double> cells{1, 2, 3, 4, 5, 6};
    std::vector<float> short_single = binary_grid<float>({});
    // Ten values leave the eleventh as the first one missing, which is the number the message must
    // give.
    short_single.resize(10);  // sixth float present, header cut after ten values
    std::vector<double> short_double = binary_grid<double>({});
    // Seven doubles still include the sixth, nodata, so the file is recognised as double and fails
    // later, while the rest of the header is read.
    short_double.resize(7);
    // The single file with nodata -9998 differs from the good one in its sixth value alone and is
    // no longer recognised. Keywords in capitals are not taken for an ASCII grid either.
    const detection_case cases[] = {
        {"ascii", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 5 6\n"), 0, ""},
        {"double", bytes_of(binary_grid<double>(cells)), 0, ""},
        {"single", bytes_of(binary_grid<float>(cells)), 0, ""},
        {"single nodata -9998", bytes_of(binary_grid<float>(cells, -9998)), 22,
         "could not recognise file format (neither ascii, nor single, double, or GIF) for "},
        {"capital keyword", "NCOLS 3\nNROWS 2\nXLLCORNER 3500000\nYLLCORNER 5200000\nCELLSIZE 25\nNODATA_VALUE -9999\n"
                            "1 2 3\n4 5 6\n",
         22, "could not recognise file format"},
        {"empty", "", 22, "could not recognise file format"},
        {"three bytes", "nco", 22, "could not recognise file format"},
        {"short single header", bytes_of(short_single), 22, "error reading double value #11 from the header of "},
        {"short double header", bytes_of(short_double), 22, "error reading double value from the header of "},
        {"GIF signature only", "GIF89a", 22, "error reading GIF "},
    };
    for (const auto& c : cases) {
        dir.write("grid", c.bytes);
        EXPECT_EQ(read_code("grid"), c.code) << c.what;
        if (c.code != 0) {
            EXPECT_THAT(console.str(), HasSubstr(c.message)) << c.what;
        }
    }
}

TEST_F(GridReaderTest, ShortFileAfterAGoodOneIsNotTakenForTheGoodOnesFormat) {
    write_values("good", binary_grid<double>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(read_code("good"), 0);
    // Six doubles need 48 bytes. With 30 the sixth is not in the file, and a buffer still holding
    // the good file's header would show its -9999 in that place.
    dir.write("short", std::string(30, '\0'));
    EXPECT_EQ(read_code("short"), 22);
    EXPECT_THAT(console.str(), HasSubstr("could not recognise file format"));
}

TEST_F(GridReaderTest, AsciiHeaderIsReadInItsFixedOrderWhateverTheKeywords) {
    set_geometry(5, 5, 0, 0, 1);
    // Position decides: the second line gives nrows 5, the third and fourth the corner (0, 0), the
    // fifth the cell size 1 and the last the nodata value -9999. Going by keyword, the cell size
    // would be 0 and the grid refused.
    std::string text = "ncols 5\nnodata_value 5\ncellsize 0\nxllcorner 0\nyllcorner 1\nnrows -9999\n";
    for (int i = 0; i < 25; ++i) text += "7 ";
    dir.write("grid", text);
    const matrix_2d m = read("grid");
    EXPECT_EQ(m[5][5], 7);
    EXPECT_EQ(obj->grid_header[1], 5);  // the value of the line "nodata_value"
    EXPECT_EQ(obj->grid_header[5], -9999);
}

struct geometry_case {
    const char* what;
    std::string header;
    int code;
};

TEST_F(GridReaderTest, GeometryCheckRoundsCornersDownButNotTheCellSize) {
    const std::string rows = "1 2 3\n4 5 6\n";
    // A corner of 3500000.7 rounds down to the model's 3500000. One of 3499999.9 rounds down to
    // 3499999 and is also further off than a thousandth of the cell, 0.025, so it is refused. A
    // column count of 3.9 is cut to 3. A nodata value below the model's is accepted, one above it
    // is not.
    const geometry_case cases[] = {
        {"same", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n", 0},
        {"corner fraction", "ncols 3\nnrows 2\nxllcorner 3500000.7\nyllcorner 5200000.99\ncellsize 25\nnodata_value -9999\n", 0},
        {"corner one less", "ncols 3\nnrows 2\nxllcorner 3499999.9\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n", 24},
        {"cell size", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25.0001\nnodata_value -9999\n", 24},
        {"ncols", "ncols 4\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n", 24},
        {"ncols fraction", "ncols 3.9\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n", 0},
        {"nrows", "ncols 3\nnrows 1\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n", 24},
        {"lower nodata", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -99999\n", 0},
        {"higher nodata", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9998\n", 24},
    };
    for (const auto& c : cases) {
        dir.write("grid", c.header + rows);
        EXPECT_EQ(read_code("grid"), c.code) << c.what;
    }
}

// Corners agree within a thousandth of a cell; on grids of a unit or more per
// cell also when they round down to the same whole number.
TEST_F(GridReaderTest, CornersAgreeWithinASmallPartOfACell) {
    // For cells of 0.1 the tolerance is 0.0001. A corner of 10.5 would round down to 10 as well,
    // but cells smaller than a unit get no rounding rule, so it is refused. On the metre grid
    // 3499999.9999999995 rounds down to another whole number and passes by the tolerance of 0.025.
    const struct {
        const char* what;
        double model_x, model_y, cellsize;
        const char* file_x;
        const char* file_y;
        int code;
    } cases[] = {
        {"degree grid as given", 10.0, 45.0, 0.1, "10", "45", 0},
        {"degree grid five cells off", 10.0, 45.0, 0.1, "10.5", "45", 24},
        {"degree grid five cells off in y", 10.0, 45.0, 0.1, "10", "45.5", 24},
        {"degree grid one cell off", 10.0, 45.0, 0.1, "10.1", "45", 24},
        {"degree grid float noise", 10.1, 45.3, 0.1, "10.100000000000001", "45.29999999999999", 0},
        {"noise below a whole number", 10.0, 45.0, 0.1, "9.99999999999999", "45", 0},
        {"metre grid noise below a whole number", 3500000, 5200000, 25, "3499999.9999999995", "5200000", 0},
        {"metre grid a fraction above", 3500000, 5200000, 25, "3500000.7", "5200000.99", 0},
        {"metre grid one cell off", 3500000, 5200000, 25, "3500025", "5200000", 24},
    };
    for (const auto& c : cases) {
        set_geometry(3, 2, c.model_x, c.model_y, c.cellsize);
        dir.write("grid", "ncols 3\nnrows 2\nxllcorner " + std::string(c.file_x) + "\nyllcorner " + c.file_y +
                              "\ncellsize " + exact_text(c.cellsize) + "\nnodata_value -9999\n1 2 3\n4 5 6\n");
        EXPECT_EQ(read_code("grid"), c.code) << c.what;
    }
    // The message prints the corners so that they can be told apart.
    EXPECT_THAT(console.str(), HasSubstr("\n3500000 3500025\n5200000 5200000\n25 25\n"));
    // This text comes from the second case and is still there because the console is not cleared
    // in the loop. In each pair the model's value stands before the file's.
    EXPECT_THAT(console.str(), HasSubstr("\n10 10.5\n45 45\n0.1 0.1\n"));
}

// Values no grid can have: refused with 22, naming the key and the value.
TEST_F(GridReaderTest, ImpossibleHeaderValuesAre22) {
    // A count of 0.5 is cut to 0 and so leaves no row, unlike the 3.9 columns that pass as 3 in
    // the geometry test.
    const struct {
        const char* what;
        const char* header;
        const char* message;
    } cases[] = {
        {"no columns", "ncols 0\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n",
         "impossible header value ncols 0"},
        {"negative rows", "ncols 3\nnrows -2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n",
         "impossible header value nrows -2"},
        {"fraction of a row", "ncols 3\nnrows 0.5\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n",
         "impossible header value nrows 0.5"},
        {"corner nan", "ncols 3\nnrows 2\nxllcorner nan\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n",
         "impossible header value xllcorner nan"},
        {"corner inf", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner -inf\ncellsize 25\nnodata_value -9999\n",
         "impossible header value yllcorner -inf"},
        {"zero cell size", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 0\nnodata_value -9999\n",
         "impossible header value cellsize 0"},
        {"negative cell size", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize -25\nnodata_value -9999\n",
         "impossible header value cellsize -25"},
        {"nodata nan", "ncols 3\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value nan\n",
         "impossible header value nodata_value nan"},
    };
    for (const auto& c : cases) {
        dir.write("grid", std::string(c.header) + "1 2 3\n4 5 6\n");
        // Several of these values also differ from the model's geometry. Getting 22 rather than 24
        // shows that impossible values are refused before the grids are compared.
        EXPECT_EQ(read_code("grid"), 22) << c.what;
        EXPECT_THAT(console.str(), HasSubstr("error reading grid: " + std::string(c.message) + " (" +
                                             (dir.path() / "grid").string() + ")"))
            << c.what;
    }
    // The same in a binary header.
    std::vector<double> v = binary_grid<double>({1, 2, 3, 4, 5, 6});
    // Index 4 is the cell size, the fifth header value.
    v[4] = 0;
    write_values("grid", v);
    EXPECT_EQ(read_code("grid"), 22);
    EXPECT_THAT(console.str(), HasSubstr("impossible header value cellsize 0"));
}

TEST_F(GridReaderTest, NonFiniteCellValuesAre22WithTheirPlace) {
    // Rows and columns in the message count from 1. For ASCII files the word is quoted as it
    // stands in the file, such as INF or 1e999, which is beyond the range of a double; for binary
    // files the value is printed.
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"ascii nan", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 nan 6\n"),
         "the value nan in row 2, col 2 is not a number a grid can hold"},
        {"ascii inf", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 INF\n4 5 6\n"),
         "the value INF in row 1, col 3 is not a number a grid can hold"},
        {"ascii overflow", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n1e999 5 6\n"),
         "the value 1e999 in row 2, col 1 is not a number a grid can hold"},
        {"double nan", bytes_of(binary_grid<double>({1, 2, 3, 4, 5, NAN})),
         "the value nan in row 2, col 3 is not a number a grid can hold"},
        {"single inf", bytes_of(binary_grid<float>({1, -INFINITY, 3, 4, 5, 6})),
         "the value -inf in row 1, col 2 is not a number a grid can hold"},
    };
    for (const auto& c : cases) {
        dir.write("grid", c.bytes);
        EXPECT_EQ(read_code("grid"), 22) << c.what;
        EXPECT_THAT(console.str(), HasSubstr(c.message)) << c.what;
    }
}

// A grid large enough to be read in many pieces at once.
TEST_F(GridReaderTest, LargeAsciiGridReadsTheSameOnOneAndEightThreadsAndReportsTheFirstBadValue) {
    set_geometry(600, 400, 3500000.0, 5200000.0, 25.0);
    std::vector<std::string> cells;
    for (int r = 1; r <= 400; ++r) {
        // Built so that a cell read to the wrong place shows, and with fractions that need many
        // digits.
        for (int c = 1; c <= 600; ++c) cells.push_back(exact_text(r * 1000.0 + c / 8.0 - 0.1 * (r % 3)));
    }
    // Replaces single cells by their index counted from 0 along the rows. Row r, column c is at (r
    // - 1) * 600 + c - 1, so 299 * 600 + 16 is row 300, column 17.
    const auto grid_text = [&cells](const std::vector<std::pair<std::size_t, std::string>>& changes) {
        std::vector<std::string> v = cells;
        for (const auto& [at, text] : changes) v[at] = text;
        std::string t = "ncols 600\nnrows 400\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n";
        for (std::size_t k = 0; k < v.size(); ++k) t += v[k] + (k % 600 == 599 ? "\n" : " ");
        return t;
    };
    // With two bad cells the earlier one in the file must be reported, whichever thread meets its
    // own first. Both orders of word and non-finite value are tried because they lead to different
    // messages. An empty last cell leaves just the line end there.
    const struct {
        const char* what;
        std::vector<std::pair<std::size_t, std::string>> changes;
        const char* message;  // empty: read
    } cases[] = {
        {"clean", {}, ""},
        {"a word, then a nan", {{299 * 600 + 16, "x"}, {349 * 600 + 1, "nan"}},
         "error reading ascii grid grid in ASCII-Format in row 300, col 17"},
        {"a nan, then a word", {{99 * 600 + 599, "-inf"}, {349 * 600 + 1, "x"}},
         "the value -inf in row 100, col 600 is not a number a grid can hold"},
        {"the last value missing", {{400 * 600 - 1, ""}},
         "error reading ascii grid grid in ASCII-Format in row 400, col 600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("grid", grid_text(c.changes));
        std::vector<std::string> logged;
        std::vector<std::vector<double>> values;
        for (const int threads : {1, 8}) {
            omp_set_num_threads(threads);
            // Cleared before each run so that the two logs hold one read each and can be compared
            // as a whole.
            console.str("");
            matrix_2d m;
            const int code = test::thrown_code([&] { m = read("grid"); });
            EXPECT_EQ(code, c.message[0] == '\0' ? 0 : 22);
            logged.push_back(console.str());
            if (code == 0) values.push_back(values_of(m));
        }
        EXPECT_EQ(logged[0], logged[1]);
        if (c.message[0] != '\0') {
            EXPECT_THAT(logged[0], HasSubstr(c.message));
        }
        if (values.size() == 2) {
            ASSERT_EQ(values[0].size(), 240000u);
            // Compares the bytes, so even a difference in the last bit between one and eight
            // threads would show.
            EXPECT_EQ(std::memcmp(values[0].data(), values[1].data(), values[0].size() * sizeof(double)), 0);
            // Row 300 is divisible by 3, so the 0.1 term drops out and column 17 gives 300000 +
            // 2.125.
            EXPECT_EQ(values[0][299 * 600 + 16], 300000 + 17 / 8.0);
        }
    }
    // The thread count holds for the whole process, so it is set back to the number of processors
    // for the tests that follow.
    omp_set_num_threads(omp_get_num_procs());
}

TEST_F(GridReaderTest, ByteOrderMarkBeforeAnAsciiGridIsSkipped) {
    // The three bytes stand before "ncols". They must be passed over before the format is
    // recognised, or the file would not start like an ASCII grid.
    dir.write("grid", "\xEF\xBB\xBF" + ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 5 6\n"));
    EXPECT_EQ(values_of(read("grid")), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(obj->grid_header[0], 3);
}

TEST_F(GridReaderTest, AsciiGridKeepsEveryDigitThroughAWriteAndARead) {
    set_geometry(3, 1, 3456789.5, 5301234.25, 25);
    // 0.1 + 0.2 is 0.30000000000000004 as a double and differs from 0.3 only in the 17th digit, so
    // writing fewer digits would break the exact comparison.
    matrix_2d written = grid_of({3456789.5, 0.1 + 0.2, 1.0 / 3});
    write_grid(*obj, "coords.asc", written.rows(), true, false);
    EXPECT_EQ(values_of(read("coords.asc")), values_of(written));
}

// Relative names are completed against the working folder; the reason is
// the system's.
TEST_F(GridReaderTest, FileMessagesNameTheFullPathAndTheSystemsReason) {
    // Serves twice: its one byte is no grid in any format, and as a plain file it cannot be a
    // folder in the path plain/out.asc.
    dir.write("plain", "x");
    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6});
    matrix_3d stack = obj->three_d_matrix(0, 0, 1, obj->nrows, obj->ncols);
    const std::string missing = (fs::current_path() / "missing.asc").string();
    const std::string folder = (fs::current_path() / "no/such/folder").string();
    const std::string plain = (fs::current_path() / "plain/out.asc").string();
    // Replaces the waits between the retries for the missing grid, so the test does not spend real
    // time on them.
    set_sleep_function([](std::chrono::milliseconds) {});
    // The calls are stored as functions and run in the loop below, where the console is cleared
    // before each one.
    const struct {
        const char* what;
        std::function<void()> call;
        int code;
        std::string message;
    } cases[] = {
        {"grid not there", [&] { read("missing.asc"); }, 21,
         "still error opening missing.asc - no retry. (" + missing + ": No such file or directory)"},
        {"stack not there", [&] { read_stack(*obj, "missing.asc", stack, true); }, 21,
         "error opening missing.asc (" + missing + ": No such file or directory)"},
        {"grid into a missing folder", [&] { write_grid(*obj, "no/such/folder", g.rows(), true, false); }, 26,
         "error creating no/such/folder for writing in text mode. (" + folder + ": No such file or directory)"},
        {"stack below a file", [&] { write_stack(*obj, "plain/out.asc", stack, 0, false, false); }, 26,
         "error opening plain/out.asc (" + plain + ": Not a directory)"},
        {"unreadable content", [&] { read("plain"); }, 22,
         "could not recognise file format (neither ascii, nor single, double, or GIF) for plain (" +
             (fs::current_path() / "plain").string() + ")"},
    };
    for (const auto& c : cases) {
        console.str("");
        EXPECT_EQ(test::thrown_code(c.call), c.code) << c.what;
        EXPECT_THAT(console.str(), HasSubstr(c.message)) << c.what;
    }
    // An empty function takes the replacement out again, so later tests do not inherit it.
    set_sleep_function({});
}

TEST_F(GridReaderTest, GeometryMessageNamesBothGridsAndEveryValue) {
    pool[1].name = "zone";
    // Too long for the message, which shows just the end of the path, from "name/of" on.
    pool[1].file_name = "/a/very/long/folder/name/of/the/catchment/zone_grid.asc";
    // The file ends after its header. Code 24 instead of 22 for a missing value shows that the
    // geometry is compared before any cell is read.
    dir.write("grid", "ncols 4\nnrows 2\nxllcorner 3500000\nyllcorner 5200000\ncellsize 25\nnodata_value -9999\n");
    EXPECT_EQ(read_code("grid"), 24);
    EXPECT_THAT(console.str(), HasSubstr("grid has not the specified grid measures (in grid_test)!\n"
                                         "name/of/the/catchment/zone_grid.asc grid\n3 4\n2 2\n"));
}

TEST_F(GridReaderTest, SinglePrecisionFileOfAModelWhoseGeometryNoFloatHoldsIsReadBack) {
    // As a float 3456789.99 becomes 3456790, which rounds down to another whole number and is 0.01
    // off, far more than a thousandth of this cell size. The check must still accept it, since the
    // model's own corner gives that float.
    set_geometry(2, 1, 3456789.99, 5301234.2, 0.008333333333);
    matrix_2d g = grid_of({1, 2});
    write_grid(*obj, "single", g.rows(), false, false);
    EXPECT_EQ(values_of(read("single")), (std::vector<double>{1, 2}));
}

TEST_F(GridReaderTest, MissingFileIsRetriedFiveTimesThen21) {
    std::vector<std::chrono::milliseconds> waits;
    // Records the lengths of the waits instead of sleeping.
    set_sleep_function([&](std::chrono::milliseconds d) { waits.push_back(d); });
    EXPECT_EQ(read_code("missing.asc"), 21);
    // Removed as soon as the read is over, because the function refers to the local list of waits.
    set_sleep_function({});
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(200)));
    const std::string text = console.str();
    // The number of retries left counts down from 5 to 1, one message for each wait, and the last
    // failure has a text of its own.
    for (int n = 5; n >= 1; --n) {
        EXPECT_THAT(text, HasSubstr("error opening missing.asc. Will try again in 200 ms... (retriesleft = " +
                                    std::to_string(n) + ")"));
    }
    EXPECT_THAT(text, HasSubstr("still error opening missing.asc - no retry."));
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(GridReaderTest, FileThatAppearsDuringTheRetriesIsRead) {
    int waits = 0;
    set_sleep_function([&](std::chrono::milliseconds) {
        // The file appears during the third wait, so the next attempt has to find it and no fourth
        // wait may follow.
        if (++waits == 3) dir.write("late.asc", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 5 6\n"));
    });
    const matrix_2d m = read("late.asc");
    set_sleep_function({});
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(values_of(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(GridReaderTest, TruncatedOrUnreadableFilesGiveTheirMessageAnd22) {
    std::vector<float> single = binary_grid<float>({1, 2, 3, 4, 5, 6});
    // Takes away the last cell; the header stays whole.
    single.pop_back();
    std::vector<double> dbl = binary_grid<double>({1, 2, 3, 4, 5, 6});
    // Twelve header values and a single cell, so the header is accepted and the failure comes from
    // the cells.
    dbl.resize(13);
    // The reported place is the first value that cannot be read: with "4 5" in the second row it
    // is row 2, column 3, and with no cells at all row 1, column 1. In the cut header the third
    // keyword has no value, hence #3.
    const detection_case cases[] = {
        {"ascii header cut", "ncols 3\nnrows 2\nxllcorner", 22, "error reading ascii value #3 from grid"},
        {"ascii value missing", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 5\n"), 22,
         "error reading ascii grid grid in ASCII-Format in row 2, col 3"},
        {"ascii word among values", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 x 6\n"), 22,
         "error reading ascii grid grid in ASCII-Format in row 2, col 2"},
        {"ascii header only", ascii_grid("cellsize 25\nnodata_value -9999\n", ""), 22,
         "error reading ascii grid grid in ASCII-Format in row 1, col 1"},
        {"ascii row of long values missing", ascii_grid("cellsize 25\nnodata_value -9999\n", "10 20 30\n"), 22,
         "error reading ascii grid grid in ASCII-Format in row 2, col 1"},
        {"single cut", bytes_of(single), 22, "error reading double grid grid"},
        {"double cut", bytes_of(dbl), 22, "error reading double grid grid"},
    };
    for (const auto& c : cases) {
        dir.write("grid", c.bytes);
        EXPECT_EQ(read_code("grid"), c.code) << c.what;
        EXPECT_THAT(console.str(), HasSubstr(c.message)) << c.what;
    }
}

TEST_F(GridReaderTest, AsciiValuesFollowScanfNumbers) {
    // Covers a plus sign, exponents in both cases, hexadecimal 0x10 for 16, and a point with no
    // digit after or before it. Tabs and CR LF separate values like blanks, and the last value
    // ends with the file.
    dir.write("grid", ascii_grid("cellsize 25\nnodata_value -9999\n", "+1.5 -2e3 0x10\r\n\t4.\t.5 1E-2"));
    EXPECT_EQ(values_of(read("grid")), (std::vector<double>{1.5, -2000, 16, 4, 0.5, 0.01}));
}

TEST_F(GridReaderTest, BinaryGridWithoutNodataCheckReadsTheInstanceRowsFromTheirPlace) {
    set_geometry(2, 5, 0, 0, 1);
    // The tens digit of each cell is its row and the units digit its column, so a wrong offset can
    // be read off the result. Row 2 starts after twelve header values and two cells, 14 doubles or
    // 112 bytes into the file.
    write_values("grid", binary_grid<double>({11, 12, 21, 22, 31, 32, 41, 42, 51, 52}));
    obj->first_row = 2;
    obj->last_row = 3;
    const matrix_2d rows = read("grid", 0, false, false);
    EXPECT_EQ(rows.first_row(), 2);
    EXPECT_EQ(rows.last_row(), 3);
    EXPECT_EQ(values_of(rows, 2, 3), (std::vector<double>{21, 22, 31, 32}));
    // Rows keep their numbers from the whole grid, and a row that was not read has a null pointer.
    EXPECT_EQ(rows[1], nullptr);

    // One row above and one below the instance rows 2 to 3 come along, so rows 1 to 4 are filled.
    const matrix_2d with_halo = read("grid", 0, false, true);
    EXPECT_EQ(values_of(with_halo, 1, 4), (std::vector<double>{11, 12, 21, 22, 31, 32, 41, 42}));

    const matrix_2d checked = read("grid", 3, false, false);  // any fill mode but 0 reads every row
    EXPECT_EQ(values_of(checked), (std::vector<double>{11, 12, 21, 22, 31, 32, 41, 42, 51, 52}));
}

TEST_F(GridReaderTest, HolderWithoutAllocationMustHoldTheGrid) {
    dir.write("grid", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 5 6\n"));
    matrix_2d empty;
    // The fifth argument forbids the reader to allocate, so the caller's holder has to have room
    // for every row already.
    EXPECT_EQ(test::thrown_code([&] { read_grid(*obj, "grid", empty, 0, false, false, 0, false, true, 0, false); }),
              22);
    EXPECT_THAT(console.str(), HasSubstr("error reading grid grid no memory allocated (pointer given to function is NULL)"));
    // One row where the grid has two: a holder that is too small is refused just like an empty
    // one.
    matrix_2d one_row = obj->matrix(1, 1, 1, 3, 2);
    EXPECT_EQ(test::thrown_code([&] { read_grid(*obj, "grid", one_row, 0, false, false, 0, false, true, 0, false); }),
              22);
    // Starts with zeros in the right size, so the values found afterwards must have been written
    // into the caller's own rows.
    matrix_2d given = grid_of({});
    read_grid(*obj, "grid", given, 0, false, false, 0, false, true, 0, false);
    EXPECT_EQ(values_of(given), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(GridReaderTest, ReaderGivesBackTheProgramsCtrlCHandlerNotTheDefault) {
    // Must come before the first read, as the test compares the handler found later with this one.
    arm_interrupt_handler();
    dir.write("grid", ascii_grid("cellsize 25\nnodata_value -9999\n", "1 2 3\n4 5 6\n"));
    read("grid");
    // While the reader works (here: waits for a retry) Ctrl-C waits: it is
    // blocked, not ignored, and the handler stays.
    bool held_while_reading = true;
    // The sleep function runs in the middle of the read and so serves as a probe of the signal
    // state at that moment.
    set_sleep_function([&](std::chrono::milliseconds) {
        struct sigaction during {};
        sigaction(SIGINT, nullptr, &during);
        sigset_t mask;
        // With a null set this changes nothing and just returns the thread's current mask.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        // Joined with the earlier result, so a single wait without the block makes the test fail
        // even if later ones have it.
        held_while_reading = held_while_reading && during.sa_handler == &on_interrupt && sigismember(&mask, SIGINT);
    });
    EXPECT_EQ(read_code("missing"), 21);
    set_sleep_function({});
    EXPECT_TRUE(held_while_reading);
    // Looks again after a read that ended in an exception, since that way out must leave the
    // handler in place too.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &on_interrupt);
    // The handler belongs to the process, so it is not left armed for the tests that follow.
    reset_interrupt_handler();
}

TEST_F(GridReaderTest, GifImageGetsTheModelGeometryAndIsResampledAndMapped) {
    const std::string image = VANDRA_TEST_DATA_DIR "/gif/small_87a.gif";
    set_geometry(4, 3, 1000, 2000, 10, -9999);
    gif_input settings;
    // Corner and pixel size differ from the model's 1000, 2000 and 10, so the image has to be
    // resampled and cannot be copied cell by cell.
    settings.georeference = {995, 1990, 12};
    settings.mapping = {8.916787e-5, 0.0767528404, 127, 6.00e-006, 0.098};
    matrix_2d m;
    read_grid(*obj, image, m, 0, true, false, 0, false, false, 0, false, &settings);
    // The header must describe the model grid, here 4 columns with cells of 10, and not the image
    // with its pixels of 12.
    EXPECT_EQ(obj->grid_header[0], 4);
    EXPECT_EQ(obj->grid_header[4], 10);

    // The same through the decoder and the resampling directly.
    gif_decoder decoder(image);
    // Must be read before decode, because the raster is sized from it.
    const gif_screen_size screen = decoder.read_header();
    matrix_2d raster = obj->matrix(1, screen.height, 1, screen.width, 0);
    decoder.decode(raster);
    matrix_2d expected = obj->matrix(1, 3, 1, 4, 0);
    resample(raster.rows(), screen.height, screen.width, settings.georeference,
             {obj->xllcorner, obj->yllcorner, obj->cellsize, obj->ncols, obj->nrows}, nullptr, expected.rows());
    // Mapping comes after resampling. The curves are exponential, so mapping the pixels first and
    // averaging then would give other values.
    mapValues(expected.rows(), 3, 4, settings.mapping);
    EXPECT_EQ(values_of(m), values_of(expected));
}

TEST_F(GridReaderTest, GifThatCannotBeDecodedOrPlacedIs22) {
    const std::string image = VANDRA_TEST_DATA_DIR "/gif/small_87a.gif";
    std::string bytes = test::read_file(image);
    // Half of the bytes keep the signature, so the file is still taken for a GIF and fails in the
    // decoder.
    dir.write("cut.gif", bytes.substr(0, bytes.size() / 2));
    gif_input settings;
    // A usable georeference, so the error can come from the image data alone.
    settings.georeference = {0, 0, 1};
    matrix_2d m;
    EXPECT_EQ(test::thrown_code(
                  [&] { read_grid(*obj, "cut.gif", m, 0, true, false, 0, false, false, 0, false, &settings); }),
              22);
    EXPECT_THAT(console.str(), HasSubstr("error reading GIF cut.gif ("));
    // Without settings there is no pixel size to place the image with.
    EXPECT_EQ(test::thrown_code([&] { read_grid(*obj, image, m, 0, true, false, 0, false, false, 0, false); }), 22);
}

}  // namespace
}  // namespace vandra
