// The control file as the initialisation takes it in: the "$set" symbols
// collected and the preprocessed copy written, then the shared settings
// ("[output_interval]", "[output_list]", "[coordinates]", the meteorological
// names), the static grid settings, "[model_time]", the three tables, the
// irrigation table and "[radiation_correction]" read from the copy by section
// search and positional reads, for the layered soil model (which reads every
// table).  No grid is read.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/grid_pool.h"
#include "config/defaultini.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const auto path = fuzz::write_input("run.ini", fuzz::as_text(data, size));
    auto log = fuzz::make_log();
    grid_pool pool;
    grid_pool* pool_ptr = &pool;
    output_file_table files;
    int error = -1;
    defaultini ini(error, *log, path.string(), files, output_file_table::capacity, 2, pool_ptr);
    if (error != 0) return 0;
    // Steps 0..5: preprocessing and shared settings, standard grids, model
    // time, tables, irrigation and radiation correction; step 6 reads grids.
    fuzz::run_reader([&] {
        unsigned char done = 0;
        for (int step = 0; step <= 5; ++step) ini.initialiseStaticData(done);
    });
    return 0;
}
