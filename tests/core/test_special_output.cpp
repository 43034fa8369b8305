/*
 * Runs the special-output module end to end against a small model. The fixture fills the grids,
 * writes a control file and builds the module, whose constructor parses the section, reports
 * through the shared `error` member and creates each output file with its titles. `writeStep` then
 * samples the grids into a buffer, and the rows reach the disk when that buffer fills or
 * `flushAll` is called, so a test that reads a file must flush first. Further tests cover refused
 * sections, output paths, and the handling of SIGINT around a flush.
 */
#include "core/special_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/interrupt_handling.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Marks a cell outside the instance in "MPIRegions", and is also what a column reads where there
// is no value to give.
constexpr double nd = -9999.0;

// The SIGINT handler now in force.
void (*sigint_handler())(int) {
    struct sigaction now {};
    // A null new action leaves the disposition as it is, so the query can run in the middle of a
    // flush without disturbing what it observes.
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
}

// A console that notes, at each piece logged, whether SIGINT is blocked and
// whether its handler is still the program's.
class signal_probe : public std::stringbuf {
public:
    // Both flags start false and are only ever raised, so one piece written under the condition is
    // enough to set them for good.
    bool blocked_while_writing = false;
    bool ignored_while_writing = false;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        sigset_t now;
        // With a null set the first argument is ignored: the call fetches the thread's mask and
        // blocks nothing itself.
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        // sigismember returns -1 on error, hence the comparison with 1 rather than a plain truth
        // test.
        if (sigismember(&now, SIGINT) == 1) blocked_while_writing = true;
        if (sigint_handler() == SIG_IGN) ignored_while_writing = true;
        return std::stringbuf::xsputn(s, n);
    }
};

// Lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line end at the very end of the text adds no empty line, so a file of three title lines
    // and two rows counts 5.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A model of 4 columns and 3 rows, lower left corner (1000, 2000), cells of
// 10: cell (row r, column c) has its centre at x = 995 + 10 c,
// y = 2035 - 10 r.  The pool holds the grid "soil" (value 10 r + c), the
// stack "layers" of two levels (value 100 level + 10 r + c) and the instance
// grid "MPIRegions" whose cell (3, 4) lies outside the model area.
class SpecialOutputTest : public test::logged_test {
protected:
    static constexpr int ncols = 4, nrows = 3;

    // Declared ahead of the matrices it hands out, so it is destroyed after them.
    std::unique_ptr<memory_handling> memory;
    grid_pool pool;
    std::vector<int> zone_index{0, 1};
    zone_records zones{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    matrix_2d reference, regions, soil, layer_grid;
    matrix_3d layers;
    module_setup setup;
    // Neither success nor a code the tests expect: a later 0 shows that the constructor stored its
    // result.
    int error = -1;

    void SetUp() override {
        memory = std::make_unique<memory_handling>(*log, "test");
        reference = memory->matrix(1, nrows, 1, ncols);
        regions = memory->matrix(1, nrows, 1, ncols);
        soil = memory->matrix(1, nrows, 1, ncols);
        layer_grid = memory->matrix(1, nrows, 1, ncols);
        layers = memory->three_d_matrix(1, 2, 1, nrows, ncols);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                // The value spells out its cell: soil at row 2, column 3 is 23, and the same cell
                // on level 2 of the stack is 223. A wrong row, column or level therefore shows up
                // in the output as a recognisable number.
                soil[r][c] = 10 * r + c;
                // The plain grid of the "layers" entry differs from all stack values, so a column
                // that read it instead of the stack would print -1.
                layer_grid[r][c] = -1;
                for (int l = 1; l <= 2; ++l) layers[l][r][c] = 100 * l + 10 * r + c;
            }
        regions[3][4] = nd;
        add(1, "zonegrid", reference);
        add(2, "MPIRegions", regions);
        add(3, "soil", soil);
        add(4, "layers", layer_grid);
        // The pool entry points at the fixture's own stack, so the fixture must outlive the
        // module's reads, and a change to the stack shows in the next step.
        pool[4].aux_data = &layers;
        pool[4].aux_value = 2;

        // Just the path is set here; `module` writes the file later, which lets a test change
        // `setup` before the module is built.
        setup.control_file_name = (dir / "run.ini").string();
        setup.xllcorner = 1000;
        setup.yllcorner = 2000;
        setup.cellsize = 10;
        setup.ncols = ncols;
        setup.nrows = nrows;
        setup.first_row = 1;
        setup.last_row = nrows;
        setup.pool = &pool;
        setup.zone_index = &zone_index;
        setup.zone_table = &zones;
        setup.zone_count = 1;
        setup.default_output_directory = dir.path().string() + "/";
    }

