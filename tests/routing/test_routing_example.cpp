// The routing on the example catchment, as a user runs it: at 1 and at 8
// threads the routed discharge, the channel tables and the reservoir's
// result file are the same bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "tests/support/example_inputs.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

struct example_run {
    temp_dir dir;
    std::string console;
    int run(int threads) {
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment"))
            if (is_example_input(f)) fs::copy_file(f.path(), dir / f.path().filename().string());
        const std::string command = "cd '" + dir.path().string() + "' && OMP_NUM_THREADS=" + std::to_string(threads) +
                                    " '" + VANDRA_EXECUTABLE +
                                    "' catchment.cntrl -diagfile:Vandra_Diag.xml </dev/null >console.txt 2>&1";
        const int status = std::system(command.c_str());
        console = read_file(dir / "console.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(RoutingExample, RoutedDischargeAlikeOnOneAndEightThreads) {
    example_run one, eight;
    ASSERT_EQ(one.run(1), 0) << one.console;
    ASSERT_EQ(eight.run(8), 0) << eight.console;
    for (const char* f : {"output/routed_discharge.sta", "wq_table.002", "wq_table.003", "output/reservoir_1.txt"}) {
        SCOPED_TRACE(f);
        const std::string a = read_file(one.dir / f);
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, read_file(eight.dir / f));
    }
    // A line per day; the routed discharge of subbasins 1 and 3 is positive
    // after a month of rain and snowmelt-free runoff, that of 2 is the
    // release of its reservoir, which holds everything on some days.  The
    // goodness-of-fit block follows the days.
    std::istringstream in(read_file(one.dir / "output/routed_discharge.sta"));
    std::string line;
    int days = 0;
    for (int n = 1; std::getline(in, line); ++n) {
        if (n <= 3) continue;
        if (line.compare(0, 2, "--") == 0) break;
        std::istringstream fields(line);
        double year = 0, month = 0, day = 0, hour = 0, q = 0;
        fields >> year >> month >> day >> hour;
        EXPECT_EQ(day, ++days);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(fields >> q) << line;
            if (k == 1)
                EXPECT_GE(q, 0) << line;
            else
                EXPECT_GT(q, 0) << line;
        }
    }
    EXPECT_EQ(days, 31);
    EXPECT_NE(read_file(one.dir / "output/routed_discharge.sta").find("\nLIN. R-SQUARE\t0\t"), std::string::npos);
}

}  // namespace
}  // namespace vandra::test
