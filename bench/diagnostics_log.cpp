// Cost of one log entry made of a prefixed text, an int and a double: with
// threshold 0 the entry reaches the console only (what most entries of a run
// do), with threshold 4 it is also written and flushed to the file.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "app/diagnostics_log.h"
#include "bench/bench_folder.h"

namespace {

using namespace vandra;
using bench::bench_folder;

void log_entry(benchmark::State& state) {
    bench_folder folder;
    std::ostringstream console;
    diagnostics_log log((folder.path / "diag.xml").string(), static_cast<int>(state.range(0)), console);
    int i = 0;
    for (auto _ : state) {
        log << "INFO: cell " << i << " storage " << 1.5 * i << "[end-entry]";
        if ((++i & 1023) == 0) console.str("");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(log_entry)->Arg(0)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
