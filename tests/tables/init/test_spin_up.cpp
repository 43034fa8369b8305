/*
 * Runs SpinUp on a 2 x 3 model grid and checks how it sorts cells into numbered units. The fixture
 * puts a zone grid and two standard grids into the shared pool, and the [SpinUp] text names the
 * grids, class widths and spacings to use. run() reads that text, turns grid values into classes,
 * joins the classes of a cell into a key and numbers the distinct keys from 1. The results are
 * read back from the SpinUp object and, by name, from the pool. Setups that follow one another in
 * a test need reset_pool() between them, because the same grid names are added again.
 */
#include "tables/init/spin_up.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/config/derived_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::grid_rows;

constexpr double nd = -9999;

// Writes the values in the order run() reads them: switch 1, temperature pre-spin-up 0, repeat
// count 3, then the number of definitions and one line for each. The count comes from the vector
// and so matches the lines; a text with a wrong count has to be written by hand, as in
// RefusedSettings.
std::string spin_up_section(const std::vector<std::string>& definitions) {
    std::string text = "[SpinUp]\n1\n0\n3\n" + std::to_string(definitions.size()) + "\n";
    for (const std::string& d : definitions) text += d + "\n";
    return text;
}

// A grid of the 2 x 3 model grid with one value everywhere.
grid_rows uniform(double v) { return grid_rows(2, std::vector<double>(3, v)); }

class SpinUpTest : public test::DerivedGridTest {
protected:
    // Zone grid 2 x 3 with nodata in the last cell; standard grids "depth"
    // (pool entry 3) and "slope" (entry 4) as given.
    defaultini& with_grids(const std::string& control_text, const grid_rows& depth, const grid_rows& slope) {
        defaultini& d = with_zones({{1, 1, 1}, {1, 1, nd}}, 100, 1000, 2000, control_text);
        add(3, "depth", "depth.asc", depth);
        add(4, "slope", "slope.asc", slope);
        // A definition may name only a standard grid, so the count has to cover both entries.
        // RefusedSettings shows that a grid that is merely in the pool ends with code 33.
        d.standardGridCount = 2;
        return d;
    }
};

