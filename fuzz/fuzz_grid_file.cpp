// ASCII and binary (single and double precision) grid files through the one
// grid reader, in the ways the model reads them: the whole grid without a
// nodata check, with holes filled from neighbour cells and with a value, and
// the object's rows only with a halo (each row from its place in a binary
// file).  The ASCII and the binary target differ in their seed corpus only.

#include <cstddef>
#include <cstdint>

#include "core/grid_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/grid_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const auto path = fuzz::write_input("input.grid", fuzz::as_text(data, size));
    fuzz::grid_object g;
    struct way {
        int fill_mode;
        bool from_neighbours;
        bool whole_grid;
        bool halo;
    };
    constexpr way ways[] = {
        {no_nodata_check, false, true, false},
        {fill_from_neighbour_cells, true, true, false},
        {fill_with_value, false, true, false},
        {no_nodata_check, false, false, true},
    };
    for (const way& w : ways) {
        matrix_2d holder;
        fuzz::run_reader([&] {
            read_grid(*g.obj, path.string(), holder, w.fill_mode, true, false, 0.0, w.from_neighbours, w.whole_grid, 0,
                      w.halo);
        });
    }
    return 0;
}