    // The entry takes the matrix's row pointers, not a copy of the cells. That is why a test can
    // assign to `soil` between two steps and find the new value in the second row.
    void add(int index, const std::string& name, const matrix_2d& data) {
        pool[index].name = name;
        pool[index].data = data.rows();
    }

    // The module on a control file whose section holds the text after the time interval.
    std::unique_ptr<SpecialOutputClass> module(const std::string& section) {
        // The file has to be complete before the constructor runs, as that is where it is parsed.
        // Each call overwrites run.ini, so the section of an earlier call is gone. The two lines
        // after the section name are the switch (1 is on) and the time interval.
        dir.write("run.ini", "[model_time]\n1984 1 1 24\n[special_output]\n1 flow control\n60 minutes\n" + section);
        return std::make_unique<SpecialOutputClass>(error, *log, setup);
    }

    // Sees what is on disk, so rows still in the buffer are missing from the result.
    std::string output(const std::string& name) { return test::read_file(dir / name); }
};

// One block; the first line carries the block's brace.
std::string one_file(const std::string& entities, const std::string& name = "points.txt",
                     const std::string& header = "run_17") {
    // The arguments go in verbatim, which lets the failure cases pass broken entities, overlong
    // names or an empty body.
    return "numfiles = 1;\npointfile {\n  header = " + header + ";\n  filename = " + name + ";\n" + entities +
           "}\n";
}

