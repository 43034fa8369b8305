/*
 * Runs readSoilTable on soil sections in two notations, keyed blocks and positional old lines, and
 * checks how each becomes a set of per-layer vectors. horizons() makes the block text;
 * SoilTable::read() puts a section into a control file and returns the thrown code, with the
 * parsed entries left in table. Entry 0 carries the number of entries and the soils start at 1.
 * The per-layer vectors likewise have an extra element 0 in front of the layers. Successful reads
 * are compared value by value, while the listed failures must leave the table empty.
 */
#include "tables/soil_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tables/table_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A horizon block with the mandatory keys; `extra` adds or repeats keys.
std::string horizons(int code, const std::string& layers, const std::string& extra = "") {
    // `extra` stands after the defaults because the last occurrence of a key wins: "thickness =
    // 0.1 0.3" there overrides the 0.2 above it. The text ends with the closing brace and a
    // newline, so several blocks can be joined with + to form one section.
    return std::to_string(code) + " loam method = MultipleHorizons {\n"
           "  layers = " + layers + ";\n"
           "  ksat = 1e-5; theta_sat = 0.45; theta_res = 0.05; alpha = 2; Par_n = 1.5; thickness = 0.2;\n" +
           extra + "}\n";
}

// Each test gets a fresh fixture and so begins with an empty table; within a test, repeated reads
// share it.
class SoilTable : public test::TableFixture {
protected:
    std::vector<soil_entry> table;

    // [model_time] comes first, so the reader has to find its own section further down. Variant 2
    // is the default because variant 1 makes no layers.
    int read(const std::string& section_body, int variant = 2) {
        control_file("[model_time]\n1 2\n[soil_table]\n" + section_body);
        return test::thrown_code([&] { readSoilTable(*mo, variant, table); });
    }
};

TEST_F(SoilTable, HorizonsExpandIntoLayers) {
    ASSERT_EQ(read("1\n" + horizons(7, "2 3", "  ksat = 1e-5 2e-6;\n  thickness = 0.1 0.3;\n")), 0);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].code, 1);
    const soil_entry& e = table[1];
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.name, "loam");
    EXPECT_EQ(e.horizonCount, 2);
    EXPECT_EQ(e.layerCount, 5);
    // Element 0 is the total, 2 + 3 = 5, followed by the layers of each horizon.
    EXPECT_THAT(e.horizonLayers, ElementsAre(5, 2, 3));
    // The last occurrence of a per-horizon key counts.
    EXPECT_THAT(e.ksat, ElementsAre(1e-5, 1e-5, 1e-5, 2e-6, 2e-6, 2e-6));
    EXPECT_THAT(e.thickness, ElementsAre(0.1, 0.1, 0.1, 0.3, 0.3, 0.3));
    // The depth sums the layers, not the horizons: 2 * 0.1 + 3 * 0.3 = 1.1. Element 0 of thickness
    // is not part of it.
    EXPECT_DOUBLE_EQ(e.totalDepth, 1.1);
    EXPECT_EQ(e.Par_tau, std::vector<double>(6, 0.5));
    EXPECT_EQ(e.k_recession, std::vector<double>(6, 1.0));
    EXPECT_EQ(e.DryDensity, std::vector<double>(6, -1.0));
    // Without Par_m in the block, m is derived as 1 - 1/n, which is 1/3 for n = 1.5.
    EXPECT_NEAR(e.Par_m[3], 1.0 / 3.0, 1e-15);
    // The default is the thickness of the first layer.
    EXPECT_DOUBLE_EQ(e.EvapMaxDepth, 0.1);
    // The default is 1000 mm/h, held in m/s: one m/s is 3600000 mm/h.
    EXPECT_DOUBLE_EQ(e.PMacroThresh, 1000.0 / 3600000.0);
    EXPECT_EQ(e.MacroCapacity, 0.0);
    EXPECT_EQ(e.MacroDepth, 1.0);
    EXPECT_EQ(e.MaxInterflowDepth, 2.0);
    EXPECT_EQ(e.maxratio, 1000.0);
    EXPECT_DOUBLE_EQ(e.capacityDifference, (35.0 - 25.0) * 0.01);
    EXPECT_EQ(e.ksat_strovel, 0.00001);
    EXPECT_EQ(e.suction, 300.0);
    // KMinFrozenSoil decides this value in three ways: left at its default of -1 it gives -20, 0
    // has no logarithm and gives the fixed -27.631, and a positive number gives its natural
    // logarithm.
    EXPECT_EQ(e.logKMinFrozen, -20.0);
    EXPECT_EQ(e.KMinFrozenSoil, -1.0);
    EXPECT_THAT(e.GrainSizeDist, ElementsAre(0.3333, 0.3333, 0.3334, 0, 0, 0, 0));
    EXPECT_EQ(e.contentPoints, 30);
    ASSERT_EQ(e.stepContentTable.size(), 6u);
    ASSERT_EQ(e.frostShareTable.size(), 6u);
    EXPECT_EQ(e.frostShareTable[5].size(), 1001u);
    EXPECT_EQ(e.stepContentTable[5][30], 0.05);
}

