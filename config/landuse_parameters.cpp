// The land-use parameters of every cell follow the date: once per simulated
// day the series of each cell's land-use class are evaluated into the
// per-layer parameter grids, after the dynamic phenology has advanced, and
// when the deepest root changes the soil water moves between the root zone
// and the layer below so that the water balance is kept.

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/platform.h"
#include "config/defaultini.h"
#include "config/landuse_series.h"
#include "config/phenology.h"
#include "core/parallel_rows.h"

namespace vandra {

namespace {

constexpr int history_days = 7;

// Bits of useInternalMask that let the table set a parameter.
constexpr int mask_z0 = 128, mask_root_depth = 64, mask_vcf = 32, mask_lai = 16;
constexpr int mask_rs_interception = 8, mask_rsc = 4, mask_rs_evaporation = 2, mask_albedo = 1;

struct update_request {
    std::int64_t hour = 0, day = 0, month = 0, year = 0;
    double time_step = 0;               // minutes
    soil_redistribution_grids soil{};   // incomplete: no redistribution
    int layer_count = 0;
    bool table_mask_only = false;       // evaluate only what useInternalMask lets the table set
};

// A cell loop over this instance's domain cells; each cell is written by one
// thread.  A cell function that takes a series_failure keeps the messages of
// a failed series evaluation there instead of logging inside the region; the
// first failure in row order is the one logged and thrown, whatever the
// thread count.
template <class F>
void for_domain_cells(defaultini& d, F&& f) {
    const int rows = d.last_row - d.first_row + 1;
    if (rows <= 0) return;
    const auto row_count = static_cast<std::size_t>(rows);
    std::vector<char> row_failed(row_count, 0);
    std::vector<series_failure> row_failure(row_count);
    try {
        for_each_row(nullptr, {d.first_row, d.last_row, d.ncols}, [&](int r) {
            const auto ii = static_cast<std::size_t>(r - d.first_row);
            const std::pair<int, int> columns = domainColumns(d, r);
            try {
                for (int c = columns.first; c <= columns.second; ++c) {
                    if (!(d.zoneGrid[r][c] > d.nodata)) continue;
                    if constexpr (std::is_invocable_v<F&, int, int, series_failure&>) {
                        f(r, c, row_failure[ii]);
                    } else {
                        f(r, c);
                    }
                }
            } catch (...) {
                row_failed[ii] = 1;
                throw;
            }
        });
    } catch (int) {
        for (std::size_t i = 0; i < row_count; ++i) {
            if (!row_failed[i]) continue;
            logSeriesFailure(d.log(), row_failure[i]);
            break;
        }
        throw;
    }
}

// The seven-day mean needs its history; a "TemperatureMOVAVG7" read as a
// plain grid has none and keeps the values it was read with, while the
// phenology itself still follows the daily temperature.
bool seven_day_history_present(const defaultini& d) {
    const matrix_3d* h = d.temperatureMovAvg7History;
    return d.temperatureMovAvg7Grid != nullptr && h != nullptr && *h &&
           h->last_level() - h->first_level() >= history_days;
}

int layer_count_of(const defaultini& d, int wanted) {
    int layers = wanted;
    layers = std::min<int>(layers, static_cast<int>(d.landuseLayerGrids.size()) - 1);
    for (int p = 0; p <= defaultini::lp_VegetationDuration; ++p) {
        layers = std::min<int>(layers, static_cast<int>(d.layerParameterGrids[static_cast<std::size_t>(p)].size()) - 1);
    }
    return std::max(layers, 0);
}

void find_temperature_grid(defaultini& d) {
    if (d.temperatureGrid != nullptr) return;
    const int k = d.find_grid("temperature", false);
    if (k <= 0 || d.pool()[k].data == nullptr) {
        d.log() << "FATAL: could not find grid with label \"" << "temperature" << "\". \nThis grid must be present "
                << "(either by interpolating " << "or by reading or as standard grid) for using dynamic phenology"
                << "[end-entry]";
        throw 33;
    }
    d.temperatureGrid = d.pool()[k].data;
}

// Day of the year of the model object's date by its own month lengths; the
// date of the step itself before any date has been stored.
int stored_day_of_year(const defaultini& d, const update_request& q) {
    std::int64_t day = d.day(), month = d.month();
    if (month < 1) {
        day = q.day;
        month = q.month;
    }
    std::int64_t result = std::clamp<std::int64_t>(day, -1000, 1000);
    for (std::int64_t m = 1; m < std::min<std::int64_t>(month, 12); ++m) result += d.month_days[static_cast<std::size_t>(m)];
    if (result > 366) throw 150;
    return static_cast<int>(result);
}

void log_update(defaultini& d, const update_request& q, double shift) {
    if (omp_in_parallel()) return;
    const int interval = d.get_log_interval();
    if (interval == 1) {
        d.log() << "INFO: " << local_time_stamp() << "actual parameters" << " " << q.day << "." << q.month << "."
                << q.year << " " << q.hour << ". h" << "[end-entry]";
    } else if (interval != 0 && std::fmod(static_cast<double>(d.hour()) + shift, interval) == 0) {
        d.log() << "INFO: " << local_time_stamp() << "actual parameters" << " " << d.day() << "." << d.month() << "."
                << d.year() << " " << d.hour() << ". h " << "(time of meteo data)" << "[end-entry]";
    }
}

// The day's mean enters the seven-day history (element 0 of a cell's eight
// values is the cold-day counter of the phenology, elements 1..7 the means).
void advance_seven_day_mean(defaultini& d) {
    d.temperatureDayCount = std::min(d.temperatureDayCount + 1, history_days);
    const matrix_3d& h = *d.temperatureMovAvg7History;
    const std::int64_t base = h.first_level();
    const double days = d.temperatureDayCount;
    for_domain_cells(d, [&](int r, int c) {
        for (int e = history_days; e >= 2; --e) h[base + e][r][c] = h[base + e - 1][r][c];
        h[base + 1][r][c] = d.temperatureAvgGrid[r][c];
        double sum = 0;
        for (int e = 1; e <= history_days; ++e) sum += h[base + e][r][c];
        d.temperatureMovAvg7Grid[r][c] = sum / days;
    });
}

// Soil water follows the change of the deepest root: the root zone A scales
// with the root depth (from w to r), the layer below (depth S3, ratio S4)
// gives or takes the difference, and the deficit (1 - S2) of the root zone
// keeps its amount.  A root zone that grows past the layer below takes the
// rest from the saturated zone.
void redistribute(const defaultini& d, const update_request& q, int r, int c, double w, double new_depth) {
    double& a = d.rootZoneGrid[r][c];
    double& ra = d.rootZoneRatioGrid[r][c];
    double& s1 = q.soil.root_zone_ratio[r][c];
    double& s2 = q.soil.root_zone_share[r][c];
    double& s3 = q.soil.lower_depth[r][c];
    double& s4 = q.soil.lower_ratio[r][c];
    const double nd = d.nodata;
    for (double v : {a, ra, s1, s2, s3, s4, w, new_depth}) {
        if (v == nd || !std::isfinite(v)) return;
    }
    if (!(a > 0) || !(w > 0) || !(new_depth > 0)) return;
    const double x = a;
    const double y = x * new_depth / w;
    if (y > x) {
        if (y <= s3 + x) {
            ra = (ra * x + (y - x) * s4) / y;
            s3 -= y - x;
        } else {
            ra = (s3 * (s4 - 1) + (ra - 1) * x + y) / y;
            s3 = 0;
            s4 = 1;
        }
    } else if (y < x) {
        s4 = (s4 * s3 + (x - y) * ra) / (s3 + x - y);
        s3 += x - y;
    }
    s2 = x * (s2 - 1) / y + 1;
    s1 = ra;
    a = y;
}

// A failed series evaluation leaves its messages in `failure` for the
// caller, which logs them after the parallel region.
void update_cell(defaultini& d, const update_request& q, int doy, bool with_soil, int r, int c,
                 series_failure& failure) {
    const int layers = q.layer_count;
    const double nd = d.nodata;
    const double altitude = d.elevationGrid != nullptr ? d.elevationGrid[r][c] : 400.0;
    const int entries = static_cast<int>(d.landuseTable.size()) - 1;
    const auto entry_of = [&](double code) -> const landuse_entry* {
        if (!(code > nd) || !(code >= 1 && code <= entries)) return nullptr;
        return &d.landuseTable[static_cast<std::size_t>(code)];
    };
    const auto table_sets = [&](const landuse_entry& e, int bit) {
        return !q.table_mask_only || (e.useInternalMask & bit) != 0;
    };

    // One evaluation of the fix points per layer serves all its parameters;
    // the first layer's also serves the single grids.
    const landuse_entry* first_entry = entry_of(d.landuseLayerGrids[1][r][c]);
    std::optional<cell_day> first_layer_day;
    if (first_entry != nullptr) first_layer_day.emplace(*first_entry, doy, 1, r, c, altitude);
    if (first_entry != nullptr) {
        const landuse_entry& e = *first_entry;
        if (d.albedoGrid != nullptr && table_sets(e, mask_albedo)) {
            d.albedoGrid[r][c] = first_layer_day->valueAtDay(failure, landuse_parameter::Albedo);
        }
        if (d.surfaceEvaporationResistanceGrid != nullptr && table_sets(e, mask_rs_evaporation)) {
            d.surfaceEvaporationResistanceGrid[r][c] =
                first_layer_day->valueAtDate(failure, landuse_parameter::rs_evaporation, q.day, q.month, q.year);
        }
    } else {
        if (d.albedoGrid != nullptr) d.albedoGrid[r][c] = nd;
        if (d.surfaceEvaporationResistanceGrid != nullptr) d.surfaceEvaporationResistanceGrid[r][c] = nd;
    }

    const auto grid = [&](int p, int k) -> double& {
        return d.layerParameterGrids[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)][r][c];
    };
    double old_depth = nd;
    for (int k = 1; k <= layers; ++k) {
        const double v = grid(defaultini::lp_root_depth, k);
        if (v != nd && (old_depth == nd || v > old_depth)) old_depth = v;
    }
    double new_depth = nd;
    for (int k = 1; k <= layers; ++k) {
        const landuse_entry* e =
            k == 1 ? first_entry : entry_of(d.landuseLayerGrids[static_cast<std::size_t>(k)][r][c]);
        if (e == nullptr) {
            for (int p : {defaultini::lp_root_depth, defaultini::lp_leaf_area_index,
                          defaultini::lp_vegetation_coverage_degree, defaultini::lp_SurfaceCanopyResistance,
                          defaultini::lp_SurfaceIntercepResistance, defaultini::lp_RoughnessLength,
                          defaultini::lp_VegetationStart, defaultini::lp_VegetationStop})
                grid(p, k) = nd;
            continue;
        }
        std::optional<cell_day> other_layer_day;
        if (k != 1) other_layer_day.emplace(*e, doy, k, r, c, altitude);
        cell_day& day = k == 1 ? *first_layer_day : *other_layer_day;
        const auto at_day = [&](landuse_parameter p) { return day.valueAtDay(failure, p); };
        const auto at_date = [&](landuse_parameter p) { return day.valueAtDate(failure, p, q.day, q.month, q.year); };
        if (table_sets(*e, mask_root_depth)) grid(defaultini::lp_root_depth, k) = at_day(landuse_parameter::RootDepth);
        if (table_sets(*e, mask_lai)) grid(defaultini::lp_leaf_area_index, k) = at_day(landuse_parameter::LAI);
        if (table_sets(*e, mask_vcf)) grid(defaultini::lp_vegetation_coverage_degree, k) = at_day(landuse_parameter::VCF);
        if (table_sets(*e, mask_rsc)) grid(defaultini::lp_SurfaceCanopyResistance, k) = at_date(landuse_parameter::rsc);
        if (table_sets(*e, mask_rs_interception)) {
            grid(defaultini::lp_SurfaceIntercepResistance, k) = at_date(landuse_parameter::rs_interception);
        }
        if (table_sets(*e, mask_z0)) grid(defaultini::lp_RoughnessLength, k) = at_day(landuse_parameter::Z0);

        double& start = grid(defaultini::lp_VegetationStart, k);
        double& stop = grid(defaultini::lp_VegetationStop, k);
        if (doy == e->JDVegetationResetForBalance) {
            start = -1;
            stop = -1;
            grid(defaultini::lp_VegetationDuration, k) = 0;
        }
        if (start < 0) start = day.vegetationStartDay(failure);
        if (stop < 0) stop = day.vegetationStopDay(failure);

        double& depth = grid(defaultini::lp_root_depth, k);
        depth = std::max(depth, 0.01);
        double& cover = grid(defaultini::lp_vegetation_coverage_degree, k);
        cover = std::clamp(cover, 0.0, 1.0);
        for (int p : {defaultini::lp_leaf_area_index, defaultini::lp_SurfaceCanopyResistance,
                      defaultini::lp_SurfaceIntercepResistance}) {
            double& v = grid(p, k);
            if (v < 0) v = 0;
        }
        double& roughness = grid(defaultini::lp_RoughnessLength, k);
        roughness = std::max(roughness, 0.01);
        if (new_depth == nd || depth > new_depth) new_depth = depth;
    }
    if (with_soil) redistribute(d, q, r, c, old_depth, new_depth);
}

void count_vegetation_steps(defaultini& d, int layers) {
    if (layers < 1) return;
    std::vector<double**> start(static_cast<std::size_t>(layers) + 1), stop(start.size()), duration(start.size());
    for (int k = 1; k <= layers; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        start[uk] = d.layerParameterGrids[defaultini::lp_VegetationStart][uk];
        stop[uk] = d.layerParameterGrids[defaultini::lp_VegetationStop][uk];
        duration[uk] = d.layerParameterGrids[defaultini::lp_VegetationDuration][uk];
    }
    // This runs in every step: one parallel pass over the band, in which the
    // cells outside the domain get nodata and the domain cells count.
    for_each_row(nullptr, {d.first_row, d.last_row, d.ncols}, [&](int r) {
        const std::pair<int, int> columns = domainColumns(d, r);
        const int first_col = columns.first, last_col = columns.second;
        for (int c = 1; c <= d.ncols; ++c) {
            const bool domain = d.zoneGrid[r][c] > d.nodata;
            if (domain && (c < first_col || c > last_col)) continue;
            for (std::size_t k = 1; k < start.size(); ++k) {
                if (!domain) {
                    duration[k][r][c] = d.nodata;
                } else if (start[k][r][c] >= 0 && stop[k][r][c] <= 0) {
                    duration[k][r][c] += 1;
                }
            }
        }
    });
}

void update_land_use(defaultini& d, const update_request& q) {
    const bool phenology = d.dynamicPhenologyUsed && d.temperatureAvgGrid != nullptr;
    if (phenology) {
        find_temperature_grid(d);
        const double weight = q.time_step / 1440.0;
        for_domain_cells(d, [&](int r, int c) { d.temperatureAvgGrid[r][c] += d.temperatureGrid[r][c] * weight; });
    }
    const int layers = q.layer_count;
    const double shift = d.min_to_int_end / 60.0;
    if (static_cast<double>(q.hour) + shift == 24.0) {
        log_update(d, q, shift);
        // The phenology of a day runs on the day of the year of the date
        // stored before this call; the new date is stored for the output.
        const int stored_doy = stored_day_of_year(d, q);
        d.set_date(q.year, q.month, q.day, q.hour);
        if (phenology) {
            if (seven_day_history_present(d)) advance_seven_day_mean(d);
            if (d.temperatureAvgIndex > 0) d.write_result_grids(d.temperatureAvgIndex, 1, false);
        }
        if (layers >= 1) {
            if (phenology) d.advancePhenology(stored_doy, layers);
            const int doy = dayOfYear(q.day, q.month, q.year);
            const bool with_soil = q.soil.complete() &&
                                   d.rootZoneGrid != nullptr && d.rootZoneRatioGrid != nullptr;
            for_domain_cells(d, [&](int r, int c, series_failure& failure) {
                update_cell(d, q, doy, with_soil, r, c, failure);
            });
        }
        if (phenology) for_domain_cells(d, [&](int r, int c) { d.temperatureAvgGrid[r][c] = 0; });
    }
    count_vegetation_steps(d, layers);
}

}  // namespace

void defaultini::updateLandUseParameters(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                         double time_step_minutes, const soil_redistribution_grids& soil) {
    const update_request q{.hour = hour,
                           .day = day,
                           .month = month,
                           .year = year,
                           .time_step = time_step_minutes,
                           .soil = soil,
                           .layer_count = layer_count_of(*this, std::max(landuseLayerCount, 1))};
    update_land_use(*this, q);
}

void defaultini::updateLandUseParametersLayered(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                std::int64_t year, int layer_count) {
    const int k = find_grid("MeanThetaInRootZone", false);
    meanThetaInRootZoneGrid = k > 0 ? pool()[k].data : nullptr;
    const update_request q{.hour = hour,
                           .day = day,
                           .month = month,
                           .year = year,
                           .time_step = timeStepMinutes,
                           .layer_count = layer_count_of(*this, layer_count),
                           .table_mask_only = true};
    update_land_use(*this, q);
}

}  // namespace vandra
