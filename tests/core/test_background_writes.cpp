#include "core/background_writes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <omp.h>

#include "core/grid_writer.h"
#include "tests/core/test_grid_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

class BackgroundWritesTest : public test::grid_file_test {
protected:
    // A grid of the geometry with its first and last rows missing (null rows),
    // rows of different extents, one without any, and nodata cells.
    matrix_2d odd_grid() {
        matrix_2d g = obj->matrix(2, obj->nrows - 1, 1, obj->ncols, obj->nrows);
        for (int r = 2; r < obj->nrows; ++r)
            for (int c = 1; c <= obj->ncols; ++c) g[r][c] = r % 7 == 0 ? -9999 : 100 + 0.3 * r + std::sin(0.1 * c * r);
        return g;
    }

    void set_odd_geometry() {
        set_geometry(230, 57, 3500000, 5600000, 25);
        for (int r = 1; r <= obj->nrows; ++r) obj->row_extent[static_cast<std::size_t>(r)] = {1 + r % 5, 230 - r % 3};
        obj->row_extent[9] = {0, 0};
    }
};

// The file written later is the one written at once, with the same header
// statistics left in the object and the caller's grid masked alike, for one
// and for several threads.
TEST_F(BackgroundWritesTest, DeferredGridIsTheFileADirectWriteMakes) {
    set_odd_geometry();
    struct write_case {
        const char* what;
        bool masked;
        bool double_precision;
        int threads;
    };
    const int saved = omp_get_max_threads();
    for (const write_case& c : {write_case{"floats", false, false, 1}, write_case{"floats, 3 threads", false, false, 3},
                                write_case{"masked floats", true, false, 3}, write_case{"doubles", false, true, 1},
                                write_case{"masked doubles, 3 threads", true, true, 3}}) {
        SCOPED_TRACE(c.what);
        const auto write = [&](const std::string& name, matrix_2d& g) {
            if (c.masked) {
                write_grid_masked(*obj, name, g.rows(), false, c.double_precision);
            } else {
                write_grid(*obj, name, g.rows(), false, c.double_precision);
            }
        };
        omp_set_num_threads(1);
        matrix_2d direct = odd_grid();
        write("direct.bin", direct);
        const std::array<double, 12> direct_header = obj->grid_header;

        omp_set_num_threads(c.threads);
        matrix_2d deferred = odd_grid();
        {
            background_writes later(pool, *log);
            write("later.bin", deferred);
            EXPECT_EQ(obj->grid_header, direct_header);
            later.wait();
        }
        omp_set_num_threads(saved);
        EXPECT_TRUE(test::read_file(dir / "later.bin") == test::read_file(dir / "direct.bin"));
        EXPECT_EQ(values_of(deferred, 2, obj->nrows - 1), values_of(direct, 2, obj->nrows - 1));
    }
    EXPECT_THAT(console.str(), Not(HasSubstr("error")));
}

// Text grids and grids written while no writer is installed go out at once.
TEST_F(BackgroundWritesTest, TextGridsAndGridsAfterTheWriterAreWrittenAtOnce) {
    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6});
    {
        background_writes later(pool, *log);
        EXPECT_EQ(pool.background, &later);
        EXPECT_EQ(test::thrown_code([&] { write_grid(*obj, "missing/out.asc", g.rows(), true, false); }), 26);
    }
    EXPECT_EQ(pool.background, nullptr);
    EXPECT_EQ(test::thrown_code([&] { write_grid(*obj, "missing/out.bin", g.rows(), false, false); }), 26);
}

