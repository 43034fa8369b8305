/*
 * Feeds small control files to readMultilayerLanduse and compares the filled table, the thrown
 * code and the logged message with expected values. Each test goes through read(), which writes
 * the text, runs the reader and leaves its result in the member table. Entry 0 of a filled table
 * holds the number of entries, and the entries themselves start at 1. Within an entry,
 * landuseLayers is built the same way, with the count in front of the codes.
 */
#include "tables/multilayer_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tables/table_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class MultilayerTable : public test::TableFixture {
protected:
    // Starts with one default entry, so that an empty table after an absent section proves the
    // reader cleared it.
    std::vector<multilayer_landuse_entry> table{multilayer_landuse_entry{}};

    // Gives 0 when nothing is thrown. The table is captured by reference, so a second read in the
    // same test has to replace the earlier entries.
    int read(const std::string& control_text) {
        control_file(control_text);
        return test::thrown_code([&] { readMultilayerLanduse(*mo, 2, table); });
    }
};

TEST_F(MultilayerTable, AbsentSectionGivesNoTable) {
    ASSERT_EQ(read("[landuse_table]\n0\n"), 0);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(messages(), "");
}

TEST_F(MultilayerTable, Entries) {
    ASSERT_EQ(read("[multilayer_landuse]\n4\n"
                   "1 forest { Landuse_Layers = 10, 20, 30; k_extinct = 0.5; LAI_scale = 8; }\n"
                   "2 park Landuse_Layers = 11,12, 13 }\n"
                   "3 mixed {\n k_extinct = 0.4;\n Landuse_Layers = 10, x, 30,\n 40 }\n"
                   "4 LAI_scale_wood { Landuse_Layers = 1,2,3; }\n"),
              0);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0].code, 4);
    const multilayer_landuse_entry& a = table[1];
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.codeCopy, 1);
    EXPECT_EQ(a.name, "forest");
    EXPECT_EQ(a.mlLayerCount, 3);
    EXPECT_THAT(a.landuseLayers, ElementsAre(3, 10, 20, 30));
    EXPECT_EQ(a.layerCodes, a.landuseLayers);
    EXPECT_EQ(a.k_extinct, 0.5);
    EXPECT_EQ(a.LAI_scale, 8.0);
    EXPECT_THAT(table[2].landuseLayers, ElementsAre(3, 11, 12, 13));
    // Entry 2 names neither key, so 0.3 and 10 are the defaults.
    EXPECT_EQ(table[2].k_extinct, 0.3);
    EXPECT_EQ(table[2].LAI_scale, 10.0);
    // The key on a later line of the block; a piece without a number is left out.
    EXPECT_THAT(table[3].landuseLayers, ElementsAre(3, 10, 30, 40));
    EXPECT_EQ(table[3].k_extinct, 0.4);
    EXPECT_EQ(table[4].LAI_scale, 10.0);  // the name is no key

    // Codes are separated by commas: "10 20 30" is one piece, of which just the leading 10 is
    // kept, giving a count of 1.
    ASSERT_EQ(read("[multilayer_landuse]\n1\n5 hedge { Landuse_Layers = 10 20 30; }\n"), 0);
    EXPECT_THAT(table[1].landuseLayers, ElementsAre(1, 10));
}

TEST_F(MultilayerTable, Failures) {
    // The number in a message is the position in the section, not a code that was read: the line
    // starting with "forest" has none and is still reported as code 1. A comment line uses up an
    // entry too and counts as one layer, which clashes with the 2 layers of entry 1.
    const struct {
        const char* name;
        const char* body;
        int code;
        const char* message;
    } cases[] = {
        {"layer counts", "2\n1 a Landuse_Layers = 1, 2; }\n2 b Landuse_Layers = 1, 2, 3; }\n", 111,
         "\nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n"
         "(here: multilayer-landuse type 2: 3 layers, but multilayer-landuse type 1: 2 layers)"},
        {"passed-over line keeps one layer", "2\n1 a Landuse_Layers = 1, 2; }\n# comment\n", 111,
         "(here: multilayer-landuse type 2: 1 layers, but multilayer-landuse type 1: 2 layers)"},
        {"block without the key", "1\n1 a { k_extinct = 1; }\n", 112,
         "multiple landuse table: parameter Landuse_Layers not found 1 a { k_extinct = 1; }"},
        {"no codes", "1\n1 a Landuse_Layers = x; }\n", 110,
         "multilayer_landuse_table code 1: some parameters could not be read\n1 a Landuse_Layers = x; }"},
        {"key without value", "1\n1 a Landuse_Layers }\n", 110, "multilayer_landuse_table code 1: some parameters"},
        {"no code", "1\nforest Landuse_Layers = 1; }\n", 110, "multilayer_landuse_table code 1: some parameters"},
        {"file ends before the entries", "2\n1 a Landuse_Layers = 1; }\n", 110,
         "multilayer_landuse_table code 2: some parameters could not be read\n(EOF)"},
        {"file ends inside a block", "1\n1 a Landuse_Layers = 1;\n", 110,
         "multilayer_landuse_table code 1: some parameters could not be read\n1 a Landuse_Layers = 1;\n(EOF)"},
        {"negative count", "-1\n", 110, "negative number of entries (-1) in [multilayer_landuse]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without emptying the log, a message of an earlier case could satisfy the substring
        // check.
        console.str("");
        table.clear();
        EXPECT_EQ(read(std::string("[multilayer_landuse]\n") + c.body), c.code);
        EXPECT_THAT(messages(), HasSubstr(c.message));
        EXPECT_TRUE(table.empty());
    }
    EXPECT_TRUE(diagnostics_valid());
}

}  // namespace
}  // namespace vandra
