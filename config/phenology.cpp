// The dynamic phenology of the land-use classes: once per simulated day the
// start of the vegetation period and, for the staged methods, the days of the
// later stages follow the temperature of each cell (forcing from a dormancy
// day on, chilling over winter, thresholds derived from the chilling, and for
// "DynamicPhenology_4" the stop of the xylem flow in autumn).

#include "config/phenology.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "config/defaultini.h"
#include "core/parallel_rows.h"

namespace vandra {

double sigmoidForcing(double t, double b) {
    if (!(t > b)) return 0.0;
    return 28.4 / (1.0 + std::exp(-0.185 * (t - b - 18.4)));
}

double chillingUnit(double t, double offset1, double base, double offset2) {
    if (t <= offset1 || t >= offset2) return 0.0;
    if (t <= base) return (t - offset1) / (base - offset1);
    return (t - offset2) / (base - offset2);
}

double soilMoistureFactor(double theta, double hReduDry) {
    const double range = 150.0 - hReduDry;
    if (!(theta >= hReduDry) || !(range > 0)) return 0.0;
    return (theta - hReduDry) / range;
}

double stressedForcing(double raw, double moistureFactor, double s) {
    return s > 0 ? raw * (1.0 + moistureFactor * s) : raw;
}

namespace {

constexpr int cold_days_for_stop = 5;

// The state of one cell in one land-use layer, as references into the grids.
struct cell_phenology {
    int row = 0, column = 0;
    double* start = nullptr;      // S, "Pheno_start"
    double* forcing = nullptr;    // F, "SumOfForcingUnits"
    double* chilling = nullptr;   // C, "SumOfChillingUnits"
    double* threshold = nullptr;  // F*c, "FStar_ForcingThreshold"
    double*** stages = nullptr;   // q[0..H], "MultipleStartTimes"; none without it
    double* coldDays = nullptr;   // counter of cold days in a row (this layer)
    double* stopDay = nullptr;    // X, the xylem-stop day (this layer)
    double t = 0;                 // the day's mean temperature
    double t7 = 0;                // the seven-day mean
    double g = 0;                 // soil-moisture factor

