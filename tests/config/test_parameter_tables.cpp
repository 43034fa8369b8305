/*
 * Runs the readers of the multilayer, land-use and soil tables on control text put together from
 * the section constants below. make_open supplies the defaultini, read_all calls the readers in a
 * fixed order and gives back the thrown code, with 0 for success, and the tests then look at the
 * table members. The sections may stand in another order than the readers run, as in the first
 * test, so a reader must find its own section. Element 0 of a filled table is no entry from the
 * text: its code holds the number of entries, which start at index 1.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Holds both notations: code 1 is the old line of bare values, code 5 the block with named
// parameters. The block gives three JulDays, and its lists from Albedo to AltDep have three values
// to match.
const std::string landuse_section =
    "[landuse_table]\n2\n"
    "1 grass 0.2 10 20 30 40 50 60 70 80 90 100 110 120 100 150 200 250 1 2 3 4 "
    "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 1.1 1.2 1.3 1.4 0.7 0.9\n"
    "5 forest method = VariableDayCount {\n"
    "  RootDist = 1.0; TReduWet = 0.9; HReduDry = 3.45; JulDays = 30 120 300;\n"
    "  Albedo = 0.1 0.2 0.3; rsc = 50 60 70; LAI = 1 2 3; Z0 = 0.1 0.2 0.3;\n"
    "  VCF = 0.5 0.6 0.7; RootDepth = 0.2 0.3 0.4; AltDep = 0 0 0; JDVegetationWriteForBalance = 280;\n"
    "}\n";

// The layer counts must agree between soil types: sand states 4 layers in its line, and loam
// reaches 4 with horizons of 1 and 3.
const std::string soil_section =
    "[soil_table]\n2\n"
    "3 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 4 0.3 2 0.5\n"
    "4 loam method = MultipleHorizons {\n"
    "  layers = 1 3; ksat = 1e-5 2e-6; theta_sat = 0.45; theta_res = 0.05; alpha = 2; Par_n = 1.5;\n"
    "  thickness = 0.2;\n"
    "}\n";

const std::string multilayer_section =
    "[multilayer_landuse]\n1\n"
    "9 orchard { Landuse_Layers = 5, 1; k_extinct = 0.4; }\n";

// The three readers in the order of the initialisation, on one open control file.
class ParameterTables : public test::ConfigTest {
protected:
    int read_all(defaultini& d, int variant) {
        // The first reader that throws ends the sequence, so the tables after it are not read in
        // that call.
        return test::thrown_code([&] {
            d.readMultilayerLanduse(variant);
            d.readLanduseTable(variant);
            d.readSoilTable(variant);
        });
    }
};

TEST_F(ParameterTables, TablesGoToTheMembers) {
    defaultini& d = make_open("[model_time]\n1 2\n" + soil_section + multilayer_section + landuse_section);
    ASSERT_EQ(read_all(d, 2), 0);

    ASSERT_EQ(d.multilayerTable.size(), 2u);
    EXPECT_EQ(d.multilayerTable[0].code, 1);
    EXPECT_EQ(d.multilayerTable[1].code, 9);
    // The number of codes comes first, then the codes themselves: "5, 1" becomes 2, 5, 1.
    EXPECT_THAT(d.multilayerTable[1].landuseLayers, ElementsAre(2, 5, 1));
    EXPECT_EQ(d.multilayerTable[1].k_extinct, 0.4);

    ASSERT_EQ(d.landuseTable.size(), 3u);
    EXPECT_EQ(d.landuseTable[0].code, 2);
    // The value is written inside the block of code 5 but is kept in element 0, for the table as a
    // whole.
    EXPECT_EQ(d.landuseTable[0].JDVegetationWriteForBalance, 280);
    EXPECT_EQ(d.landuseTable[1].method, 1);
    EXPECT_EQ(d.landuseTable[1].RootDist, 0.7);  // variant 2: the old line carries RootDist
    EXPECT_EQ(d.landuseTable[2].code, 5);
    EXPECT_EQ(d.landuseTable[2].method, 2);

    ASSERT_EQ(d.soilTable.size(), 3u);
    EXPECT_EQ(d.soilTable[0].code, 2);
    EXPECT_EQ(d.soilTable[1].code, 3);
    EXPECT_EQ(d.soilTable[1].layerCount, 4);
    EXPECT_EQ(d.soilTable[2].code, 4);
    // The sum comes first: 1 + 3 = 4 layers, then the layers of the two horizons.
    EXPECT_THAT(d.soilTable[2].horizonLayers, ElementsAre(4, 1, 3));
    EXPECT_EQ(d.soilTable[2].stepContentTable.size(), 5u);

    // The settings handed to the driver refer to the same tables.
    configuration_settings s;
    d.handOverSettings(s);
    // The addresses are compared, not the contents: the settings point into d and are valid only
    // while d lives.
    EXPECT_EQ(s.landuseTable, &d.landuseTable);
    EXPECT_EQ(s.soilTable, &d.soilTable);
}

TEST_F(ParameterTables, VariantAndOptionalMultilayerSection) {
    // There is no multilayer section here, and the soil line ends after six fields. Both are
    // accepted, and layerCount is then 0.
    defaultini& d = make_open(landuse_section + "[soil_table]\n1\n3 sand 20 30 1e-4 250\n");
    d.multilayerTable.resize(3);  // left from before: the reader replaces it
    ASSERT_EQ(read_all(d, 1), 0);
    EXPECT_TRUE(d.multilayerTable.empty());
    EXPECT_EQ(d.landuseTable[1].RootDist, 0.0);  // variant 1: not read from the old line
    EXPECT_EQ(d.soilTable[1].layerCount, 0);
    EXPECT_THAT(console_text(), ::testing::Not(HasSubstr("FATAL")));
}

TEST_F(ParameterTables, RefusedTablesLeaveNothingBehind) {
    using failed_table = bool (*)(const defaultini&);
    const failed_table multilayer = [](const defaultini& d) { return d.multilayerTable.empty(); };
    const failed_table landuse = [](const defaultini& d) { return d.landuseTable.empty(); };
    const failed_table soil = [](const defaultini& d) { return d.soilTable.empty(); };
    // The two lines differ in the layer count, 4 against 5, which is what the message must name.
    const std::string bad_soil = "[soil_table]\n2\n3 sand 20 30 1e-4 250 1 0.4 0.05 3 1.8 4 0.3 2 0.5\n"
                                 "4 clay 20 30 1e-4 250 1 0.4 0.05 3 1.8 5 0.3 2 0.5\n";
    const struct {
        const char* name;
        std::string text;
        int code;
        const char* message;
        failed_table emptied;
    } cases[] = {
        {"no land-use table", soil_section, 17, "[landuse_table]", landuse},
        {"no soil table", landuse_section, 17, "[soil_table]", soil},
        {"land-use entry", "[landuse_table]\n1\n1 grass 0.2 10\n" + soil_section, 29,
         "landuse table code 1: some values could not be read", landuse},
        {"soil layer counts", landuse_section + bad_soil, 30,
         "(here: soil type 4: 5 layers, but soil type 3: 4 layers)", soil},
        {"multilayer entry", "[multilayer_landuse]\n1\n9 orchard { k_extinct = 0.4; }\n" + landuse_section + soil_section,
         112, "parameter Landuse_Layers not found", multilayer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        defaultini& d = make_open(c.text);
        // Tables held from before: the one that fails must not keep them.
        d.multilayerTable.resize(2);
        // Two elements are put in so that an empty table proves the reader cleared it; a table
        // that was empty from the start would pass without any work.
        d.landuseTable.resize(2);
        d.soilTable.resize(2);
        EXPECT_EQ(read_all(d, 2), c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
        EXPECT_TRUE(c.emptied(d));
    }
}

}  // namespace
}  // namespace vandra
