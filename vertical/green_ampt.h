#pragma once
// Infiltration of one cell in one step after Green and Ampt: how long rain of
// a given intensity takes to saturate the soil surface, and how much of it
// the soil takes up after that.  Pure functions: the infiltration module
// (vertical/infiltrationsmodellklasse.h) gathers the cell's grids and writes
// the results back.
//
// Water and conductivity in mm per step, the suction in mm.  The time to
// ponding is a share of the one step: nothing accumulates from step to step
// except the marker that the surface was saturated at the end of the last one.

namespace vandra {

// Porosity the wetting front can still fill: the unsaturated zone's free part
// of the drainable porosity (none when the deficit SD is 0 or less), plus the
// free part of the usable field capacity nFK (mm) spread over the deepest
// root (m) when there are roots.
double fillable_porosity(double SD, double SUZ, double drainable_porosity, double SB, double nFK,
                         double deepest_root);

struct green_ampt_result {
    // Share of the step before the surface saturates: 0 when it was
    // saturated from the start, above 1 (infinite when it cannot saturate at
    // all) when it does not saturate within the step.
    double ponding_share = 0;
    double infiltrated = 0;  // F, mm
    double excess = 0;       // the part of the rest that the macropores do not take, mm
    double input_left = 0;   // what goes on into the soil: F plus the macropores' share of the rest, mm
    bool saturated = false;  // the marker for the next step
};

// Pi the input water, K the conductivity (mm per step), phi the fillable
// porosity, suction the soil's suction at the wetting front (mm, not
// negative), macropore_share P (0..1), saturated_before the marker of the
// last step.  No excess unless Pi > K > 0 and phi > 0.
green_ampt_result green_ampt_step(double Pi, double K, double phi, double suction, double macropore_share,
                                  bool saturated_before);

}  // namespace vandra
