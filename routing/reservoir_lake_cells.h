#pragma once
// A reservoir that is a lake: its water lives in the ponding storage of its
// cells (the cells of "lake_codes" holding its code), which the vertical
// water balance sees and changes too.  In every step the lake takes its
// volume from the cells and, after the reservoir's balance, writes the new
// volume back as one flat level.
//
// At set-up the cells are checked (their altitudes, bed plus maximum
// ponding, within 0.01 m of the first one's: 213; all in the reservoir's
// subbasin: 224; at least one cell: 226, a lake without cells has no table)
// and the level-volume table is built and written to "W_V_Table_%02d.dat"
// in the working folder (225 when it cannot be written).
//
// The level written back is the one at which the cells hold exactly the
// volume (routing/lake_bed.h), so the cells neither gain nor lose water by
// the conversion; the table converts for everyone else.
//
// The vertical water balance has already evaporated the open water of the
// step from the ponds when the routing comes: the lake's evaporation is
// "real_transpiration0" of its wet cells, and the volume the step starts
// from is what the cells hold plus that evaporation, so that the reservoir's
// balance takes it once.

#include <string>
#include <vector>

#include "core/modelobject.h"
#include "core/teilmodellklasse.h"
#include "routing/lake_bed.h"
#include "routing/lake_volume_table.h"
#include "routing/sp_class.h"

namespace vandra {

class diagnostics_log;

// The grids of a lake, found by the routing module.
struct lake_grid_set {
    read_only_grid codes = nullptr;          // "lake_codes"
    read_only_grid max_ponding = nullptr;    // "max_ponding_storage", mm
    read_only_grid zones = nullptr;          // "zonegrid_soilmodel"
    read_only_grid elevation = nullptr;      // the elevation model, m
    read_only_grid transpiration = nullptr;  // "real_transpiration0", mm per step
    read_only_grid exchange = nullptr;       // "q_downext", when it exists
    read_only_grid baseflow = nullptr;       // "baseflow", when it exists
    read_only_grid precipitation = nullptr;  // "PrecOnLakes", mm per step
    double** ponding = nullptr;              // "ponding_storage" (or "_top"), mm; written by the lake
    int nrows = 0, ncols = 0;
    const row_extent_table* extent = nullptr;  // first and last column per row; none: all columns
    double nodata = -9999;
    double cell_size = 0;  // m
};

class reservoir_lake_cells : public reservoir_lake {
public:
    // code: the reservoir's; subbasin_code: its description's subbasin;
    // zone_index: subbasin code -> number.  Throws the code after its FATAL.
    reservoir_lake_cells(diagnostics_log& log, const lake_grid_set& grids, int code, int subbasin_code,
                         const std::vector<int>& zone_index);

    // read_grids: the water the cells hold, levelled flat; else V0 written into them.
    double initial_volume(double v0, bool read_grids) override;
    // The terms of the step (step_seconds > 0); the water the cells hold is
    // levelled flat on the way.
    step_terms begin_step(double step_seconds) override;
    // Writes the volume into the cells as one flat level; returns that level.
    double set_volume(double volume) override;
    double LevelFromVolume(double volume) const override { return level_from_volume(table_, volume); }
    double VolumeFromLevel(double level) const override { return volume_from_level(table_, level); }
    // False for a lake whose table has no depth: it holds nothing and passes what it gets.
    bool holds_water() const override { return table_.has_depth(); }
    // The level of row rule_rows of the table (row 0 the top), the last row's
    // when the table is shorter: the row nearest to that depth below the top.
    double SpillLevel(int rule_rows) const override;

    const level_volume_table& table() const { return table_; }
    int cell_count() const { return static_cast<int>(cells_.size()); }
    double wet_area() const { return wet_area_; }

private:
    struct cell {
        int row = 0, col = 0;
        double bed = 0;
        bool wet = false;  // held water after the last write
    };
    const lake_grid_set grids_;
    double area_ = 0;  // of one cell
    std::vector<cell> cells_;               // in row order
    std::vector<std::size_t> row_start_;    // cells of row r: [row_start_[k], row_start_[k + 1])
    int first_row_ = 0;                     // of the box
    level_volume_table table_;
    lake_bed bed_;
    double wet_area_ = 0;

    double held_volume() const;
};

}  // namespace vandra