TEST_F(SoilTable, BlockKeysAndDefaults) {
    const std::string extra =
        "  ThicknessScaling = 2; KMinFrozenSoil = 0; GrainSizeDist = 0.3 0.3 0.3 0.1 0 0 0;\n"
        "  SU_PAR03 = 4.5; PMacroThresh = 36; MacroCapacity = 7.2; mSB = 45; FCap = 20;\n";
    // A first line with code, name and "{" only: the method stands on the next line.
    ASSERT_EQ(read("2\n8 silt {\n method = MultipleHorizons;\n layers = 1 1 1; ksat = 1e-5; theta_sat = 0.4;\n"
                   " theta_res = 0.1; alpha = 3; Par_n = 2; thickness = 0.3; }\n" +
                   horizons(9, "1 2", extra)),
              0);
    const soil_entry& a = table[1];
    EXPECT_EQ(a.code, 8);
    // Three horizons of one layer here and "1 2" in the next block both make 3 layers. They have
    // to agree, since differing layer counts within a section are refused.
    EXPECT_EQ(a.layerCount, 3);
    EXPECT_EQ(a.ksat, std::vector<double>(4, 1e-5));  // one number for three horizons

    const soil_entry& b = table[2];
    EXPECT_EQ(b.layerCount, 3);
    // ThicknessScaling turns 0.2 into 0.4 for each layer, so the depth becomes 3 * 0.4 = 1.2.
    EXPECT_THAT(b.thickness, ElementsAre(0.4, 0.4, 0.4, 0.4));
    EXPECT_DOUBLE_EQ(b.totalDepth, 1.2);
    EXPECT_DOUBLE_EQ(b.EvapMaxDepth, 0.2);  // the unscaled first thickness
    EXPECT_NEAR(b.logKMinFrozen, -27.631, 1e-12);
    EXPECT_EQ(b.SU_PAR[3], 4.5);
    EXPECT_EQ(b.SU_PAR[4], 0.0);
    // Both values are converted from mm/h to m/s: 36 / 3600000 = 1e-5 and, for the capacity below,
    // 7.2 / 3600000 = 2e-6.
    EXPECT_DOUBLE_EQ(b.PMacroThresh, 1e-5);
    EXPECT_DOUBLE_EQ(b.MacroCapacity, 2e-6);
    // mSB and FCap are percentages: (45 - 20) * 0.01 = 0.25.
    EXPECT_DOUBLE_EQ(b.capacityDifference, 0.25);
    EXPECT_THAT(messages(), HasSubstr("Soil layers for landuse 9 will be scaled by a factor of 2"));

    ASSERT_EQ(read("1\n" + horizons(3, "1", "  KMinFrozenSoil = 1e-8; Par_m = 0.2;\n")), 0);
    EXPECT_NEAR(table[1].logKMinFrozen, std::log(1e-8), 1e-12);
    EXPECT_EQ(table[1].Par_m, std::vector<double>(2, 0.2));
}

