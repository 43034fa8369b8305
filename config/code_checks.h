#pragma once
// The code-to-position map of a parameter table and the check and
// renumbering of a code grid by it.  Grids hold the user's codes; after the
// renumbering a cell holds the position (1..N) of its entry, which is how
// every part of the model indexes the tables.

#include <string>
#include <string_view>
#include <vector>

namespace vandra {

class defaultini;

// The code of a grid value as every check and renumbering takes it: the
// value truncated toward zero.  Values no int can hold (and not-a-number)
// give no_code, which matches no table entry.
inline constexpr int no_code = -2147483647 - 1;
int grid_code(double value);

// User codes of the positions 1..N of a table.
class code_map {
public:
    // codes[j - 1] is the user code of position j.
    explicit code_map(std::vector<int> codes);
    // Position the renumbering gives the code, or 0.  Positions j = 1..N
    // take the cells of their code in turn, except a code that already is
    // its position, which changes no cell: of a code given twice, the later
    // entry wins unless it stands at the position its code names.
    int position(int code) const;
    int size() const { return static_cast<int>(codes_.size()); }
    int code_at(int position) const { return codes_[static_cast<std::size_t>(position) - 1]; }

private:
    std::vector<int> codes_;
    std::vector<std::pair<int, int>> sorted_;  // (code, position), ascending, one per code
};

// What a check says about its grid and its table.
struct code_check_text {
    std::string_view first_step;   // without "[end-entry]"
    std::string_view second_step;  // the grid's file name follows
    std::string_view what;         // "land use " / "soil type "
    std::string_view missing;      // "is not present in the ... control file "
    int code = 0;                  // thrown for an unknown code
};

// Every domain cell (zone value above nodata) must hold a code of the map,
// else the check's FATAL message and code.  Then every cell of the grid
// whose code is in the map gets its position.  With log_steps, the two step
// lines and one "c replaced by j ..." line per renumbered entry are logged.
void check_and_renumber(defaultini& d, int grid_index, const code_map& map, const code_check_text& text,
                        bool log_steps);

// The land-use grid by the multilayer table when there is one, else by the
// land-use table (unknown code: 311 or 31); the grid only, not the layers.
void renumber_landuse_grid(defaultini& d, int grid_index, bool log_steps);
// The soil grid by the soil table (unknown code: 32).
void renumber_soil_grid(defaultini& d, int grid_index, bool log_steps);

}  // namespace vandra
