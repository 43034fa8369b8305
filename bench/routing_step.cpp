// The routing of 1000 subbasins through 10,000 steps: a binary tree (the
// subbasin k flows into k / 2), 500 routing elements with 999 channels of 2
// sub-channels at most, daily steps in 24 sub-intervals, the statistic off.
// The routing runs on one thread whatever the thread count; the argument
// only sets the thread count of the triad measured beside it.
//
// Counters: steps/s, channels routed per second, the bytes a channel touches
// per step (its delay line of up to 50 positions, its input and output
// series of 24 values and its storage outflows, read and written: about
// 2 * (50 + 3 * 24) doubles) and the triad bandwidth at the same thread count.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "bench/bench_folder.h"
#include "routing/abflussmodellklasse.h"
#include "bench/triad.h"

namespace {

using namespace vandra;

constexpr int subbasins = 1000;
constexpr int steps = 10000;
constexpr double bytes_per_channel = 2 * (50 + 3 * 24) * 8;

// Subbasins upstream of k, k included.
int upstream(int k) { return k > subbasins ? 0 : 1 + upstream(2 * k) + upstream(2 * k + 1); }

struct routed_network {
    bench::bench_folder folder;
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    std::unique_ptr<memory_handling> memory;
    grid_pool pool;
    output_file_table files;
    matrix_2d zones, runoff;
    zone_records soil_zones;
    std::vector<int> soil_index;
    row_extent_table extent{{0, 0}, {1, 1}};
    std::unique_ptr<abflussmodellklasse> routing;
    int channels = 0;

    routed_network() {
        log = std::make_unique<diagnostics_log>((folder.path / "diag.xml").string(), 1, console);
        memory = std::make_unique<memory_handling>(*log, "bench");
        zones = memory->matrix(1, 1, 1, 1, 1);
        zones[1][1] = 1;
        pool[1].name = "zones";
        pool[1].data = zones.rows();
        runoff = memory->matrix(0, 1, 0, subbasins, 2);
        // 1 km2 each.
        soil_zones.assign(subbasins + 1, zone_record{});
        soil_zones[0] = {0, 0, 1, static_cast<double>(subbasins), 0};
        soil_index.assign(subbasins + 1, 0);
        for (int k = 1; k <= subbasins; ++k) {
            soil_zones[static_cast<std::size_t>(k)] = {1, 1, static_cast<double>(k), 1.0 / subbasins, 1};
            soil_index[static_cast<std::size_t>(k)] = k;
        }

        std::ostringstream descriptions;
        for (int k = subbasins / 2; k >= 1; --k) {
            descriptions << "TG " << k << " (AE=" << upstream(k) << ", AErel=1)\n";
            for (int t : {2 * k, 2 * k + 1}) {
                if (t > subbasins) continue;
                descriptions << "OL " << t << " (kh=" << 2 + t % 5 << ", kv=24, Bm=4, Bf=40, Tm=1, Mm=30, Mf=10, I=0.005, L="
                             << 3000 + 50 * (t % 40) << ", AE=" << upstream(t) << ")\n";
                ++channels;
            }
        }
        const std::string control = (folder.path / "run.cntrl").string();
        std::ofstream f(control);
        f << "[routing_model]\n1\n1440\n1 1000 20 24\nqstat.sta 0\nnone\n0\n0\n" << descriptions.str()
          << "end\n[output_interval]\n1\n1\n0\n";
        f.close();

        module_setup s;
        s.module_name = "routing_model";
        s.control_file_name = control;
        s.pool = &pool;
        s.zone_index = &soil_index;
        s.zone_table = &soil_zones;
        s.zone_count = subbasins;
        s.max_zone_id = subbasins;
        s.ncols = s.nrows = 1;
        s.first_row = s.last_row = 1;
        s.cellsize = 1000;
        s.nodata = -9999;
        s.row_extent = &extent;
        s.output_files = &files;
        s.output_file_count = output_file_table::capacity;
        s.default_output_directory = folder.path.string() + "/";
        s.start_year = 2001;
        s.start_month = s.start_day = 1;
        soil_model_values v{&soil_zones, &soil_index, subbasins, subbasins, 0, ""};
        // The channel tables go to the working folder.
        const auto here = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
        int error = 0;
        routing = std::make_unique<abflussmodellklasse>(error, *log, s, v);
        if (error != 0) std::abort();
        for (int k = 1; k <= subbasins; ++k) runoff[0][k] = 0.5;
        routing->BindSubbasinRunoff(runoff.rows());
        routing->InitialiseRouting();
        std::filesystem::current_path(here);
    }
};

void BM_RoutingStep(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const double triad = bench::triad_bandwidth();
    routed_network net;
    std::int64_t step = 0;
    for (auto _ : state) {
        // Storms that move through the network, and dry days.
        const double storm = step % 40 < 5 ? 30.0 : 0.2;
        for (int k = 1; k <= subbasins; ++k) net.runoff[0][k] = storm * (1 + 0.5 * std::sin(0.01 * k + 0.3 * step));
        net.routing->ComputeStep(24, 1 + step % 28, 1, 2001);
        ++step;
        benchmark::ClobberMemory();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["steps_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["channels_per_s"] = benchmark::Counter(n * net.channels, benchmark::Counter::kIsRate);
    state.counters["bytes_per_channel"] = bytes_per_channel;
    state.counters["triad_GB_per_s"] = triad / 1e9;
    state.counters["bound_fraction"] =
        benchmark::Counter(n * net.channels * bytes_per_channel / triad, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RoutingStep)->Arg(1)->Arg(8)->Iterations(steps)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