    double& q(int m) const { return stages[m][row][column]; }
};

// The first stage not yet passed on day a, or the last one when every stage
// is passed; 0 when the cell has no stage at all.  A nodata level ends the
// stages of an entry with fewer fix points than the table's largest count.
int stage_of(const cell_phenology& s, const landuse_entry& e, double nodata, int a) {
    int last = e.fixPointCount;
    for (int m = 1; m <= e.fixPointCount; ++m) {
        if (s.q(m) == nodata) {
            last = m - 1;
            break;
        }
    }
    for (int m = 1; m <= last; ++m) {
        if (s.q(m) >= a || s.q(m) <= 0) return m;
    }
    return last;
}

int jul_day(const landuse_entry& e, int m) {
    return static_cast<std::size_t>(m) < e.julDays.size() ? e.julDays[static_cast<std::size_t>(m)] : 0;
}

double forcing_threshold(const landuse_entry& e, int m) {
    return static_cast<std::size_t>(m) < e.ForcingThreshold.size() ? e.ForcingThreshold[static_cast<std::size_t>(m)]
                                                                   : -1.0;
}

// The start of a staged cell: stage u begins today and the next stage is
// counted in days from it.
void start_stages(const cell_phenology& s, const landuse_entry& e, double nodata, int a) {
    if (s.stages == nullptr) return;
    const int u = stage_of(s, e, nodata, a);
    if (u < 1) return;
    s.q(u) = a;
    if (u < e.fixPointCount) s.q(u + 1) = a + jul_day(e, u + 1);
}

void reset_stages(const cell_phenology& s, const landuse_entry& e) {
    if (s.stages == nullptr) return;
    for (int m = 1; m <= e.fixPointCount; ++m) s.q(m) = jul_day(e, m);
}

void method3(const cell_phenology& s, const landuse_entry& e, double nodata, int a) {
    if (*s.start < 0 && a >= e.DP1_t1_dorm) {
        *s.forcing += stressedForcing(sigmoidForcing(s.t, e.DP1_T_Bf), s.g, e.StressFactorDynPhen);
        if (*s.forcing > e.FStar) {
            *s.start = a;
            if (e.method == landuse_method_dynamic_4) start_stages(s, e, nodata, a);
        }
    }
    if (a == e.JDReset_TStart) {
        *s.forcing = 0;
        *s.start = -1;
        if (s.stopDay != nullptr) *s.stopDay = 0;
        reset_stages(s, e);
    }
}

void method4(const cell_phenology& s, const landuse_entry& e, int a) {
    if (*s.start < 0 && a >= e.DP2_t1_dorm) {
        *s.forcing += stressedForcing(sigmoidForcing(s.t, e.DP2_T_Bf), s.g, e.StressFactorDynPhen);
        if (*s.forcing > *s.threshold) *s.start = a;
    }
    if (a >= e.DP2_t0_dorm || a < e.DP2_t1_dorm) {
        *s.chilling += chillingUnit(s.t, e.DP2_Offset_1, e.DP2_T_Bc, e.DP2_Offset_2);
    }
    if (a == e.JDReset_TStart) {
        *s.forcing = 0;
        *s.start = -1;
    }
    if (a == e.DP2_t0_dorm - 1) *s.chilling = 0;
    if (a == e.DP2_t1_dorm - 1) *s.threshold = e.DP2_Par_a * std::exp(*s.chilling * e.DP2_Par_b);
}

void method5(const cell_phenology& s, const landuse_entry& e, double nodata, int a) {
    if (s.stages == nullptr) return;
    const int n = e.fixPointCount;
    const int u = stage_of(s, e, nodata, a);
    if (u >= 1) {
        // A stage is reached at the latest on its given day.
        if (u <= n && a >= jul_day(e, u) && forcing_threshold(e, u) > 0) {
            s.q(u) = jul_day(e, u);
            s.q(0) = forcing_threshold(e, u);
        }
    }
    const double raw = s.t > e.DP1_T_Bf ? s.t - e.DP1_T_Bf : 0.0;
    *s.forcing += stressedForcing(raw, s.g, e.StressFactorDynPhen);
    if (u >= 1 && s.q(u) < 0 && *s.forcing >= forcing_threshold(e, u)) {
        s.q(u) = a;
        s.q(0) = forcing_threshold(e, u);
    }
    if (a == 1) {
        *s.forcing = 0;
        s.q(0) = 0;
        for (int m = 1; m <= n; ++m) s.q(m) = forcing_threshold(e, m) < 0 || jul_day(e, m) < 2 ? jul_day(e, m) : -1;
    }
}

// The xylem flow stops after five cold days in a row, or on the day of stage
// "DP4_SPSLF"; the stages from there on move to the stop day.
void xylem_stop(const cell_phenology& s, const landuse_entry& e, int a) {
    if (!(a >= e.DP4_t_xs1 && *s.stopDay <= 0 && *s.start > 0)) return;
    if (s.t7 >= e.DP4_T_xylstop) {
        *s.coldDays = 0;
    } else {
        *s.coldDays += 1;
    }
    const int n = e.fixPointCount;
    const int p = e.DP4_SPSLF;
    // The table refuses an index below 1; such a stage index moves nothing.
    const bool stage_given = p >= 1 && p <= n;
    const bool stop = *s.coldDays >= cold_days_for_stop || p > n || (stage_given && a >= jul_day(e, p));
    if (!stop) return;
    if (stage_given && s.stages != nullptr) {
        if (p < n) s.q(p + 1) += a - s.q(p);
        s.q(p) = a;
        for (int m = 1; m <= p - 1; ++m) {
            if (s.q(m) > a || s.q(m) < 0 || s.q(m) < s.q(m - 1)) s.q(m) = a - 1;
        }
    }
    *s.stopDay = a;
}

void method6(const cell_phenology& s, const landuse_entry& e, double nodata, int a) {
    if (*s.start < 0 && a >= e.DP4_t1_dorm) {
        const double raw = s.t >= e.DP4_T1 ? s.t - e.DP4_T1 : 0.0;
        *s.forcing += stressedForcing(raw, s.g, e.StressFactorDynPhen);
        if (*s.forcing > *s.threshold) {
            *s.start = a;
            start_stages(s, e, nodata, a);
        }
    }
    if ((a >= e.DP4_t0_dorm || *s.start < 0) && s.t <= e.DP4_T0) *s.chilling += 1;
    if (a == e.JDReset_TStart) {
        *s.forcing = 0;
        *s.start = -1;
        *s.stopDay = 0;
        reset_stages(s, e);
    }
    if (a == e.DP4_t0_dorm - 1) *s.chilling = 0;
    if (a >= e.DP4_t1_dorm - 1 && *s.start < 0) {
        *s.threshold = *s.chilling > 0 ? e.DP4_Par_a + e.DP4_Par_b * std::log(*s.chilling) : e.DP4_Par_a;
    }
    xylem_stop(s, e, a);
}

// The per-layer counters and stop days, started from the shared grids that
// the initialisation made (or read from a previous run).
void ensure_layer_state(defaultini& d, int layers) {
    const auto wanted = static_cast<std::size_t>(layers) + 1;
    if (d.coldDayCounts.size() == wanted && d.xylemStopDays.size() == wanted) return;
    d.coldDayCounts.resize(wanted);
    d.xylemStopDays.resize(wanted);
    matrix_3d* history = d.temperatureMovAvg7History;
    for (int k = 1; k <= layers; ++k) {
        matrix_2d& counts = d.coldDayCounts[static_cast<std::size_t>(k)];
        matrix_2d& stops = d.xylemStopDays[static_cast<std::size_t>(k)];
        if (counts && stops) continue;
        counts = d.matrix(d.first_row, d.last_row, 1, d.ncols, d.nrows);
        stops = d.matrix(d.first_row, d.last_row, 1, d.ncols, d.nrows);
        for (int r = d.first_row; r <= d.last_row; ++r) {
            for (int c = 1; c <= d.ncols; ++c) {
                if (history != nullptr && *history) counts[r][c] = std::max((*history)[history->first_level()][r][c], 0.0);
                if (d.startDayOfLeaveFallGrid != nullptr) stops[r][c] = std::max(d.startDayOfLeaveFallGrid[r][c], 0.0);
            }
        }
    }
}

}  // namespace

std::pair<int, int> domainColumns(const defaultini& d, int r) {
    if (static_cast<std::size_t>(r) < d.row_extent.size()) {
        const auto [first, last] = d.row_extent[static_cast<std::size_t>(r)];
        return {std::max(first, 1), std::min(last, d.ncols)};
    }
    return {1, d.ncols};
}

void defaultini::advancePhenology(int a, int layer_count) {
    const int layers = std::min<int>(layer_count, static_cast<int>(landuseLayerGrids.size()) - 1);
    for (std::size_t j = 1; j < landuseTable.size(); ++j) {
        landuse_entry& e = landuseTable[j];
        if ((e.method == landuse_method_dynamic_2 && a == e.DP2_t0_dorm) ||
            (e.method == landuse_method_dynamic_4 && a == e.DP4_t0_dorm))
            e.phenoStarted = false;
    }
    if (layers < 1 || temperatureAvgGrid == nullptr) return;
    for (int p : {lp_SumOfForcingUnits, lp_Pheno_start, lp_SumOfChillingUnits, lp_FStar_ForcingThreshold}) {
        if (layerParameterGrids[static_cast<std::size_t>(p)].size() <= static_cast<std::size_t>(layers)) return;
    }
    ensure_layer_state(*this, layers);

    const int entries = static_cast<int>(landuseTable.size()) - 1;
    // Every cell and layer is independent of the others: the result is the
    // same for any number of threads.
    for_each_row(nullptr, row_range{first_row, last_row, ncols}, [&](int r) {
        const auto [first_col, last_col] = domainColumns(*this, r);
        for (int c = first_col; c <= last_col; ++c) {
            if (!(zoneGrid[r][c] > nodata)) continue;
            for (int k = 1; k <= layers; ++k) {
                const auto uk = static_cast<std::size_t>(k);
                const double code = landuseLayerGrids[uk][r][c];
                if (code == nodata || !(code >= 1 && code <= entries)) continue;
                const landuse_entry& e = landuseTable[static_cast<std::size_t>(code)];
                if (e.method < landuse_method_dynamic_1 || e.method > landuse_method_dynamic_4) continue;

                cell_phenology s;
                s.row = r;
                s.column = c;
                s.start = &layerParameterGrids[lp_Pheno_start][uk][r][c];
                s.forcing = &layerParameterGrids[lp_SumOfForcingUnits][uk][r][c];
                s.chilling = &layerParameterGrids[lp_SumOfChillingUnits][uk][r][c];
                s.threshold = &layerParameterGrids[lp_FStar_ForcingThreshold][uk][r][c];
                if (uk < multipleStartTimesStacks.size()) s.stages = multipleStartTimesStacks[uk];
                s.coldDays = &coldDayCounts[uk][r][c];
                s.stopDay = &xylemStopDays[uk][r][c];
                s.t = temperatureAvgGrid[r][c];
                s.t7 = temperatureMovAvg7Grid != nullptr ? temperatureMovAvg7Grid[r][c] : s.t;
                s.g = meanThetaInRootZoneGrid != nullptr ? soilMoistureFactor(meanThetaInRootZoneGrid[r][c], e.HReduDry)
                                                         : 0.0;

                if (e.method == landuse_method_dynamic_1 || e.phenoStarted) {
                    method3(s, e, nodata, a);
                } else if (e.method == landuse_method_dynamic_2) {
                    method4(s, e, a);
                } else if (e.method == landuse_method_dynamic_3) {
                    method5(s, e, nodata, a);
                } else {
                    method6(s, e, nodata, a);
                }
            }
            // The shared grids show the latest stop and the longest cold spell
            // over the layers, for the state files.
            double stop = 0, cold = 0;
            for (int k = 1; k <= layers; ++k) {
                stop = std::max(stop, xylemStopDays[static_cast<std::size_t>(k)][r][c]);
                cold = std::max(cold, coldDayCounts[static_cast<std::size_t>(k)][r][c]);
            }
            if (startDayOfLeaveFallGrid != nullptr) startDayOfLeaveFallGrid[r][c] = stop;
            if (temperatureMovAvg7History != nullptr && *temperatureMovAvg7History) {
                (*temperatureMovAvg7History)[temperatureMovAvg7History->first_level()][r][c] = cold;
            }
        }
    });
}

}  // namespace vandra
