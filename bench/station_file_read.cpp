// Reading a station file of 100 stations over 10 years of hourly records
// (87,600 records, about 45 MB): the header, the search for the start date
// (the first record) and every record taken as the time loop takes them,
// block by block.  One thread.  Counters: records/s, station values/s and
// the bytes of the file per second, next to the triad bound of the machine
// (a = b + s*c over arrays far larger than the cache) at one thread measured
// in the same run; reading text is bound by the conversion of the numbers,
// not by memory, so the fraction of the bound it reaches is small.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "bench/bench_folder.h"
#include "meteo/station_file.h"
#include "bench/triad.h"

namespace {

using namespace vandra;
using bench::bench_folder;

constexpr int stations = 100;
constexpr int years = 10;
constexpr int records = years * 365 * 24;

struct station_data {
    bench_folder folder;
    std::filesystem::path file = folder.path / "stations.dat";
    std::uintmax_t bytes = 0;
    station_data() {
        std::ofstream out(file);
        out << "hourly temperature, 100 stations\nYY MM DD HH";
        for (int s = 0; s < stations; ++s) out << ' ' << 300 + 17 * s;
        out << "\nYY MM DD HH";
        for (int s = 0; s < stations; ++s) out << ' ' << 3500000 + 731 * s;
        out << "\nYY MM DD HH";
        for (int s = 0; s < stations; ++s) out << ' ' << 5600000 + 419 * s;
        out << "\nYY MM DD HH";
        for (int s = 0; s < stations; ++s) out << " s" << s;
        out << '\n';
        const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        char value[16];
        for (int y = 2001; y < 2001 + years; ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= month_days[m - 1]; ++d)
                    for (int h = 1; h <= 24; ++h) {
                        out << y << ' ' << m << ' ' << d << ' ' << h;
                        for (int s = 0; s < stations; ++s) {
                            std::snprintf(value, sizeof value, " %.1f", ((y * 7 + d * 13 + h * 5 + s) % 600) / 10.0 - 20);
                            out << value;
                        }
                        out << '\n';
                    }
        out.close();
        bytes = std::filesystem::file_size(file);
    }
};

station_data& data() {
    static station_data d;
    return d;
}

BENCHMARK(vandra::bench::BM_Triad)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StationFileRead(benchmark::State& state) {
    station_data& d = data();
    std::ostringstream console;
    diagnostics_log log((d.folder.path / "diag.xml").string(), 0, console);
    const double bound = 9999;
    std::int64_t taken = 0;
    for (auto _ : state) {
        station_file f(d.file.string(), 0);
        f.read_description(log, "temperature", bound);
        f.find_start(log, "temperature", bound, {2001, 1, 1, 1});
        taken = 1;
        while (f.fetch(log, bound, meteo_date{2100, 1, 1, 0}.key()) == station_file::fetch_result::taken) ++taken;
        benchmark::DoNotOptimize(f.values.data());
        console.str("");
    }
    if (taken != records) state.SkipWithError("not every record was read");
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(taken) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["values_per_s"] = benchmark::Counter(
        static_cast<double>(taken) * stations * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_bytes_per_s"] = benchmark::Counter(
        static_cast<double>(d.bytes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_bytes_per_value"] = static_cast<double>(d.bytes) / (static_cast<double>(records) * stations);
}
BENCHMARK(BM_StationFileRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
