// The regional superposition: the block text and its keys, the value of a
// cell in one or two regions, and the module on a small area with its output
// grid, statistic and release, and a bad section for each of its codes.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "core/teilmodellklasse.h"
#include "meteo/regional_superposition.h"
#include "meteo/superposition_block.h"
#include "meteo/superposition_cell.h"
#include "tests/support/log_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

// The second grid is named xregions to show that a key inside a longer word is not taken for the
// key. Lists may be split by commas, blanks, tabs or line breaks, and of "out.asc extra" only the
// first word counts.
TEST(SuperpositionBlock, KeysAreWholeWordsBeforeTheirEqualsSign) {
    const superposition_block b = parse_superposition_block(
        "  \tmix {\n entityinputgrid = weights; regions=1,\t2; weights =0.5\n 0.5;\n"
        " entityinputgrid=xregions ;regions = 1 2;weights= 0.5, 0.5;\n"
        " statcode = 2001; outputgrid = out.asc extra; outputtable=out.sta; writecode = 8; }\n");
    EXPECT_EQ(b.name, "mix");
    ASSERT_EQ(b.inputs.size(), 2u);
    EXPECT_EQ(b.inputs[0].grid, "weights");
    EXPECT_EQ(b.inputs[1].grid, "xregions");
    for (const superposition_input& in : b.inputs) {
        // Both lists are optional, so their presence is asserted before they are dereferenced.
        ASSERT_TRUE(in.regions && in.weights);
        EXPECT_EQ(*in.regions, (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(*in.weights, (std::vector<std::string>{"0.5", "0.5"}));
    }
    EXPECT_EQ(b.output_grid, "out.asc");
    EXPECT_EQ(b.write_code, "8");
    EXPECT_EQ(b.output_table, "out.sta");
    EXPECT_EQ(b.statistic_code, "2001");
    // A key without "=" or without ";" has no value.
    const superposition_block c = parse_superposition_block("e { entityinputgrid = a; regions 1 2; weights = 1 }");
    // The regions lack their equals sign and the weights end at the brace without a semicolon, so
    // both stay empty. The input itself is kept.
    ASSERT_EQ(c.inputs.size(), 1u);
    EXPECT_FALSE(c.inputs[0].regions);
    EXPECT_FALSE(c.inputs[0].weights);
    EXPECT_FALSE(c.output_grid);
}

TEST(SuperpositionCell, RegionLayersWeightTheirRegionsSums) {
    // Two inputs (10 and 20); region 1 takes the first, region 2 a quarter and three quarters.
    const std::vector<double> inputs{10, 20};
    // One line per input, one column per region. Region 2 is thus 10 * 0.25 + 20 * 0.75 = 17.5.
    const std::vector<std::vector<double>> weights{{1, 0.25}, {0, 0.75}};
    // Indexed by region code and giving the region's column counted from 1, with 0 for a code that
    // has no rank. Code 7 below lies beyond the end of the table and has to be handled as well.
    const std::vector<int> ranks{0, 1, 2};
    struct row {
        const char* what;
        std::vector<region_layer_cell> layers;
        double expected;
    };
    // A layer adds its weight times its region's sum, and the result is not divided by the weights
    // used: region 2 with 0.6 and no second region gives 10.5, not 17.5.
    for (const row& r : {row{"inside region 1", {{1, 1}, {0, 0}}, 10},
                         row{"inside region 2", {{2, 1}, {0, 0}}, 17.5},
                         row{"border of 1 and 2", {{1, 0.7}, {2, 0.3}}, 10 * 0.7 + 17.5 * 0.3},
                         row{"no second region: layer 1 alone", {{2, 0.6}, {0, 0.4}}, 17.5 * 0.6},
                         row{"a code without a rank adds nothing", {{7, 1}, {1, 0.5}}, 5}}) {
        EXPECT_DOUBLE_EQ(superposed_value(inputs, weights, ranks, r.layers), r.expected) << r.what;
    }
}

// One row of 4 cells, the last one outside the area; regions 1, 1, 2, 2 with
// the middle cells on the border, and two input grids of 10 and 20.
class SuperpositionModule : public test::logged_test {
protected:
    static constexpr int nrows = 1, ncols = 4;
    grid_pool pool;
    std::vector<int> zone_index{0, 1};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    // The module gets a pointer to this table, so a test that needs other ranks has to set them
    // before it constructs the module.
    std::vector<int> ranks{0, 1, 2};
    std::vector<std::vector<double>> cells;
    // The row pointers for the pool, which reads a cell as data[row][column]. The numbers
    // themselves stay in the vectors above, so both must outlive any use of the pool entries.
    std::vector<std::vector<double*>> rows;
    module_setup setup;
    output_file_table files;

    // The second layer has region 0 with weight 0 where a cell belongs to one region only. In the
    // border cells the weights of both layers add up to 1: 0.7 + 0.3 and 0.6 + 0.4.
    SuperpositionModule() {
        add("zones", {1, 1, 1, -9999});
        add("a", {10, 10, 10, 10});
        add("b", {20, 20, 20, 20});
        add("regression_regions", {1, 1, 2, 2});
        add("regression_weights1", {1, 0.7, 0.6, 1});
        add("regression_regions2", {0, 2, 1, 0});
        add("regression_weights2", {0, 0.3, 0.4, 0});
        setup.module_name = "RegionalSuperposition";
        setup.control_file_name = (dir / "run.ini").string();
        // The setup keeps addresses of fixture members, not copies, so a module made from it must
        // not be used after the fixture is gone.
        setup.pool = &pool;
        setup.zone_index = &zone_index;
        setup.zone_table = &zone_table;
        setup.zone_count = 1;
        setup.max_zone_id = 1;
        setup.nrows = nrows;
        setup.ncols = ncols;
        setup.first_row = 1;
        setup.last_row = nrows;
        setup.cellsize = 100;
        setup.nodata = -9999;
        setup.start_year = 2001;
        setup.start_month = 1;
        setup.start_day = 1;
        setup.output_files = &files;
        setup.output_file_count = output_file_table::capacity;
        setup.default_output_directory = dir.path().string() + "/";
    }
    // Takes the values of the single row and registers them under the next pool entry.
    void add(const std::string& name, std::vector<double> values) {
        // Rows and columns count from 1, so column 0 gets a filler and row 0 below a null pointer.
        values.insert(values.begin(), 0.0);
        cells.push_back(std::move(values));
        rows.push_back({nullptr, cells.back().data()});
        // The count after the insertion is the entry number: the first grid gets entry 1, and
        // entry 0 is left alone.
        const int k = static_cast<int>(cells.size());
        pool[k].name = name;
        pool[k].data = rows.back().data();
        // The vectors above may move as they grow: point every entry again.
        for (int e = 1; e <= k; ++e) {
            rows[static_cast<std::size_t>(e) - 1][1] = cells[static_cast<std::size_t>(e) - 1].data();
            pool[e].data = rows[static_cast<std::size_t>(e) - 1].data();
        }
    }
    // Writes an entity with the inputs a and b. The regions of b are fixed at 1 and 2, so a faulty
    // region list can only come from a. The tail is placed before the closing brace.
    static std::string block(const std::string& a_regions, const std::string& a_weights,
                             const std::string& b_weights, const std::string& tail = "") {
        return "mix {\n  entityinputgrid = a; regions = " + a_regions + "; weights = " + a_weights +
               ";\n  entityinputgrid=b; regions=1\t2; weights=" + b_weights +
               ";\n  outputgrid = mix.asc; writecode = 0; outputtable = mix.sta; statcode = 2001;" + tail + "\n}\n";
    }
    std::unique_ptr<RegionalSuperposition> make(const std::string& body, int& error) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the constructor reads it.
        std::ofstream(dir / "run.ini") << "[RegionalSuperposition]\n1 switch\n1440 interval\n" << body << "\n[other]\n";
        error = -1;
        std::unique_ptr<RegionalSuperposition> m;
        // A constructor may report its failure through the error argument or by throwing. Both end
        // up in error, and a thrown code takes precedence. After a throw the returned pointer is
        // null.
        const int thrown = test::thrown_code([&] {
            m = std::make_unique<RegionalSuperposition>(error, *log, setup, 2, &ranks);
        });
        if (thrown != 0) error = thrown;
        return m;
    }
    std::string diag() const {
        std::ifstream f(dir / "diag.xml");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(SuperpositionModule, BorderCellsTakeTheWeightedMeanOfTheirRegions) {
    int error = 0;
    // The weights of b are split by a line break and those of a by a blank, and both must read as
    // two numbers.
    auto m = make("NumberOfEntities = 1;\n" + block("1, 2", "1 0.25", "0\n   0.75"), error);
    ASSERT_EQ(error, 0) << console.str();
    ASSERT_EQ(m->entities.size(), 1u);
    const int out = pool.find_grid("mix", false);
    // An entry number above 0 means found; 0 is the answer for an unknown name, as checked after
    // the release.
    ASSERT_GT(out, 0);
    m->ComputeStep(24, 1, 1, 2001);
    double** g = pool[out].data;
    EXPECT_DOUBLE_EQ(g[1][1], 10);
    EXPECT_DOUBLE_EQ(g[1][2], 10 * 0.7 + 17.5 * 0.3);
    // The third cell lies mostly in region 2: 17.5 * 0.6 + 10 * 0.4 = 14.5. Its first layer holds
    // region 2 and its second region 1, the reverse of the cell before.
    EXPECT_DOUBLE_EQ(g[1][3], 17.5 * 0.6 + 10 * 0.4);
    EXPECT_EQ(g[1][4], -9999);  // outside the area
    // Both calls have to come before the statistic is read, since the file is only looked at once
    // the entity's results are written and flushed.
    m->WriteEntityOutputs();
    m->FlushEntityStatistics();
    std::ifstream stat(dir / "mix.sta");
    std::stringstream text;
    text << stat.rdbuf();
    // The zone's mean: (10 + 12.25 + 14.5) / 3.
    EXPECT_NE(text.str().find("\t24\t12.250\t12.250"), std::string::npos) << text.str();
    m->release();
    EXPECT_EQ(pool.find_grid("mix", false), 0);  // the entry is free again
}

TEST_F(SuperpositionModule, BadSectionsGiveTheirCodes) {
    struct row {
        const char* what;
        std::string body;
        int code;
        const char* message;
        // Most rows use the ranks of codes 1 and 2. The row that overrides them ranks codes 1 and
        // 3, so the second position has no code equal to its own number.
        std::vector<int> region_ranks = {0, 1, 2};
    };
    const std::string one = "NumberOfEntities = 1;\n";
    // The codes group the faults: 133 for the structure of the section or an entity, 134 for
    // region lists, 135 for weights and 33 for an unknown input grid. Weights are summed per
    // region over the inputs, not per input: 0.25 + 0.7502 = 1.0002 is refused, while 0.25 +
    // 0.75005 = 1.00005 passes.
    const row rows[] = {
        {"no entity count", "entities = 1;\n" + block("1 2", "1 0.25", "0 0.75"), 133,
         "could not read \"NumberOfEntities\" keyword in section [RegionalSuperposition]"},
        {"block never closed", one + "mix {\n entityinputgrid = a;\n", 133, "ends before entity 1 of 1"},
        {"too few regions", one + block("1", "1 0.25", "0 0.75"), 134,
         "error reading regions in RegionalSuperposition entity: mix, inputgrid a\nThe number of regions here (1)"},
        {"regions out of order", one + block("2 1", "1 0.25", "0 0.75"), 134,
         "region on position 1 in the region list should have value 1\nbut was read as 2"},
        {"a code the region grid lacks", one + block("1 5", "1 0.25", "0 0.75"), 134,
         "region on position 2 in the region list should have value 2\nbut was read as 5"},
        {"a code the region grid lacks, nor the position's", one + block("1 4", "1 0.25", "0 0.75"), 134,
         "region on position 2 was read as 4\nThere is now region with this code", {0, 1, 0, 2}},
        {"too few weights", one + block("1 2", "1", "0 0.75"), 135,
         "The number of regions (2) does not equal the number of weights (1)"},
        {"weights not adding up to 1", one + block("1 2", "1 0.25", "0 0.7502"), 135,
         "region 2: The sum of all weights is not 1.0 but 1.0002"},
        {"weights adding up within 0.0001", one + block("1 2", "1 0.25", "0 0.75005"), 0, ""},
        {"an input without weights does not take the next input's",
         one + "mix {\n entityinputgrid = a; regions = 1 2;\n entityinputgrid = b; regions = 1 2; weights = 1 1;\n"
               " outputgrid = mix.asc; writecode = 0; outputtable = mix.sta; statcode = 2001;\n}\n",
         135, "inputgrid a\nThe number of regions (2) does not equal the number of weights (0)"},
        {"a weight that is no number", one + block("1 2", "1 x", "0 0.75"), 135, "the weight \"x\" is no number"},
        {"an input grid that does not exist", one + "mix {\n entityinputgrid = c; regions = 1 2; weights = 1 1;\n}\n",
         33, "c"},
        {"an entity without a name", one + "{\n entityinputgrid = a; regions = 1 2; weights = 1 1;\n}\n", 133,
         "an entity of section [RegionalSuperposition] has no name"},
        {"no output grid", one + "mix {\n entityinputgrid = a; regions = 1 2; weights = 1 1;\n writecode = 0;\n}\n",
         133, "could not read \"outputgrid\" in entity mix"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Emptied for each row, so a message found below was written by this row and not by an
        // earlier one.
        console.str("");
        // Has to come before make, which hands the table to the constructor.
        ranks = r.region_ranks;
        int error = 0;
        auto m = make(r.body, error);
        EXPECT_EQ(error, r.code) << console.str();
        if (r.code != 0) {
            EXPECT_NE(console.str().find(r.message), std::string::npos) << console.str();
            // The message is a FATAL entry.
            const std::string d = diag();
            const std::size_t at = d.rfind("<line level=\"0\"");
            EXPECT_NE(at, std::string::npos);
        }
        // The pointer is null if the constructor threw. Otherwise the release gives the output
        // grid's entry back, so the next row can register the same name.
        if (m) m->release();
        EXPECT_EQ(pool.find_grid("mix", false), 0) << "the output grid stays registered";
    }
}

TEST_F(SuperpositionModule, NoFreeGridEntryStopsWith12) {
    // An entry counts as free while its name is empty. Naming the unnamed ones up to 999 fills the
    // pool and leaves the fixture's input grids as they are.
    for (int k = 1; k < 1000; ++k)
        if (pool[k].name.empty()) pool[k].name = "taken" + std::to_string(k);
    int error = 0;
    // The section itself is the valid one from the border test, so the full pool is the only
    // reason to stop.
    auto m = make("NumberOfEntities = 1;\n" + block("1 2", "1 0.25", "0 0.75"), error);
    EXPECT_EQ(error, 12);
    EXPECT_NE(console.str().find("no free grid anymore, allowed number of grids is 1000!"), std::string::npos)
        << console.str();
}

}  // namespace
}  // namespace vandra
