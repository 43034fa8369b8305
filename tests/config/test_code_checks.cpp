/*
 * Tests how land-use and soil codes in a grid are checked against the tables of the control file
 * and then replaced by table positions. The fixture fills the tables by hand, a test registers a
 * grid in the pool, and the check either renumbers that grid in place or throws an int code with a
 * message on the console. The check covers only cells inside the zones, while the renumbering
 * reaches every cell with a known code. Tables and grids need the configuration object, so
 * with_zones comes first in each test. The last tests repeat the work with one and four threads
 * and expect equal results.
 */
#include "config/code_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/config/derived_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using test::grid_rows;

// Repeats the fixture's nodata value because zones2x3, at namespace scope, needs it outside the
// class.
constexpr double nd = -9999;

// The table helpers write into the current ini, so after reset_pool they have to be called again
// for the new object.
class CodeChecks : public test::DerivedGridTest {
protected:
    void landuse_codes(const std::vector<int>& codes) {
        // Position 0 is the header holding the number of entries, so codes {10, 20} are stored as
        // 2, 10, 20 and the first real position is 1.
        ini->landuseTable.assign(codes.size() + 1, landuse_entry{});
        ini->landuseTable[0].code = static_cast<int>(codes.size());
        for (std::size_t j = 0; j < codes.size(); ++j) ini->landuseTable[j + 1].code = codes[j];
    }
    void soil_codes(const std::vector<int>& codes) {
        ini->soilTable.assign(codes.size() + 1, soil_entry{});
        ini->soilTable[0].code = static_cast<int>(codes.size());
        for (std::size_t j = 0; j < codes.size(); ++j) ini->soilTable[j + 1].code = codes[j];
    }
    // Multilayer entries: code and the layer codes as read.
    void multilayer(const std::vector<std::pair<int, std::vector<int>>>& entries) {
        auto& t = ini->multilayerTable;
        t.assign(entries.size() + 1, multilayer_landuse_entry{});
        t[0].code = static_cast<int>(entries.size());
        for (std::size_t j = 0; j < entries.size(); ++j) {
            multilayer_landuse_entry& e = t[j + 1];
            e.code = entries[j].first;
            e.landuseLayers = entries[j].second;
            // The layer count goes in front of the codes: {10, 30, -9999} is stored as {3, 10, 30,
            // -9999}. Unused layers marked -9999 count too.
            e.landuseLayers.insert(e.landuseLayers.begin(), static_cast<int>(entries[j].second.size()));
            e.mlLayerCount = static_cast<int>(entries[j].second.size());
            // Keeps the codes as read, which a later test compares after landuseLayers has been
            // renumbered.
            e.layerCodes = e.landuseLayers;
        }
    }
    std::vector<double> row(double** g, int i) const {
        // Columns count from 1, so the copy starts at g[i] + 1 and ends after column ncols.
        return std::vector<double>(g[i] + 1, g[i] + ini->ncols + 1);
    }
};

// Zone nodata in the last column.
const grid_rows zones2x3 = {{1, 1, nd}, {1, 1, nd}};

// Truncation goes towards zero, so -2.5 gives -2. A double outside the range of int, or NaN, has
// no defined conversion in C++ and must give no_code instead. Position 0 means the code is not in
// the table, which is unambiguous because positions start at 1.
TEST(GridCode, TruncatesAndGivesNoCodeForValuesNoIntHolds) {
    EXPECT_EQ(grid_code(3.7), 3);
    EXPECT_EQ(grid_code(-2.5), -2);
    EXPECT_EQ(grid_code(-9999), -9999);
    EXPECT_EQ(grid_code(1e20), no_code);
    EXPECT_EQ(grid_code(std::numeric_limits<double>::quiet_NaN()), no_code);
    const code_map m({10, 20, 30});
    EXPECT_EQ(m.position(20), 2);
    EXPECT_EQ(m.position(40), 0);
    EXPECT_EQ(m.position(no_code), 0);
}

struct duplicate_case {
    std::vector<int> codes;
    int code;
    int position;
};