// A key joins one four-digit class per definition. In the second cell depth 25 gives 25 / 10 = 2,
// and slope -16 gives the root of its magnitude, 4, and 4 / 2 = 2, hence 0002'0002'. Nodata in
// depth leaves the cell without a unit; nodata in slope only shortens the key.
TEST_F(SpinUpTest, DistinctClassCombinationsAreNumberedInKeyOrder) {
    defaultini& d = with_grids(spin_up_section({"depth 10 linear", "slope 2 sqrt"}),
                               {{5, 25, 12}, {nd, 19.9, 7}},   // classes 0, 2, 1 / -, 1
                               {{16, -16, 0}, {4, nd, 9}});    // classes 2, 2, 0 / 1, -
    d.instance_number = 3;  // the spin-up works as the single instance
    SpinUp s(d);
    std::vector<double> hru, master;
    for (int threads : {1, 4}) {
        with_threads(threads, [&] { s.run(); });
        // Keys: 0000'0002', 0002'0002', 0001'0000' / none, 0001' (slope nodata)
        // in key order: 0000'0002' = 1, 0001' = 2, 0001'0000' = 3, 0002'0002' = 4.
        EXPECT_THAT(cells(s.hruGrid()), ElementsAre(1, 4, 3, nd, 2, nd));
        // The master grid carries the class of the first definition, not a running number, so 0 is
        // a valid value here while units start at 1.
        EXPECT_THAT(cells(s.masterGrid()), ElementsAre(0, 2, 1, nd, 1, nd));
        // Keeps the single-thread result. The same object then runs with 4 threads, and the
        // comparison after the loop would show a numbering that depends on how the cells are
        // shared out.
        if (threads == 1) {
            hru = cells(s.hruGrid());
            master = cells(s.masterGrid());
        }
    }
    EXPECT_EQ(cells(s.hruGrid()), hru);
    EXPECT_EQ(cells(s.masterGrid()), master);
    EXPECT_EQ(s.hruCount, 4);
    // run() replaces the instance number 3 set above by instance 0 of 1, and the model object
    // keeps these values after the call.
    EXPECT_EQ(d.instance_number, 0);
    EXPECT_EQ(d.instance_count, 1);

    EXPECT_EQ(s.spinUpSwitch, 1);
    EXPECT_EQ(s.doTemperaturePreSpinUp, 0);
    EXPECT_EQ(s.repeatCnt, 3);
    ASSERT_EQ(s.definitions.size(), 2u);
    EXPECT_EQ(s.definitions[1].identifier, "slope");
    EXPECT_TRUE(s.definitions[1].sqrtSpacing());
    EXPECT_FALSE(s.definitions[0].sqrtSpacing());

    // The evapotranspiration finds both grids by name.
    ASSERT_GT(s.hruIndex, 0);
    EXPECT_EQ(pool.find_grid("HydrologicResponseUnits", false), s.hruIndex);
    EXPECT_EQ(pool[s.hruIndex].file_name, "All_HydrologicResponseUnits");
    EXPECT_EQ(pool[s.hruIndex].data, s.hruGrid());
    EXPECT_EQ(pool.find_grid("MasterHydrologicResponseUnits", false), s.masterIndex);
    EXPECT_EQ(pool[s.masterIndex].file_name, "Master_HydrologicResponseUnits");
    EXPECT_THAT(console_text(), HasSubstr("Creating HRUs\n"));
    EXPECT_FALSE(d.control_file_is_open());

    s.release();
    // find_grid gives 0 for a name it does not find, so release() has taken both grids out of the
    // pool.
    EXPECT_EQ(pool.find_grid("HydrologicResponseUnits", false), 0);
    EXPECT_EQ(pool.find_grid("MasterHydrologicResponseUnits", false), 0);
}

// The second cell belongs to region 1 and gets nodata, while the cells of region 0 share unit 1.
// The last cell already has nodata in the zone grid.
TEST_F(SpinUpTest, CellsOfOtherInstancesStayWithoutUnit) {
    defaultini& d = with_grids(spin_up_section({"depth 10 lin"}), uniform(5), uniform(1));
    add("MPIRegions", "regions", {{0, 1, 0}, {0, 0, nd}});
    SpinUp s(d);
    s.run();
    EXPECT_THAT(cells(s.hruGrid()), ElementsAre(1, nd, 1, 1, 1, nd));
}