// Follows two steps from control file to disk. The lists mix commas, blanks and a tab as
// separators. The point (1035, 2005) lands in column (1035 - 995) / 10 = 4 and row (2035 - 2005) /
// 10 = 3, giving the title SM/4/3: column first, then row.
TEST_F(SpecialOutputTest, TitleLinesAndOneRowPerStepWithTheValuesAfterTheStep) {
    auto m = module(one_file(
        "  entity {\n    ID = soil; Symbol = SM;\n    Xcoords = 1005, 1035  1015;\n    Ycoords = 2025,2005\t2015;\n"
        "  }\n"
        "  entity { ID = layers; Symbol = L; Xcoords = 1025, 1025, 1025, 1025; Ycoords = 2015, 2015, 2015, 2015;\n"
        "    Level = 1, 2, 3, 0; }\n"
        "  entity { ID = soil; Symbol = SL; Xcoords = 1015; Ycoords = 2025; Level = 2; }\n"
        "  entity { ID = no_such_grid; Symbol = X; Xcoords = 1005; Ycoords = 2005; }\n"));
    ASSERT_EQ(error, 0) << console.str();
    ASSERT_EQ(m->files.size(), 1u);
    const point_file& f = *m->files[0];
    // 3 points for SM, 4 for L, 1 for SL and 1 for X; an entity whose grid does not exist still
    // gets its column.
    EXPECT_EQ(f.points, 9);
    // Agrees with 2097152 / (40 + 8 * 9) = 18724.57, rounded down.
    EXPECT_EQ(f.capacity, 18724u);
    EXPECT_EQ(f.file_name, (dir / "points.txt").string());
    EXPECT_THAT(console.str(), HasSubstr("file teilmod, compiled at "));

    // The first line names columns by cell index, the third by the coordinates as given, with the
    // header between them. A level is appended where the entity lists levels, even for a grid that
    // has none, as in SL/2/1/2.
    const std::string titles =
        "YY\tMM\tDD\tHH\tSM/1/1\tSM/4/3\tSM/2/2\tL/3/2/1\tL/3/2/2\tL/3/2/3\tL/3/2/0\tSL/2/1/2\tX/1/3\n"
        "run_17\n"
        "YY\tMM\tDD\tHH\tSM/1005/2025\tSM/1035/2005\tSM/1015/2015\tL/1025/2015/1\tL/1025/2015/2\tL/1025/2015/3"
        "\tL/1025/2015/0\tSL/1015/2025/2\tX/1005/2005\n";
    // The constructor has already put the titles on disk, before any step.
    EXPECT_EQ(output("points.txt"), titles);

    // The arguments run hour, day, month, year, the reverse of the order in the file: this step
    // prints as 1984, 12, 31, 24.
    m->writeStep(24, 31, 12, 1984);
    // Values are sampled when the step is written, not when it is flushed: the first row must keep
    // 11 although the cell has changed before the flush.
    soil[1][1] = 0.125;  // the next step sees what the grids hold then
    layers[2][2][3] = 7.5e-7;
    m->writeStep(1, 1, 1, 1985);
    EXPECT_EQ(output("points.txt"), titles);  // buffered
    m->flushAll();

    // (3, 4) lies outside the instance's cells; levels 3 and 0 are not in the
    // stack; "soil" has no levels, so its level is not used; the missing grid
    // reads -9999.
    EXPECT_EQ(output("points.txt"), titles +
                                        "1984\t12\t31\t24\t11\t-9999\t22\t123\t223\t-9999\t-9999\t12\t-9999\n"
                                        "1985\t1\t1\t1\t0.125\t-9999\t22\t123\t7.5e-07\t-9999\t-9999\t12\t-9999\n");
    EXPECT_EQ(f.rows, 0u);
    // Two rows of 104 bytes make 208.
    EXPECT_THAT(console.str(), HasSubstr("write " + f.file_name + "\n(208 of 2097152 buffer-bytes)\n"));

    m->flushAll();  // nothing pending: nothing written
    EXPECT_EQ(lines_of(output("points.txt")).size(), 5u);
    // `f` refers to an element of `files`, which this call empties, so it is not used from here
    // on.
    m->release();
    EXPECT_TRUE(m->files.empty());
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(SpecialOutputTest, NinePointsFillABufferOf18724RowsAndEveryRowIsWrittenOnceInOrder) {
    auto m = module(one_file(
        "  entity { ID = soil; Symbol = S; Xcoords = 1005 1015 1025 1035 1005 1015 1025 1035 1005;\n"
        "           Ycoords = 2025 2025 2025 2025 2015 2015 2015 2015 2005; }\n"));
    ASSERT_EQ(error, 0) << console.str();
    ASSERT_EQ(m->files[0]->capacity, 18724u);

    // Five more than the capacity: one full buffer that is written by itself and a remainder that
    // needs `flushAll`.
    constexpr int steps = 18729;
    for (int s = 1; s <= steps; ++s) {
        // Months of 28 days give every step its own date: step 700 is hour 4, day 2, month 2. The
        // month runs up to 28, so the test relies on the numbers being printed as given, without a
        // calendar check.
        m->writeStep(s % 24, s / 24 % 28 + 1, s / 672 + 1, 1984);
        // One row short of full: the file still holds just its three title lines.
        if (s == 18723) {
            EXPECT_EQ(lines_of(output("points.txt")).size(), 3u);
        }
        // The step that fills the last slot writes the buffer itself, without waiting for the next
        // one. 18724 rows of 104 bytes are 1947296.
        if (s == 18724) {
            EXPECT_EQ(lines_of(output("points.txt")).size(), 3u + 18724u);
            EXPECT_THAT(console.str(), HasSubstr("(1947296 of 2097152 buffer-bytes)"));
        }
    }
    EXPECT_EQ(m->files[0]->rows, 5u);
    m->flushAll();

    const std::vector<std::string> lines = lines_of(output("points.txt"));
    ASSERT_EQ(lines.size(), 3u + steps);
    for (int s = 1; s <= steps; ++s) {
        const std::string date = std::to_string(1984) + "\t" + std::to_string(s / 672 + 1) + "\t" +
                                 std::to_string(s / 24 % 28 + 1) + "\t" + std::to_string(s % 24) + "\t";
        // Indexes 0 to 2 are titles, so step s stands at 2 + s. The assertion stops at the first
        // wrong row instead of reporting thousands.
        ASSERT_EQ(lines[static_cast<std::size_t>(2 + s)], date + "11\t12\t13\t14\t21\t22\t23\t24\t31") << s;
    }
    EXPECT_THAT(console.str(), HasSubstr("(520 of 2097152 buffer-bytes)"));
}

// A block without entities is valid. Its header "two words" comes out as "two", since the value
// ends at the first blank, and with no points both title lines hold the date columns alone.
TEST_F(SpecialOutputTest, AFileWithoutEntitiesHoldsDatesOnly) {
    auto m = module("numfiles = 1;\nempty {\n header = two words;\n filename = dates.txt;\n}\n");
    ASSERT_EQ(error, 0) << console.str();
    // Agrees with 2097152 / 40 = 52428.8, rounded down.
    EXPECT_EQ(m->files[0]->capacity, 52428u);
    m->writeStep(24, 2, 3, 1990);
    m->flushAll();
    EXPECT_EQ(output("dates.txt"), "YY\tMM\tDD\tHH\ntwo\nYY\tMM\tDD\tHH\n1990\t3\t2\t24\n");
}

TEST_F(SpecialOutputTest, SeveralFilesAndBlocksOverManyLines) {
    // A list line longer than a read comes in pieces; braces of nested lines
    // count, the first line's do not.
    std::string xs, ys;
    // 150 entries of 11 characters make each list 1650 characters long, before its last value.
    for (int i = 0; i < 150; ++i) {
        xs += "1015.0000, ";
        ys += "2015.0000, ";
    }
    auto m = module("numfiles = 2; more text\n"
                    "first { header = a;\n filename = one.txt;\n entity\n {\n ID = soil;\n Symbol = S;\n"
                    " Xcoords = " + xs + "1005;\n Ycoords = " + ys + "\n 2025;\n }\n}\n"
                    "second {\n header = b; filename = two.txt;\n}\n");
    ASSERT_EQ(error, 0) << console.str();
    ASSERT_EQ(m->files.size(), 2u);
    EXPECT_EQ(m->numfiles, 2);
    EXPECT_EQ(m->files[0]->points, 151);
    // Every point but the last is (1015, 2015), column 2 and row 2. The last, (1005, 2025), is
    // column 1 and row 1, so finding 1 here and below shows that the tail of each list was read
    // and not cut off.
    EXPECT_EQ(m->files[0]->entities[0].columns.back(), 1);
    EXPECT_EQ(m->files[0]->entities[0].rows.back(), 1);
    EXPECT_EQ(m->files[1]->header, "b");
    EXPECT_EQ(m->files[1]->points, 0);
    // The second file gets no points and no step, yet exists because the constructor creates it.
    EXPECT_TRUE(std::filesystem::exists(dir / "two.txt"));
}

TEST_F(SpecialOutputTest, AnOffOrMissingModuleAndNoFilesWriteNothing) {
    dir.write("run.ini", "[model_time]\n1984 1 1 24\n");
    {
        // Built directly, because `module` would add the very section that has to be absent.
        SpecialOutputClass m(error, *log, setup);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(m.get_module_switch(), 0);
        m.writeStep(1, 1, 1, 1984);
        m.flushAll();
        EXPECT_TRUE(m.files.empty());
    }
    // The block is well formed, so it is the switch of 0 alone that keeps off.txt from being
    // created.
    dir.write("run.ini", "[special_output]\n0\n60\nnumfiles = 1;\nf {\n header = h; filename = off.txt;\n}\n");
    {
        SpecialOutputClass m(error, *log, setup);
        EXPECT_EQ(error, 0);
        m.writeStep(1, 1, 1, 1984);
        EXPECT_TRUE(m.files.empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "off.txt"));
    }
    // A switched-on module with zero files is a success, unlike a missing or unreadable numfiles,
    // which gives 104.
    auto m = module("numfiles = 0;\n");
    EXPECT_EQ(error, 0) << console.str();
    EXPECT_TRUE(m->files.empty());
}

