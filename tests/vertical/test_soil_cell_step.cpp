/*
 * Runs a soil cell's time step, its parameter conversions, a slope stability index and the
 * flow-time zones on small inputs with known results. The cell cases copy one common state, input
 * and parameter set, change a few fields and pass them to a step that returns the new state and
 * flows, so no case affects another. Besides the single values, a water balance over state, SD and
 * flows must close for each case of the table. The flow-time zones do keep state between steps, so
 * their tests call shift, add and outflow in that order in each step.
 */
#include "vertical/soil_cell_step.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vertical/flow_time_zones.h"

namespace vandra {
namespace {

// Subbasin parameters of the cases: m = 20 mm, interflow storage of 5 mm
// emptied by half each step, macropores above 10 mm, half of the interflow
// reinfiltrated, half of the snowmelt to direct runoff.
soil_subbasin_parameters parameters() {
    soil_subbasin_parameters p;
    p.m = 20;
    p.Kkorr = 1;
    p.SHmax = 5;
    p.interflow_factor = 0.5;
    p.Pgrenz = 10;
    p.Rrueck = 0.5;
    p.QDsnow = 0.5;
    return p;
}

// The values are positional: SB, SUZ, SIF, SBia, nFKia, SSP, SBold. SB and SBold start equal, as
// the step leaves them. SBia 1 with nFKia 0 means the inactive zone has no deficit to fill.
soil_cell_state half_full() { return soil_cell_state{0.5, 0, 0, 1, 0, 0, 0.5}; }

// With SD 100 above G 50, SSP is 1 − 100/50 = −1, so the saturated zone gives the soil nothing,
// and 4 mm of rain stay below the 10 mm macropore threshold. Fields not set here, such as
// local_term and snow_covered, rely on the type's own defaults.
soil_cell_inputs dry_inputs() {
    soil_cell_inputs in;
    in.SDmean = 100;
    in.P = 4;
    in.nFK = 100;
    in.K = 2;
    in.G = 50;
    return in;
}

// Each case is worked through the step's sub-steps by hand.
TEST(SoilCellStep, TableOfCases) {
    struct expected {
        double SB, SUZ, SIF, SBia, nFKia, SSP, SD, QD, QI, QV, QBB;
    };
    struct case_t {
        const char* label;
        soil_cell_state state;
        soil_cell_inputs in;
        soil_subbasin_parameters p;
        expected want;
    };
    const soil_subbasin_parameters p = parameters();
    soil_subbasin_parameters p2 = p;
    p2.second_baseflow = true;
    p2.alpha = 0.3;
    const double qv_dry = 0.013475893998170934;  // 2 exp(-100 / 20), more than an empty drainage zone holds

    soil_cell_inputs macro = dry_inputs();
    macro.P = 16;
    soil_cell_inputs wet = dry_inputs();
    // SSP becomes 1 − 30/50 = 0.4. The soil's free half takes 0.5 · 0.4 = 0.2 of 100 mm, so 20 mm
    // leave the saturated zone and SD rises from 30 to 50. The rain adds the other 0.04.
    wet.SDmean = 30;
    soil_cell_inputs saturated = dry_inputs();
    saturated.SDmean = 0.05;
    soil_cell_inputs interflow = dry_inputs();
    interflow.SDmean = 8;
    interflow.G = 0;
    interflow.P = 16;
    soil_cell_state interflow_state = half_full();
    // After 10 mm of rain SB is 0.6, and 0.5 · 2 · (1 − 0.6) = 0.4 mm of interflow reinfiltrate.
    // The drainage zone holds SD − SHmax = 8 − 5 = 3 of the 6 mm of macropore water. The other 3
    // join the remaining 1.6, and half of 4.6 runs off as 2.3.
    interflow_state.SIF = 2;
    soil_cell_inputs overflow = dry_inputs();
    overflow.SDmean = 2;
    overflow.G = 0;
    // SD 2 is less than SHmax 5, so the drainage zone holds nothing. Its 3 mm, the 4 mm of rain
    // and the 4 mm already in the interflow storage make 11: 5 stay, 6 become direct runoff, and
    // half of the 5 drains.
    soil_cell_state overflow_state{1, 3, 4, 1, 0, 0, 1};
    soil_cell_inputs snowmelt = dry_inputs();
    snowmelt.P = 8;
    snowmelt.snow_covered = true;
    soil_cell_inputs no_capacity = dry_inputs();
    no_capacity.nFK = 0;
    soil_cell_state no_capacity_state{0.3, 0, 0, 1, 0, 0, 0.3};
    soil_cell_inputs inactive = dry_inputs();
    inactive.G = 80;
    // nFKia goes from 150 to 25 with 0.2 of it unfilled, so the inactive zone's deficit shrinks by
    // 0.2 · 125 = 25 mm. SD takes this over and rises from 100 to 125.
    soil_cell_state inactive_state{0.5, 0, 0, 0.8, 150, 0, 0.5};
    // The 4 mm of rain split into 2 mm that fill the soil storage, 0.1 · 10 = 1 mm that fills the
    // inactive zone and 1 mm for the drainage zone.
    soil_cell_state into_inactive{0.98, 0, 0, 0.9, 10, 0, 0.98};
    soil_cell_inputs local = dry_inputs();
    local.SDmean = 130;
    local.local_term = 30;  // the cell lies wetter than its subbasin

    // QV is K · exp(−SD/m), limited by the drainage zone's content, and takes SD after the root
    // zone was filled: the saturated row has 2 · exp(−50.05/20) = 0.1638, not the value for 0.05.
    const case_t cases[] = {
        {"dry: all into the soil storage", half_full(), dry_inputs(), p,
         {0.54, 0, 0, 1, 0, -1, 100, 0, 0, 0, 0}},
        {"the cell's deficit from the mean and its topographic term", half_full(), local, p,
         {0.54, 0, 0, 1, 0, -1, 100, 0, 0, 0, 0}},
        {"macropores take what exceeds the threshold", half_full(), macro, p,
         {0.6, 6 - qv_dry, 0, 1, 0, -1, 100, 0, 0, qv_dry, 0}},
        {"wet: the saturated zone fills part of the root zone", half_full(), wet, p,
         {0.74, 0, 0, 1, 0, 0.4, 50, 0, 0, 0, 0}},
        {"saturated: SD below 0.1 fills the soil storage", half_full(), saturated, p,
         {1, 4 - 0.16376008485866053, 0, 1, 0, 1, 50.05, 0, 0, 0.16376008485866053, 0}},
        {"interflow: reinfiltration, drainage overflow, recession", interflow_state, interflow, p,
         {0.604, 3 - 1.3406400920712787, 2.3, 1, 0, 1, 8, 0, 2.3, 1.3406400920712787, 0}},
        {"direct runoff from a full interflow storage", overflow_state, overflow, p,
         {1, 0, 2.5, 1, 0, 1, 2, 6, 2.5, 0, 0}},
        {"a large snowmelt share becomes direct runoff", half_full(), snowmelt, p,
         {0.54, 0, 0, 1, 0, -1, 100, 4, 0, 0, 0}},
        {"no usable field capacity: saturated, water to the drainage zone", no_capacity_state, no_capacity, p,
         {1, 4 - qv_dry, 0, 1, 0, -1, 100, 0, 0, qv_dry, 0}},
        {"saturated zone below the root zone widens the inactive zone", inactive_state, inactive, p,
         {0.54, 0, 0, 0.8, 25, -0.25, 125, 0, 0, 0, 0}},
        {"soil overflow through the inactive zone", into_inactive, dry_inputs(), p,
         {1, 1 - qv_dry, 0, 1, 0, -1, 100, 0, 0, qv_dry, 0}},
        {"second baseflow", half_full(), dry_inputs(), p2,
         {0.54, 0, 0, 1, 0, -1, 100, 0, 0, 0, 0.00202138409972564}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.label);
        const soil_cell_result r = soil_cell_step(c.state, c.in, c.p);
        const double tol = 1e-12;
        EXPECT_NEAR(r.state.SB, c.want.SB, tol);
        EXPECT_NEAR(r.state.SUZ, c.want.SUZ, tol);
        EXPECT_NEAR(r.state.SIF, c.want.SIF, tol);
        EXPECT_NEAR(r.state.SBia, c.want.SBia, tol);
        EXPECT_NEAR(r.state.nFKia, c.want.nFKia, tol);
        EXPECT_NEAR(r.state.SSP, c.want.SSP, tol);
        EXPECT_EQ(r.state.SBold, r.state.SB);
        EXPECT_NEAR(r.SD, c.want.SD, tol);
        EXPECT_NEAR(r.QD, c.want.QD, tol);
        EXPECT_NEAR(r.QI, c.want.QI, tol);
        EXPECT_NEAR(r.QV, c.want.QV, tol);
        EXPECT_NEAR(r.QBB, c.want.QBB, tol);
        // The cell's water balance: what it gained equals what came in less
        // what left, the saturated zone's share counted through SD.
        const double gained = cell_water(r.state, c.in.nFK) - cell_water(c.state, c.in.nFK) -
                              (r.SD - (c.in.SDmean - c.in.local_term));
        // In the wet case the cell's water grows by 24 mm and SD by 20, leaving the 4 mm of rain.
        // QBB is absent because the step reports it without drawing it from the cell's storages or
        // SD.
        EXPECT_NEAR(gained, c.in.P - r.QD - r.QI - r.QV, 1e-12);
    }
}

TEST(SoilCellStep, EdgesOfTheThresholds) {
    const soil_subbasin_parameters p = parameters();
    // Rain equal to the threshold goes fully into the soil storage.
    soil_cell_inputs in = dry_inputs();
    in.P = 10;
    soil_cell_result r = soil_cell_step(half_full(), in, p);
    EXPECT_DOUBLE_EQ(r.state.SB, 0.6);
    EXPECT_EQ(r.state.SUZ, 0);
    // SD of exactly 0.1 below the root-zone threshold fills the soil storage.
    in = dry_inputs();
    in.SDmean = 0.1;
    in.P = 0;
    r = soil_cell_step(half_full(), in, p);
    EXPECT_EQ(r.state.SB, 1);
    // SSP is set to 1 itself; 1 − 0.1/50 would give 0.998.
    EXPECT_EQ(r.state.SSP, 1);
    // A negative deficit gives the full recharge and the full second baseflow.
    soil_subbasin_parameters p2 = p;
    p2.second_baseflow = true;
    p2.alpha = 0.3;
    soil_cell_state s{1, 50, 0, 1, 0, 1, 1};  // a full soil storage takes nothing from the saturated zone
    in = dry_inputs();
    in.SDmean = -5;
    r = soil_cell_step(s, in, p2);
    EXPECT_EQ(r.SD, -5);
    // The exponential is capped at zero deficit: uncapped, 0.3 · exp(5/20) would be 0.385.
    EXPECT_EQ(r.QBB, 0.3);
    EXPECT_EQ(r.QV, 0);  // the drainage zone went on to the interflow storage
    // A negative nFK is no capacity either: no division, nothing held.
    in = dry_inputs();
    in.nFK = -9999;
    r = soil_cell_step(half_full(), in, p);
    EXPECT_EQ(r.state.SB, 1);
    EXPECT_TRUE(std::isfinite(r.state.SUZ));
}

TEST(SoilCellStep, SaturatedCellState) {
    const soil_cell_state s = saturated_cell_state();
    EXPECT_EQ(s.SB, 1);
    EXPECT_EQ(s.SUZ, 0);
    EXPECT_EQ(s.SIF, 0);
    EXPECT_EQ(s.SBia, 1);
    EXPECT_EQ(s.nFKia, 1);
    EXPECT_EQ(s.SSP, 1);
    EXPECT_EQ(s.SBold, 1);
    // An inactive zone with SBia 1 counts for nothing whatever its nFKia, so only 1 · 120 mm
    // remain.
    EXPECT_EQ(cell_water(s, 120), 120);
}

TEST(SoilCellStep, Conversions) {
    using namespace soil_conversion;
    const double dt = 1440;
    EXPECT_EQ(recession_m(0.02), 20);
    EXPECT_EQ(recession_minutes(10), 600);
    EXPECT_EQ(recession_minutes(0.001), 0.06);
    // Below 0.001 hours the constant is replaced by one hour; 0.001 itself is still converted.
    EXPECT_EQ(recession_minutes(0.0009), 60);
    EXPECT_EQ(recession_minutes(0), 60);
    EXPECT_DOUBLE_EQ(storage_factor(10, dt), 0.09071795328941251);
    // exp(−1440/60): the replacement hour applies here too, where 0.0005 hours taken literally
    // would give 0.
    EXPECT_DOUBLE_EQ(storage_factor(0.0005, dt), 3.775134544279098e-11);
    // Linear in the step's hours, 0.1 · 24, whereas the threshold below grows with their power
    // 0.6: 5 · 24^0.6 = 33.66.
    EXPECT_DOUBLE_EQ(per_step_alpha(0.1, dt), 2.4);
    EXPECT_DOUBLE_EQ(per_step_threshold(5, dt), 33.65865436338598);
    EXPECT_DOUBLE_EQ(per_step_threshold(5, 60), 5);
    EXPECT_DOUBLE_EQ(conductivity_per_step(1e-5, dt), 864);
    EXPECT_NEAR(baseflow_at_zero_deficit(0.5, 7, dt), 39393300.9119551, 1e-6);
    EXPECT_DOUBLE_EQ(root_zone_threshold(0.13, 1.2, 0.5), 78);
}

TEST(SoilCellStep, StabilityIndex) {
    struct {
        // Slope is in degrees, phi in radians. Half way down: 100 mm at porosity 0.1 is 1 m of the
        // 2 m depth, and (1 − 0.5 · 0.5) · tan 0.5 / tan 30° = 0.7097. Inputs that would divide by
        // zero, and a vertical slope, give −1.
        const char* label;
        double SD, porosity, D, rho, slope, phi, c_root, c_soil, want;
    } cases[] = {
        {"saturated to the surface, with cohesion", 0, 0.1, 1, 1999.4, 30, 0.5, 1000, 500, 0.6260629184574019},
        {"water table half way down", 100, 0.1, 2, 1999.4, 30, 0.5, 0, 0, 0.7096677515331195},
        {"flat", 100, 0.1, 2, 1999.4, 0, 0.5, 0, 0, -1},
        {"vertical", 100, 0.1, 2, 1999.4, 90, 0.5, 0, 0, -1},
        {"no soil depth", 100, 0.1, 0, 1999.4, 30, 0.5, 0, 0, -1},
        {"no density", 100, 0.1, 2, 0, 30, 0.5, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(soil_stability_index(c.SD, c.porosity, c.D, c.rho, c.slope, c.phi, c.c_root, c.c_soil), c.want,
                    1e-12);
    }
}

TEST(FlowTimeZones, ZoneOfAFlowTime) {
    const double dt = 60;
    // Flow times are in seconds, the step in minutes. Zones start at 1 and include their upper
    // bound, so 3600 s is still zone 1.
    EXPECT_EQ(flow_time_zones::zone_of(0, dt), 1);
    EXPECT_EQ(flow_time_zones::zone_of(1, dt), 1);
    EXPECT_EQ(flow_time_zones::zone_of(3600, dt), 1);
    EXPECT_EQ(flow_time_zones::zone_of(3601, dt), 2);
    EXPECT_EQ(flow_time_zones::zone_of(3 * 3600, dt), 3);
}

// Two cells of weight 2 in zone 1 and one of weight 1 in zone 3: a pulse
// formed in zone 3 arrives two steps later, one of zone 1 at once.
TEST(FlowTimeZones, BuildShiftAddOutflow) {
    flow_time_zones z;
    // Subbasins and zones count from 1, so the entries at index 0 are placeholders.
    z.build({{}, {0, 2, 0, 1}});
    ASSERT_EQ(z.zones(1), 3);
    EXPECT_DOUBLE_EQ(z.record(1, 1).rel, 2.0 / 3);
    EXPECT_EQ(z.record(1, 2).rel, 0);
    EXPECT_DOUBLE_EQ(z.record(1, 3).rel, 1.0 / 3);
    // After build this is the weight of the zone and all zones farther out: 2 + 0 + 1, then 0 + 1,
    // then 1.
    EXPECT_EQ(z.record(1, 1).RelCellSum, 3);
    EXPECT_EQ(z.record(1, 2).RelCellSum, 1);
    EXPECT_EQ(z.record(1, 3).RelCellSum, 1);
    EXPECT_EQ(z.record(1, 3).zonenwert, 3);
    EXPECT_EQ(z.distribution_text({0, 7}), "TG\t   7\t(  3\tZonen):\t0.667\t0.000\t0.333\n");

    const double W = 3;
    double arrived[4] = {};
    for (int step = 0; step < 4; ++step) {
        z.shift();
        z.add(1, 1, step == 0 ? 2 * 6.0 : 0, 1, 2);  // 6 mm on the two near cells in the first step
        z.add(1, 3, step == 0 ? 1 * 9.0 : 0, 1, 1);  // 9 mm on the far cell
        EXPECT_EQ(z.record(1, 1).RelCellSum, W);
        // Amounts are mm times weight, divided by the subbasin's 3: 12/3 = 4 arrives at once,
        // while 9/3 = 3 needs two shifts to reach zone 1.
        arrived[step] = z.outflow(1);
        if (step == 0) {
            EXPECT_DOUBLE_EQ(z.in_transit(1, W), 3);
        }
    }
    EXPECT_DOUBLE_EQ(arrived[0], 4);
    EXPECT_EQ(arrived[1], 0);
    EXPECT_DOUBLE_EQ(arrived[2], 3);
    EXPECT_EQ(arrived[3], 0);
    EXPECT_EQ(z.in_transit(1, W), 0);
}

TEST(FlowTimeZones, OneZoneDrainsInTheSameStep) {
    flow_time_zones z;
    z.build({{}, {0, 4}});
    z.shift();
    z.add(1, 1, 4 * 2.5, 4, 4);
    EXPECT_DOUBLE_EQ(z.outflow(1), 2.5);
    // Without this shift the 2.5 mm already delivered would still stand in zone 1.
    z.shift();
    EXPECT_EQ(z.outflow(1), 0);
}

}  // namespace
}  // namespace vandra
