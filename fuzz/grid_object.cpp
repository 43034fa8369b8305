/*
 * Sets up a tiny 1-based grid in memory and enters its reference matrix in the pool the model
 * object points to.
 */
#include "fuzz/grid_object.h"

#include "fuzz/fuzz_support.h"

namespace vandra::fuzz {

grid_object::grid_object() : log(make_log()) {
    obj = std::make_unique<modelobject>(*log, "", false, false, "", "", &pool, nullptr, nullptr, nullptr);
    obj->set_name("fuzz_grid");
    obj->ncols = 3;
    obj->nrows = 2;
    obj->xllcorner = 3500000.0;
    obj->yllcorner = 5200000.0;
    obj->cellsize = 25.0;
    obj->nodata = -9999.0;
    obj->first_row = 1;
    obj->last_row = 2;
    // Rows count from 1, so two rows need three entries; index 0 is filler.
    obj->row_extent.assign(3, {1, 3});
    reference = obj->matrix(1, 2, 1, 3, 2);
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 3; ++c) reference[r][c] = (r == 2 && c == 3) ? -9999.0 : 1.0;
    }
    pool[1].name = "zone";
    pool[1].file_name = "zone.asc";
    pool[1].data = reference.rows();
}

}  // namespace vandra::fuzz
