#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "tables/landuse_table.h"
#include "tests/config/data/pheno/phenology_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

class Phenology : public test::PhenologyFixture {
protected:
    // Method 3 with base temperature 5 and forcing from day 1 on.
    static landuse_entry forcing_entry(double f_star = 1.0e9) {
        landuse_entry e = test::pheno_entry(1, landuse_method_dynamic_1, {1, -1, 30, 366}, {1, 2, 3, 4});
        e.phenoFixIndex = 2;
        e.DP1_t1_dorm = 1;
        e.DP1_T_Bf = 5;
        e.FStar = f_star;
        return e;
    }

    // Method 6 with five stages; the start is given, the xylem stop is due
    // after day 200 and stage 4 is "DP4_SPSLF".
    static landuse_entry xylem_entry() {
        landuse_entry e = test::pheno_entry(1, landuse_method_dynamic_4, {1, -1, 30, 300, 366}, {1, 2, 3, 4, 5});
        e.phenoFixIndex = 2;
        e.DP4_t0_dorm = 250;
        e.DP4_t1_dorm = 60;
        e.DP4_T0 = 5;
        e.DP4_T1 = 0;
        e.DP4_Par_a = 100;
        e.DP4_Par_b = 10;
        e.DP4_T_xylstop = 8;
        e.DP4_t_xs1 = 200;
        e.DP4_SPSLF = 4;
        return e;
    }
};

TEST_F(Phenology, SigmoidForcingOfOneDay) {
    struct forcing_case {
        double t;
        double forcing;
    };
    const std::vector<forcing_case> cases{{5.0, 0.0}, {4.0, 0.0}, {5.0 + 18.4, 14.2}, {5.0 + 10.0, 4.956}};
    for (const forcing_case& k : cases) {
        SCOPED_TRACE(k.t);
        defaultini& d = build({forcing_entry()});
        set_day_mean(k.t);
        at(defaultini::lp_SumOfForcingUnits) = 0;
        d.advancePhenology(100, 1);
        EXPECT_NEAR(at(defaultini::lp_SumOfForcingUnits), k.forcing, 5e-4);
        EXPECT_LT(at(defaultini::lp_Pheno_start), 0);
    }
}

TEST_F(Phenology, ForcingSumStartsTheVegetationAndTheResetDayClearsIt) {
    landuse_entry e = forcing_entry(20);
    e.JDReset_TStart = 300;
    defaultini& d = build({e});
    set_day_mean(5.0 + 18.4);
    at(defaultini::lp_SumOfForcingUnits) = 0;
    d.advancePhenology(100, 1);
    EXPECT_LT(at(defaultini::lp_Pheno_start), 0);  // 14.2 is below F*
    d.advancePhenology(101, 1);
    EXPECT_EQ(at(defaultini::lp_Pheno_start), 101);
    EXPECT_NEAR(at(defaultini::lp_SumOfForcingUnits), 28.4, 1e-3);
    d.advancePhenology(102, 1);  // started: no more forcing
    EXPECT_NEAR(at(defaultini::lp_SumOfForcingUnits), 28.4, 1e-3);
    d.advancePhenology(300, 1);
    EXPECT_EQ(at(defaultini::lp_SumOfForcingUnits), 0);
    EXPECT_EQ(at(defaultini::lp_Pheno_start), -1);
}

TEST_F(Phenology, SoilMoistureSpeedsUpForcingUnderStress) {
    struct stress_case {
        double h_redu_dry;
        double theta;
        double factor;  // of the raw forcing
    };
    // s = 2: g = (100 - 50) / 100 doubles the forcing; below HReduDry and with
    // HReduDry at 150 (nothing to scale over) the forcing stays as it is.
    const std::vector<stress_case> cases{{50, 100, 2.0}, {50, 40, 1.0}, {150, 200, 1.0}, {160, 200, 1.0}};
    for (const stress_case& k : cases) {
        SCOPED_TRACE(k.h_redu_dry);
        landuse_entry e = forcing_entry();
        e.StressFactorDynPhen = 2;
        e.HReduDry = k.h_redu_dry;
        defaultini& d = build({e});
        double** theta = grid(k.theta);
        d.meanThetaInRootZoneGrid = theta;
        set_day_mean(5.0 + 18.4);
        at(defaultini::lp_SumOfForcingUnits) = 0;
        d.advancePhenology(100, 1);
        EXPECT_NEAR(at(defaultini::lp_SumOfForcingUnits), 14.2 * k.factor, 2e-3);
        EXPECT_TRUE(std::isfinite(at(defaultini::lp_SumOfForcingUnits)));
    }
}

