// The interception step and the real evapotranspiration step on 1000 x 1000
// cells, each through its module on grids registered in the pool, at 1 and 8
// threads (the argument, wall clock): one vegetation layer, statistics off
// (the cell loop alone), rain and a dry soil on part of the area so that
// every branch of the cells is taken.  Counters: cells/s and the bytes of
// grid data a step reads and writes per cell, next to the triad a = b + s*c
// at the same thread count measured in the same run (the memory bound).
//
// Bytes per cell.  Interception: 8 grids read (reference, input water,
// storage, land use, leaf area, cover, potential transpiration and
// interception evaporation), 8 written (storage, evaporation and throughfall
// of layers 1 and 0, both potential transpirations), 6 of them not read first
// (a read for ownership each): 22 transfers of 8 bytes.  Real step: 8 read
// (reference, land use, potential transpiration, soil storage, usable field
// capacity, potential soil evaporation, snow and interception evaporation),
// 4 written (soil storage; real transpiration of layers 1 and 0 and the soil
// evaporation, not read first): 15 transfers.

#include <benchmark/benchmark.h>

#include <cmath>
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
#include "config/configuration_settings.h"
#include "vertical/interzeptionsmodellklasse.h"
#include "vertical/verdunstungsmodellklasse.h"
#include "bench/triad.h"

namespace {

using namespace vandra;

constexpr int size = 1000;
constexpr double interception_bytes = 8.0 * 22;
constexpr double real_et_bytes = 8.0 * 15;

class grids : public bench::pool_grids {
public:
    grids() : pool_grids(size) {
        add("zonegrid_soilmodel", [](int, int) { return 1.0; });
        add("[elevation_model]", [](int, int) { return 500.0; });
        add("temperature", [](int, int) { return 12.0; });
        add("temperature_night", [](int, int) { return 8.0; });
        add("global_radiation", [](int, int) { return 300.0; });
        add("air_humidity", [](int, int) { return 0.6; });
        add("wind_speed", [](int, int) { return 2.0; });
        add("albedo", [](int, int) { return 0.2; });
        add("landuse1", [](int r, int c) { return 1.0 + (r + c) % 3; });
        add("leaf_area_index1", [](int r, int) { return 1.0 + (r % 7); });
        add("root_depth1", [](int, int) { return 1.0; });
        add("vegetation_coverage_degree1", [](int, int c) { return 0.5 + 0.0004 * c; });
        add("SurfaceCanopyResistance1", [](int, int) { return 60.0; });
        add("SurfaceIntercepResistance1", [](int, int) { return 0.0; });
        add("RoughnessLength1", [](int, int) { return 0.1; });
        add("SurfaceEvaporationResistance", [](int, int) { return 150.0; });
        add("precipitation", [](int r, int c) { return (r * 3 + c) % 4 == 0 ? 0.0 : 0.5 * ((r + c) % 9); });
        add("soil_storage", [](int r, int) { return 0.2 + 0.0007 * r; });
        add("available_soil_moisture", [](int, int c) { return 60.0 + (c % 80); });
    }
};

struct modules {
    bench::bench_folder folder;
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    grids g;
    std::vector<int> zone_index{0, 1};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    std::vector<landuse_entry> table = std::vector<landuse_entry>(4);
    configuration_settings settings;
    std::unique_ptr<verdunstungsmodellklasse> et;
    std::unique_ptr<interzeptionsmodellklasse> interception;

    modules() {
        log = std::make_unique<diagnostics_log>((folder.path / "diag.xml").string(), 1, console);
        const std::string control = (folder.path / "run.ini").string();
        std::ofstream(control)
            << "[evapotranspiration]\n1 switch\n1440 minutes\n1 method\n"
               "1 1 1 1 1 1 1 1 1 1 1 1\n0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2\n1.0\n"
               "etp.grd\n0\netp.stat 0\netr.grd\n0\netr.stat 0\nev.grd\n0\nev.stat 0\ner.grd\n0\ner.stat 0\n"
               "se.grd\n0\nse.stat 0\neip.grd\n0\neip.stat 0\nrgex.stat 0\n0.23 1.77 -2.28 1.28\n"
               "0.072 -0.808 1.749 -0.239\n0.5 0.1\n1000\n4 5 6 7 8 9 10 9 8 7 6 5\n0.6 0.1\n\n"
               "[interception_model]\n1 switch\n1440 minutes\n2 method\ntf.grd\n0\ntf.stat 0\nei.grd\n0\nei.stat 0\n"
               "si.grd\n0\nsi.stat 0\n0.3 h\n0 read\n";
        table[1].IntercepCap = 0.2;
        settings.landuseTable = &table;
        module_setup s = g.setup(control, zone_index, zone_table, 1, 6, 15);
        s.configuration = &settings;
        int error = 0;
        s.module_name = "evapotranspiration";
        et = std::make_unique<verdunstungsmodellklasse>(error, *log, s);
        if (error != 0) fail(error);
        et->TakeSoilGrids();
        s.module_name = "interception_model";
        interception = std::make_unique<interzeptionsmodellklasse>(error, *log, s);
        if (error != 0) fail(error);
        et->PotentialStep(24, 15, 6, 2001);
    }
    [[noreturn]] void fail(int error) {
        std::cerr << "set-up failed with code " << error << ":\n" << console.str();
        std::abort();
    }
    // The potentials and the soil as at the start, so that every iteration does the same work.
    void refill() {
        double** etp = g.pool[g.pool.find_grid("pot_transpiration1", true)].data;
        double** soil = g.rows("soil_storage");
        for (int r = 1; r <= size; ++r) {
            for (int c = 1; c <= size; ++c) {
                etp[r][c] = 2.0 + 0.001 * (c % 100);
                soil[r][c] = 0.2 + 0.0007 * r;
            }
        }
    }
};

modules& shared_modules() {
    static modules m;
    return m;
}

void report(benchmark::State& state, double bytes) {
    const double cells = static_cast<double>(size) * size * static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["bytes/cell"] = bytes;
}

void BM_Interception(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    modules& m = shared_modules();
    for (auto _ : state) {
        state.PauseTiming();
        m.refill();
        state.ResumeTiming();
        m.interception->ComputeStep(24, 15, 6, 2001);
    }
    report(state, interception_bytes);
}

void BM_RealEvapotranspiration(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    modules& m = shared_modules();
    for (auto _ : state) {
        state.PauseTiming();
        m.refill();
        state.ResumeTiming();
        m.et->RealStep(24, 15, 6, 2001);
    }
    report(state, real_et_bytes);
}

}  // namespace

BENCHMARK(BM_Interception)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealEvapotranspiration)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(vandra::bench::BM_Triad)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
