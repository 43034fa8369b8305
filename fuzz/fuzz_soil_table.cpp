// The soil table (old one-line entries and horizon blocks), read for both soil-model
// variants.  The input is the body of the section "[soil_table]".

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/table_object.h"
#include "tables/soil_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vandra;
    for (const int variant : {1, 2}) {
        fuzz::table_object t("[soil_table]", fuzz::as_text(data, size));
        std::vector<soil_entry> table;
        fuzz::run_reader([&] { readSoilTable(*t.mo, variant, table); });
    }
    return 0;
}
