/*
 * Turns the snow of a finished glacier year into firn, cell by cell. The grid version of
 * close_glacier_year copies each cell into a firn_cell, lets the cell version work on it and
 * writes back the cells that have or gain glacier. Within a cell the snow above the limit moves
 * first and the firn layer is made after it, so the moved snow becomes firn in the same year.
 * renew_reference_mass_balance belongs after the extent change and the spreading of the lost
 * balance, because it zeroes the cells that lost their glacier.
 */
#include "snow/firn_formation.h"

#include <algorithm>

#include "snow/glacier_melt.h"

namespace vandra {

// With hourly steps and a shift of 60 minutes, hour 23 gives 25 and ends the year, while hour 22
// gives exactly 24 and does not. The extra 0.001 hours keep rounding from turning that 24 into a
// hit.
bool ends_glacier_year(int day, int month, int hour, double step_minutes, double shift_minutes, int eval_day,
                       int eval_month) {
    // hour + shift is the end of this step; one step more passes midnight.
    return day == eval_day && month == eval_month && hour + (step_minutes + shift_minutes) / 60.0 > 24.001;
}

namespace {

// Moves the snow above the limit off the non-glacier part onto the glacier
// part of share `share`; returns what the glacier part gained (mm over it).
double move_excess(firn_cell& c, double limit, double share, firn_cell_outcome& out) {
    const double W = c.off_glacier.total;
    // Written as negations so that a NaN total also leaves the cell alone.
    if (!(W > limit) || !(W > 0)) return 0.0;
    const double x = W - limit;
    // Converts mm over the rest into mm over the glacier part, so share must be above 0. With
    // share 0.25, W 1200 and limit 1000, 200 mm leave the rest and the glacier part gains 200·3 =
    // 600 mm; both are 150 mm over the whole cell.
    const double ratio = (1.0 - share) / share;
    // Solid and liquid give up the same proportion as the total, so the composition of the
    // remaining snow does not change. Both must be computed before the storages are reduced.
    const double solid = c.off_glacier.solid * x / W, liquid = c.off_glacier.liquid * x / W;
    c.on_glacier.total += x * ratio;
    c.on_glacier.solid += solid * ratio;
    c.on_glacier.liquid += liquid * ratio;
    c.off_glacier.total -= x;
    c.off_glacier.solid -= solid;
    c.off_glacier.liquid -= liquid;
    out.moved = x;
    return x * ratio;
}

// The snow of the year becomes the top firn layer; the deepest one leaves.
void new_firn_layer(firn_cell& c, double nodata, firn_cell_outcome& out) {
    snow_part& snow = c.has_on_glacier ? c.on_glacier : c.off_glacier;
    std::vector<double>& l = c.layers;
    if (l.empty()) {
        out.dropped_firn = snow.total;  // no layer to hold it
    } else {
        if (l.back() != nodata) out.dropped_firn = l.back();
        // Runs from the deep end so that each layer is read before it is overwritten. Layers 5, 3,
        // 2 with 7 mm of snow become 7, 5, 3, and 2 is dropped.
        for (std::size_t k = l.size() - 1; k > 0; --k) l[k] = l[k - 1];
        l[0] = snow.total;
    }
    snow = snow_part{};
}

}  // namespace

firn_cell_outcome close_glacier_year(firn_cell& c, const firn_settings& s, double nodata) {
    firn_cell_outcome out;
    const double limit = std::max(s.max_snow_pack, 0.0);
    const double f = c.fraction;
    if (f > 0) {
        if (f < 1) {
            // Snow that moves onto the glacier is a gain for it; snow already lying there is not
            // added here.
            if (c.has_on_glacier) c.mass_balance += move_excess(c, limit, f, out);
        } else {
            c.off_glacier = snow_part{};
        }
        c.code_old = c.code;
        new_firn_layer(c, nodata, out);
        return out;
    }
    const double r = s.new_glacier_size;
    if (!(c.off_glacier.total > limit) || !(r > 0 && r <= 1)) return out;
    out.new_glacier = true;
    // A cell that had no glacier code keeps its old code and is marked -1; one with a code
    // remembers it as the old one.
    if (c.code < 0)
        c.code = -1;
    else
        c.code_old = c.code;
    c.fraction = r;
    if (c.has_on_glacier) {
        // Depths are in mm over each part, so the new glacier part starts with the same depth as
        // the rest. With 1200 mm, limit 1000 and r 0.25 it ends at 1200 + 600 = 1800 mm and the
        // rest at 1000, which is still 1200 mm over the whole cell.
        c.on_glacier = c.off_glacier;
        move_excess(c, limit, r, out);
    }
    std::fill(c.layers.begin(), c.layers.end(), 0.0);
    new_firn_layer(c, nodata, out);
    // AnnualGlacierChange works with the difference of the two balances, so a reference of 0 makes
    // all the new firn count as gained volume.
    c.old_mass_balance = 0;
    c.mass_balance = firn_sum(c.layers, nodata);
    return out;
}

firn_pass_result close_glacier_year(const firn_grids& g, const firn_settings& s) {
    firn_pass_result result;
    const int N = g.firn_levels;
    const bool on_glacier = g.glacier_total != nullptr;
    // One cell object serves the whole pass to avoid allocating layers per cell, so every field
    // the cell version reads has to be refilled in the loop.
    firn_cell c;
    c.has_on_glacier = on_glacier;
    c.layers.resize(static_cast<std::size_t>(std::max(N, 0)));
    for (int i = g.first_row; i <= g.last_row; ++i) {
        const bool whole = g.row_extent == nullptr || g.row_extent->empty();
        const int c0 = whole ? 1 : (*g.row_extent)[static_cast<std::size_t>(i)].first;
        const int c1 = whole ? g.ncols : (*g.row_extent)[static_cast<std::size_t>(i)].second;
        for (int j = c0; j <= c1; ++j) {
            if (g.reference[i][j] == g.nodata) continue;
            c.fraction = g.fraction[i][j];
            c.code = g.codes[i][j];
            c.code_old = g.codes_old[i][j];
            c.off_glacier = {g.total[i][j], g.solid[i][j], g.liquid[i][j]};
            if (on_glacier) c.on_glacier = {g.glacier_total[i][j], g.glacier_solid[i][j], g.glacier_liquid[i][j]};
            for (int l = 1; l <= N; ++l) c.layers[static_cast<std::size_t>(l - 1)] = g.firn[l][i][j];
            c.mass_balance = g.mass_balance[i][j];
            c.old_mass_balance = g.old_mass_balance[i][j];
            const firn_cell_outcome out = close_glacier_year(c, s, g.nodata);
            // Written before the skip below, so cells without glacier get 0 here; cells without a
            // reference value keep what the grid held.
            if (g.dropped_firn != nullptr) g.dropped_firn[i][j] = out.dropped_firn;
            // The grid still holds the fraction from before the close. Cells that neither had nor
            // gained glacier are not written back.
            if (!(g.fraction[i][j] > 0) && !out.new_glacier) continue;
            // The stored fraction may exceed 1, but a cell counts at most once in the sum.
            const double share = std::min(c.fraction, 1.0);
            result.dropped_firn += share * out.dropped_firn;
            if (out.new_glacier) ++result.new_glaciers;
            g.fraction[i][j] = c.fraction;
            g.codes[i][j] = c.code;
            g.codes_old[i][j] = c.code_old;
            g.total[i][j] = c.off_glacier.total;
            g.solid[i][j] = c.off_glacier.solid;
            g.liquid[i][j] = c.off_glacier.liquid;
            if (on_glacier) {
                g.glacier_total[i][j] = c.on_glacier.total;
                g.glacier_solid[i][j] = c.on_glacier.solid;
                g.glacier_liquid[i][j] = c.on_glacier.liquid;
            }
            for (int l = 1; l <= N; ++l) g.firn[l][i][j] = c.layers[static_cast<std::size_t>(l - 1)];
            const double sum = firn_sum(c.layers, g.nodata);
            g.firn[0][i][j] = sum;
            g.firn_sum[i][j] = sum;
            g.mass_balance[i][j] = c.mass_balance;
            g.old_mass_balance[i][j] = c.old_mass_balance;
        }
    }
    return result;
}

void renew_reference_mass_balance(const firn_grids& g, const double* const* subbasin) {
    for (int i = g.first_row; i <= g.last_row; ++i) {
        const bool whole = g.row_extent == nullptr || g.row_extent->empty();
        const int c0 = whole ? 1 : (*g.row_extent)[static_cast<std::size_t>(i)].first;
        const int c1 = whole ? g.ncols : (*g.row_extent)[static_cast<std::size_t>(i)].second;
        for (int j = c0; j <= c1; ++j) {
            if (subbasin[i][j] == g.nodata) continue;
            if (g.fraction[i][j] > 0) {
                // The next annual change then sees only the balance added from now on.
                g.old_mass_balance[i][j] = g.mass_balance[i][j];
            } else {
                g.mass_balance[i][j] = 0;
                g.old_mass_balance[i][j] = 0;
            }
        }
    }
}

}  // namespace vandra