// A failed file is reported only when the driving thread waits, with the
// entry and the code a direct write gives; the file before it is complete,
// the files after it are not written, no temporary file is left, and the
// failure is reported once.
TEST_F(BackgroundWritesTest, FailureIsReportedWhenWaitedForAndEndsTheQueue) {
    fs::create_directory(dir / "taken.bin");
    struct failure_case {
        const char* what;
        std::string name;
        int code;
        std::string text;
        rlim_t file_size_limit;  // 0: none
    };
    const std::string binary = " for writing in binary mode. (" + (dir / "missing/out.bin").string() + ": ";
    for (const failure_case& c :
         {failure_case{"folder missing", "missing/out.bin", 26,
                       "error creating missing/out.bin" + binary + "No such file or directory)", 0},
          failure_case{"name of a folder", "taken.bin", 27,
                       "error closing taken.bin (" + (dir / "taken.bin").string() + ": Is a directory)", 0},
          failure_case{"file too large", "large.bin", 18,
                       "write error large.bin ! (18) (" + (dir / "large.bin").string() + ": File too large)",
                       10000}}) {
        SCOPED_TRACE(c.what);
        console.str("");
        set_geometry(3, 2, 0, 0, 1);
        matrix_2d small = grid_of({1, 2, 3, 4, 5, 6});
        set_geometry(100, 200, 0, 0, 1);
        matrix_2d large = obj->matrix(1, 200, 1, 100, 200);
        const auto run = [&] {
            background_writes later(pool, *log);
            set_geometry(3, 2, 0, 0, 1);
            write_grid(*obj, "before.bin", small.rows(), false, false);
            set_geometry(100, 200, 0, 0, 1);
            write_grid(*obj, c.name, large.rows(), false, false);
            write_grid(*obj, "after.bin", large.rows(), false, false);
            EXPECT_THAT(console.str(), Not(HasSubstr("error")));
            EXPECT_EQ(test::thrown_code([&] { later.wait(); }), c.code);
            EXPECT_EQ(test::thrown_code([&] { later.wait(); }), 0);  // reported once
        };
        if (c.file_size_limit > 0) {
            EXPECT_EQ(code_with_file_size_limit(c.file_size_limit, run), 0);
        } else {
            run();
        }
        EXPECT_THAT(console.str(), HasSubstr(c.text));
        const std::string entries = console.str();
        EXPECT_EQ(entries.find(c.text), entries.rfind(c.text));
        EXPECT_EQ(fs::file_size(dir / "before.bin"), 12u * 4u + 6u * 4u);
        EXPECT_THAT(file_names(), UnorderedElementsAre("before.bin", "taken.bin", "diag.xml"));
        fs::remove(dir / "before.bin");
    }
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

// When the driving thread fails for another reason and never waits, the
// queued files are still written and a failure among them is still logged,
// but nothing is thrown from the unwinding.
TEST_F(BackgroundWritesTest, WriterGoingWithoutAWaitFinishesItsFilesAndLogsAFailure) {
    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6});
    {
        background_writes later(pool, *log);
        write_grid(*obj, "first.bin", g.rows(), false, false);
        write_grid(*obj, "second.bin", g.rows(), false, true);
    }
    EXPECT_EQ(fs::file_size(dir / "first.bin"), 18u * 4u);
    EXPECT_EQ(fs::file_size(dir / "second.bin"), 18u * 8u);
    EXPECT_THAT(console.str(), Not(HasSubstr("error")));
    EXPECT_EQ(test::thrown_code([&] {
                  background_writes later(pool, *log);
                  write_grid(*obj, "missing/out.bin", g.rows(), false, false);
              }),
              0);
    EXPECT_THAT(console.str(), HasSubstr("error creating missing/out.bin for writing in binary mode."));
}

// A queue holding more than its byte limit waits for the files before a new
// one is taken, and a failure among them is thrown there.
TEST_F(BackgroundWritesTest, FullQueueWaitsAndReportsAFailureAtTheNextWrite) {
    matrix_2d g = grid_of({1, 2, 3, 4, 5, 6});
    background_writes later(pool, *log, 100);
    write_grid(*obj, "first.bin", g.rows(), false, false);  // 72 bytes: queued
    write_grid(*obj, "missing/out.bin", g.rows(), false, false);
    EXPECT_EQ(fs::file_size(dir / "first.bin"), 72u);
    EXPECT_EQ(test::thrown_code([&] { write_grid(*obj, "third.bin", g.rows(), false, false); }), 26);
    EXPECT_THAT(console.str(), HasSubstr("error creating missing/out.bin for writing in binary mode."));
    EXPECT_EQ(test::thrown_code([&] { later.wait(); }), 0);
    EXPECT_FALSE(fs::exists(dir / "third.bin"));
}

// The writer thread blocks SIGINT and SIGTERM, so that a signal to the
// process always reaches the driving thread.
TEST_F(BackgroundWritesTest, WriterThreadBlocksSigintAndSigterm) {
    const auto threads = [] {
        std::set<std::string> ids;
        for (const auto& e : fs::directory_iterator("/proc/self/task")) ids.insert(e.path().filename().string());
        return ids;
    };
    const std::set<std::string> before = threads();
    background_writes later(pool, *log);
    std::vector<std::string> added;
    for (const std::string& id : threads())
        if (before.count(id) == 0) added.push_back(id);
    ASSERT_EQ(added.size(), 1u);
    std::ifstream status("/proc/self/task/" + added[0] + "/status");
    std::string line;
    std::uint64_t blocked = 0;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_NE(blocked & (std::uint64_t{1} << (SIGINT - 1)), 0u);
    EXPECT_NE(blocked & (std::uint64_t{1} << (SIGTERM - 1)), 0u);
}

}  // namespace
}  // namespace vandra
