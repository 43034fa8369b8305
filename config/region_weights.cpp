// Region grids and weights of the regional regressions: near the border
// between two regions a cell blends its own region's regression with that of
// the nearest other region over the transition distance.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "app/diagnostics_log.h"
#include "config/defaultini.h"
#include "config/derived_grid_support.h"
#include "config/region_search.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

constexpr const char* no_free_head = "no free grid found in memory (at position ";
constexpr const char* no_free_tail = ")";

// Weights of the own region and of up to two other regions at the truncated
// distances d2 and d3 (cells; found flags tell whether the region was met).
struct blend {
    double w1 = 1, w2 = 0, w3 = 0;
};

blend two_region_weights(bool found, double d, double f) {
    if (!found) return {1, 0, 0};
    const double w = d / (2 * f) + 0.5;
    if (w > 1) return {1, 0, 0};
    if (w < 0.5) return {0.5, 0.5, 0};
    return {w, 1 - w, 0};
}

// Each other region takes what it would take alone at a two-region border
// (0.5 - d / 2F, nothing beyond F); together they never take more than a
// half, so the own region keeps at least 0.5 and exactly 1 beyond F.
blend three_region_weights(bool found2, double d2, bool found3, double d3, double f) {
    double p2 = found2 ? std::max(0.0, 0.5 - d2 / (2 * f)) : 0.0;
    double p3 = found3 ? std::max(0.0, 0.5 - d3 / (2 * f)) : 0.0;
    const double share = p2 + p3;
    if (share <= 0.5) return {1 - share, p2, p3};
    p2 *= 0.5 / share;
    return {0.5, p2, 0.5 - p2};
}

}  // namespace

void defaultini::MakeRegionWeightGrids() {
    const std::pair<int, int> band = covered_rows(*this);
    const int r0 = band.first, r1 = band.second;
    const std::string& zone_file = pool()[1].file_name;
    double** zones = zone_data(*this);

    if (!take_given_grid(*this, regressionRegions, "regression_regions")) {
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, regressionRegions, k, "regression_regions",
                            derived_file_name(zone_file, ".$r1", ".$r1"), r0, r1);
        double** g = regressionRegions.data;
        for_each_row(nullptr, {r0, r1, ncols}, [&](int i) {
            for (int j = 1; j <= ncols; ++j) g[i][j] = zones[i][j] != nodata ? 1.0 : nodata;
        });
    }

    open_control_file();
    find_section("[region_transition_distance]", true);
    read_value(transitionDistance, "transition distance (if or if not using a region grid) ");
    close_control_file();

    rankRegions(regressionRegions.index);

    const auto make = [&](derived_grid& g, const char* grid_name, const char* extension, const char* bare) {
        const int k = new_entry_index(*this, no_free_head, no_free_tail);
        create_derived_grid(*this, g, k, grid_name, derived_file_name(zone_file, extension, bare), r0, r1);
    };
    make(regressionWeights[1], "regression_weights1", ".$w1", ".$rw1");
    if (regionCount >= 2) {
        make(furtherRegions[2], "regression_regions2", ".$r2", ".$r2");
        make(regressionWeights[2], "regression_weights2", ".$w2", ".$w2");
    }
    if (regionCount >= 3) {
        make(furtherRegions[3], "regression_regions3", ".$r3", ".$r3");
        make(regressionWeights[3], "regression_weights3", ".$w3", ".$w3");
    }

    makeRegionWeights();

    write_once(*this, regressionWeights[1].index);
    for (int n = 2; n <= 3 && n <= regionCount; ++n) {
        write_once(*this, furtherRegions[static_cast<std::size_t>(n)].index);
        write_once(*this, regressionWeights[static_cast<std::size_t>(n)].index);
    }
}

void defaultini::makeRegionWeights() {
    if (instance_count > 1) return;
    double** regions = regressionRegions.data;
    double** w1 = regressionWeights[1].data;
    if (regions == nullptr || w1 == nullptr) return;
    const int count = regionCount;
    double** region2 = count >= 2 ? furtherRegions[2].data : nullptr;
    double** w2 = count >= 2 ? regressionWeights[2].data : nullptr;
    double** region3 = count >= 3 ? furtherRegions[3].data : nullptr;
    double** w3 = count >= 3 ? regressionWeights[3].data : nullptr;
    double** zones = zone_data(*this);
    const std::pair<int, int> band = covered_rows(*this);
    const int r0 = band.first, r1 = band.second;
    const std::int64_t cols = ncols;

    if (!(transitionDistance > 0)) transitionDistance = 0.01;
    const double f = transitionDistance / cellsize;
    // Nothing lies farther than the grid's diagonal: the search stops there.
    const double diagonal = std::sqrt(static_cast<double>(nrows) * nrows + static_cast<double>(ncols) * ncols);
    const double radius = std::min(f, diagonal);

    // Cells outside the domain first, so that none of them counts as
    // another region, whichever thread gets there first.
    for_each_row(nullptr, {r0, r1, cols}, [&](int i) {
        for (int j = 1; j <= ncols; ++j) {
            if (zones[i][j] > nodata) continue;
            regions[i][j] = w1[i][j] = nodata;
            if (region2 != nullptr) region2[i][j] = w2[i][j] = nodata;
            if (region3 != nullptr) region3[i][j] = w3[i][j] = nodata;
        }
    });

    const auto domain_row = [&](int j, auto&& cell) {
        if (static_cast<std::size_t>(j) >= row_extent.size()) return;
        const auto& extent = row_extent[static_cast<std::size_t>(j)];
        for (int k = extent.first; k <= extent.second; ++k) {
            if (zones[j][k] > nodata) cell(k);
        }
    };
    if (count < 2) {
        for_each_row(nullptr, {r0, r1, cols}, [&](int j) { domain_row(j, [&](int k) { w1[j][k] = 1; }); });
    } else {
        const region_search search(regions, r0, r1, ncols, nodata, radius);
        for_each_row(nullptr, {r0, r1, cols}, [&](int j) {
            domain_row(j, [&](int k) {
                const region_search::nearest n = search.others(j, k, count >= 3);
                double d2 = f, d3 = f;
                if (n.found2 && n.d2 <= d2) d2 = n.d2;
                if (n.found3 && n.d3 <= d3) d3 = n.d3;
                const blend b = count >= 3 ? three_region_weights(n.found2, d2, n.found3, d3, f)
                                           : two_region_weights(n.found2, d2, f);
                w1[j][k] = b.w1;
                region2[j][k] = n.code2;
                w2[j][k] = b.w2;
                if (count >= 3) {
                    region3[j][k] = n.code3;
                    w3[j][k] = b.w3;
                }
            });
        });
    }
    log() << "generating region weight grids" << std::string(static_cast<std::size_t>(std::max(0, r1 - r0 + 1)), '.')
          << "[end-entry]";
}

}  // namespace vandra