TEST_F(SoilTable, ConductivityFallsWithDepthDownToMaxInterflowDepth) {
    // Each layer's ksat is multiplied by k_recession to the power of its centre depth. The centre
    // at 0.5 still counts as within MaxInterflowDepth; the one at 0.7 does not, and that layer
    // goes back to the full 1e-5 instead of keeping the reduced value above it.
    ASSERT_EQ(read("1\n" + horizons(4, "4", "  k_recession = 0.5; MaxInterflowDepth = 0.5;\n")), 0);
    const std::vector<double>& k = table[1].ksat;
    // Centres at 0.1, 0.3, 0.5, 0.7 m below the top of the single horizon.
    EXPECT_NEAR(k[1], 1e-5 * std::pow(0.5, 0.1), 1e-18);
    EXPECT_NEAR(k[2], 1e-5 * std::pow(0.5, 0.3), 1e-18);
    EXPECT_NEAR(k[3], 1e-5 * std::pow(0.5, 0.5), 1e-18);
    EXPECT_EQ(k[4], 1e-5);
    EXPECT_EQ(k[0], k[1]);

    // z restarts at the top of each horizon.
    ASSERT_EQ(read("1\n" + horizons(4, "1 1", "  k_recession = 0.5;\n")), 0);
    EXPECT_NEAR(table[1].ksat[1], 1e-5 * std::pow(0.5, 0.1), 1e-18);
    EXPECT_NEAR(table[1].ksat[2], 1e-5 * std::pow(0.5, 0.1), 1e-18);
    EXPECT_EQ(table[1].ksat[0], table[1].ksat[1]);
}

TEST_F(SoilTable, TheLargestLayerCountIsAccepted) {
    // The limit of 1000 layers is inclusive and applies to the sum over the horizons, 999 + 1. The
    // old notation below shares it.
    ASSERT_EQ(read("1\n" + horizons(4, "999 1")), 0);
    EXPECT_EQ(table[1].layerCount, 1000);
    EXPECT_EQ(table[1].ksat.size(), 1001u);
    ASSERT_EQ(read("1\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 1000 0.3 2 0.5\n"), 0);
    EXPECT_EQ(table[1].layerCount, 1000);
}

