// The radiation correction and the potential evapotranspiration on the
// example catchment, as a user runs it: every cell split into four, so that
// the cell loops run in parallel, over the example's January.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

// An ASCII grid with each cell split into four (header keys as the example writes them).
std::string refined_grid(const std::string& text) {
    std::istringstream in(text);
    std::string key;
    int ncols = 0, nrows = 0;
    double xll = 0, yll = 0, cellsize = 0, nodata = 0;
    in >> key >> ncols >> key >> nrows >> key >> xll >> key >> yll >> key >> cellsize >> key >> nodata;
    std::vector<std::string> v(static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows));
    for (auto& x : v) in >> x;
    std::ostringstream out;
    out.precision(12);
    out << "ncols " << 2 * ncols << "\nnrows " << 2 * nrows << "\nxllcorner " << xll << "\nyllcorner " << yll
        << "\ncellsize " << cellsize / 2 << "\nnodata_value " << nodata << "\n";
    for (int r = 0; r < 2 * nrows; ++r) {
        for (int c = 0; c < 2 * ncols; ++c)
            out << v[static_cast<std::size_t>(r / 2 * ncols + c / 2)] << (c + 1 < 2 * ncols ? " " : "\n");
    }
    return out.str();
}

class ExampleRun {
public:
    ExampleRun() {
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment")) {
            const std::string name = f.path().filename().string();
            if (f.path().extension() == ".asc") {
                dir.write(name, refined_grid(read_file(f.path())));
            } else {
                fs::copy_file(f.path(), dir / name);
            }
        }
    }
    int run(int threads) {
        fs::remove_all(dir / "output");
        const std::string command = "cd '" + dir.path().string() + "' && OMP_NUM_THREADS=" + std::to_string(threads) +
                                    " '" + VANDRA_EXECUTABLE +
                                    "' catchment.cntrl -diagfile:Vandra_Diag.xml </dev/null >console.txt 2>&1";
        const int status = std::system(command.c_str());
        console = read_file(dir / "console.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    temp_dir dir;
    std::string console;
};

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
