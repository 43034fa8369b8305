// The radiation correction and the potential evapotranspiration on the
// example catchment, as a user runs it: every cell split into four, so that
// the cell loops run in parallel, over the example's January.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/refined_example.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

using ExampleRun = refined_example_run;

TEST(RadiationEtExample, StatisticsAreWrittenAndAlikeOnOneAndEightThreads) {
    ExampleRun example;
    const char* statistics[] = {"etp.sta", "etp_Layer_1.sta", "eip.sta", "evap.sta", "rgex.sta", "cloudiness.sta",
                                "etr.sta", "etr_Layer_1.sta", "evar.sta", "ei.sta", "si.sta", "throughfall.sta",
                                "ei_Layer_1.sta"};
    std::vector<std::string> first;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        ASSERT_EQ(example.run(threads), 0) << example.console;
        std::vector<std::string> texts;
        for (const char* name : statistics) {
            texts.push_back(read_file(example.dir / "output" / name));
            EXPECT_FALSE(texts.back().empty()) << name;
        }
        if (first.empty()) {
            first = texts;
            continue;
        }
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], first[i]) << statistics[i];
    }
    // Three header lines and a line per day of January; every day evaporates.
    std::istringstream etp(first[0]);
    std::string line;
    int days = 0;
    for (int i = 0; std::getline(etp, line); ++i) {
        if (i < 3) continue;
        ++days;
        std::istringstream fields(line);
        double yy = 0, mm = 0, dd = 0, hh = 0, z1 = 0, z2 = 0, z3 = 0, total = 0;
        fields >> yy >> mm >> dd >> hh >> z1 >> z2 >> z3 >> total;
        EXPECT_GT(total, 0.0) << line;
        EXPECT_LT(total, 3.0) << line;  // mm per day in January
    }
    EXPECT_EQ(days, 31);
}

}  // namespace
}  // namespace vandra::test
