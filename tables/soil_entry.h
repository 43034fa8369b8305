#pragma once
// One soil type of the soil table "[soil_table]": the storage parameters of
// the single-store soil model and, for the layered soil model, the layers
// 1..L with their van Genuchten parameters, conductivities, thermal values and
// hydraulic look-up tables.  Per-layer arrays have L+1 elements; record 0 of
// a table is its header record, whose code holds the number of entries.

#include <array>
#include <string>
#include <vector>

namespace vandra {

struct soil_entry {
    std::string name;
    int code = 0;  // header record: number of entries
    int method = 0;
    double FCap = 0, mSB = 0;
    double capacityDifference = 0;  // (mSB - FCap) * 0.01
    double ksat_strovel = 0;
    double suction = 0;
    int contentPoints = 0, suctionPoints = 0;
    int layerCount = 0;
    int horizonCount = 0;
    std::vector<int> horizonLayers;  // layers per horizon 1..H, element 0 = L

    // Hydraulic tables per layer 0..L (rows of contentPoints+1 / suctionPoints+1 values).
    std::vector<std::vector<double>> contentTable, conductivityTable, stepContentTable, suctionTable;

    std::vector<double> ksat, thickness, theta_sat, theta_res, Par_n, Par_m, alpha, Par_tau;
    std::vector<double> k_recession;
    double kReduction = 0;
    double maxratio = 0;
    double EvapMaxDepth = 0.1;
    double MaxInterflowDepth = 2.0;
    double ThicknessScaling = 1.0;
    double totalDepth = 0;  // sum of the thicknesses of layers 1..L
    double PMacroThresh = 1.0;
    double MacroCapacity = 0;
    double MacroDepth = 0;
    double CapacityRedu = 1.0;
    // sand, silt, clay, stones1..stones4 (fractions of 1)
    std::array<double, 7> GrainSizeDist{0.3333, 0.3333, 0.3334, 0, 0, 0, 0};
    std::array<double, 11> SU_PAR{};  // "SU_PAR00" .. "SU_PAR10"
    std::vector<double> DryHeatCapacity, DryDensity, DryThermalConduct;
    double KMinFrozenSoil = -1;
    double logKMinFrozen = -20;
    double frostMinTemperature = -10;
    int frostPoints = 1000;
    std::vector<std::vector<double>> frostShareTable, frostSlopeTable, frostDepthTable;

    const std::vector<double>& getKsatArray() const { return ksat; }
};

// Defaults of a fresh entry; the second form also sets the code.
void initSoilEntry(soil_entry& e);
void initSoilEntry(soil_entry& e, int code);
// Frees the tables, the per-layer arrays and the name (the entry keeps its code).
void releaseSoilEntry(soil_entry& e);

}  // namespace vandra
