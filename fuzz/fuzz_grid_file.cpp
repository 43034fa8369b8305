// ASCII and binary (single and double precision) grid files through the one
// grid reader, in the ways the model reads them: the whole grid without a
// nodata check, with holes filled from neighbour cells and with a value, into
// a grid the caller holds, and one row of the object only, with and without
// a halo (each row from its place in a binary file).  The ASCII and the binary target differ in their seed corpus only.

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
        bool allocate;
        bool whole_grid;
        int row;  // the object's only row; 0: all rows
        bool halo;
    };
    constexpr way ways[] = {
        {no_nodata_check, false, true, true, 0, false},
        {fill_from_neighbour_cells, true, true, true, 0, false},
        {fill_with_value, false, false, true, 0, false},
        {no_nodata_check, false, true, false, 1, false},
        {no_nodata_check, false, true, false, 2, true},
    };
    for (const way& w : ways) {
        g.obj->first_row = w.row > 0 ? w.row : 1;
        g.obj->last_row = w.row > 0 ? w.row : g.obj->nrows;
        matrix_2d holder;
        if (!w.allocate) holder = g.obj->matrix(1, g.obj->nrows, 1, g.obj->ncols, g.obj->nrows);
        fuzz::run_reader([&] {
            read_grid(*g.obj, path.string(), holder, w.fill_mode, w.allocate, false, 0.0, w.from_neighbours,
                      w.whole_grid, 0, w.halo);
        });
    }
    return 0;
}
