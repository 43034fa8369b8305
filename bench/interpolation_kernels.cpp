// One interpolation step on 1000 x 1000 cells with 50 stations: inverse
// distance weighting alone, and the elevation regression fitted to the
// stations of the step combined with inverse distance, through the model's
// parallel row loop.  Run at 1 and 8 threads (the argument); the counters give
// cells/s and cell-station pairs/s.  The triad next to them is the memory
// bound of the machine at the same thread count, measured in the same run;
// the kernels touch 8 bytes per cell of result (plus the coordinate and
// elevation reads of 24), so they are bound by the arithmetic, not by memory.
//
// On a regular network of 7 x 7 stations: the bilinear step between the four
// corner stations chosen once per cell (40 bytes per cell: coordinates,
// corners, result), and the spline step of the station mesh, which fits and
// evaluates the splines on the calling thread (the "threads" argument only
// sets the team it would have) and copies the lattice onto the grid (32 bytes
// per cell: coordinates, mask, result).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <sstream>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "app/diagnostics_log.h"
#include "bench/bench_folder.h"
#include "core/parallel_rows.h"
#include "core/splines.h"
#include "meteo/altitude_regression.h"
#include "meteo/bilinear.h"
#include "meteo/elevation_regression.h"
#include "meteo/idw.h"
#include "bench/triad.h"

