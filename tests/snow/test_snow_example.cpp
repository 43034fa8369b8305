// The snow model on the example catchment, as a user runs it (every cell
// split into four so that the cell loop runs in parallel), melting by the
// energy balance of the snow surface: its winter lays a snow cover, the
// statistics and the state grids are the same for one and eight threads, and
// the storage file gets the snow section.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/refined_example.h"

namespace vandra::test {
namespace {

TEST(SnowExample, StatisticsAndStateAlikeOnOneAndEightThreads) {
    refined_example_run example;
    const char* files[] = {"snow_out.sta",  "snow_melt.sta", "snow_storage.sta", "snow_days.sta",
                           "snow_snow.sta", "snow_rain.sta", "snow_albedo.sta",  "ssto.asc",
                           "ssto_liq.asc",  "snowtemp.sta",  "surftemp.sta"};
    std::vector<std::string> first;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        ASSERT_EQ(example.run(threads), 0) << example.console;
        std::vector<std::string> texts;
        for (const char* name : files) {
            texts.push_back(read_file(example.dir / "output" / name));
            EXPECT_FALSE(texts.back().empty()) << name;
        }
        const std::string storage = read_file(example.dir / "output" / "soil_state.ftz");
        EXPECT_NE(storage.find("\n[snow_model]\n3 (number of subasins)\n1\t0(TG code and Qice_slr value)\n"),
                  std::string::npos);
        if (first.empty()) {
            first = texts;
            continue;
        }
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], first[i]) << files[i];
    }
    // The cold spell lays a cover that stays through the month, the snow falls
    // as snow and the cover lets water out on some days.
    auto column_total = [](const std::string& text, int day) {
        std::istringstream in(text);
        std::string line;
        for (int i = 0; std::getline(in, line); ++i) {
            if (i != day + 2) continue;
            std::istringstream fields(line);
            double yy = 0, mm = 0, dd = 0, hh = 0, z1 = 0, z2 = 0, z3 = 0, total = -1;
            fields >> yy >> mm >> dd >> hh >> z1 >> z2 >> z3 >> total;
            return total;
        }
        return -1.0;
    };
    EXPECT_EQ(column_total(first[2], 1), 0.0);
    EXPECT_GT(column_total(first[2], 9), 10.0);
    EXPECT_GT(column_total(first[2], 31), 10.0);
    double outflow = 0, snowfall = 0;
    for (int d = 1; d <= 31; ++d) {
        outflow += column_total(first[0], d);
        snowfall += column_total(first[4], d);
    }
    EXPECT_GT(outflow, 1.0);
    EXPECT_GT(snowfall, 10.0);
    // The energy balance keeps pack and surface temperatures of snow.
    for (std::size_t k : {std::size_t{9}, std::size_t{10}}) {
        SCOPED_TRACE(files[k]);
        std::istringstream in(first[k]);
        std::string line;
        int values = 0;
        for (int i = 0; std::getline(in, line); ++i) {
            if (i < 3) continue;
            std::istringstream fields(line);
            double yy = 0, mm = 0, dd = 0, hh = 0, t = 0;
            fields >> yy >> mm >> dd >> hh;
            while (fields >> t) {
                if (t == 0) continue;  // a zone without snow
                EXPECT_GT(t, 240);
                EXPECT_LE(t, 273.16);
                ++values;
            }
        }
        EXPECT_GT(values, 10);
    }
}

}  // namespace
}  // namespace vandra::test