TEST_F(SoilTable, OldLines) {
    // After code and name the fields are FCap, mSB, ksat, suction, method, theta_sat, theta_res,
    // alpha, n, layer count, layer thickness, maxratio and kReduction. They are read by position,
    // and trailing text such as "comment" is ignored.
    ASSERT_EQ(read("2\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 4 0.3 2 0.5 comment\n"
                   "2 clay 30 45 1e-6 400 1 0.5 0.1 1 1.2 4 0.2 3 0.9\n"),
              0);
    const soil_entry& e = table[1];
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.FCap, 20.0);
    EXPECT_DOUBLE_EQ(e.capacityDifference, 0.1);
    EXPECT_EQ(e.layerCount, 4);
    EXPECT_EQ(e.maxratio, 2.0);
    EXPECT_EQ(e.kReduction, 0.5);
    ASSERT_EQ(e.thickness.size(), 5u);
    EXPECT_DOUBLE_EQ(e.thickness[0], 0.3);
    // The top 0.3 m is split into 0.05 and 0.25, so 4 layers cover three thicknesses, 0.9 m in
    // all. Element 0 keeps the thickness as given.
    EXPECT_DOUBLE_EQ(e.thickness[1], 0.05);
    EXPECT_DOUBLE_EQ(e.thickness[2], 0.25);
    EXPECT_DOUBLE_EQ(e.thickness[3], 0.3);
    EXPECT_DOUBLE_EQ(e.thickness[4], 0.3);
    // The exponent is a depth in metres. The thin top layer uses its own centre, 0.025; a later
    // layer i uses (i - 1.5) * 0.3, so layer 2 gets 0.15, the middle of the undivided 0.3 m.
    EXPECT_DOUBLE_EQ(e.ksat[1], 1e-4 * std::pow(0.5, 0.025));
    EXPECT_DOUBLE_EQ(e.ksat[2], 1e-4 * std::pow(0.5, 0.15));
    EXPECT_DOUBLE_EQ(e.ksat[3], 1e-4 * std::pow(0.5, 1.5 * 0.3));
    EXPECT_DOUBLE_EQ(e.ksat[4], 1e-4 * std::pow(0.5, 2.5 * 0.3));
    EXPECT_DOUBLE_EQ(e.Par_m[2], 1.0 - 1.0 / 1.8);
    EXPECT_EQ(e.Par_tau[4], 0.5);
    // What only blocks give, at the block defaults.
    EXPECT_DOUBLE_EQ(e.totalDepth, 0.9);
    EXPECT_EQ(e.MaxInterflowDepth, 2.0);
    EXPECT_EQ(e.ThicknessScaling, 1.0);
    EXPECT_EQ(e.k_recession, std::vector<double>(5, 1.0));
    EXPECT_EQ(e.DryThermalConduct, std::vector<double>(5, -1.0));
    ASSERT_EQ(e.conductivityTable.size(), 5u);
    EXPECT_EQ(e.conductivityTable[4][30], 0.0);

    // Below 2 m the conductivity stays at the layer above.
    ASSERT_EQ(read("1\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 6 0.5 2 0.5\n"), 0);
    // Layer 5 lies at 3.5 * 0.5 = 1.75 m and is still reduced. Layer 6 would be at 2.25 m, beyond
    // the 2 m limit, and takes over the value of layer 5.
    EXPECT_DOUBLE_EQ(table[1].ksat[5], 1e-4 * std::pow(0.5, 3.5 * 0.5));
    EXPECT_EQ(table[1].ksat[6], table[1].ksat[5]);

    // Variant 1 stops after suction and makes no layers.
    ASSERT_EQ(read("1\n5 peat 10 20 1e-5 300 anything\n", 1), 0);
    EXPECT_EQ(table[1].layerCount, 0);
    EXPECT_EQ(table[1].suction, 300.0);
    EXPECT_TRUE(table[1].stepContentTable.empty());
}

// The body is a std::string because many cases are put together at run time from horizons() and
// ok_line; the name and message are plain literals.
struct failure_case {
    const char* name;
    std::string body;
    int code;
    const char* message;
};

