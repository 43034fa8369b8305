// One soil step on 1000 x 1000 cells in two subbasins (statistics off: the step alone; flow
// times of up to four steps, rain on every cell), at 1 and 8 threads (the
// argument).  Counters: cells/s, the bytes of grid data a cell touches, the
// triad bandwidth of the machine at the same thread count measured in the
// same run, and the fraction of that bound the step reaches.
//
// Bytes per cell: 18 grids read (reference and zone grid, "RelCellArea",
// flow time, input water, the seven state grids, usable field capacity,
// conductivity, topographic term, root depth, soil type, peak flow) and 11
// written (the seven state grids, deficit, interflow, direct runoff, peak
// flow), 3 of them (deficit, interflow, direct runoff) not read first, so
// their write costs a read for ownership: 32 transfers of 8 bytes.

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
#include "config/configuration_settings.h"
#include "vertical/infiltrationsmodellklasse.h"
#include "bench/triad.h"

namespace {

using namespace vandra;

constexpr int size = 1000;
constexpr double bytes_per_cell = 32 * 8;

struct soil_area {
    bench::bench_folder folder;
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    std::unique_ptr<memory_handling> memory;
    grid_pool pool;
    output_file_table files;
    std::vector<matrix_2d> grids;
    std::vector<soil_entry> soil_table;
    configuration_settings settings;
    zone_records base_zones{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    std::vector<int> base_index{0, 1};
    row_extent_table extent;
    std::unique_ptr<infiltrationsmodellklasse> model;

    template <class F>
    double** add(const char* name, F value) {
        grids.push_back(memory->matrix(1, size, 1, size, size));
        double** g = grids.back().rows();
        for (int r = 1; r <= size; ++r)
            for (int c = 1; c <= size; ++c) g[r][c] = value(r, c);
        const int k = pool.free_entry();
        pool[k].name = name;
        pool[k].data = g;
        pool[k].file_name = std::string(name) + ".asc";
        return g;
    }

    soil_area() {
        log = std::make_unique<diagnostics_log>((folder.path / "diag.xml").string(), 1, console);
        memory = std::make_unique<memory_handling>(*log, "bench");
        add("zones", [](int, int) { return 1.0; });
        add("RelCellArea", [](int r, int c) { return 0.9 + 0.1 * ((r + c) % 3); });
        add("zonegrid_soilmodel", [](int, int c) { return c <= size / 2 ? 1.0 : 2.0; });
        add("hydraulic_conductivity", [](int r, int c) { return 1e-6 * (1 + (r + c) % 5); });
        add("topographic_faktor", [](int r, int c) { return 8 + 2 * std::sin(r * 0.01) * std::cos(c * 0.013); });
        add("soil_storage", [](int, int) { return 0.6; });
        add("available_soil_moisture", [](int r, int) { return 80.0 + (r % 40); });
        add("root_depth1", [](int, int c) { return 0.3 + 0.001 * (c % 500); });
        add("soil_types", [](int, int) { return 1.0; });
        add("flow_times", [](int r, int c) { return 86400.0 * 4 * ((r + c) % 1000) / 1000.0; });
        add("precipitation", [](int r, int c) { return 3.0 + (r * c) % 11; });
        soil_table.assign(2, soil_entry{});
        soil_table[1].capacityDifference = 0.13;
        settings.soilTable = &soil_table;
        extent.assign(size + 1, {1, size});

        const std::string control = (folder.path / "run.cntrl").string();
        std::ofstream f(control);
        f << "[soil_model]\n1\n1440\n1\n";
        for (int k = 0; k < 8; ++k) f << "grid" << k << ".asc\n0\n";
        f << "peak.asc\n";
        for (int k = 0; k < 9; ++k) f << "stat" << k << ".sta 0\n";  // off
        f << "1 2\n0.02 0.02\n2e-7 2e-7\n0.05 0.05\n24 24\n20 20\n48 48\n500 500\n0.001 0.001\n0 0\n2 2\n"
             "0.3 0.3\n5 5\n0.5 0.5\n0.3 0.3\n0\nstate.ftz\n[infiltration_model]\n0\n";
        f.close();

        module_setup s;
        s.module_name = "infiltration_model";
        s.control_file_name = control;
        s.pool = &pool;
        s.zone_index = &base_index;
        s.zone_table = &base_zones;
        s.zone_count = 1;
        s.max_zone_id = 1;
        s.ncols = s.nrows = size;
        s.first_row = 1;
        s.last_row = size;
        s.cellsize = 100;
        s.nodata = -9999;
        s.row_extent = &extent;
        s.configuration = &settings;
        s.output_files = &files;
        s.output_file_count = output_file_table::capacity;
        s.default_output_directory = folder.path.string() + "/";
        s.start_year = 2001;
        s.start_month = s.start_day = 1;
        // The flow-time distribution goes to "modell.log" in the working folder.
        const auto here = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
        int error = 0;
        model = std::make_unique<infiltrationsmodellklasse>(error, *log, s);
        std::filesystem::current_path(here);
        if (error != 0) std::abort();
        model->SetWaterInputSource(false);
    }
};

soil_area& shared_area() {
    static soil_area a;
    return a;
}

void BM_SoilStep(benchmark::State& state) {
    omp_set_num_threads(static_cast<int>(state.range(0)));
    soil_area& a = shared_area();
    const double triad = bench::triad_bandwidth();
    std::int64_t day = 1;
    for (auto _ : state) {
        a.model->ComputeStep(24, day, 1, 2001);
        day = day % 28 + 1;
        benchmark::ClobberMemory();
    }
    const double cells = static_cast<double>(size) * size * static_cast<double>(state.iterations());
    state.counters["cells_per_s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["bytes_per_cell"] = bytes_per_cell;
    state.counters["triad_GB_per_s"] = triad / 1e9;
    // 1 would be a step limited by memory bandwidth alone.
    state.counters["bound_fraction"] =
        benchmark::Counter(cells * bytes_per_cell / triad, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SoilStep)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
