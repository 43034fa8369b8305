// Radiation correction with shading and Penman-Monteith potential
// evapotranspiration on 1000 x 1000 cells: each module's hourly step alone
// and the two together, through the modules themselves on grids registered in
// the pool, at 1 and 8 threads (the argument, wall clock).  The radiation
// step is one sub-interval: the shadow sweep over the whole grid (its rays in
// parallel) and the correction loop; the evapotranspiration step is one
// layer by day.  Counters: cells/s and the bytes of grid data each step reads
// and writes per cell, next to the triad a = b + s*c at the same thread count
// measured in the same run (the memory bound of the machine).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <fstream>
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
#include "vertical/expokorrklasse.h"
#include "vertical/verdunstungsmodellklasse.h"
#include "bench/triad.h"

namespace {

using namespace vandra;

constexpr int size = 1000;

// Grid data read and written per cell by one step, in bytes (doubles).
constexpr double radiation_bytes = 8.0 * (3 /*sweep: zones, elevation, shadow*/ +
                                          6 /*zones, shadow, aspect, slope; factor and Ieff written*/);
constexpr double et_bytes = 8.0 * 24;
// Per statistic and cell the zone (reference grid) and the value; seven
// statistics: two layers of two grids and three single grids.
constexpr double statistics_bytes = 8.0 * 2 * 7;

class grids : public bench::pool_grids {
public:
    grids() : pool_grids(size) {
        add("zonegrid_soilmodel", [](int, int) { return 1.0; });
        add("[elevation_model]", [](int r, int c) {
            return 800.0 + 400.0 * std::sin(r * 0.013) * std::cos(c * 0.011) + 150.0 * std::sin(c * 0.05);
        });
        add("slope_angle", [](int r, int c) { return 20.0 + 15.0 * std::sin(r * 0.03 + c * 0.02); });
        add("slope_aspect", [](int r, int c) { return std::fmod(r * 0.7 + c * 1.3, 360.0); });
        add("temperature", [](int r, int) { return 12.0 + 0.002 * r; });
        add("global_radiation", [](int, int c) { return 300.0 + 0.2 * c; });
        add("air_humidity", [](int, int) { return 0.6; });
        add("wind_speed", [](int r, int) { return 1.0 + 0.002 * r; });
        add("albedo", [](int, int) { return 0.2; });
        add("landuse1", [](int, int) { return 5.0; });
        add("leaf_area_index1", [](int, int) { return 3.0; });
        add("root_depth1", [](int, int) { return 1.0; });
        add("vegetation_coverage_degree1", [](int, int) { return 0.9; });
        add("SurfaceCanopyResistance1", [](int, int) { return 60.0; });
        add("SurfaceIntercepResistance1", [](int, int) { return 0.0; });
        add("RoughnessLength1", [](int, int) { return 0.1; });
        add("SurfaceEvaporationResistance", [](int, int) { return 150.0; });
    }
};

struct modules {
    bench::bench_folder folder;
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    grids g;
    std::vector<int> zone_index{0, 1};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    std::unique_ptr<expokorrklasse> radiation;
    std::unique_ptr<verdunstungsmodellklasse> et;
    // The same with the statistics of the potential step on, in its own
    // control file (the step's zone sums run after the cell loop).
    std::unique_ptr<verdunstungsmodellklasse> et_statistics;

    // The evapotranspiration section; statistic code 0 is off, 1001 a line every step.
    std::string evapotranspiration_section(int code) const {
        auto stat = [&](const char* name) { return (folder.path / name).string() + " " + std::to_string(code); };
        return "[evapotranspiration]\n1 switch\n60 minutes\n1 method\n"
               "1 1 1 1 1 1 1 1 1 1 1 1\n0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2\n1.0\n"
               "etp.grd\n0\n" + stat("etp.stat") + "\netr.grd\n0\netr.stat 0\nev.grd\n0\n" + stat("ev.stat") +
               "\ner.grd\n0\ner.stat 0\nse.grd\n0\nse.stat 0\neip.grd\n0\n" + stat("eip.stat") + "\n" +
               stat("rgex.stat") + "\n0.23 1.77 -2.28 1.28\n0.072 -0.808 1.749 -0.239\n0.5 0.1\n1000\n"
               "4 5 6 7 8 9 10 9 8 7 6 5\n0.6 0.1\n" + stat("cloudiness.stat") + "\n";
    }

    modules() {
        log = std::make_unique<diagnostics_log>((folder.path / "diag.xml").string(), 1, console);
        const std::string control = (folder.path / "run.ini").string();
        std::ofstream(control)
            << "[radiation_correction]\n1 switch\n60 minutes\n1 method\ntk.asc\n0\n2.0\nex.asc\n0\nsh.asc\n0\n"
               "1 recompute\n1 splittings\n"
            << evapotranspiration_section(0);
        const std::string with_statistics = (folder.path / "statistics.ini").string();
        std::ofstream(with_statistics) << evapotranspiration_section(1001);
        module_setup s = g.setup(control, zone_index, zone_table, 1, 6, 15);
        int error = 0;
        s.module_name = "radiation_correction";
        radiation = std::make_unique<expokorrklasse>(error, *log, s);
        if (error != 0) std::abort();
        s.module_name = "evapotranspiration";
        et = std::make_unique<verdunstungsmodellklasse>(error, *log, s);
        if (error != 0) std::abort();
        et->SetRadiationCorrection(radiation->GetCorrectionGrid());
        s.control_file_name = with_statistics;
        et_statistics = std::make_unique<verdunstungsmodellklasse>(error, *log, s);
        if (error != 0) std::abort();
        et_statistics->SetRadiationCorrection(radiation->GetCorrectionGrid());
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

// 9 h: the sun in the south-east at about 45 degrees, so the sweep runs diagonally.
void BM_RadiationCorrection(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    modules& m = shared_modules();
    for (auto _ : state) m.radiation->ComputeStep(9, 15, 6, 2001);
    report(state, radiation_bytes);
}

void BM_PenmanMonteith(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    modules& m = shared_modules();
    for (auto _ : state) m.et->PotentialStep(9, 15, 6, 2001);
    report(state, et_bytes);
}

// As above with five statistics (both layers of the potential transpiration,
// of the interception evaporation, the soil evaporation, the corrected
// radiation and the cloudiness) summed over the zones after the cell loop.
void BM_PenmanMonteithWithStatistics(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    modules& m = shared_modules();
    for (auto _ : state) m.et_statistics->PotentialStep(9, 15, 6, 2001);
    report(state, et_bytes + statistics_bytes);
}

void BM_RadiationAndPenmanMonteith(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    modules& m = shared_modules();
    for (auto _ : state) {
        m.radiation->ComputeStep(9, 15, 6, 2001);
        m.et->PotentialStep(9, 15, 6, 2001);
    }
    report(state, radiation_bytes + et_bytes);
}

}  // namespace

BENCHMARK(BM_RadiationCorrection)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenmanMonteith)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenmanMonteithWithStatistics)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadiationAndPenmanMonteith)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(vandra::bench::BM_Triad)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
