/*
 * Ties a lake's volume to the ponding of its grid cells. The constructor collects and checks the
 * cells, indexes them by row and builds both the level-volume table and the bed used for
 * levelling. After that, initial_volume must run first, because it sets the wet flags over which
 * begin_step sums its terms. begin_step reads those terms and the held water, and set_volume
 * writes a volume back as a flat level and renews the flags and the wet area.
 */
#include "routing/reservoir_lake_cells.h"

#include <algorithm>
#include <cmath>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "core/parallel_rows.h"
#include "routing/lake_volume_file.h"

namespace vandra {

namespace {

constexpr double altitude_tolerance = 0.01;  // m

double value_or_zero(read_only_grid g, int r, int c, double nodata) {
    if (g == nullptr || g[r] == nullptr) return 0;
    const double v = g[r][c];
    return v == nodata ? 0.0 : v;
}

}  // namespace

reservoir_lake_cells::reservoir_lake_cells(diagnostics_log& log, const lake_grid_set& grids, int code,
                                           int subbasin_code, const std::vector<int>& zone_index)
    : grids_(grids), area_(grids.cell_size * grids.cell_size) {
    // Clips the row's extent to 1..ncols; a row beyond the end of the extent table is scanned over
    // all columns.
    const auto columns = [&](int r) {
        std::pair<int, int> span{1, grids_.ncols};
        if (grids_.extent != nullptr && static_cast<std::size_t>(r) < grids_.extent->size())
            span = (*grids_.extent)[static_cast<std::size_t>(r)];
        return std::pair<int, int>{std::max(span.first, 1), std::min(span.second, grids_.ncols)};
    };
    // Subbasins are compared by their number, not their code; a code outside the index gives -1.
    const auto number_of = [&](double zone) {
        const auto z = static_cast<long long>(zone);
        return z >= 0 && static_cast<std::size_t>(z) < zone_index.size() ? zone_index[static_cast<std::size_t>(z)] : -1;
    };
    // The cells in row order; the checks follow in that order, so the first
    // cell at fault is the one reported.
    std::vector<lake_cell_bed> beds;
    const int subbasin = number_of(subbasin_code);
    double reference = 0;
    for (int r = 1; r <= grids_.nrows; ++r) {
        if (grids_.codes == nullptr || grids_.codes[r] == nullptr || grids_.zones == nullptr || grids_.zones[r] == nullptr)
            continue;
        const std::pair<int, int> span = columns(r);
        for (int c = span.first; c <= span.second; ++c) {
            if (grids_.zones[r][c] == grids_.nodata || grids_.codes[r][c] != static_cast<double>(code)) continue;
            const lake_cell_bed b{value_or_zero(grids_.elevation, r, c, grids_.nodata),
                                  value_or_zero(grids_.max_ponding, r, c, grids_.nodata)};
            const double altitude = lake_cell_altitude(b);
            // The first cell found sets the altitude that the later ones are measured against, so
            // the tolerance does not add up from cell to cell.
            if (beds.empty()) reference = altitude;
            if (std::fabs(altitude - reference) > altitude_tolerance) {
                log << "FATAL: \n============== ERROR ====================\n"
                    << "Error in initialization for lake " << code << "."
                    << "All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n"
                    << "Value at row " << r << ", col " << c << " is " << altitude << "\n"
                    << "but first value of dhm for this lake was " << reference << "\n"
                    << "\n\n=======================================\n" << "[end-entry]";
                throw 213;
            }
            if (number_of(grids_.zones[r][c]) != subbasin) {
                log << "FATAL:  error in routing description or LAKE grid:\n"
                    << " Lake " << code << " must be located completely within subbasin " << subbasin_code << "."
                    << "[end-entry]";
                throw 224;
            }
            cells_.push_back(cell{r, c, b.elevation, false});
            beds.push_back(b);
        }
    }
    if (cells_.empty()) {
        log << "FATAL: reservoir " << code << " is a lake (lake modelling is on in the routing), but no cell of "
            << "\"lake_codes\" holds its code: a lake without cells has no waterlevel-volume table" << "[end-entry]";
        throw 226;
    }
    // Builds the row index by counting and then summing up; it relies on the cells standing in row
    // order, as the loop above pushed them. Cells in rows 5, 5 and 7 give the counts 0, 2, 0, 1
    // and the starts 0, 2, 2, 3, so row 6 gets an empty range.
    first_row_ = cells_.front().row;
    const int rows = cells_.back().row - first_row_ + 1;
    row_start_.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (const cell& x : cells_) ++row_start_[static_cast<std::size_t>(x.row - first_row_) + 1];
    for (std::size_t k = 1; k < row_start_.size(); ++k) row_start_[k] += row_start_[k - 1];

    table_ = build_level_volume_table(beds, area_);
    // The bed takes the elevations alone, while the table is built from elevation and maximum
    // ponding together.
    std::vector<double> elevations;
    elevations.reserve(beds.size());
    for (const lake_cell_bed& b : beds) elevations.push_back(b.elevation);
    bed_ = lake_bed(std::move(elevations), area_);

    const std::string name = level_volume_file_name(code);
    const int error = write_level_volume_file(name, code, table_);
    if (error != 0) {
        log << "FATAL: error opening " << name << " for writing the waterlevel-volume-relation to disk."
            << file_failure_text(name, error) << "[end-entry]";
        throw 225;
    }
}

namespace {

// Sums per row of the lake's rows, added in row order: the same for any thread count.
template <class PerRow>
double row_ordered_sum(int first_row, std::size_t rows, int cells_per_row, PerRow&& per_row) {
    // Each row writes only its own slot, so the rows share no running sum; adding the slots
    // afterwards in a fixed order keeps the rounding the same.
    std::vector<double> sums(rows, 0.0);
    for_each_row(nullptr, row_range{first_row, first_row + static_cast<int>(rows) - 1, cells_per_row},
                 [&](int r) { sums[static_cast<std::size_t>(r - first_row)] = per_row(r); });
    double total = 0;
    for (double s : sums) total += s;
    return total;
}

}  // namespace

double reservoir_lake_cells::held_volume() const {
    return row_ordered_sum(first_row_, row_start_.size() - 1, grids_.ncols, [&](int r) {
        const auto k = static_cast<std::size_t>(r - first_row_);
        double v = 0;
        for (std::size_t i = row_start_[k]; i < row_start_[k + 1]; ++i) {
            // Ponding is in mm: 250 mm on a cell of 100 m^2 counts as 25 m^3. Values of 0 or below
            // add nothing.
            const double p = grids_.ponding[cells_[i].row][cells_[i].col];
            if (p > 0) v += p / 1000 * area_;
        }
        return v;
    });
}

// The terms must be summed before set_volume is called, since that call overwrites the wet flags
// they are summed over.
reservoir_lake::step_terms reservoir_lake_cells::begin_step(double step_seconds) {
    step_terms t;
    const std::size_t rows = row_start_.size() - 1;
    // Over the cells that were wet when the lake was last written, the cells
    // the vertical water balance treated as open water in this step.
    const auto over_wet = [&](auto value) {
        return row_ordered_sum(first_row_, rows, grids_.ncols, [&](int r) {
            const auto k = static_cast<std::size_t>(r - first_row_);
            double s = 0;
            for (std::size_t i = row_start_[k]; i < row_start_[k + 1]; ++i)
                if (cells_[i].wet) s += value(cells_[i].row, cells_[i].col);
            return s;
        });
    };
    const double nodata = grids_.nodata;
    t.evaporation = over_wet([&](int r, int c) { return value_or_zero(grids_.transpiration, r, c, nodata) * area_ / 1000; });
    t.precipitation = over_wet([&](int r, int c) { return value_or_zero(grids_.precipitation, r, c, nodata) * area_ / 1000; });
    // Without both grids the groundwater term stays as step_terms initialises it.
    if (grids_.exchange != nullptr && grids_.baseflow != nullptr)
        t.groundwater = over_wet([&](int r, int c) {
            // A cell whose exchange is missing or practically 0 falls back to its baseflow,
            // counted as a loss. Either way the rate times area and seconds gives a volume.
            const double q = value_or_zero(grids_.exchange, r, c, nodata);
            return std::fabs(q) > 1e-10 ? q * area_ * step_seconds
                                        : -value_or_zero(grids_.baseflow, r, c, nodata) * area_ * step_seconds;
        });
    const double held = held_volume();
    // Levels the water the cells really hold, without the evaporation: that is added only to the
    // reported volume, because the balance will take it off again. The area reported is the one
    // after levelling.
    set_volume(held);
    t.volume = held + t.evaporation;
    t.area = wet_area_;
    return t;
}

double reservoir_lake_cells::set_volume(double volume) {
    const double level = bed_.level_for(volume);
    const std::size_t rows = row_start_.size() - 1;
    wet_area_ = row_ordered_sum(first_row_, rows, grids_.ncols, [&](int r) {
        const auto k = static_cast<std::size_t>(r - first_row_);
        double a = 0;
        for (std::size_t i = row_start_[k]; i < row_start_[k + 1]; ++i) {
            cell& x = cells_[i];
            // A cell whose bed lies exactly at the level is dry. Dry cells get 0 written, so water
            // left from an earlier, higher level does not stay behind; a level of 101.5 over a bed
            // of 101.2 gives 300 mm.
            x.wet = level > x.bed;
            grids_.ponding[x.row][x.col] = x.wet ? (level - x.bed) * 1000 : 0.0;
            if (x.wet) a += area_;
        }
        return a;
    });
    return level;
}

double reservoir_lake_cells::SpillLevel(int rule_rows) const {
    if (table_.levels.empty()) return 0;
    // Clamped at both ends: in a table of 5 levels, 8 gives index 4 and a negative count gives
    // index 0. The check for an empty table above keeps size() - 1 from wrapping round.
    const auto row = std::min<std::size_t>(static_cast<std::size_t>(std::max(rule_rows, 0)), table_.levels.size() - 1);
    return table_.levels[row];
}

double reservoir_lake_cells::initial_volume(double v0, bool read_grids) {
    // A negative V0 starts the lake empty. The volume is written back in both cases, since the wet
    // flags and the wet area exist only after a write.
    const double v = read_grids ? held_volume() : std::max(v0, 0.0);
    set_volume(v);
    return v;
}

}  // namespace vandra