TEST_F(Phenology, ChillingUnitsAndTheThresholdTheyGive) {
    struct chill_case {
        double t;
        double unit;
    };
    // Offsets -3.4 and 12, base 4.
    const std::vector<chill_case> cases{{-3.4, 0.0}, {-5.0, 0.0}, {4.0, 1.0}, {0.3, 0.5}, {8.0, 0.5}, {12.0, 0.0}};
    for (const chill_case& k : cases) {
        SCOPED_TRACE(k.t);
        landuse_entry e = test::pheno_entry(1, landuse_method_dynamic_2, {1, -1, 30, 366}, {1, 2, 3, 4});
        e.phenoFixIndex = 2;
        e.DP2_t0_dorm = 250;
        e.DP2_t1_dorm = 60;
        e.DP2_T_Bc = 4;
        e.DP2_Offset_1 = -3.4;
        e.DP2_Offset_2 = 12;
        e.DP2_T_Bf = 5;
        e.DP2_Par_a = 200;
        e.DP2_Par_b = -0.1;
        defaultini& d = build({e});
        set_day_mean(k.t);
        at(defaultini::lp_SumOfChillingUnits) = 3;
        at(defaultini::lp_FStar_ForcingThreshold) = 50;
        d.advancePhenology(10, 1);  // inside the chilling season, before forcing
        EXPECT_NEAR(at(defaultini::lp_SumOfChillingUnits), 3 + k.unit, 1e-12);
        d.advancePhenology(59, 1);  // the day before forcing starts fixes the threshold
        EXPECT_NEAR(at(defaultini::lp_FStar_ForcingThreshold), 200 * std::exp((3 + 2 * k.unit) * -0.1), 1e-9);
    }
}

TEST_F(Phenology, StartedEntryFollowsTheFirstMethodUntilDormancy) {
    landuse_entry e = test::pheno_entry(1, landuse_method_dynamic_2, {1, -1, 30, 366}, {1, 2, 3, 4});
    e.phenoFixIndex = 2;
    e.phenoStarted = true;
    e.FStar = 1.0e9;
    e.DP1_t1_dorm = 1;
    e.DP1_T_Bf = 0;
    e.DP2_t0_dorm = 250;
    e.DP2_t1_dorm = 60;
    e.DP2_T_Bf = 100;  // no forcing by the own rule at these temperatures
    e.DP2_T_Bc = 4;
    e.DP2_Offset_1 = -3.4;
    e.DP2_Offset_2 = 12;
    defaultini& d = build({e});
    set_day_mean(4.0);
    at(defaultini::lp_SumOfChillingUnits) = 0;
    at(defaultini::lp_SumOfForcingUnits) = 0;
    d.advancePhenology(200, 1);
    EXPECT_EQ(at(defaultini::lp_SumOfChillingUnits), 0);  // no chilling before the dormancy day
    EXPECT_GT(at(defaultini::lp_SumOfForcingUnits), 0);   // forcing above DP1_T_Bf
    d.advancePhenology(250, 1);
    EXPECT_FALSE(d.landuseTable[1].phenoStarted);
    EXPECT_EQ(at(defaultini::lp_SumOfChillingUnits), 1);  // its own rules from the dormancy day on
}

