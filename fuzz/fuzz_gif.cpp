// GIF images through the grid reader: decoded, resampled onto the model
// geometry and mapped to physical values, as the meteorological
// interpolation reads radar images.

#include <cstddef>
#include <cstdint>

#include "core/grid_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/grid_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const auto path = fuzz::write_input("input.gif", fuzz::as_text(data, size));
    fuzz::grid_object g;
    gif_input settings;
    settings.georeference = {3499990.0, 5199990.0, 12.0};
    settings.mapping = {8.916787e-5, 0.0767528404, 127, 6.00e-006, 0.098};
    settings.mask = g.reference.rows();
    matrix_2d holder;
    fuzz::run_reader(
        [&] { read_grid(*g.obj, path.string(), holder, no_nodata_check, true, false, 0.0, false, false, 0, false, &settings); });
    return 0;
}