namespace {

using namespace vandra;

constexpr int size = 1000;
constexpr int station_count = 50;
constexpr double cellsize = 25, nodata = 9999, grid_nodata = -9999;

struct area {
    std::vector<double> x, y, z;                 // per cell
    std::vector<double> sv, sz, sx, sy;          // per station
    std::vector<double> result;
    area() : x(size * size), y(size * size), z(size * size), result(size * size) {
        for (int r = 0; r < size; ++r) {
            for (int c = 0; c < size; ++c) {
                const auto k = static_cast<std::size_t>(r) * size + static_cast<std::size_t>(c);
                x[k] = 3500000 + (c + 0.5) * cellsize;
                y[k] = 5600000 + (size - r - 0.5) * cellsize;
                z[k] = 400 + 1.2 * c + 0.6 * std::abs(r - size / 2.0) + 20 * std::sin(r * 0.05);
            }
        }
        // Stations spread over the area on a scrambled lattice.
        for (int s = 0; s < station_count; ++s) {
            const double u = std::fmod(s * 0.6180339887, 1.0), v = std::fmod(s * 0.7548776662 + 0.1, 1.0);
            sx.push_back(3500000 + u * size * cellsize);
            sy.push_back(5600000 + v * size * cellsize);
            sz.push_back(400 + 1500 * std::fmod(s * 0.41421356, 1.0));
            sv.push_back(12 - 0.0055 * sz.back() + std::sin(s * 1.7));
        }
    }
    station_view stations() const { return {sv, sz, sx, sy}; }
};

area& shared_area() {
    static area a;
    return a;
}

void set_threads(benchmark::State& state) {
#ifdef _OPENMP
    omp_set_num_threads(static_cast<int>(state.range(0)));
#else
    (void)state;
#endif
}

void report(benchmark::State& state) {
    const double cells = static_cast<double>(size) * size * static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["pairs/s"] = benchmark::Counter(cells * station_count, benchmark::Counter::kIsRate);
}

void BM_IdwStep(benchmark::State& state) {
    set_threads(state);
    area& a = shared_area();
    const station_view st = a.stations();
    const idw_settings w = make_idw_settings(2.0, 1e10);
    for (auto _ : state) {
        for_each_row(nullptr, {0, size - 1, size}, [&](int r) {
            const auto row = static_cast<std::size_t>(r) * size;
            for (std::size_t k = row; k < row + size; ++k) a.result[k] = idw_value(st, nodata, w, a.x[k], a.y[k]);
        });
        benchmark::DoNotOptimize(a.result.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_RegressionIdwStep(benchmark::State& state) {
    set_threads(state);
    area& a = shared_area();
    const station_view st = a.stations();
    const idw_settings w = make_idw_settings(2.0, 1e10);
    const elevation_regression_settings es{1000, 1800, 100, 0, 50, -9999};
    for (auto _ : state) {
        const regression_coefficients set = fit_elevation_regression(st, nodata, es).set;
        for_each_row(nullptr, {0, size - 1, size}, [&](int r) {
            const auto row = static_cast<std::size_t>(r) * size;
            for (std::size_t k = row; k < row + size; ++k) {
                const double reg = regression_value(set, nodata, grid_nodata, a.x[k], a.y[k], a.z[k]);
                const double d = idw_value(st, nodata, w, a.x[k], a.y[k]);
                a.result[k] = regression_idw_value(set, nodata, 0.5, reg, d);
            }
        });
        benchmark::DoNotOptimize(a.result.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

// The regular network: 7 columns and 7 rows of stations over the area, row by row from the south.
constexpr int lattice = 7;
struct mesh_network {
    std::vector<double> x, y, v;
    mesh_network() {
        const double step = size * cellsize / (lattice - 1);
        for (int r = 0; r < lattice; ++r)
            for (int c = 0; c < lattice; ++c) {
                x.push_back(3500000 + c * step);
                y.push_back(5600000 + r * step);
                v.push_back(5 + std::sin(c * 0.9) + std::cos(r * 0.7));
            }
    }
    box_spacing spacing() const { return {size * cellsize / (lattice - 1), size * cellsize / (lattice - 1), 0.25}; }
};

void report_bytes(benchmark::State& state, double bytes_per_cell) {
    const double cells = static_cast<double>(size) * size * static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["bytes/cell"] = bytes_per_cell;
}

void BM_BilinearStep(benchmark::State& state) {
    set_threads(state);
    area& a = shared_area();
    const mesh_network n;
    std::vector<lookup_corners> corners(a.x.size());
    for_each_row(nullptr, {0, size - 1, size * lattice * lattice}, [&](int r) {
        const auto row = static_cast<std::size_t>(r) * size;
        for (std::size_t k = row; k < row + size; ++k) corners[k] = choose_corners(n.x, n.y, n.spacing(), a.x[k], a.y[k]);
    });
    bilinear_inputs in;
    in.values = n.v;
    in.xs = n.x;
    in.ys = n.y;
    in.nodata = nodata;
    in.idw = make_idw_settings(2.0, 1e10);
    for (auto _ : state) {
        for_each_row(nullptr, {0, size - 1, size}, [&](int r) {
            const auto row = static_cast<std::size_t>(r) * size;
            for (std::size_t k = row; k < row + size; ++k) a.result[k] = bilinear_value(corners[k], in, a.x[k], a.y[k]);
        });
        benchmark::DoNotOptimize(a.result.data());
        benchmark::ClobberMemory();
    }
    report_bytes(state, 40);
}

// A 1-based grid of the area's size.
struct one_based {
    std::vector<double> cells;
    std::vector<double*> rows;
    explicit one_based(double value) : cells(static_cast<std::size_t>(size + 1) * (size + 1), value) {
        for (int r = 0; r <= size; ++r) rows.push_back(cells.data() + static_cast<std::size_t>(r) * (size + 1));
    }
};

void BM_SplineStep(benchmark::State& state) {
    set_threads(state);
    area& a = shared_area();
    const mesh_network n;
    one_based mx(0), my(0), mask(1), out(0);
    for (int r = 1; r <= size; ++r)
        for (int c = 1; c <= size; ++c) {
            const auto k = static_cast<std::size_t>(r - 1) * size + static_cast<std::size_t>(c - 1);
            mx.rows[static_cast<std::size_t>(r)][c] = a.x[k];
            my.rows[static_cast<std::size_t>(r)][c] = a.y[k];
        }
    // Mesh node (i, j): row i from the north, column j from the west.
    one_based node_x(0), node_y(0), values(0), second(0);
    for (int i = 1; i <= lattice; ++i)
        for (int j = 1; j <= lattice; ++j) {
            const auto s = static_cast<std::size_t>(lattice - i) * lattice + static_cast<std::size_t>(j - 1);
            node_x.rows[static_cast<std::size_t>(i)][j] = n.x[s];
            node_y.rows[static_cast<std::size_t>(i)][j] = n.y[s];
            values.rows[static_cast<std::size_t>(i)][j] = n.v[s];
        }
    std::ostringstream quiet;
    const bench::bench_folder folder;
    diagnostics_log log((folder.path / "diag.xml").string(), 0, quiet);
    TSplines splines(log, node_x.rows.data(), node_y.rows.data(), mx.rows.data(), my.rows.data(), lattice,
                     node_x.rows[lattice][1], node_y.rows[lattice][1], n.spacing().dx, n.spacing().dy, -9999, 3500000,
                     5600000, cellsize, lattice, size, size, grid_nodata, 0, 1.0, 0, mask.rows.data());
    for (auto _ : state) {
        splines.columnDerivatives(values.rows.data(), second.rows.data());
        splines.interpolate(values.rows.data(), second.rows.data(), out.rows.data());
        benchmark::DoNotOptimize(out.cells.data());
        benchmark::ClobberMemory();
    }
    report_bytes(state, 32);
}

}  // namespace

BENCHMARK(BM_IdwStep)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegressionIdwStep)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearStep)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplineStep)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(vandra::bench::BM_Triad)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
