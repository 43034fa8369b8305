#pragma once
// The glacier list of the dynamic glacier methods: one `glacier_class` per
// glacier code of "GlacierCodes", in the order the codes are first met, and
// an index from code to position.  Builds itself from the grids, registers
// the cells of its glaciers (new glacier cells take a neighbour's code or a
// new one) and sorts the cells that can change into the elevation bands.
// Glaciers stay in the list when all their cells are gone.

#include <map>
#include <optional>
#include <vector>

#include "snow/glacier_class.h"
#include "snow/glacier_grids.h"

namespace vandra {

// A glacier whose cells lie in more than one subbasin: the module ends the
// run with its FATAL message and this code.
inline constexpr int glacier_in_two_subbasins_code = 84;

// The code of the glacier section's refusals at set-up: a band count N <= 0
// and GlacierCodes of 0 (see is_valid_glacier_code) end the run with it after
// the module's FATAL entry.
inline constexpr int glacier_setup_refused_code = 80;
inline bool is_valid_band_count(int bands) { return bands > 0; }

struct glacier_subbasin_conflict {
    int glacier = 0;           // code
    int glacier_subbasin = 0;  // of its first cell
    int row = 0, col = 0;      // the cell in another subbasin
    double cell_subbasin = 0;
};

// A GlacierCodes value the module refuses at set-up: 0 (every such cell
// would become a new glacier), or a value from −1 up that is neither −1 nor
// a whole number above 0.  Values below −1 (nodata among them) mark cells
// without glacier.
bool is_valid_glacier_code(double code);
// The first cell with a subbasin value and a refused code, in visiting order.
std::optional<glacier_cell> first_invalid_glacier_code(const glacier_grids& g);

class glacier_list {
public:
    explicit glacier_list(const glacier_list_settings& s) : settings_(s) {}

    const glacier_list_settings& settings() const { return settings_; }
    std::vector<glacier_class>& glaciers() { return glaciers_; }
    const std::vector<glacier_class>& glaciers() const { return glaciers_; }
    // Position of a code in the list, or −1.
    int position(int code) const;
    glacier_class* find(int code);

    // The list of the grids: each cell with f > 0 and a code above 0 counts
    // for its glacier (area, first-cell elevation, widened by cells without
    // firn) and adds its mass balance since the last evaluation to the
    // previous volume.  A glacier in two subbasins is returned (list as far
    // as it got).
    std::optional<glacier_subbasin_conflict> BuildGlacierList(const glacier_grids& g);
    // At set-up: empties and builds the list, then per glacier: area at
    // least 0.01 km², volume = c·A^γ, previous volume that volume (at least
    // 0.0543), previous area from it, bands; then sorts the cells into bands.
    std::optional<glacier_subbasin_conflict> SetUp(const glacier_grids& g);

    // Cells of glacier `code` (all when code < 0) count for their glacier;
    // with `widen` every cell widens the elevation range, else only the
    // first sets it.  Cells of code −1, and cells holding glacier whose code
    // is not in the list, become glacier cells of fraction r: a −1 cell takes
    // the code of its first neighbour of the same subbasin with a code above
    // 0 (above, right, below, left, then the diagonals), else the largest
    // code plus 1; a code not in the list starts a new glacier.
    void RegisterGlacierCells(int code, bool widen, const glacier_grids& g);
    // Sorts the changeable cells of glacier `code` (all when code < 0) into
    // their bands: cells without firn at the glacier's edge or partly
    // glacierized; a glacier that gets none takes its edge and partly
    // glacierized cells whatever their firn.
    void AssignCellsToBands(int code, const glacier_grids& g);

private:
    glacier_class& add_glacier(int code, int subbasin, double cellsize);
    bool selected(int code, int wanted) const { return wanted < 0 || wanted == code; }

    glacier_list_settings settings_;
    std::vector<glacier_class> glaciers_;
    std::map<int, int> index_;
};

}  // namespace vandra
