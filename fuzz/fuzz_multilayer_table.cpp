// The multilayer land-use table, read for both soil-model
// variants.  The input is the body of the section "[multilayer_landuse]".

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/table_object.h"
#include "tables/multilayer_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    for (const int variant : {1, 2}) {
        fuzz::table_object t("[multilayer_landuse]", fuzz::as_text(data, size));
        std::vector<multilayer_landuse_entry> table;
        fuzz::run_reader([&] { readMultilayerLanduse(*t.mo, variant, table); });
    }
    return 0;
}
