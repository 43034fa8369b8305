// One snow step on 1000 x 1000 cells through the module, on grids registered
// in the pool, at 1 and 8 threads (the argument, wall clock): the radiation
// and temperature index (method 3) on a daily step, so every cell calls the
// melt twice (night and day), with temperatures about 0 °C so that cells
// snow, rain, melt, refreeze and get rain on snow, and with every statistic
// on: the statistics pass runs in the row loop with per-row zone sums.
// Counters: cells/s and the bytes of grid data a step reads and writes per
// cell, next to the triad a = b + s*c at the same thread count measured in
// the same run (the memory bound).
//
// Bytes per cell: 10 grids read (reference, precipitation, temperature,
// night temperature, wind, radiation correction, solid and liquid storage,
// snow age, snow evaporation); 11 written, 4 of them read first (the
// storages, the age, the precipitation) and 7 not (total, snow, rain,
// outflow, melt only, days, albedo: a read for ownership each): 28
// transfers of 8 bytes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "bench/bench_folder.h"
#include "bench/pool_grids.h"
#include "snow/schneemodellklasse.h"
#include "bench/triad.h"

namespace {

using namespace vandra;

constexpr int size = 1000;
constexpr double snow_bytes = 8.0 * 28;

class grids : public bench::pool_grids {
public:
    grids() : pool_grids(size) {
        add("zonegrid_soilmodel", [](int r, int) { return 1.0 + (r > size / 2); });
        add("[elevation_model]", [](int, int) { return 500.0; });
        add("precipitation", [](int r, int c) { return (r * 3 + c) % 4 == 0 ? 0.0 : 1.5 * ((r + c) % 9); });
        add("temperature", [](int r, int c) { return -3.0 + 0.006 * ((r * 7 + c) % 1000); });
        add("temperature_night", [](int r, int c) { return -5.0 + 0.004 * ((r + c * 3) % 1000); });
        add("wind_speed", [](int, int c) { return 1.0 + 0.002 * c; });
        add("radiation_correction", [](int r, int) { return 0.6 + 0.0008 * r; });
        add("albedo", [](int, int) { return 0.2; });
        add("landuse1", [](int, int) { return 1.0; });
        add("snow_evaporation", [](int, int) { return 0.1; });
    }
};

struct module {
    bench::bench_folder folder;
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    grids g;
    std::vector<int> zone_index{0, 1, 2};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {2, 2, 1, 1, 1}};
    std::unique_ptr<schneemodellklasse> snow;

    module() {
        log = std::make_unique<diagnostics_log>((folder.path / "diag.xml").string(), 1, console);
        const std::string control = (folder.path / "run.ini").string();
        std::ofstream(control) << "[snow_model]\n1 switch\n1440 minutes\n3 method\n1\n0.5\n0\n0.1\n0.5\n2.5\n1.5\n"
                                  "0.3\n0.01\n1\n3\n0.45\n0.85\n"
                                  "rain.grd\n0\nrain.sta 2001\nsnow.grd\n0\nsnow.sta 2001\ndays.grd\n0\ndays.sta 2001\n"
                                  "age.grd\n0\nage.sta 2001\nalbedo.sta 2001\nout.grd\n0\nout.sta 2001\nmelt.grd\n0\n"
                                  "melt.sta 2001\nsolid.grd\n0\nliquid.grd\n0\nstorage.sta 2001\ntotal.grd\n0\n0\n";
        module_setup s = g.setup(control, zone_index, zone_table, 2, 1, 15);
        s.module_name = "snow_model";
        s.default_output_directory = folder.path.string() + "/";
        int error = 0;
        snow = std::make_unique<schneemodellklasse>(error, *log, s);
        if (error != 0) {
            std::cerr << "set-up failed with code " << error << ":\n" << console.str();
            std::abort();
        }
        snow->SetRadiationCorrection(g.rows("radiation_correction"));
        snow->SetPrecipitationSource(false);
    }
    // The cover and the precipitation as at the start, so that every iteration does the same work.
    void refill() {
        double** solid = snow->GetSolidSnowStorage();
        double** liquid = g.pool[g.pool.find_grid("snowstorage_liquid", true)].data;
        double** p = g.rows("precipitation");
        for (int r = 1; r <= size; ++r) {
            for (int c = 1; c <= size; ++c) {
                solid[r][c] = (r + c) % 5 == 0 ? 0.0 : 20.0 + (c % 30);
                liquid[r][c] = (r % 3) * 0.5;
                p[r][c] = (r * 3 + c) % 4 == 0 ? 0.0 : 1.5 * ((r + c) % 9);
            }
        }
    }
};

module& shared_module() {
    static module m;
    return m;
}

void BM_SnowStep(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    module& m = shared_module();
    for (auto _ : state) {
        state.PauseTiming();
        m.refill();
        state.ResumeTiming();
        m.snow->ComputeStep(24, 15, 1, 2001);
    }
    const double cells = static_cast<double>(size) * size * static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["bytes/cell"] = snow_bytes;
}

}  // namespace

BENCHMARK(BM_SnowStep)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(vandra::bench::BM_Triad)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
