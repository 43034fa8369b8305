// Reading and writing a 2000 x 2000 grid in each file format; the byte rate
// is that of the file over wall-clock time (bytes_per_second column, in
// binary units: "M/s" is MiB/s), since the disk's time counts as well.
// BM_read_grid_checked reads with the nodata check of fill mode 1 (reference
// grid everywhere): without holes, and with one hole in every 400 cells
// (10,000 holes, each a line in the model log).  BM_read_raw reads the same
// bytes of the double-precision file with plain fread into one block: the
// floor any reader of these files has (new_block:1 with a new block each
// time, whose pages the system must first supply, as for every new grid).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/diagnostics_log.h"
#include "bench/bench_folder.h"
#include "app/grid_pool.h"
#include "core/grid_reader.h"
#include "core/grid_writer.h"
#include "core/modelobject.h"

namespace {

using namespace vandra;
namespace fs = std::filesystem;

constexpr int size = 2000;

using bench::bench_folder;

struct bench_setup {
    bench_folder folder;
    diagnostics_log log{(folder.path / "diag.xml").string(), 0};
    grid_pool pool;
    modelobject obj{log, "", false, false, "", "", &pool, nullptr, nullptr, nullptr};
    matrix_2d grid;

    bench_setup() {
        obj.set_name("bench");
        obj.ncols = obj.nrows = size;
        obj.xllcorner = 3456789.5;
        obj.yllcorner = 5301234.25;
        obj.cellsize = 25;
        obj.nodata = -9999;
        obj.first_row = 1;
        obj.last_row = size;
        obj.row_extent.assign(size + 1, {1, size});
        grid = obj.matrix(1, size, 1, size, size);
        for (int r = 1; r <= size; ++r) {
            for (int c = 1; c <= size; ++c) grid[r][c] = 100.0 + (r * 7 + c * 13) % 1000 * 0.125;
        }
    }
    // The same grid with every 400th cell nodata.
    matrix_2d holes;
    void make_holes() {
        if (!holes.empty()) return;
        holes = obj.matrix(1, size, 1, size, size);
        for (int r = 1; r <= size; ++r) {
            for (int c = 1; c <= size; ++c) holes[r][c] = (r % 20 == 0 && c % 20 == 0) ? -9999 : grid[r][c];
        }
        pool[1].name = "zone";
        pool[1].data = grid.rows();
    }
    std::string name(int format) const { return (folder.path / ("grid" + std::to_string(format))).string(); }
};

bench_setup& setup() {
    static bench_setup s;
    return s;
}

// 0 ASCII, 1 single precision, 2 double precision.
void write_args(benchmark::State& state, bool& ascii, bool& dbl) {
    ascii = state.range(0) == 0;
    dbl = state.range(0) == 2;
}

void BM_write_grid(benchmark::State& state) {
    bench_setup& s = setup();
    bool ascii = false, dbl = false;
    write_args(state, ascii, dbl);
    for (auto _ : state) write_grid(s.obj, s.name(static_cast<int>(state.range(0))), s.grid.rows(), ascii, dbl);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(s.name(static_cast<int>(state.range(0))))));
}

void BM_read_grid(benchmark::State& state) {
    bench_setup& s = setup();
    bool ascii = false, dbl = false;
    write_args(state, ascii, dbl);
    const std::string name = s.name(static_cast<int>(state.range(0)));
    write_grid(s.obj, name, s.grid.rows(), ascii, dbl);
    for (auto _ : state) {
        matrix_2d m;
        read_grid(s.obj, name, m, 0, true, false, 0, false, true, 0, false);
        benchmark::DoNotOptimize(m[size][size]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(name)));
}

// range(0): format; range(1): 0 without holes, 1 with 10,000 holes.
void BM_read_grid_checked(benchmark::State& state) {
    bench_setup& s = setup();
    s.make_holes();
    bool ascii = false, dbl = false;
    write_args(state, ascii, dbl);
    const std::string name = s.name(static_cast<int>(state.range(0))) + (state.range(1) != 0 ? "_holes" : "_full");
    write_grid(s.obj, name, (state.range(1) != 0 ? s.holes : s.grid).rows(), ascii, dbl);
    const fs::path cwd = fs::current_path();
    fs::current_path(s.folder.path);  // the model log goes to the working folder
    for (auto _ : state) {
        matrix_2d m;
        read_grid(s.obj, name, m, 1, true, false, 0, true, true, 0, false);
        benchmark::DoNotOptimize(m[size][size]);
    }
    fs::current_path(cwd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(name)));
}

// range(0): 0 reads into the same block each time, 1 into a block allocated
// for the read (its pages are touched for the first time, as a new grid's are).
void BM_read_raw(benchmark::State& state) {
    bench_setup& s = setup();
    const std::string name = s.name(2);
    write_grid(s.obj, name, s.grid.rows(), false, true);
    const std::size_t bytes = static_cast<std::size_t>(fs::file_size(name));
    std::unique_ptr<char[]> block(new char[bytes]);
    for (auto _ : state) {
        if (state.range(0) != 0) block.reset(new char[bytes]);
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (f == nullptr || std::fread(block.get(), 1, bytes, f) != bytes) state.SkipWithError("read failed");
        if (f != nullptr) std::fclose(f);
        benchmark::DoNotOptimize(block[bytes - 1]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_write_grid)->ArgName("format")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_grid)->ArgName("format")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_grid_checked)
    ->ArgNames({"format", "holes"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_raw)->ArgName("new_block")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