TEST_F(Phenology, ColdDaysThresholdOfTheFourthMethod) {
    defaultini& d = build({xylem_entry()});
    set_day_mean(3.0);  // at most DP4_T0: one chilling day
    at(defaultini::lp_SumOfChillingUnits) = 1;
    at(defaultini::lp_SumOfForcingUnits) = 0;
    at(defaultini::lp_FStar_ForcingThreshold) = 1.0e9;
    d.advancePhenology(59, 1);  // the day before DP4_t1_dorm
    EXPECT_EQ(at(defaultini::lp_SumOfChillingUnits), 2);
    EXPECT_NEAR(at(defaultini::lp_FStar_ForcingThreshold), 100 + 10 * std::log(2.0), 1e-12);
    at(defaultini::lp_SumOfChillingUnits) = 0;
    set_day_mean(6.0);  // warmer than DP4_T0: C stays 0
    d.advancePhenology(59, 1);
    EXPECT_EQ(at(defaultini::lp_SumOfChillingUnits), 0);
    EXPECT_EQ(at(defaultini::lp_FStar_ForcingThreshold), 100);  // C = 0 gives DP4_Par_a
    // Forcing over DP4_T1 passes the threshold: the start is today and the
    // next stage counts its days from it.
    for (int m = 1; m <= 5; ++m) q(m) = d.landuseTable[1].julDays[static_cast<std::size_t>(m)];
    at(defaultini::lp_FStar_ForcingThreshold) = 10;
    set_day_mean(11.0);
    d.advancePhenology(61, 1);
    EXPECT_EQ(at(defaultini::lp_Pheno_start), 61);
    EXPECT_EQ(q(2), 61);
    EXPECT_EQ(q(3), 61 + 30);
}

TEST_F(Phenology, XylemStopsOnTheFifthColdDayOfEachLayer) {
    defaultini& d = build({xylem_entry()}, 1, 2);
    for (int k = 1; k <= 2; ++k) {
        at(defaultini::lp_Pheno_start, k) = 90;
        at(defaultini::lp_SumOfChillingUnits, k) = 0;
        at(defaultini::lp_SumOfForcingUnits, k) = 0;
        at(defaultini::lp_FStar_ForcingThreshold, k) = 1.0e9;
        const std::vector<double> stages{0, 1, 90, 120, 280, 366};
        for (int m = 0; m <= 5; ++m) q(m, k) = stages[static_cast<std::size_t>(m)];
    }
    at(defaultini::lp_Pheno_start, 2) = -1;  // layer 2 has not started yet
    set_day_mean(10.0);

    // Cold, cold, warm, then cold from day 204 on; stage 4 (day 300) would stop it later.
    const std::vector<double> seven_day{5, 5, 9, 5, 5, 5, 5};
    int day = 201;
    for (double t7 : seven_day) {
        set_seven_day_mean(t7);
        d.advancePhenology(day, 2);
        EXPECT_EQ(d.startDayOfLeaveFallGrid[1][1], 0) << "day " << day;
        ++day;
    }
    // Layer 2 starts now: its own count begins later.
    at(defaultini::lp_Pheno_start, 2) = 207;
    set_seven_day_mean(5);
    d.advancePhenology(208, 2);  // the fifth cold day in a row of layer 1
    EXPECT_EQ(d.xylemStopDays[1][1][1], 208);
    EXPECT_EQ(d.xylemStopDays[2][1][1], 0);
    EXPECT_EQ(d.startDayOfLeaveFallGrid[1][1], 208);
    // The stop stage moves to the stop day and the one after it keeps its distance.
    EXPECT_EQ(q(4, 1), 208);
    EXPECT_EQ(q(5, 1), 366 + (208 - 280));
    EXPECT_EQ(q(3, 1), 120);  // earlier stages that were reached stay
    for (int a = 209; a <= 211; ++a) d.advancePhenology(a, 2);
    EXPECT_EQ(d.xylemStopDays[2][1][1], 0);  // four cold days of layer 2 so far
    d.advancePhenology(212, 2);
    EXPECT_EQ(d.xylemStopDays[2][1][1], 212);
    EXPECT_EQ(d.xylemStopDays[1][1][1], 208);  // a stop is kept until the reset
}

