// Stack files (ASCII and binary, single and double precision), read whole
// and by one row of the object.

#include <cstddef>
#include <cstdint>

#include "app/memory_handling.h"
#include "core/stack_io.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/grid_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    const auto path = fuzz::write_input("input.stack", fuzz::as_text(data, size));
    fuzz::grid_object g;
    for (const bool whole_grid : {true, false}) {
        g.obj->first_row = g.obj->last_row = whole_grid ? 1 : 2;
        if (whole_grid) g.obj->last_row = g.obj->nrows;
        matrix_3d holder;
        fuzz::run_reader([&] { read_stack(*g.obj, path.string(), holder, whole_grid); });
    }
    return 0;
}
