// Regression files of the meteorological interpolation, text and binary:
// the search for the start date and every record after it.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "meteo/regression_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const auto path = fuzz::write_input("regression.dat", fuzz::as_text(data, size));
    auto log = fuzz::make_log();
    regression_file f(path.string());
    fuzz::run_reader([&] {
        f.find_start(*log, "temperature", meteo_date{2001, 1, 1, 24});
        // A file holds at most one record per line or per 120 bytes.
        for (std::size_t i = 0; i <= size; ++i) {
            if (!f.fetch(*log)) break;
        }
    });
    return 0;
}
