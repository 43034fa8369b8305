// Initialising a catchment of 1000 x 1000 cells: the driver's init on the
// example's control file with grids of that size (three subbasins, elevation,
// land use, soil, the soil model's topographic factor and flow times):
// reading and checking the static grids, the derived grids,
// the land-use parameter grids and the wiring of the modules.  Then one time
// step's daily land-use update on the initialised catchment.  Each runs with
// 1, 4 and 8 threads (wall clock) next to the memory-bandwidth bound of the
// machine measured in the same run: the triad a = b + s*c over arrays far
// larger than the cache, at the same thread count.  Counters: cells/s, the
// bytes of grid data written and read per cell, and the time those bytes
// would take at the triad's bandwidth as a fraction of the measured time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <vector>
#include <sys/resource.h>

#include <omp.h>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/modell_application.h"
#include "config/defaultini.h"
#include "bench/triad.h"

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
                return inside(r, c) ? 400 + 1.2 * c + 0.6 * std::abs(r - size / 2.0) + 20 * std::sin(r * 0.05)
                                    : -9999.0;
            },
            false);
        write_grid(
            folder.path / "landuse.asc",
            [](int r, int c) { return inside(r, c) ? 1.0 + (r / 7 + c / 11) % 4 : -9999.0; }, true);
        write_grid(
            folder.path / "soil.asc", [](int r, int c) { return inside(r, c) ? 1.0 + (c > size / 2) : -9999.0; }, true);
        // The soil model's topographic factor and the flow times to the subbasin outlets (seconds).
        write_grid(
            folder.path / "topo_index.asc",
            [](int r, int c) { return inside(r, c) ? 6 + 2 * std::sin(r * 0.03) * std::cos(c * 0.02) : -9999.0; },
            false);
        write_grid(
            folder.path / "flow_times.asc",
            [](int r, int c) { return inside(r, c) ? 60.0 * (std::abs(r - size / 2.0) + c % (size / 3)) : -9999.0; },
            false);
        // The share of the snowfall the wind adds or takes, which the example's snow method reads.
        write_grid(
            folder.path / "deposition_index.asc",
            [](int r, int c) { return inside(r, c) ? 0.2 * std::sin(r * 0.02) * std::cos(c * 0.03) : -9999.0; },
            false);
        const fs::path example = fs::path(__FILE__).parent_path().parent_path() / "examples" / "catchment";
        // The control file and the station files; the grids are the ones written above.
        for (const auto& f : fs::directory_iterator(example)) {
            if (f.path().extension() != ".asc") fs::copy_file(f.path(), folder.path / f.path().filename());
        }
        fs::create_directory(folder.path / "output");
        // The same with the three subbasins as regions of the regressions and
        // a transition distance of 3000 m (120 cells).
        fs::copy_file(folder.path / "zones.asc", folder.path / "regions.asc");
        std::ifstream in(folder.path / "catchment.cntrl");
        std::stringstream text;
        text << in.rdbuf();
        std::string c = text.str();
        const auto replace = [&c](const std::string& from, const std::string& to) {
            const std::size_t at = c.find(from);
            if (at == std::string::npos) std::abort();
            c.replace(at, from.size(), to);
        };
        const std::string grids = "[standard_grids]\n";
        const std::size_t count_at = c.find(grids);
        if (count_at == std::string::npos) std::abort();
        const std::size_t count_end = c.find('\n', count_at + grids.size());
        const int count = std::atoi(c.substr(count_at + grids.size(), count_end - count_at - grids.size()).c_str());
        replace(c.substr(count_at, count_end + 1 - count_at),
                grids + std::to_string(count + 1) +
                    "\nregions.asc regression_regions fillcode = 1 readcode = 1 writecode = 0\n");
        replace("[region_transition_distance]\n1000\n", "[region_transition_distance]\n3000\n");
        std::ofstream(folder.path / "regions.cntrl") << c;
    }
};

// The catchment's files are written once for all benchmarks of the run.
catchment& shared_catchment() {
    static catchment area;
    return area;
}

