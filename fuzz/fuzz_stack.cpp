// Stack files (ASCII and binary, single and double precision), read whole
// and by the object's rows.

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
        matrix_3d holder;
        fuzz::run_reader([&] { read_stack(*g.obj, path.string(), holder, whole_grid); });
    }
    return 0;
}
