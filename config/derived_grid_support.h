#pragma once
// What the makers of derived grids share: the file name after a source grid,
// a new pool entry with its own matrix, the single write of a grid once it is
// computed, and the rows and the domain they cover.

#include <string>
#include <string_view>
#include <utility>

namespace vandra {

class defaultini;
class modelobject;
struct derived_grid;

// The source's name with the part from the last "." of its file name (not of
// a folder) replaced by `extension`; a file name without "." gets
// `bare_suffix` appended instead.
std::string derived_file_name(const std::string& source, std::string_view extension, std::string_view bare_suffix);
inline std::string derived_file_name(const std::string& source, std::string_view extension) {
    return derived_file_name(source, extension, extension);
}

// First free pool entry; with none below 1000 the FATAL message
// head + 1000 + tail (closed by "[end-entry]"), then 12.
int new_entry_index(const modelobject& o, std::string_view head, std::string_view tail);

// Makes g's matrix over rows first..last and columns 1..ncols (zeroed, row
// capacity nrows), registers it at pool entry k with write code 0 and
// counts it with the grids of the object.
void create_derived_grid(defaultini& d, derived_grid& g, int k, const std::string& name, const std::string& file,
                         int first, int last);

// Takes the pool grid of that name (with data) as given; false when there is none.
bool take_given_grid(defaultini& d, derived_grid& g, std::string_view name);

// Writes pool entry k once through the interval output (output mode 1),
// with its write flag set for that call only.
void write_once(modelobject& o, int k);

// Rows the derived grids cover: all rows, or for one of several instances its
// band with one more row on each side within the grid.
std::pair<int, int> covered_rows(const modelobject& o);

// The zone grid: the object's reference, else pool entry 1.
double** zone_data(const defaultini& d);

}  // namespace vandra
