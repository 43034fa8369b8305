/*
 * Moves part of the snow on steep cells to lower neighbours in one pass over the grid and returns
 * it to the stores at the end. The order from elevation_order feeds slide_snow, which takes mass
 * from each steep cell and passes it on through deposition and mobile_mass. The stores gain
 * nothing until the closing loop, so snow that settles during the pass cannot slide again in the
 * same call. Grids are indexed from 1.
 */
#include "snow/snow_slides.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace vandra {

namespace {

// Row and column steps to the neighbours above, left, right and below.
constexpr int neighbour_row[4] = {-1, 0, 0, 1};
constexpr int neighbour_col[4] = {0, -1, 1, 0};

// A part's new total, its liquid store keeping its share of the old total.
void set_part_total(double& solid, double& liquid, double& total, double old_total, double new_total) {
    // Solid is the remainder, so the two stores add up to the new total. With liquid 20 of 100 and
    // a new total of 50, liquid becomes 10 and solid 40. An empty part has no ratio to keep, so
    // all of its new mass is solid.
    if (old_total > 0) {
        liquid *= new_total / old_total;
        solid = new_total - liquid;
    } else {
        liquid = 0;
        solid = new_total;
    }
    total = new_total;
}

bool has_glacier_part(const slide_grids& g) {
    return g.glacier_fraction != nullptr && g.glacier_solid != nullptr && g.glacier_liquid != nullptr &&
           g.glacier_total != nullptr;
}

double glacier_share(const slide_grids& g, int i, int j) {
    if (!has_glacier_part(g)) return 0.0;
    const double h = g.glacier_fraction[i][j];
    // A NaN fraction fails the comparison and counts as no glacier.
    return h > 0 ? std::min(h, 1.0) : 0.0;
}

}  // namespace

double usable_max_deposition(double value) { return value > 0 ? value : 0.0; }

double max_deposition_of(double slope, double max_slope, double factor) {
    // With factor 100 and max_slope 60, a slope of 30 holds 50; from 60 upwards it holds 0.
    return usable_max_deposition(factor * (1.0 - slope / max_slope));
}

std::vector<cell_position> elevation_order(const double* const* zone, const double* const* elevation, int nrows,
                                           int ncols, double nodata) {
    struct entry {
        cell_position cell;
        double elevation;
    };
    std::vector<entry> cells;
    for (int i = 1; i <= nrows; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            if (zone[i][j] == nodata) continue;
            const double z = elevation[i][j];
            // NaN would break the strict ordering that the sort requires; as minus infinity, such
            // cells come last in the result.
            cells.push_back({{i, j}, std::isnan(z) ? -std::numeric_limits<double>::infinity() : z});
        }
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const entry& a, const entry& b) { return a.elevation < b.elevation; });
    std::vector<cell_position> order;
    order.reserve(cells.size());
    // Reading the ascending sort backwards puts the highest cell first, and among equal elevations
    // the cell scanned last.
    for (auto k = cells.rbegin(); k != cells.rend(); ++k) order.push_back(k->cell);
    return order;
}

void slide_snow(const slide_settings& s, const std::vector<cell_position>& order, const slide_grids& g) {
    const bool glacier = has_glacier_part(g);
    for (int i = 1; i <= g.nrows; ++i) {
        for (int j = 1; j <= g.ncols; ++j) {
            const double v = g.zone[i][j] == g.nodata ? g.nodata : 0.0;
            g.input_mass[i][j] = v;
            g.mobile_mass[i][j] = v;
            g.deposition[i][j] = v;
        }
    }
    for (const cell_position& x : order) {
        const int i = x.row, j = x.col;
        const double h = glacier_share(g, i, j);
        const double zone = g.zone[i][j];
        auto qualifies = [&](int k) {
            const int r = i + neighbour_row[k], c = j + neighbour_col[k];
            // The bounds are tested before the zone is read, and snow stays within its own zone.
            return r >= 1 && r <= g.nrows && c >= 1 && c <= g.ncols && g.zone[r][c] == zone;
        };
        double share[4] = {0, 0, 0, 0};
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            // A negative share would send more than moves.
            if (qualifies(k) && g.fraction[k][i][j] > 0) share[k] = g.fraction[k][i][j];
            sum += share[k];
        }

        double& input = g.input_mass[i][j];
        const double w = g.solid[i][j] + g.liquid[i][j];
        const double gw = glacier ? g.glacier_solid[i][j] + g.glacier_liquid[i][j] : 0.0;
        input = 0;
        if ((w > 0 || gw > 0) && g.slope[i][j] >= s.minSlideSlope) {
            if (h < 1 && w > 0) {
                // Input is a mean over the whole cell, so each part counts by its area. With h
                // 0.25, stores of 100 and 200 and slideMassFrac 0.5, it is 37.5 + 25 = 62.5.
                input = w * s.slideMassFrac * (1.0 - h);
                set_part_total(g.solid[i][j], g.liquid[i][j], g.total[i][j], w, w * (1.0 - s.slideMassFrac));
            }
            if (glacier && h > 0 && gw > 0) {
                input += gw * s.slideMassFrac * h;
                set_part_total(g.glacier_solid[i][j], g.glacier_liquid[i][j], g.glacier_total[i][j], gw,
                               gw * (1.0 - s.slideMassFrac));
            }
        }

        if (sum > 0) {
            const double moving = input + g.mobile_mass[i][j];
            // Cleared before the neighbours are served; anything a later cell sends here stays
            // until the closing loop.
            g.mobile_mass[i][j] = 0;
            for (int k = 0; k < 4; ++k) {
                if (!(share[k] > 0)) continue;
                const int r = i + neighbour_row[k], c = j + neighbour_col[k];
                double& deposited = g.deposition[r][c];
                // Dividing by the sum sends everything out even when some neighbours don't
                // qualify: shares 0.2 and 0.6 become 0.25 and 0.75.
                deposited += share[k] / sum * moving;
                const double most = usable_max_deposition(g.max_deposition[r][c]);
                if (deposited > most) {
                    // With a limit of 30, 20 already there and 25 arriving, 30 stays and 15 moves
                    // on when that cell's turn comes.
                    g.mobile_mass[r][c] += deposited - most;
                    deposited = most;
                }
            }
        } else {
            // With no outlet, the cell gets its own slide back in the closing loop.
            g.mobile_mass[i][j] += input;
        }
    }
    for (int i = 1; i <= g.nrows; ++i) {
        for (int j = 1; j <= g.ncols; ++j) {
            if (g.zone[i][j] == g.nodata) continue;
            const double r = g.deposition[i][j] + g.mobile_mass[i][j];
            if (r == 0) continue;
            const double h = glacier_share(g, i, j);
            if (h < 1) {
                const double w = g.solid[i][j] + g.liquid[i][j];
                // Both parts gain the full r, not a share of it, because stores are depths over
                // their own area: (1 - h) * r + h * r = r.
                set_part_total(g.solid[i][j], g.liquid[i][j], g.total[i][j], w, w > 0 ? w + r : r);
            }
            if (glacier && h > 0) {
                const double gw = g.glacier_solid[i][j] + g.glacier_liquid[i][j];
                set_part_total(g.glacier_solid[i][j], g.glacier_liquid[i][j], g.glacier_total[i][j], gw,
                               gw > 0 ? gw + r : r);
            }
        }
    }
}

}  // namespace vandra