// Traces the rule on single codes. For {2, 2}, entry 1 moves code 2 to position 1 and entry 2
// already stands at position 2, so the result is 1. For {2, 2, 2} the third entry replaces again
// and the result is 3. The lookup has to give directly what these successive replacements would
// leave.
TEST(CodeMap, ACodeGivenTwiceTakesThePositionTheRenumberingLeavesLast) {
    // Entries renumber in table order, each one the cells of its code unless
    // the code already is its position: so the later entry wins, except a
    // later entry standing at its own code's position changes no cell.
    const duplicate_case cases[] = {
        {{10, 20, 10}, 10, 3},
        {{10, 20, 10}, 20, 2},
        {{1, 1}, 1, 2},
        {{4, 4, 4}, 4, 3},
        {{2, 2}, 2, 1},
        {{3, 5, 3, 3}, 3, 4},
        {{2, 2, 2}, 2, 3},
    };
    for (const duplicate_case& c : cases) {
        const code_map m(c.codes);
        EXPECT_EQ(m.position(c.code), c.position) << ::testing::PrintToString(c.codes) << " code " << c.code;
    }
}

TEST_F(CodeChecks, DuplicateCodesMapToTheLastEntryAndEachReplacementIsLogged) {
    defaultini& d = with_zones(zones2x3);
    soil_codes({5, 7, 5});
    // The last cell of row 2 lies outside the zones and is renumbered all the same, from 5 to 3.
    double** g = add(2, "soil_types", "soil.asc", {{5, 7, nd}, {7, 5, 5}});
    d.check_SOIL_Codes(2);
    EXPECT_THAT(row(g, 1), ElementsAre(3, 2, nd));
    EXPECT_THAT(row(g, 2), ElementsAre(2, 3, 3));
    // Both replacements of code 5 are logged in table order, although only the last one, to 3,
    // shows in the grid.
    EXPECT_THAT(console_text(), HasSubstr("5 replaced by 1 ...\n7 replaced by 2 ...\n5 replaced by 3 ...\n"));

    // The layers of a multilayer entry follow the same order.
    console.str("");
    landuse_codes({10, 20, 10});
    multilayer({{100, {10, 20}}});
    add(3, "landuse", "lu.asc", {{100, 100, nd}, {100, 100, 100}});
    d.checkLanduseCodes(3);
    // The leading 2 is the layer count and stays; code 10 ends at position 3 and code 20 at
    // position 2. The log names the code as read, 10, for both replacements of the first layer.
    EXPECT_THAT(d.multilayerTable[1].landuseLayers, ElementsAre(2, 3, 2));
    EXPECT_THAT(console_text(), HasSubstr("changed Layer-Code #1 from 10 to 1\n"
                                          "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 20 to 2\n"
                                          "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 10 to 3\n"));
}

TEST_F(CodeChecks, LanduseCodesBecomeTablePositionsWithTheirLogLines) {
    defaultini& d = with_zones(zones2x3);
    landuse_codes({10, 20, 30});
    const int k = 2;
    // The unknown 99 raises no error only because its column is nodata in the zone grid.
    double** g = add(k, "landuse", "lu.asc", {{20, 30, 20}, {30.7, 20, 99}});
    d.checkLanduseCodes(k);
    EXPECT_THAT(row(g, 1), ElementsAre(2, 3, 2));
    EXPECT_THAT(row(g, 2), ElementsAre(3, 2, 99));  // 30.7 is code 30; 99 lies outside the domain
    const std::string log = console_text();
    EXPECT_THAT(log, HasSubstr("1.: checking codes in land use grid\n2.:replacing codes in land use grid lu.asc\n"
                               "10 replaced by 1 ...\n20 replaced by 2 ...\n30 replaced by 3 ...\n"));
}

// Code 1 at position 1 and code 2 at position 2 need no replacement, so the two step lines appear
// without any "replaced by" line.
TEST_F(CodeChecks, CodesThatAreAlreadyPositionsLogOnlyTheStepLines) {
    defaultini& d = with_zones(zones2x3);
    soil_codes({1, 2});
    double** g = add(2, "soil_types", "soil.asc", {{1, 2, nd}, {2, 1, nd}});
    d.check_SOIL_Codes(2);
    EXPECT_THAT(row(g, 1), ElementsAre(1, 2, nd));
    EXPECT_THAT(console_text(), HasSubstr("1.: checking soil type codes\n2.:replacing soil type codes soil.asc\n"));
    EXPECT_THAT(console_text(), Not(HasSubstr("replaced by")));
}

TEST_F(CodeChecks, ASoilCodeOutsideTheDomainIsNotCheckedButRenumbered) {
    defaultini& d = with_zones(zones2x3);
    soil_codes({3, 7});
    // In the nodata column the known code 7 becomes 2, while the unknown 5 is neither reported nor
    // changed.
    double** g = add(2, "soil_types", "soil.asc", {{3, 3, 7}, {7, 3, 5}});
    d.check_SOIL_Codes(2);
    EXPECT_THAT(row(g, 1), ElementsAre(1, 1, 2));
    EXPECT_THAT(row(g, 2), ElementsAre(2, 1, 5));
}

