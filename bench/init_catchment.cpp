// Initialising a catchment of 1000 x 1000 cells: the driver's init on the
// example's control file with grids of that size (three subbasins, elevation,
// land use, soil): reading and checking the static grids, the derived grids,
// the land-use parameter grids and the wiring of the modules.  Wall time per
// init; the counters give the peak resident memory of the process (MiB) and
// its growth during the first init.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>

#include "app/diagnostics_log.h"
#include "app/modell_application.h"

namespace {

using namespace vandra;
namespace fs = std::filesystem;

constexpr int size = 1000;
constexpr double cellsize = 25;

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct bench_folder {
    fs::path path;
    bench_folder() {
        std::string t = (fs::temp_directory_path() / "vandra-bench-XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) std::abort();
        path = t;
    }
    ~bench_folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Writes an ASCII grid; value(r, c) < -9000 is a cell outside the catchment.
template <class F>
void write_grid(const fs::path& p, F value, bool integer) {
    std::ofstream f(p);
    f << "ncols " << size << "\nnrows " << size << "\nxllcorner 3500000\nyllcorner 5600000\ncellsize " << cellsize
      << "\nnodata_value -9999\n";
    char buf[32];
    for (int r = 1; r <= size; ++r) {
        std::string line;
        for (int c = 1; c <= size; ++c) {
            const double v = value(r, c);
            std::snprintf(buf, sizeof buf, integer || v < -9000 ? "%.0f " : "%.1f ", v);
            line += buf;
        }
        line.back() = '\n';
        f << line;
    }
}

// The catchment: an ellipse split into three subbasins from west to east.
bool inside(int r, int c) {
    const double x = (c - size / 2.0) / (size * 0.48), y = (r - size / 2.0) / (size * 0.4);
    return x * x + y * y <= 1.0;
}

struct catchment {
    bench_folder folder;
    catchment() {
        write_grid(
            folder.path / "zones.asc", [](int r, int c) { return inside(r, c) ? 1.0 + (3 * (c - 1)) / size : -9999.0; },
            true);
        write_grid(
            folder.path / "dem.asc",
            [](int r, int c) {
                return inside(r, c) ? 400 + 1.2 * c + 0.6 * std::abs(r - size / 2.0) + 20 * std::sin(r * 0.05) : -9999.0;
            },
            false);
        write_grid(
            folder.path / "landuse.asc", [](int r, int c) { return inside(r, c) ? 1.0 + (r / 7 + c / 11) % 4 : -9999.0; },
            true);
        write_grid(
            folder.path / "soil.asc", [](int r, int c) { return inside(r, c) ? 1.0 + (c > size / 2) : -9999.0; }, true);
        const fs::path example = fs::path(__FILE__).parent_path().parent_path() / "examples" / "catchment";
        fs::copy_file(example / "catchment.cntrl", folder.path / "catchment.cntrl");
        fs::create_directory(folder.path / "output");
    }
};

void BM_InitCatchment(benchmark::State& state) {
    catchment area;
    const fs::path saved = fs::current_path();
    fs::current_path(area.folder.path);
    std::ostringstream console;
    diagnostics_log log((area.folder.path / "diag.xml").string(), 0, console);
    std::string program = "vandravcz64", file = "catchment.cntrl";
    char* argv[] = {program.data(), file.data(), nullptr};
    const double before = peak_rss_mib();
    double after_first = 0;
    for (auto _ : state) {
        ModellApplication app(log);
        app.init(log, 2, argv, 1);
        if (after_first == 0) after_first = peak_rss_mib();
        state.PauseTiming();
        app.ClearMemory();
        console.str("");
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(size) * size;
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["init_growth_MiB"] = after_first - before;
    fs::current_path(saved);
}
BENCHMARK(BM_InitCatchment)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