// The limit applies to the class, not to the grid value. With width 1, linear 9999.5 is cut to
// class 9999 and 10000 is refused. With sqrt, 1e8 has the root 10000 and is refused, while
// 99999999 has the root 9999.99995 and stays in class 9999.
TEST_F(SpinUpTest, ClassesReachUpTo9999) {
    struct {
        const char* label;
        std::string definition;
        double value;
        int code;
    } cases[] = {
        {"class 9999", "depth 1 linear", 9999.5, 0},
        {"class 10000", "depth 1 linear", 10000, 1031},
        {"sqrt of 10000^2", "depth 1 sqrt", 1e8, 1031},
        {"sqrt below 10000^2", "depth 1 sqrt", 99999999, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reset_pool();
        grid_rows depth = {{1, 1, 1}, {1, c.value, nd}};
        defaultini& d = with_grids(spin_up_section({c.definition}), depth, uniform(0));
        SpinUp s(d);
        EXPECT_EQ(test::thrown_code([&] { s.run(); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(s.masterGrid()[2][2], 9999);
            // The other cells have class 1, the lower key, so the tested cell gets unit 2. Rows
            // and columns count from 1 here.
            EXPECT_EQ(s.hruGrid()[2][2], 2);
        }
    }
    EXPECT_THAT(console_text(),
                HasSubstr("Creating HRUs resulted in a re-classify result of 10000 for grid depth at row=2 and col=2. "
                          "Only 10'000 Classes are allowed for each grid. Choose a larger class width or use lg2 "
                          "spacing to reduce the amount of HRUs.\n"));
}

// Settings that cannot be read end with code 17, a name that is no standard grid with 33. Either
// way the control file must be closed again and no unit grid may stay in the pool.
TEST_F(SpinUpTest, RefusedSettings) {
    const std::string head = "[SpinUp]\n1\n0\n3\n";
    struct {
        const char* label;
        std::string text;
        int code;
        std::string message;
    } cases[] = {
        {"no section", "[model_time]\n1\n", 17, "error in control file, [SpinUp]; (EOF)not found!"},
        {"no switch", "[SpinUp]\non\n", 17, "error in control file, [SpinUp]; SpinUp-switch not found!"},
        {"no count", head, 17, "error in control file, [SpinUp]; numGrids not found!"},
        {"short definition", head + "1\ndepth 10\n", 17, "error reading HRU defintions \n"},
        {"width not a number", head + "1\ndepth wide linear\n", 17, "error reading HRU defintions \n"},
        {"width 0", head + "1\ndepth 0 linear\n", 17, "error reading HRU defintions \n"},
        {"negative count", head + "-1\n", 17, "error reading HRU defintions \n"},
        {"not a grid", spin_up_section({"aspect 10 linear"}), 33,
         "standard grid with identifier aspect not found (Hydrologic Respond Units, HRU; used for SpinUp mode)\n"},
        {"not a standard grid", spin_up_section({"zones 10 linear"}), 33,
         "standard grid with identifier zones not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reset_pool();
        defaultini& d = with_grids(c.text, uniform(1), uniform(1));
        pool[1].name = "zones";  // the zone grid is in the pool but no standard grid
        SpinUp s(d);
        EXPECT_EQ(test::thrown_code([&] { s.run(); }), c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
        EXPECT_FALSE(d.control_file_is_open());
        EXPECT_EQ(pool.find_grid("HydrologicResponseUnits", false), 0);
    }
}

TEST_F(SpinUpTest, AMissingControlFileAndAFullPool) {
    {
        defaultini& d = with_grids(spin_up_section({"depth 10 linear"}), uniform(1), uniform(1));
        const std::string missing = (dir.path() / "gone" / "run.ini").string();
        d.set_control_file_name(missing);
        SpinUp s(d);
        EXPECT_EQ(test::thrown_code([&] { s.run(); }), 28);
        EXPECT_THAT(console_text(), HasSubstr("Error opening " + missing + " (" + missing + ": No such file or directory)\n"));
    }

    reset_pool();
    defaultini& full = with_grids(spin_up_section({"depth 10 linear"}), uniform(1), uniform(1));
    // Takes entries until free_grid_index() reports no_free_entry, so that run() finds no place
    // for its result. The fillers share the data of entry 3 and differ in name.
    for (int k = full.free_grid_index(); k < grid_pool::no_free_entry; k = full.free_grid_index())
        full.register_grid(k, "f", pool[3].data, nullptr, 0, "filler" + std::to_string(k), 0, 1, full.nrows);
    SpinUp t(full);
    EXPECT_EQ(test::thrown_code([&] { t.run(); }), 12);
    EXPECT_THAT(console_text(),
                HasSubstr("when trying to create HRU grid: no free grid found in memory (max position 1000)\n"));
}

// run() leaves a control file open if the caller had opened it. In the first test the caller does
// not open it, and it is closed afterwards.
TEST_F(SpinUpTest, AnOpenControlFileStaysOpen) {
    defaultini& d = with_grids(spin_up_section({"depth 10 linear"}), uniform(1), uniform(1));
    d.open_control_file();
    SpinUp s(d);
    s.run();
    EXPECT_TRUE(d.control_file_is_open());
    EXPECT_EQ(s.hruCount, 1);
}

}  // namespace
}  // namespace vandra
