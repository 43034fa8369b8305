/*
 * A maker of grids tries take_given_grid first; failing that, it passes the index from
 * new_entry_index to create_derived_grid, fills the cells and calls write_once.
 */
#include "config/derived_grid_support.h"

#include <algorithm>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"

namespace vandra {

std::string derived_file_name(const std::string& source, std::string_view extension, std::string_view bare_suffix) {
    const std::size_t slash = source.find_last_of('/');
    const std::size_t dot = source.find_last_of('.');
    // A dot before the last slash belongs to a folder: "run.1/zones" has its dot at 3 and slash at
    // 5, so the suffix is appended.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return source + std::string(bare_suffix);
    }
    return source.substr(0, dot) + std::string(extension);
}

int new_entry_index(const modelobject& o, std::string_view head, std::string_view tail) {
    const int k = o.free_grid_index();
    if (k >= grid_pool::no_free_entry) {
        o.log() << "FATAL: " << std::string(head) << grid_pool::reported_capacity << std::string(tail) << "[end-entry]";
        throw 12;
    }
    return k;
}

void create_derived_grid(defaultini& d, derived_grid& g, int k, const std::string& name, const std::string& file,
                         int first, int last) {
    g.owned = d.matrix(first, last, 1, d.ncols, d.nrows);
    // The pool gets this same pointer; releaseDerivedGrids compares the two before it releases the
    // entry.
    g.data = g.owned.rows();
    g.index = k;
    g.given = false;
    d.register_grid(k, file, g.data, nullptr, 0, name, 0, first, last);
    ++d.standardGridCount;
}

bool take_given_grid(defaultini& d, derived_grid& g, std::string_view name) {
    const int k = d.find_grid(name, false);
    if (k <= 0) return false;
    g.index = k;
    // g.owned stays untouched, so for a fresh g releaseDerivedGrids leaves the user's entry in the
    // pool.
    g.data = d.pool()[k].data;
    g.given = true;
    return true;
}

void write_once(modelobject& o, int k) {
    grid_entry& e = o.pool()[k];
    const int saved = e.write_code_units;
    e.write_code_units = 1;
    try {
        o.write_result_grids(k, 1, false);
    } catch (...) {
        // Without this, a failed write would leave the flag at 1.
        e.write_code_units = saved;
        throw;
    }
    e.write_code_units = saved;
}

std::pair<int, int> covered_rows(const modelobject& o) {
    if (o.instance_count <= 1) return {1, o.nrows};
    // Rows 11..20 of 100 give 10..21; a band starting at row 1 still starts at 1.
    return {std::max(1, o.first_row - 1), std::min(o.nrows, o.last_row + 1)};
}

double** zone_data(const defaultini& d) { return d.zoneGrid != nullptr ? d.zoneGrid : d.pool()[1].data; }

}  // namespace vandra