TEST_F(SpecialOutputTest, CoordinatesOnTheGridEdges) {
    // x = xll + cellsize is column 1 and y = yll is row nrows; the upper and
    // right edges are the last cells.
    auto m = module(one_file("entity { ID = soil; Symbol = S; Xcoords = 1010, 1040; Ycoords = 2000, 2029.5; }\n"));
    ASSERT_EQ(error, 0) << console.str();
    // A cell owns its right edge and not its left: 1010 belongs to column 1 rather than 2, and
    // 1040 is still column 4.
    EXPECT_EQ(m->files[0]->entities[0].columns, (std::vector<int>{1, 4}));
    // Vertically a cell owns its lower edge: 2000 is in row 3, while 2030, the top of row 1, is
    // refused among the failure cases.
    EXPECT_EQ(m->files[0]->entities[0].rows, (std::vector<int>{3, 1}));
}

// One faulty section with the code it must leave in `error`; `what` labels the case in a failed
// assertion.
struct failure_case {
    const char* what;
    std::string section;
    int code;
    std::string message;  // as the console shows it; empty: none of its own
};

TEST_F(SpecialOutputTest, EveryConstructionFailureHasItsCode) {
    const std::string prefix = "Error in section [special_output]: ";
    // Points are numbered from 0 in the messages, so the third x is "point 2". In the case beyond
    // the right edge y is outside as well, and the message expected is that for x, which fixes the
    // order of the checks. Code 1007 stands for both a wrong level count and a file that cannot be
    // created; the message tells them apart.
    const failure_case cases[] = {
        {"x on the left edge", one_file("entity { ID = soil; Symbol = S; Xcoords = 1005, 1015, 1000; "
                                        "Ycoords = 2005, 2005, 2005; }\n"),
         1008, prefix + "x-coordinate 1000, defined as point 2 for entity soil, is located outside the actual grid.\n"},
        {"x beyond the right edge", one_file("entity { ID = soil; Symbol = S; Xcoords = 1040.5; Ycoords = 2045; }\n"),
         1008, prefix + "x-coordinate 1040.5, defined as point 0"},
        {"y on the upper edge", one_file("entity { ID = soil; Symbol = S; Xcoords = 1005, 1005; Ycoords = 2005, 2030; }\n"),
         1008, prefix + "y-coordinate 2030, defined as point 1 for entity soil, is located outside the actual grid.\n"},
        {"y below the grid", one_file("entity { ID = soil; Symbol = S; Xcoords = 1005; Ycoords = 1999; }\n"), 1008,
         prefix + "y-coordinate 1999, defined as point 0"},
        {"x and y counts", one_file("entity { ID = soil; Symbol = S; Xcoords = 1005, 1015; Ycoords = 2005; }\n"), 1006,
         prefix + "count of X coordinates dos not match the number of Y coordinates for entity soil\n"},
        {"level count", one_file("entity { ID = soil; Symbol = S; Xcoords = 1005, 1015; Ycoords = 2005, 2005; "
                                 "Level = 1; }\n"),
         1007,
         prefix + "number of levels dos not match the number of X and Y coordinates for entity soil. EIther each "
                  "point has a level or none has.\n"},
        {"file not created", one_file("", "missing/points.txt"), 1007,
         "error opening file for special output of file\n" + (dir / "missing/points.txt").string() +
             "\n-> check file name, disk space or user rights (" + (dir / "missing/points.txt").string() +
             ": No such file or directory)\n"},
        {"file name too long", one_file("", std::string(1200, 'n')), 104, "is longer than 1200 characters"},
        {"no numfiles", "files = 1;\n", 104, ""},
        {"numfiles not a number", "numfiles = some;\n", 104, ""},
        {"no header", "numfiles = 1;\nf {\n filename = a.txt;\n}\n", 104, ""},
        {"no filename", "numfiles = 1;\nf {\n header = h;\n}\n", 104, ""},
        {"empty filename", "numfiles = 1;\nf {\n header = h; filename = ;\n}\n", 104, ""},
        {"no ID", one_file("entity { Symbol = S; Xcoords = 1005; Ycoords = 2005; }\n"), 104, ""},
        {"no Symbol", one_file("entity { ID = soil; Xcoords = 1005; Ycoords = 2005; }\n"), 104, ""},
        {"coordinate not a number", one_file("entity { ID = soil; Symbol = S; Xcoords = 1005, east; Ycoords = 2005; }\n"),
         104, ""},
        {"level not an integer", one_file("entity { ID = layers; Symbol = S; Xcoords = 1005; Ycoords = 2005; "
                                          "Level = 1.5; }\n"),
         104, ""},
        {"entity without brace", one_file("entity { ID = soil; Symbol = S; Xcoords = 1005; Ycoords = 2005; }\n"
                                          "entity\n"),
         104, ""},
        {"block not closed", "numfiles = 1;\nf {\n header = h; filename = a.txt;\n", 104, ""},
        {"fewer blocks than numfiles", "numfiles = 2;\nf {\n header = h; filename = a.txt;\n}\n", 104, ""},
        {"no line after the time interval", "", 104, ""},
    };
    for (const failure_case& c : cases) {
        // Emptied so that a message left by an earlier case cannot satisfy this one.
        console.str("");
        auto m = module(c.section);
        // These failures do not throw: the constructor returns, the code is in `error`, and the
        // object exists with no files.
        EXPECT_EQ(error, c.code) << c.what << "\n" << console.str();
        EXPECT_TRUE(m->files.empty()) << c.what;
        if (!c.message.empty()) {
            EXPECT_THAT(console.str(), HasSubstr(c.message)) << c.what;
        }
    }
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(SpecialOutputTest, FailuresOfTheModuleBaseAreStoredAndThrown) {
    setup.time_shift_minutes = 120;  // more than the time step of 60 minutes
    // The section itself is valid, so the time shift is the sole cause. In contrast to the
    // section's own failures, this one leaves the constructor as an exception, with the same code
    // stored in `error`.
    EXPECT_EQ(test::thrown_code([&] { module("numfiles = 0;\n"); }), 63);
    EXPECT_EQ(error, 63);
}

TEST_F(SpecialOutputTest, FileNamesGetTheOutputDirectoryUnlessTheyStartWithSlashOrTilde) {
    // The folder must be there beforehand; as the case "missing/points.txt" shows, a missing one
    // makes the constructor fail with 1007.
    std::filesystem::create_directory(dir / "sub");
    const std::string absolute = (dir / "abs.txt").string();
    auto m = module("numfiles = 4;\n"
                    "a {\n header = h; filename = plain.txt;\n}\n"
                    "b {\n header = h; filename = sub/inner.txt;\n}\n"
                    "c {\n header = h; filename = " + absolute + ";\n}\n"
                    "d {\n header = h; filename = ~tilde.txt;\n}\n");
    ASSERT_EQ(error, 0) << console.str();
    const std::string out = dir.path().string() + "/";
    EXPECT_EQ(m->files[0]->file_name, out + "plain.txt");
    EXPECT_EQ(m->files[1]->file_name, out + "sub/inner.txt");
    EXPECT_EQ(m->files[2]->file_name, absolute);
    // Kept literally: no directory is put in front and the tilde is not expanded.
    EXPECT_EQ(m->files[3]->file_name, "~tilde.txt");
    EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "inner.txt"));
}

