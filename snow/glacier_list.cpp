/*
 * Builds the glacier list from the grids and keeps the code index in step with it. SetUp depends
 * on its order: cells are counted first, volumes, previous values and bands follow from the
 * counts, and cells are sorted last because the bands must exist by then. Registration writes
 * codes and fractions into the caller's grids, and band sorting reads them from there. Both look
 * glaciers up through `index_`, which holds positions, so it stays good when the vector grows and
 * moves its elements.
 */
#include "snow/glacier_list.h"

#include <cmath>

namespace vandra {

// NaN fails all three tests and is refused, as are 0, −0.5 and 2.5.
bool is_valid_glacier_code(double code) {
    if (code < -1) return true;
    if (code == -1) return true;
    return code > 0 && std::floor(code) == code;
}

std::optional<glacier_cell> first_invalid_glacier_code(const glacier_grids& g) {
    std::optional<glacier_cell> found;
    for (int i = 1; i <= g.nrows && !found; ++i)
        for (int j = g.first_col(i), last = g.last_col(i); j <= last; ++j)
            if (g.in_model(i, j) && !is_valid_glacier_code(g.codes[i][j])) {
                found = glacier_cell{i, j};
                break;
            }
    return found;
}

int glacier_list::position(int code) const {
    const auto it = index_.find(code);
    return it == index_.end() ? -1 : it->second;
}

glacier_class* glacier_list::find(int code) {
    const int p = position(code);
    return p < 0 ? nullptr : &glaciers_[static_cast<std::size_t>(p)];
}

glacier_class& glacier_list::add_glacier(int code, int subbasin, double cellsize) {
    // The size before the append is the new glacier's position, so this must come first. The
    // append may move the vector, so pointers from an earlier `find` must not be used after it.
    index_[code] = static_cast<int>(glaciers_.size());
    glaciers_.emplace_back(code, settings_.bands, settings_.band0_weight, subbasin, settings_.scaling,
                           settings_.exponent, 0.0, 0.0, cellsize);
    return glaciers_.back();
}

std::optional<glacier_subbasin_conflict> glacier_list::BuildGlacierList(const glacier_grids& g) {
    index_.clear();
    for (int i = 1; i <= g.nrows; ++i)
        for (int j = g.first_col(i), last = g.last_col(i); j <= last; ++j) {
            if (!g.in_model(i, j)) continue;
            const double f = g.fraction[i][j];
            const double k = g.codes[i][j];
            if (!(f > 0 && k > 0)) continue;
            const int code = static_cast<int>(k);
            const int subbasin = static_cast<int>(g.subbasin[i][j]);
            glacier_class* gl = find(code);
            if (gl == nullptr) gl = &add_glacier(code, subbasin, g.cellsize);
            if (gl->subbasin != subbasin)
                return glacier_subbasin_conflict{code, gl->subbasin, i, j, g.subbasin[i][j]};
            gl->AddGlacierCell(g.share(i, j), g.elevation[i][j], !g.has_firn(i, j));
            const double G = g.mass_balance[i][j], G0 = g.old_mass_balance[i][j];
            // mm times m², divided by 1000, gives m³, and 1e6 brings it to 10⁶ m³: a fully
            // glacierized cell of 100 m with G0 − G = 500 adds 0.005.
            if (G != g.nodata && G0 != g.nodata)
                gl->AddVolumeChange(g.cellsize * g.cellsize * (G0 - G) * g.share(i, j) / 1000.0 / 1e6);
        }
    return std::nullopt;
}

std::optional<glacier_subbasin_conflict> glacier_list::SetUp(const glacier_grids& g) {
    glaciers_.clear();
    index_.clear();
    if (auto conflict = BuildGlacierList(g)) return conflict;
    for (glacier_class& gl : glaciers_) {
        gl.VolumeFromArea();
        // Replaces what BuildGlacierList summed from the mass balances, and must precede the next
        // call, which derives the previous area from it.
        gl.previous_volume = gl.volume;
        gl.PreviousAreaFromVolume();
        gl.BuildBands();
    }
    AssignCellsToBands(-1, g);
    return std::nullopt;
}

void glacier_list::RegisterGlacierCells(int code, bool widen, const glacier_grids& g) {
    // Neighbours in the order above, right, below, left, then the diagonals
    // above-right, below-right, below-left, above-left.
    static constexpr int di[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
    static constexpr int dj[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    for (int i = 1; i <= g.nrows; ++i)
        for (int j = g.first_col(i), last = g.last_col(i); j <= last; ++j) {
            if (!g.in_model(i, j)) continue;
            const double d = g.codes[i][j];
            if (!(d >= -1)) continue;
            const double z = g.elevation[i][j];
            if (d >= 0) {
                if (glacier_class* gl = find(static_cast<int>(d))) {
                    // `code` limits only the cells of listed glaciers; cells that join below are
                    // registered whatever it is.
                    if (selected(gl->code, code)) gl->AddGlacierCell(g.share(i, j), z, widen);
                    continue;
                }
                // A bare cell with a code of no glacier stays bare: only the
                // cells the year's close made glacier join.
                if (!(g.fraction[i][j] > 0)) continue;
            } else if (d != new_glacier_code) {
                continue;
            }
            int new_code = d >= 0 ? static_cast<int>(d) : 0;
            // Codes are written during the scan, so later cells see them: with 7 the largest code,
            // two adjoining −1 cells of one subbasin, away from other glaciers, both get 8, the
            // second from its neighbour.
            if (d < 0) {
                for (int n = 0; n < 8 && new_code == 0; ++n) {
                    const int r = i + di[n], c = j + dj[n];
                    // The bounds test must come first, as it guards the grid reads after it.
                    if (!g.inside(r, c) || g.subbasin[r][c] != g.subbasin[i][j]) continue;
                    if (g.codes[r][c] > 0) new_code = static_cast<int>(g.codes[r][c]);
                }
                if (new_code == 0) new_code = (index_.empty() ? 0 : index_.rbegin()->first) + 1;
                g.codes[i][j] = new_code;
            }
            g.codes_old[i][j] = new_code;
            // Must be set before the AddGlacierCell call below, whose share is read from this
            // grid.
            g.fraction[i][j] = settings_.new_glacier_size;
            glacier_class* gl = find(new_code);
            if (gl == nullptr) gl = &add_glacier(new_code, static_cast<int>(g.subbasin[i][j]), g.cellsize);
            gl->AddGlacierCell(g.share(i, j), z, !g.has_firn(i, j));
        }
}

void glacier_list::AssignCellsToBands(int code, const glacier_grids& g) {
    for (glacier_class& gl : glaciers_)
        if (selected(gl.code, code)) gl.ClearBandCells();
    // Compares the four direct neighbours only. The border of the grid makes no edge, but the code
    // of an adjoining glacier does.
    auto at_edge = [&g](int i, int j) {
        const double own = g.codes[i][j];
        return (g.inside(i - 1, j) && g.codes[i - 1][j] != own) || (g.inside(i, j - 1) && g.codes[i][j - 1] != own) ||
               (g.inside(i + 1, j) && g.codes[i + 1][j] != own) || (g.inside(i, j + 1) && g.codes[i][j + 1] != own);
    };
    g.for_each_cell([&](int i, int j) {
        const double f = g.fraction[i][j], h = g.codes[i][j];
        if (!(f > 0 && h > 0) || g.has_firn(i, j)) return;
        glacier_class* gl = find(static_cast<int>(h));
        if (gl == nullptr || !selected(gl->code, code)) return;
        if (at_edge(i, j) || f < 1) gl->AddCellToBand({i, j}, g.elevation[i][j]);
    });
    for (glacier_class& gl : glaciers_) {
        if (!selected(gl.code, code) || gl.cells_in_bands > 0) continue;
        g.for_each_cell([&](int i, int j) {
            const double f = g.fraction[i][j];
            if (g.codes[i][j] != gl.code) return;
            // Unlike the first pass, this one also takes a cell of fraction 0 that still carries
            // the glacier's code.
            if (at_edge(i, j) || (f >= 0 && f < 1)) gl.AddCellToBand({i, j}, g.elevation[i][j]);
        });
    }
}

}  // namespace vandra
