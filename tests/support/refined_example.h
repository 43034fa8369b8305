#pragma once
// The example catchment as a user runs it, in a folder of its own, with
// every cell split into four, so that the cell loops run in parallel.
// Header only: the test folder's target gives the source folder and the
// program (VANDRA_SOURCE_DIR, VANDRA_EXECUTABLE).

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/support/temp_dir.h"

namespace vandra::test {

// An ASCII grid with each cell split into four (header keys as the example writes them).
inline std::string refined_grid(const std::string& text) {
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

class refined_example_run {
public:
    refined_example_run() {
        namespace fs = std::filesystem;
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment")) {
            const std::string name = f.path().filename().string();
            if (f.path().extension() == ".asc") {
                dir.write(name, refined_grid(read_file(f.path())));
            } else {
                fs::copy_file(f.path(), dir / name);
            }
        }
    }
    // Runs the program on the example with that many threads (output/ emptied
    // first); its exit status, and the console text in `console`.
    int run(int threads) {
        std::filesystem::remove_all(dir / "output");
        const std::string command = "cd '" + dir.path().string() + "' && OMP_NUM_THREADS=" +
                                    std::to_string(threads) + " '" + VANDRA_EXECUTABLE +
                                    "' catchment.cntrl -diagfile:Vandra_Diag.xml </dev/null >console.txt 2>&1";
        const int status = std::system(command.c_str());
        console = read_file(dir / "console.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    temp_dir dir;
    std::string console;
};

}  // namespace vandra::test
