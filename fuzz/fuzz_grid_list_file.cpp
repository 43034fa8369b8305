// Grid list files of the meteorological interpolation: the point header, the
// search for the start date and every line after it, with and without an
// additional column.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "meteo/grid_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const auto path = fuzz::write_input("grids.lst", fuzz::as_text(data, size));
    for (const int columns : {0, 1}) {
        auto log = fuzz::make_log();
        grid_list_file f(path.string(), columns);
        fuzz::run_reader([&] {
            f.read_description(*log, "precipitation", 9999);
            f.find_start(*log, "precipitation", meteo_date{2001, 1, 1, 24});
            // A list holds at most one date per line.
            for (std::size_t i = 0; i <= size; ++i) {
                if (!f.read_line(*log)) break;
            }
        });
        f.close();
    }
    return 0;
}
