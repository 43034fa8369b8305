#pragma once
// The model object the grid, stack and GIF targets read into: a small
// geometry that the seed files match (3 columns, 2 rows, lower-left corner
// 3500000 / 5200000, cell size 25, nodata -9999), a grid pool whose
// reference grid (entry 1) marks every cell but the last as model area, so
// that hole filling has something to do.

#include <memory>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "app/memory_handling.h"
#include "core/modelobject.h"

namespace vandra::fuzz {

struct grid_object {
    std::unique_ptr<diagnostics_log> log;
    grid_pool pool;
    std::unique_ptr<modelobject> obj;
    matrix_2d reference;

    grid_object();
};

}  // namespace vandra::fuzz
