// The meteorological example as a user runs it: splines, bilinear and inverse
// distance interpolation, the regional superposition of two temperature grids
// and the precipitation correction on the grid.  The run is the same on one
// and on eight threads, and the superposed grid is the regions' blend.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

#include "tests/support/example_inputs.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

struct ascii_grid {
    int ncols = 0, nrows = 0;
    double nodata = -9999;
    std::vector<double> v;
    double at(int row, int col) const { return v[static_cast<std::size_t>((row - 1) * ncols + col - 1)]; }
};

ascii_grid read_grid(const fs::path& p) {
    std::ifstream f(p);
    ascii_grid g;
    std::string key;
    double ignored = 0;
    f >> key >> g.ncols >> key >> g.nrows >> key >> ignored >> key >> ignored >> key >> ignored >> key >> g.nodata;
    g.v.resize(static_cast<std::size_t>(g.ncols) * static_cast<std::size_t>(g.nrows));
    for (double& x : g.v) f >> x;
    EXPECT_TRUE(f) << p;
    return g;
}

class MeteoExample {
public:
    MeteoExample() {
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "meteo"))
            if (is_example_input(f)) fs::copy_file(f.path(), dir / f.path().filename());
    }
    int run(int threads) {
        const std::string command = "cd '" + dir.path().string() + "' && OMP_NUM_THREADS=" + std::to_string(threads) +
                                    " '" + VANDRA_EXECUTABLE +
                                    "' meteo.cntrl -diagfile:Vandra_Diag.xml </dev/null >console.txt 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::pair<std::string, std::string>> outputs() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& f : fs::directory_iterator(dir / "output"))
            files.emplace_back(f.path().filename().string(), read_file(f.path()));
        std::sort(files.begin(), files.end());
        return files;
    }
    temp_dir dir;
};

TEST(MeteoExample, RunsAlikeOnOneAndEightThreadsAndBlendsTheRegions) {
    MeteoExample one, eight;
    ASSERT_EQ(eight.run(8), 0) << read_file(eight.dir / "console.txt");
    ASSERT_EQ(one.run(1), 0) << read_file(one.dir / "console.txt");
    const auto a = one.outputs(), b = eight.outputs();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].first, b[k].first);
        EXPECT_TRUE(a[k].second == b[k].second) << a[k].first << " differs between 1 and 8 threads";
    }
    const std::string diag = read_file(one.dir / "Vandra_Diag.xml");
    EXPECT_EQ(diag.find("level=\"0\""), std::string::npos) << "a FATAL entry";
    EXPECT_EQ(diag.find("level=\"2\""), std::string::npos) << "a WARNING entry";

    const fs::path out = one.dir / "output";
    const ascii_grid mix = read_grid(out / "temperature_mix.asc");
    const ascii_grid bilinear = read_grid(out / "temperature.asc");
    const ascii_grid idw = read_grid(out / "temperature_idw.asc");
    const ascii_grid p = read_grid(out / "precipitation.asc");
    // Far from the border (column 40 | 41, 1000 m of transition): one region's blend.
    struct cell {
        int row, col;
        double weight_bilinear;
    };
    for (const cell& c : {cell{30, 8, 0.7}, cell{32, 20, 0.7}, cell{28, 60, 0.3}, cell{25, 75, 0.3}}) {
        ASSERT_NE(bilinear.at(c.row, c.col), bilinear.nodata) << c.row << " " << c.col;
        EXPECT_NEAR(mix.at(c.row, c.col),
                    c.weight_bilinear * bilinear.at(c.row, c.col) + (1 - c.weight_bilinear) * idw.at(c.row, c.col),
                    1e-9)
            << c.row << " " << c.col;
    }
    // The last day rains: the corrected grid is above what the stations measured
    // (the statistic holds the uncorrected mean of the step).
    double sum = 0;
    int n = 0;
    for (double v : p.v) {
        if (v == p.nodata) continue;
        EXPECT_GE(v, 0);
        sum += v;
        ++n;
    }
    const std::string stat = read_file(out / "precipitation.sta");
    const auto last = stat.rfind("\t24\t");
    ASSERT_NE(last, std::string::npos);
    const double measured = std::atof(stat.c_str() + last + 4);
    EXPECT_GT(measured, 1);
    EXPECT_GT(sum / n, 1.05 * measured);
}

}  // namespace
}  // namespace vandra::test
