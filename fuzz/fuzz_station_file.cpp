// Station files of the meteorological interpolation: the header, the search
// for the start date and every record after it, with and without an
// additional column.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "meteo/station_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const auto path = fuzz::write_input("stations.dat", fuzz::as_text(data, size));
    constexpr double bound = 9999;
    const meteo_date start{2001, 1, 1, 24};
    const std::int64_t end = meteo_date{2001, 12, 31, 24}.key();
    for (const int columns : {0, 1}) {
        auto log = fuzz::make_log();
        station_file f(path.string(), columns);
        fuzz::run_reader([&] {
            f.read_description(*log, "precipitation", bound);
            f.find_start(*log, "precipitation", bound, start);
            // A file holds at most one record per line.
            for (std::size_t i = 0; i <= size; ++i) {
                if (f.fetch(*log, bound, end) != station_file::fetch_result::taken) break;
            }
        });
    }
    return 0;
}