// Each kind of table has its own code: 31 for land use, 311 for land use looked up in the
// multilayer table, 32 for soil. The thrown code and the full message text are both compared, so a
// change of wording has to be made here too.
TEST_F(CodeChecks, UnknownCodesInTheDomainStopTheRunWithTheCheckCode) {
    const std::string rule(71, '-');
    struct {
        const char* label;
        bool soil, with_multilayer;
        int code;
        std::string message;
    } cases[] = {
        {"land use", false, false, 31,
         "\n" + rule + "\nland use 40 in grid g.asc (landuse)\nis not present in the land use table in the control file \n" +
             rule + "\n\n"},
        {"multilayer", false, true, 311,
         "\n" + rule + "\nland use 40 in grid g.asc (landuse)\nis not present in the multilayer-landuse-table in the "
                       "control file \n" +
             rule + "\n\n"},
        {"soil", true, false, 32,
         "\n" + rule + "\nsoil type 40 in grid g.asc (soil_types)\nis not present in the control file \n" + rule + "\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The pool belongs to the fixture and outlives a case, so its entries are released before
        // the next object registers its own.
        reset_pool();
        defaultini& d = with_zones(zones2x3);
        landuse_codes({10, 20});
        soil_codes({10, 20});
        // The layer codes 10 and 20 are valid, so only the lookup of the grid's code can fail and
        // give 311.
        if (c.with_multilayer) multilayer({{10, {10}}, {20, {20}}});
        // Two unknown cells: the first in row order is named whatever the threads do.
        double** g = add(2, c.soil ? "soil_types" : "landuse", "g.asc", {{10, 20, 10}, {40, 10, nd}});
        // add returns the rows of the registered grid, so these writes change what the check
        // reads: 40 stands in row 1 and 50 in row 2.
        g[1][2] = 40;
        g[2][1] = 50;
        int code = 0;
        with_threads(4, [&] {
            // The throw is caught inside the function given to with_threads, so that the saved
            // thread count is restored afterwards.
            code = test::thrown_code([&] { c.soil ? d.check_SOIL_Codes(2) : d.checkLanduseCodes(2); });
        });
        EXPECT_EQ(code, c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
        // The check has to finish before the renumbering starts: a known code 10 would otherwise
        // already be 1.
        EXPECT_EQ(g[1][1], 10.0);  // refused before anything is renumbered
    }
}

TEST_F(CodeChecks, MultilayerCodesAndTheirLayersAreRenumbered) {
    defaultini& d = with_zones(zones2x3);
    landuse_codes({10, 20, 30});
    // Once a multilayer table exists, the grid holds its codes, 100 and 200, and the land-use
    // table serves only the layers.
    multilayer({{100, {10, 30, -9999}}, {200, {30, -9999, -9999}}});
    double** g = add(2, "landuse", "lu.asc", {{200, 100, nd}, {100, 100, 200}});
    d.checkLanduseCodes(2);
    EXPECT_THAT(row(g, 1), ElementsAre(2, 1, nd));
    EXPECT_THAT(row(g, 2), ElementsAre(1, 1, 2));
    // Only the codes after the count change: 10 becomes 1, 30 becomes 3, and -9999 stays as the
    // mark of an unused layer.
    EXPECT_THAT(d.multilayerTable[1].landuseLayers, ElementsAre(3, 1, 3, -9999));
    EXPECT_THAT(d.multilayerTable[2].landuseLayers, ElementsAre(3, 3, -9999, -9999));
    EXPECT_THAT(d.multilayerTable[1].layerCodes, ElementsAre(3, 10, 30, -9999));  // as read
    const std::string log = console_text();
    EXPECT_THAT(log, HasSubstr("100 replaced by 1 ...\n200 replaced by 2 ...\n"));
    EXPECT_THAT(log, HasSubstr("Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 10 to 1\n"
                               "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 30 to 3\n"
                               "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #1 from 30 to 3\n"));
}

// Both faults of a table entry give 312, so only the message tells them apart: a layer code
// missing from the land-use table, or an entry whose first layer is -9999. The grid itself holds
// only the known code 100.
TEST_F(CodeChecks, BadMultilayerLayersStopTheRunWith312) {
    const std::string rule(71, '-');
    struct {
        const char* label;
        std::vector<int> layers;
        std::string message;
    } cases[] = {
        {"missing layer code", {10, 40},
         "\n" + rule + "\nError: not all layer codes from landuse 100 from MultiLayer_Landuse-Table\nare present in the "
                       "landuse-table in the control file: Here, code 40 is missing.\n" +
             rule + "\n\n"},
        {"empty first layer", {-9999, 10}, "Here, line 1 contains -9999 as first layer code.\n" + rule + "\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reset_pool();
        defaultini& d = with_zones(zones2x3);
        landuse_codes({10, 20});
        multilayer({{100, c.layers}});
        add(2, "landuse", "lu.asc", {{100, 100, nd}, {100, 100, nd}});
        EXPECT_EQ(test::thrown_code([&] { d.checkLanduseCodes(2); }), 312);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
    }
    // The console is not cleared between the cases, so the text of the last one can still be read
    // here.
    EXPECT_THAT(console_text(), HasSubstr("Error: the first Layer code of each MultiLayer-Landuse Entry \n"));
}

// Index 0 stands for no grid, as pool entries count from 1; the call must return before it logs
// its first step line.
TEST_F(CodeChecks, NoGridMeansNothingToCheck) {
    defaultini& d = with_zones(zones2x3);
    d.checkLanduseCodes(0);
    d.check_SOIL_Codes(0);
    EXPECT_THAT(console_text(), Not(HasSubstr("checking")));
}

}  // namespace
}  // namespace vandra

namespace vandra {
namespace {

// On a grid large enough for the rows to be shared among threads the first
// unknown code in row order is the one named, whatever the thread count.
TEST_F(CodeChecks, TheFirstUnknownCodeInRowOrderOnAnyThreadCount) {
    // One thread gives the reference order; with four, a thread may meet a later row's unknown
    // code first, and the result must still be row 30.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        reset_pool();
        defaultini& d = with_zones(grid_rows(200, std::vector<double>(100, 1.0)));
        landuse_codes({10, 20});
        grid_rows codes = filled(10);
        codes[149][7] = 50;  // row 150
        // Row order decides before column order: 40 in row 30, column 91, comes ahead of 60 in row
        // 31, column 3.
        codes[29][90] = 40;  // row 30: first in row order
        codes[30][2] = 60;
        add(2, "landuse", "g.asc", codes);
        // Cleared for each thread count, since the message left by the first pass would otherwise
        // satisfy the second.
        console.str("");
        int code = 0;
        with_threads(threads, [&] { code = test::thrown_code([&] { d.checkLanduseCodes(2); }); });
        EXPECT_EQ(code, 31);
        EXPECT_THAT(console_text(), HasSubstr("\nland use 40 in grid g.asc (landuse)\n"));
        EXPECT_THAT(console_text(), Not(HasSubstr("land use 50")));
        EXPECT_THAT(console_text(), Not(HasSubstr("land use 60")));
    }
}

// Every cell with a known code gets its position, outside the zones too,
// and the renumbered grid is the same whatever the thread count.
TEST_F(CodeChecks, RenumberingALargeGridIsTheSameOnAnyThreadCount) {
    std::vector<std::vector<double>> grids;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        reset_pool();
        grid_rows zones(200, std::vector<double>(100, 1.0));
        // Column 1 is taken out of the zones, so the comparison also covers cells that are
        // renumbered without being checked.
        for (auto& r : zones) r[0] = nd;
        defaultini& d = with_zones(zones);
        // The codes are not in ascending order, so a position differs from a rank by size: 30
        // becomes 2 and 20 becomes 3.
        landuse_codes({10, 30, 20});
        grid_rows codes = filled(10);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // Each row is shifted by one against the row above, since 7 % 3 is 1. For i = 1 and j
            // = 0 the remainder is 1 and the code 20.
            for (std::size_t j = 0; j < codes[i].size(); ++j) codes[i][j] = 10.0 * ((i * 7 + j) % 3 + 1);
        }
        double** g = add(2, "landuse", "g.asc", codes);
        with_threads(threads, [&] { d.checkLanduseCodes(2); });
        // Copies the values, because reset_pool frees the matrix before the next pass.
        grids.push_back(cells(g));
        // Row 2: codes 20 (outside the zones), 30, 10, 20 become positions 3, 2, 1, 3.
        EXPECT_THAT(std::vector<double>(g[2] + 1, g[2] + 5), ElementsAre(3, 2, 1, 3));
    }
    EXPECT_EQ(grids[0], grids[1]);
}

}  // namespace
}  // namespace vandra
