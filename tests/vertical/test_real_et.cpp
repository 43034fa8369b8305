#include "vertical/real_et.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandra {
namespace {

// The reduction is FAO-56's water-stress coefficient Ks = (TAW - Dr) / ((1 - p) TAW)
// (eq. 84) with p = 0.4, written with the relative storage SB = 1 - Dr / TAW.
TEST(RealEt, ReductionIsTheStressCoefficientOfFao56WithPFixedAt04) {
    struct {
        double taw, depletion;
    } const cases[] = {{120, 90}, {120, 48}, {120, 0}, {80, 20}, {80, 79}, {100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depletion);
        const double p = 0.4;
        const double readily = p * c.taw;
        const double ks = c.depletion <= readily ? 1.0 : (c.taw - c.depletion) / ((1 - p) * c.taw);
        EXPECT_NEAR(transpiration_reduction(1 - c.depletion / c.taw), ks, 1e-12);
    }
    EXPECT_EQ(transpiration_reduction(0.3), 0.5);  // half the potential
    EXPECT_EQ(transpiration_reduction(0.6), 1.0);
    EXPECT_EQ(transpiration_reduction(-0.1), 0.0);
}

TEST(RealEt, TakeFromSoil) {
    struct {
        const char* label;
        double demand, sb, nfk, taken, sb_after;
    } const cases[] = {
        {"all there", 2, 0.5, 100, 2, 0.48},
        // The store would drop to -4.3: only the 0.7 mm it held are taken.
        {"shortfall", 5, 0.7, 1, 0.7, 0},
        {"empty store", 3, 0, 50, 0, 0},
        {"no usable field capacity", 3, 1, 0, 0, 1},
        {"negative field capacity", 3, 0.5, -4, 0, 0.5},
        {"no demand", 0, 0.5, 100, 0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const soil_withdrawal w = take_from_soil(c.demand, c.sb, c.nfk);
        EXPECT_NEAR(w.taken, c.taken, 1e-12);
        EXPECT_NEAR(w.soil_storage, c.sb_after, 1e-12);
        // Never more than the store held, and what left the store is what was taken.
        EXPECT_LE(w.taken, c.nfk > 0 ? c.sb * c.nfk : 0.0);
        if (c.nfk > 0) {
            EXPECT_NEAR((c.sb - w.soil_storage) * c.nfk, w.taken, 1e-12);
        }
    }
}

// One cell with its layers, table of cases: what the layers and the soil get
// and where the water comes from.
TEST(RealEt, CellStep) {
    struct {
        const char* label;
        std::vector<double> potential;  // per layer; negative: no land use
        double sb, nfk, pond, soil_potential;
        bool lake;
        std::vector<double> real, potential_left;
        double sb_after, pond_after, soil_evaporation;
    } const cases[] = {
        {"wet soil, full potential", {2}, 0.8, 100, 0, 1, false, {2}, {2}, 0.77, 0, 1},
        {"theta 0.3 halves the transpiration", {2}, 0.3, 100, 0, 0, false, {1}, {2}, 0.29, 0, 0},
        // The reduction uses SB before the first layer: both layers get half.
        {"two layers, one reduction", {2, 4}, 0.3, 100, 0, 0, false, {1, 2}, {2, 4}, 0.27, 0, 0},
        {"layer without land use", {-1, 3}, 0.9, 100, 0, 0, false, {0, 3}, {-1, 3}, 0.87, 0, 0},
        // The soil evaporation is taken once per cell, whatever the number of layers.
        {"soil evaporation once", {1, 1, 1}, 0.9, 100, 0, 2, false, {1, 1, 1}, {1, 1, 1}, 0.85, 0, 2},
        {"soil runs dry", {5}, 0.7, 1, 0, 1, false, {0.7}, {5}, 0, 0, 0},
        {"no usable field capacity", {3}, 1, 0, 0, 2, false, {0}, {3}, 1, 0, 0},
        // A pond of 3 mm and 5 mm potential: the pond empties and 2 mm stay potential.
        {"pond, but no lake cell", {5}, 1, 100, 3, 1, false, {5}, {5}, 0.94, 3, 1},
        // The pond is gone after the layer: the soil evaporates.
        {"pond lake", {5}, 1, 100, 3, 1, true, {3}, {2}, 0.99, 0, 1},
        {"pond of 1 mm is no pond", {2}, 1, 100, 1, 0, true, {2}, {2}, 0.98, 1, 0},
        {"pond outlasts the layers", {1, 1}, 1, 100, 4, 2, true, {1, 1}, {0, 0}, 1, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<real_et_layer> layers;
        for (double p : c.potential) layers.push_back({p >= 0, p, -7});
        real_et_cell_state s{c.sb, c.pond};
        real_et_cell_inputs in{c.nfk, c.lake, c.soil_potential};
        const real_et_cell_fluxes f = real_et_cell(layers, s, in);
        double real = 0;
        for (std::size_t k = 0; k < layers.size(); ++k) {
            EXPECT_NEAR(layers[k].real, c.real[k], 1e-12) << k;
            EXPECT_NEAR(layers[k].potential, c.potential_left[k], 1e-12) << k;
            real += layers[k].real;
        }
        EXPECT_NEAR(s.soil_storage, c.sb_after, 1e-12);
        EXPECT_NEAR(s.ponding, c.pond_after, 1e-12);
        EXPECT_NEAR(f.soil_evaporation, c.soil_evaporation, 1e-12);
        EXPECT_NEAR(f.from_soil + f.from_pond, real, 1e-12);
        // What left the stores is what evaporated, and never more than they held.
        const double nfk = c.nfk > 0 ? c.nfk : 0;
        EXPECT_NEAR((c.sb - s.soil_storage) * nfk, f.from_soil + f.soil_evaporation, 1e-12);
        EXPECT_NEAR(c.pond - s.ponding, f.from_pond, 1e-12);
        EXPECT_LE(f.from_soil + f.soil_evaporation, c.sb * nfk + 1e-12);
    }
}

TEST(RealEt, SnowEvaporation) {
    struct {
        const char* label;
        double storage;
        std::vector<double> potentials, left;
        double evaporated, storage_after;
    } const cases[] = {
        // Snow 2 mm, transpiration 1.5 mm, soil 1 mm: all snow goes, 0.5 mm soil potential stay.
        {"snow runs out", 2, {1.5, 1}, {0, 0.5}, 2, 0},
        {"enough snow", 10, {1.5, 1}, {0, 0}, 2.5, 7.5},
        {"two layers first", 3, {1, 1.5, 2}, {0, 0, 1.5}, 3, 0},
        {"no snow", 0, {1.5, 1}, {1.5, 1}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<double> p = c.potentials;
        double s = c.storage;
        EXPECT_NEAR(evaporate_snow(s, p), c.evaporated, 1e-12);
        EXPECT_NEAR(s, c.storage_after, 1e-12);
        for (std::size_t k = 0; k < p.size(); ++k) EXPECT_NEAR(p[k], c.left[k], 1e-12) << k;
    }
}

}  // namespace
}  // namespace vandra
