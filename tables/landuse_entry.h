#pragma once
// One class of the land-use table "[landuse_table]": vegetation parameters by
// Julian day, root and stress parameters, balance period, dynamic phenology,
// tillage, roughness and frozen-ground parameters.  Record 0 of a table is its
// header record, whose code holds the number of entries.

#include <array>
#include <string>
#include <vector>

#include "tables/parameter_series.h"

namespace vandra {

// Methods of an entry (field `method`).
enum landuse_method : int {
    landuse_method_old = 1,            // old one-line form, monthly resistances
    landuse_method_variable_days = 2,  // "VariableDayCount"
    landuse_method_dynamic_1 = 3,      // "DynamicPhenology_1"
    landuse_method_dynamic_2 = 4,      // "DynamicPhenology_2"
    landuse_method_dynamic_3 = 5,      // "DynamicPhenology_3"
    landuse_method_dynamic_4 = 6,      // "DynamicPhenology_4"
};

// Per-cell phenology state of the configuration object that an entry of the
// dynamic methods reads while it is evaluated (not owned; index 0 unused,
// layers 1..L; grids [row][column], stacks [level][row][column]).
struct phenology_references {
    std::vector<double**> startDay;          // "Pheno_start"
    std::vector<double**> forcingSum;        // "SumOfForcingUnits"
    std::vector<double**> forcingThreshold;  // "FStar_ForcingThreshold"
    std::vector<double***> startTimes;       // "MultipleStartTimes" (methods 5 and 6)
    int highestFixPointCount = 0;
};

struct landuse_entry {
    std::string name;
    int code = 0;  // header record: number of entries
    int method = 0;
    int fixPointCount = 0;
    int StartVegetationPeriodForBalance = 0;
    int StopVegetationPeriodForBalance = 1000;
    int JDVegetationResetForBalance = 1;
    int JDVegetationWriteForBalance = 0;
    // Bit 128 >> i set: the grid of parameter i (Z0, RootDepth, VCF, LAI,
    // rs_interception, rsc, rs_evaporation, Albedo) is taken from this table.
    int useInternalMask = 255;
    std::string useInternalParameters = "11111111";
    int phenoStartDay = 0;
    int phenoFixIndex = 0;

    std::vector<int> julDays;      // fix-point days 1..n as read, element 0 = element n - 366
    std::vector<int> julDaysWork;  // copy of julDays
    parameter_series rsc, rs_interception, rs_evaporation, Albedo, LAI, Z0, VCF, RootDepth;
    std::vector<double> AltDep;  // altitude gradient per fix point, days per metre
    parameter_series ForcingThreshold;  // method 5 only

    double RootDist = 0, HReduDry = 0, TReduWet = 0, LimitReduWet = 0;
    double FStar = 0;  // "F*"
    int JDReset_TStart = 0, DP1_t1_dorm = 0;
    double DP1_T_Bf = 0;
    int DP2_t0_dorm = 0, DP2_t1_dorm = 0;
    double DP2_T_Bc = 0, DP2_T_Bf = 0, DP2_Par_a = 0, DP2_Par_b = 0, DP2_Offset_1 = 0, DP2_Offset_2 = 0;
    int DP4_t0_dorm = 0, DP4_t1_dorm = 0;
    double DP4_T0 = 0, DP4_T1 = 0, DP4_Par_a = 0, DP4_Par_b = 0, DP4_T_xylstop = 0;
    int DP4_t_xs1 = 0, DP4_SPSLF = 0, maxStartJDforDP1 = 0;
    bool phenoStarted = false;
    double StressFactorDynPhen = 0;
    double IntercepCap = -1;

    std::vector<int> tillageDays;  // elements 1..k, element 0 = element k - 366 (or the one element -9999)
    int tillageCount = 0;
    int SR_cultivation = 0;  // 1 conserving, 2 nonconserving, 3 other
    parameter_series SR_StemDiameter, SR_ResidCovrg;
    double SR_CropDistX = 0, SR_CropDistY = 0, SR_K_ST = 0, SR_C_WR = 0;
    std::vector<double> SR_rough_coeff1, SR_rough_coeff2;  // elements 0..3
    parameter_series nFactor;  // "n-factor"
    double nf_freezing = -9999.9, nf_thawing = -9999.9;

    // Element 0 is December of the previous year, 1..12 January..December.
    std::array<int, 13> monthDays{31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    phenology_references phenology;

    const parameter_series& series(landuse_parameter p) const;
};

// Defaults of a fresh entry; the second form also sets the code.
void initLanduseEntry(landuse_entry& e);
void initLanduseEntry(landuse_entry& e, int code);
// Frees the arrays, the texts and the name (the entry keeps its code).
void releaseLanduseEntry(landuse_entry& e);

// The values of the optional block keys, for series and fields the old
// one-line form does not give.
inline constexpr double default_rs_interception = 20.0;
inline constexpr double default_rs_evaporation = 200.0;
inline constexpr double default_sr_series = 0.01;
inline constexpr double default_n_factor = -9999.9;
inline constexpr int no_tillage_day = -9999;
inline constexpr std::array<double, 4> default_sr_rough_coeff{0.0, 0.0198, 0.712, 0.142};

}  // namespace vandra