TEST_F(SpecialOutputTest, FlushArmsTheCtrlCHandlerAgainOnEveryPath) {
    std::filesystem::create_directory(dir / "out");
    auto m = module(one_file("entity { ID = soil; Symbol = S; Xcoords = 1005; Ycoords = 2005; }\n", "out/p.txt"));
    ASSERT_EQ(error, 0) << console.str();

    // Reset first, so that finding `on_interrupt` afterwards is the work of the flush.
    reset_interrupt_handler();
    m->writeStep(1, 1, 1, 1984);
    m->flushAll();
    EXPECT_EQ(sigint_handler(), &on_interrupt);

    // The folder goes: the next flush cannot open the file.
    std::filesystem::remove_all(dir / "out");
    reset_interrupt_handler();
    m->writeStep(2, 1, 1, 1984);
    EXPECT_EQ(test::thrown_code([&] { m->flushAll(); }), 65);
    EXPECT_THAT(console.str(), HasSubstr("\nerror opening file " + (dir / "out/p.txt").string() + " (" +
                                         (dir / "out/p.txt").string() + ": No such file or directory)\n"));
    EXPECT_EQ(sigint_handler(), &on_interrupt);
    // The first flush emptied the buffer, so this is the row of the second step, still held after
    // the failure.
    EXPECT_EQ(m->files[0]->rows, 1u);  // kept for a later try

    // A full buffer that cannot be written fails the step.
    point_file& f = *m->files[0];
    // Moves the counter to one below the capacity, so that the next step fills the buffer and has
    // to write it, without thousands of real steps.
    f.rows = f.capacity - 1;
    f.new_row = true;
    EXPECT_EQ(test::thrown_code([&] { m->writeStep(3, 1, 1, 1984); }), 65);
    EXPECT_EQ(sigint_handler(), &on_interrupt);
    // Signal handlers belong to the whole process, so the test leaves none armed for those that
    // follow.
    reset_interrupt_handler();
}