TEST_F(Phenology, XylemStopOnTheStageDayMovesEarlierStages) {
    landuse_entry e = xylem_entry();
    e.DP4_SPSLF = 3;
    defaultini& d = build({e});
    at(defaultini::lp_Pheno_start) = 90;
    at(defaultini::lp_FStar_ForcingThreshold) = 1.0e9;
    at(defaultini::lp_SumOfChillingUnits) = 0;
    at(defaultini::lp_SumOfForcingUnits) = 0;
    const std::vector<double> stages{0, 1, 240, 30, 280, 366};  // stage 2 expected after the stop
    for (int m = 0; m <= 5; ++m) q(m) = stages[static_cast<std::size_t>(m)];
    set_day_mean(10.0);
    set_seven_day_mean(20);
    d.advancePhenology(220, 1);  // day 220 >= JulDays[3] = 30: stop today
    EXPECT_EQ(d.startDayOfLeaveFallGrid[1][1], 220);
    EXPECT_EQ(q(3), 220);
    EXPECT_EQ(q(4), 280 + (220 - 30));
    EXPECT_EQ(q(2), 219);  // was after the stop day
    EXPECT_EQ(q(1), 1);
}

TEST_F(Phenology, StagesOfTheThirdMethod) {
    landuse_entry e = test::pheno_entry(1, landuse_method_dynamic_3, {1, 100, 200, 366}, {1, 2, 3, 4});
    e.DP1_T_Bf = 5;
    e.ForcingThreshold = parameter_series{{-1, -1, 50, 100, -1}, false};
    defaultini& d = build({e});
    for (int m = 0; m <= 4; ++m) q(m) = 77;
    at(defaultini::lp_SumOfForcingUnits) = 33;
    set_day_mean(5.0);  // no forcing on day 1
    d.advancePhenology(1, 1);
    EXPECT_EQ(at(defaultini::lp_SumOfForcingUnits), 0);
    EXPECT_EQ(q(0), 0);
    EXPECT_EQ(q(1), 1);    // no threshold
    EXPECT_EQ(q(2), -1);   // threshold and a given day after day 1
    EXPECT_EQ(q(3), -1);
    EXPECT_EQ(q(4), 366);  // no threshold

    // 20 forcing units a day: stage 2 (50) is reached on the third day.
    set_day_mean(25.0);
    d.advancePhenology(2, 1);
    d.advancePhenology(3, 1);
    EXPECT_EQ(q(2), -1);
    d.advancePhenology(4, 1);
    EXPECT_EQ(q(2), 4);
    EXPECT_EQ(q(0), 50);
    // Stage 3 needs 100 but forcing stops: its given day 200 sets it.
    set_day_mean(0.0);
    d.advancePhenology(150, 1);
    EXPECT_EQ(q(3), -1);
    d.advancePhenology(200, 1);
    EXPECT_EQ(q(3), 200);
    EXPECT_EQ(q(0), 100);
}

TEST_F(Phenology, StopStageBelowOneIsRefusedByTheTable) {
    const std::string keys =
        "  RootDist = 1.0; TReduWet = 0.9; HReduDry = 3.45;\n  JulDays = 1 -1 30 366;\n"
        "  Albedo = 0.1 0.2 0.3 0.4; rsc = 50 60 70 80; LAI = 1 2 3 4; Z0 = 0.1 0.2 0.3 0.4;\n"
        "  VCF = 0.5 0.6 0.7 0.8; RootDepth = 0.2 0.3 0.4 0.5; AltDep = 0 0 0 0;\n"
        "  F* = 250; DP1_t1_dorm = 60; DP1_T_Bf = 4.5; JDReset_TStart = 300; maxStartJDforDP1 = 150;\n"
        "  DP4_t0_dorm = 250; DP4_t1_dorm = 10; DP4_T0 = 5; DP4_T1 = 0; DP4_Par_a = 1900;\n"
        "  DP4_Par_b = -300; DP4_T_xylstop = 11; DP4_t_xs1 = 200; DP4_SPSLF = ";
    struct stage_case {
        int spslf;
        int code;
    };
    for (const stage_case& k : std::vector<stage_case>{{1, 0}, {0, 29}, {-2, 29}}) {
        SCOPED_TRACE(k.spslf);
        landuse_entry e;
        initLanduseEntry(e, 1);
        const std::string text = "7 beech method = DynamicPhenology_4 {\n" + keys + std::to_string(k.spslf) + ";\n}\n";
        EXPECT_EQ(test::thrown_code([&] { readLanduseEntry(e, *log, text, "DynamicPhenology_4"); }), k.code);
    }
    EXPECT_THAT(console_text(), HasSubstr("parameter \"DP4_SPSLF\" for land use 7 must be 1 or more, not 0"));
}

}  // namespace
}  // namespace vandra