TEST_F(SoilTable, Failures) {
    // A valid entry that fills the places around a faulty one, so that the failure is reported for
    // code 2. An empty line also takes up an entry, and the number in these messages is the
    // position in the section.
    const std::string ok_line = "1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 4 0.3 2 0.5\n";
    // Code 29 covers what stands in a block: method, keys, horizon values, grain sizes and the
    // layer limit. Code 30 covers old lines, the entry count, unequal layer counts and a block cut
    // off by the end of the file. Some bodies isolate one check: 0.5 + 0.6 - 0.1 sums to 1, so
    // just the sign can refuse it, and 2000000000 fits an int while twice that does not, so the
    // sum needs a wider type.
    const failure_case cases[] = {
        {"old method 2", "1\n1 sand 20 30 1e-4 250 2 0.4 0.05 3 1.8 4 0.3 2 0.5\n", 30,
         "only old method 1 (van-Genuchten Parameter) is supported"},
        {"thin layers", "1\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 4 0.08 2 0.5\n", 30,
         "thickness of single layers (here 0.08 m)"},
        {"one layer", "1\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 1 0.3 2 0.5\n", 30, "soil table code 1: some values"},
        {"n = 1", "1\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1 4 0.3 2 0.5\n", 30, "soil table code 1: some values"},
        {"negative alpha", "1\n1 sand 20 30 1e-4 250 1 0.4 0.05 -3 1.8 4 0.3 2 0.5\n", 30,
         "soil table code 1: some values"},
        {"short line", "1\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 4 0.3 2\n", 30, "soil table code 1: some values"},
        {"not a number", "1\n1 sand 20 x 1e-4 250\n", 30, "soil table code 1: some values"},
        {"empty line", "2\n" + ok_line + "\n" + ok_line, 30, "soil table code 2: some values"},
        {"layer counts", "2\n" + horizons(1, "2 3") + horizons(2, "3 3"), 30,
         "(here: soil type 2: 6 layers, but soil type 1: 5 layers)"},
        {"file ends before the entries", "3\n" + ok_line, 30, "soil table code 2: some values"},
        {"file ends inside a block", "1\n1 loam method = MultipleHorizons {\n layers = 2;\n", 30,
         "soil table code 1: some values could not be read\n1 loam method"},
        {"negative count", "-1\n", 30, "negative number of entries (-1)"},
        {"unknown method", "1\n1 loam method = Layers { layers = 2; }\n", 29, "soil table definition method unknown"},
        {"mandatory key", "1\n1 loam method = MultipleHorizons { layers = 2; ksat = 1e-5; }\n", 29,
         "Soil table code 1: some values could not be read\n{ layers"},
        {"zero layers", "1\n" + horizons(1, "2 0"), 29, "Soil table code 1"},
        {"no horizon value", "1\n" + horizons(1, "2", " alpha = x;\n"), 29, "Soil table code 1"},
        {"n = 1 in a block", "1\n" + horizons(1, "2", " Par_n = 1;\n"), 29, "Soil table code 1"},
        {"m = 0", "1\n" + horizons(1, "2", " Par_m = 0;\n"), 29, "Soil table code 1"},
        {"negative alpha in a block", "1\n" + horizons(1, "2", " alpha = -2;\n"), 29, "Soil table code 1"},
        {"sand", "1\n" + horizons(1, "2", " GrainSizeDist = 0 0.5 0.5 0 0 0 0;\n"), 29,
         "fraction of sand must be > 0 \nsoil type: 1\n"},
        {"negative fraction", "1\n" + horizons(1, "2", " GrainSizeDist = 0.5 0.6 -0.1 0 0 0 0;\n"), 29,
         "all grain size fractions must be >= 0"},
        {"sum of fractions", "1\n" + horizons(1, "2", " GrainSizeDist = 0.3 0.3 0.3 0.2 0 0 0;\n"), 29,
         "sum of all fractions (sand, silt, clay, stones1..4) must be 1.0"},
        // Layer counts no soil profile has are refused before anything is made for them.
        {"huge layer count in a block", "1\n" + horizons(1, "300000000"), 29,
         "soil type 1: 300000000 layers are more than the 1000 a soil type may have"},
        {"horizons adding up beyond the bound", "1\n" + horizons(1, "600 401"), 29,
         "soil type 1: 1001 layers are more than the 1000"},
        {"horizons adding up beyond an int", "1\n" + horizons(1, "2000000000 2000000000"), 29,
         "soil type 1: 4000000000 layers are more than the 1000"},
        {"huge layer count in an old line", "1\n1 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 2000000000 0.3 2 0.5\n", 30,
         "soil type 1: 2000000000 layers are more than the 1000"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied so that a message from an earlier case cannot satisfy the check
        // below.
        console.str("");
        table.clear();
        EXPECT_EQ(read(c.body), c.code);
        EXPECT_THAT(messages(), HasSubstr(c.message));
        EXPECT_TRUE(table.empty());
    }
    // A grain-size failure also reports the entry as unreadable.
    console.str("");
    // The fractions sum to 1.1. The loop has already checked the thrown code, so the return value
    // is dropped here and just the second message of the same failure is looked for.
    read("1\n" + horizons(1, "2", " GrainSizeDist = 0.3 0.3 0.3 0.2 0 0 0;\n"));
    EXPECT_THAT(messages(), HasSubstr("Soil table code 1: some values could not be read"));
    EXPECT_TRUE(diagnostics_valid());
}

}  // namespace
}  // namespace vandra