// Bytes of grid data per cell: each grid of the pool (with its levels) is
// written at least once during the init, most of them read again; counted
// once each, so the figure is a lower bound of what the init touches.
double pool_bytes_per_cell(const grid_pool& pool) {
    double grids = 0;
    for (int k = 1; k <= grid_pool::last_usable; ++k) {
        const grid_entry& e = pool[k];
        if (e.data == nullptr) continue;
        grids += 1 + (e.aux_data != nullptr ? std::max(e.aux_value, 0) : 0);
    }
    return grids * sizeof(double);
}

void report(benchmark::State& state, double seconds_per_iteration, double bytes_per_cell, double triad) {
    const double cells = static_cast<double>(size) * size;
    state.counters["cells_per_s"] = cells / seconds_per_iteration;
    state.counters["bytes_per_cell"] = bytes_per_cell;
    state.counters["triad_GB_per_s"] = triad / 1e9;
    // 1 would be a run limited by memory bandwidth alone.
    state.counters["bound_fraction"] = cells * bytes_per_cell / triad / seconds_per_iteration;
}

void init_catchment(benchmark::State& state, const char* control) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    catchment& area = shared_catchment();
    const fs::path saved = fs::current_path();
    fs::current_path(area.folder.path);
    std::ostringstream console;
    diagnostics_log log((area.folder.path / "diag.xml").string(), 0, console);
    std::string program = "vandravcz64", file = control;
    char* argv[] = {program.data(), file.data(), nullptr};
    const double before = peak_rss_mib();
    double after_first = 0;
    double bytes_per_cell = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ModellApplication app(log);
        app.init(log, 2, argv, 1);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        if (after_first == 0) after_first = peak_rss_mib();
        bytes_per_cell = pool_bytes_per_cell(*app.pool);
        app.ClearMemory();
        console.str("");
        state.ResumeTiming();
    }
    // After the inits, so that the first one's memory growth is its own.
    const double triad = bench::triad_bandwidth();
    report(state, seconds / static_cast<double>(state.iterations()), bytes_per_cell, triad);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["init_growth_MiB"] = after_first - before;
    fs::current_path(saved);
}
void BM_InitCatchment(benchmark::State& state) { init_catchment(state, "catchment.cntrl"); }
BENCHMARK(BM_InitCatchment)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Three regions with a transition distance of 3000 m.
void BM_InitCatchmentRegions(benchmark::State& state) { init_catchment(state, "regions.cntrl"); }
BENCHMARK(BM_InitCatchmentRegions)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One time step's daily land-use update (the end of the start day) on the
// initialised catchment: every land-use parameter of every cell and layer
// evaluated for the day, then the vegetation-period count.
void BM_DailyLanduseUpdate(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const double triad = bench::triad_bandwidth();
    catchment& area = shared_catchment();
    const fs::path saved = fs::current_path();
    fs::current_path(area.folder.path);
    std::ostringstream console;
    diagnostics_log log((area.folder.path / "diag.xml").string(), 0, console);
    std::string program = "vandravcz64", file = "catchment.cntrl";
    char* argv[] = {program.data(), file.data(), nullptr};
    {
        ModellApplication app(log);
        app.init(log, 2, argv, 1);
        defaultini& d = *app.configuration;
        const int layers = std::max(d.landuseLayerCount, 1);
        double seconds = 0;
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            d.updateLandUseParameters(24, d.startDay, d.startMonth, d.startYear, 1440, {});
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        // Per cell and layer the nine parameter grids are read and written;
        // the zone, elevation and land-use grids are read and the two single
        // grids of the first layer written.
        const double bytes_per_cell = (layers * 9.0 * 2 + 3 + 2) * sizeof(double);
        report(state, seconds / static_cast<double>(state.iterations()), bytes_per_cell, triad);
        app.ClearMemory();
    }
    console.str("");
    fs::current_path(saved);
}
BENCHMARK(BM_DailyLanduseUpdate)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(vandra::bench::BM_Triad)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
