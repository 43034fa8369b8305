/*
 * Carries a year's mass balance into glacier volume, area and cell fractions. AnnualGlacierChange
 * first updates all volumes, then works on one glacier at a time: it spreads the missing or
 * surplus cells over the bands and, if a remainder is left, takes in neighbours or drops emptied
 * cells and builds the bands again. The grids hold the fractions and codes, while the glacier
 * objects hold counts, ranges and bands derived from them, so these must be renewed whenever codes
 * change. RedistributeMassBalance needs the fractions that AnnualGlacierChange saved before its
 * change.
 */
#include "snow/glacier_change.h"

#include <cmath>
#include <map>

namespace vandra {

namespace {

double firn_on_glaciers(const glacier_grids& g) {
    double sum = 0;
    g.for_each_cell([&](int i, int j) {
        if (g.has_firn(i, j)) sum += g.share(i, j) * g.firn_sum[i][j];
    });
    return sum;
}

// A glacier that got no cell in its registration (its range still unset)
// is registered again with every cell widening the range; then its bands.
void build_bands(glacier_list& list, int code, const glacier_grids& g) {
    // The code must be in the list, since the result of find is used without a test.
    if (list.find(code)->elevation_unset()) {
        list.find(code)->ResetCells();
        list.RegisterGlacierCells(code, true, g);
    }
    list.find(code)->BuildBands();
}

// A cell joining glacier `code` with fraction 0 and the given firn (layer 0
// and the sum grid the sum, the layers 1..L each sum/L; none without layers).
void join(const glacier_grids& g, int i, int j, int code, double firn) {
    const int L = g.firn_levels;
    if (L <= 0) firn = 0;
    g.fraction[i][j] = 0;
    g.codes[i][j] = code;
    g.firn_sum[i][j] = firn;
    if (g.firn != nullptr) {
        g.firn[0][i][j] = firn;
        for (int l = 1; l <= L; ++l) g.firn[l][i][j] = firn / L;
    }
}

}  // namespace

// Stops after the first pass that sorts in a cell, so the later, less strict passes run only when
// the earlier ones found nothing. Returns 0 for a code that is not in the list.
std::int64_t GrowGlacier(glacier_list& list, const glacier_grids& g, int code) {
    glacier_class* gl = list.find(code);
    if (gl == nullptr) return 0;
    gl->ClearBandCells();
    static constexpr int di[4] = {-1, 0, 1, 0};
    static constexpr int dj[4] = {0, 1, 0, -1};
    // Passes 1 and 3 take firn-free neighbours of firn-free full cells and
    // give them no firn; passes 2 and 4 take any neighbour of a full cell
    // and give it that cell's firn.  Passes 3 and 4 also take cells of
    // negative fraction.
    for (int pass = 1; pass <= 4 && gl->cells_in_bands == 0; ++pass) {
        const bool firn_free = pass == 1 || pass == 3;
        const bool negative_too = pass >= 3;
        g.for_each_cell([&](int i, int j) {
            const double f = g.fraction[i][j];
            if (!(f == 0 || (negative_too && f < 0))) return;
            // Here the strict passes look at the candidate's code, which must be negative; the
            // firn is tested on the full neighbour below.
            if (firn_free && !(g.codes[i][j] < 0)) return;
            for (int n = 0; n < 4; ++n) {
                const int r = i + di[n], c = j + dj[n];
                if (!g.inside(r, c) || g.subbasin[r][c] != g.subbasin[i][j]) continue;
                // Only cells with a fraction of exactly 1 can pass the glacier on. Cells joined in
                // this pass have fraction 0, so a call adds at most one ring of neighbours,
                // whatever the scan order.
                if (g.fraction[r][c] != 1 || g.codes[r][c] != code) continue;
                if (firn_free && !(g.firn_sum[r][c] < firn_free_limit)) continue;
                join(g, i, j, code, firn_free ? 0.0 : (g.has_firn(r, c) ? g.firn_sum[r][c] : 0.0));
                gl->AddCellToBand({i, j}, g.elevation[i][j]);
                // The first matching neighbour, in the order of di and dj, decides the firn;
                // without the break a cell could enter the bands several times.
                break;
            }
        });
    }
    return gl->cells_in_bands;
}

glacier_change_report AnnualGlacierChange(glacier_list& list, const glacier_grids& g) {
    glacier_change_report report;
    report.firn_before = firn_on_glaciers(g);
    // The fractions before this year's change, for the mass balance of the area lost.
    g.for_each_cell([&](int i, int j) { g.fraction_old[i][j] = g.fraction[i][j]; });

    for (glacier_class& gl : list.glaciers()) {
        gl.ResetCells();
        // The volume starts again from the last evaluation, and the balance since then is added
        // below.
        gl.volume = gl.previous_volume;
    }
    list.RegisterGlacierCells(-1, false, g);
    for (std::size_t p = 0; p < list.glaciers().size(); ++p) build_bands(list, list.glaciers()[p].code, g);
    list.AssignCellsToBands(-1, g);

    const double cell_area = g.cellsize * g.cellsize;
    g.for_each_cell([&](int i, int j) {
        const double f = g.fraction[i][j], k = g.codes[i][j];
        if (!(f >= 0 && k >= 0)) return;
        glacier_class* gl = list.find(static_cast<int>(k));
        const double G = g.mass_balance[i][j], G0 = g.old_mass_balance[i][j];
        if (gl == nullptr || G == g.nodata || G0 == g.nodata) return;
        // m² times mm, over 1000, gives m³, and 1e6 brings that to the unit of the volume. A full
        // cell of 100 m with a gain of 850 mm adds 10000·850/0.85/1000 = 10000 m³, or 0.01.
        gl->volume += cell_area * g.share(i, j) * (G - G0) / mass_balance_density_divisor / 1000.0 / 1e6;
    });

    for (std::size_t p = 0; p < list.glaciers().size(); ++p) {
        glacier_class* gl = &list.glaciers()[p];
        const int code = gl->code;
        // The order matters: the area of the new volume replaces the registered one, and only then
        // is it compared with the previous area.
        gl->AreaFromVolume();
        gl->ComputeCellsToAdd();
        double D = gl->cells_to_add;
        gl->CountChangeableCells(D, g);
        glacier_change_report::glacier entry;
        entry.index = static_cast<int>(p);
        entry.old_volume = gl->previous_volume;
        entry.new_volume = gl->volume;
        entry.old_area = gl->previous_area;
        entry.new_area = gl->area;
        // The area of the volume; the re-registrations below count the
        // cells, which must not replace it.
        const double area = gl->area;
        // D is what is still to be added, in whole-cell areas, and is negative for a shrinking
        // glacier. A change within the tolerance skips the loop.
        for (int it = 1; std::fabs(D) > glacier_change_tolerance; ++it) {
            glacier_change_report::iteration step;
            step.cells_to_add = D;
            const std::int64_t n = gl->CountChangeableCells(D, g);
            bool change_cells = true;
            if (n > 0) {
                const double fraction = gl->FractionPerIteration(D);
                step.changeable = n;
                step.fraction = fraction;
                double R = 0;
                // Call k covers bands 0 to k, so lower bands are reached more often.
                // FractionPerIteration divides by exactly these repetitions. R collects what full
                // or emptied cells could not take.
                for (int k = 0; k < static_cast<int>(gl->bands.size()); ++k)
                    R += gl->SpreadOverBands(k, fraction, g, report.unconverged_band_applications);
                D = R;
                // With n = 0 nothing could be spread, so D stays as it is and the set of cells has
                // to change at once.
                change_cells = std::fabs(R) > glacier_change_tolerance;
                entry.iterations.push_back(step);
            }
            if (change_cells) {
                glacier_change_report::iteration cells;
                cells.what = D > 0 ? glacier_change_report::iteration::grow : glacier_change_report::iteration::shrink;
                cells.cells_to_add = D;
                entry.iterations.push_back(cells);
                // The codes in the grid have changed, through GrowGlacier or through ApplyChange
                // on emptied cells, so count, range and bands are set up again. This also clears
                // the area, which is why it was saved above.
                gl->ResetCells();
                if (D > 0) GrowGlacier(list, g, code);
                list.RegisterGlacierCells(code, false, g);
                build_bands(list, code, g);
                list.AssignCellsToBands(code, g);
                // Looked up again rather than relying on the pointer from before the registration.
                gl = list.find(code);
            }
            if (it >= glacier_change_iterations && std::fabs(D) > glacier_change_tolerance) {
                entry.too_many_iterations = true;
                break;
            }
        }
        gl->area = area;
        gl->previous_area = gl->area;
        // Next year's change starts from this volume and area, even if the loop gave up with a
        // remainder.
        gl->previous_volume = gl->volume;
        report.glaciers.push_back(entry);
    }
    report.firn_after = firn_on_glaciers(g);
    return report;
}

// Works in three passes because the full loss and the full remaining area must be known before a
// balance is changed. If a full cell with G -500 stays and a half cell with G -1000 vanishes, the
// loss is -500; the remaining cell goes to -1000, which equals the former sum -500 - 500.
void RedistributeMassBalance(glacier_list& list, const glacier_grids& g, int code) {
    struct sums {
        double lost = 0, fractions = 0;
    };
    std::map<int, sums> per_glacier;
    auto selected = [&](double h) -> glacier_class* {
        if (!(h >= 0)) return nullptr;
        glacier_class* gl = list.find(static_cast<int>(h));
        return gl != nullptr && (code < 0 || gl->code == code) ? gl : nullptr;
    };
    g.for_each_cell([&](int i, int j) {
        const double h = g.codes_old[i][j];
        glacier_class* gl = selected(h);
        const double G = g.mass_balance[i][j];
        if (gl == nullptr || G == g.nodata) return;
        const double f_old = g.fraction_old[i][j] > 0 ? g.fraction_old[i][j] : 0.0;
        // A cell still in its old glacier loses only the difference of its shares, which is
        // negative where it grew; a cell with another code now counts with its whole old share.
        const double lost = g.codes[i][j] == h ? (f_old - g.share(i, j)) * G : f_old * G;
        per_glacier[gl->code].lost += lost;
    });
    g.for_each_cell([&](int i, int j) {
        if (glacier_class* gl = selected(g.codes[i][j])) per_glacier[gl->code].fractions += g.share(i, j);
    });
    g.for_each_cell([&](int i, int j) {
        glacier_class* gl = selected(g.codes[i][j]);
        if (gl == nullptr) return;
        const sums& s = per_glacier[gl->code];
        // A glacier with no area left has nowhere to put its loss, and the test also avoids
        // dividing by 0.
        if (s.fractions > 0 && g.mass_balance[i][j] != g.nodata) g.mass_balance[i][j] += s.lost / s.fractions;
    });
}

}  // namespace vandra