// A Ctrl-C while rows are written waits for them instead of being thrown away.
TEST_F(SpecialOutputTest, CtrlCDuringAFlushIsHeldNotLost) {
    auto m = module(one_file("entity { ID = soil; Symbol = S; Xcoords = 1005; Ycoords = 2005; }\n", "p.txt"));
    ASSERT_EQ(error, 0) << console.str();
    // A pending row is needed: with an empty buffer the flush writes nothing, and the probe would
    // see no output.
    m->writeStep(1, 1, 1, 1984);
    signal_probe probe;
    // The qualified name reaches the setter of std::ios, which the string stream's own rdbuf()
    // without arguments hides. It returns the former buffer for the way back.
    std::streambuf* kept = console.std::ios::rdbuf(&probe);
    m->flushAll();
    // Must happen before `probe` goes out of scope, or the console would keep a pointer to a
    // destroyed buffer.
    console.std::ios::rdbuf(kept);
    // Being true also proves that text passed through the probe, without which the check on the
    // ignored flag would mean nothing.
    EXPECT_TRUE(probe.blocked_while_writing);
    EXPECT_FALSE(probe.ignored_while_writing);
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    // The block ends with the flush, so a SIGINT held back meanwhile can be delivered.
    EXPECT_EQ(sigismember(&now, SIGINT), 0);
    reset_interrupt_handler();
}

