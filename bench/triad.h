#pragma once
// The machine's memory-bandwidth bound next to which the benchmarks report:
// the triad a = b + s*c over arrays far larger than the caches, at the
// current OpenMP thread count, measured in the same run as the figure it bounds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include <omp.h>

namespace vandra::bench {

// Bytes per second, best of five passes over three arrays of 320 MB each.
inline double triad_bandwidth() {
    const std::size_t n = 40'000'000;
    std::vector<double> a(n), b(n, 1.0), c(n, 2.0);
    const auto count = static_cast<std::ptrdiff_t>(n);
    double best = 1e30;
    for (int rep = 0; rep < 5; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            a[k] = b[k] + 3.0 * c[k];
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
    }
    benchmark::DoNotOptimize(a.data());
    return 3.0 * 8 * static_cast<double>(n) / best;
}

// The triad as a benchmark of its own; its argument is the thread count (none: as set).
inline void BM_Triad(benchmark::State& state) {
    if (state.range(0) > 0) omp_set_num_threads(static_cast<int>(state.range(0)));
    double bandwidth = 0;
    for (auto _ : state) bandwidth = triad_bandwidth();
    state.counters["triad_GB_per_s"] = bandwidth / 1e9;
}

}  // namespace vandra::bench