// Symbol, header and file name all carry printf conversions, which have to come out character for
// character in the titles and on disk.
TEST_F(SpecialOutputTest, UserTextIsPrintedAsData) {
    auto m = module(one_file("entity { ID = soil; Symbol = %s%n%d; Xcoords = 1005; Ycoords = 2005; Level = 1; }\n",
                             "%n%s.txt", "%s%d"));
    ASSERT_EQ(error, 0) << console.str();
    m->writeStep(24, 1, 1, 1984);
    m->flushAll();
    EXPECT_EQ(output("%n%s.txt"),
              "YY\tMM\tDD\tHH\t%s%n%d/1/3/1\n%s%d\nYY\tMM\tDD\tHH\t%s%n%d/1005/2005/1\n1984\t1\t1\t24\t31\n");
}

TEST_F(SpecialOutputTest, InstanceGridMissingOrOutsideRowsGivesNoData) {
    // Without "MPIRegions" no cell belongs to this instance.
    pool[2].name.clear();
    auto m = module(one_file("entity { ID = soil; Symbol = S; Xcoords = 1005; Ycoords = 2005; }\n"));
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_EQ(m->instance_grid, nullptr);
    EXPECT_EQ(m->files[0]->entities[0].value(*m, 0), nd);

    // A row outside the rows this instance computes.
    pool[2].name = "MPIRegions";
    setup.first_row = 1;
    setup.last_row = 2;
    auto banded = module(one_file("entity { ID = soil; Symbol = S; Xcoords = 1005, 1005; Ycoords = 2005, 2015; }\n"));
    ASSERT_EQ(error, 0) << console.str();
    // The first point is in row 3, beyond last_row = 2, and reads no data though its cell belongs
    // to the instance; the second is row 2, column 1, hence 21.
    EXPECT_EQ(banded->files[0]->entities[0].value(*banded, 0), nd);
    EXPECT_EQ(banded->files[0]->entities[0].value(*banded, 1), 21);

    // An entry that another grid took after construction reads no data.
    pool[3].name = "other";
    // The name is compared again at each read, so the point that gave 21 a moment ago now gives no
    // data.
    EXPECT_EQ(banded->files[0]->entities[0].value(*banded, 1), nd);
}

}  // namespace
}  // namespace vandra
