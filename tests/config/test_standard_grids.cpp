/*
 * Feeds small control files to readStandardGrids and checks the grid pool entries and settings
 * that come out. The zone grid takes entry 1, the elevation model entry 2, and the grids listed
 * under [standard_grids] follow from entry 3 in the order of their lines. A test opens the control
 * text, calls the reader once and then compares pool and settings, which share the same index.
 * Failures are checked by the thrown code together with the console text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

class StandardGridsTest : public test::ConfigTest {
protected:
    // The index is the pool's own, counted from 1; the cast only avoids a signed index into the
    // container.
    const standard_grid_settings& settings(int k) const { return ini->gridSettings[static_cast<std::size_t>(k)]; }
};

// Every field of a grid's settings that the control file can give.
struct expected_grid {
    const char* name;
    const char* file;
    int fill, read;
    double default_value;
    int write;
    const char* outname;
    const char* statfile;
    int statcode;
    // -1 stands for a line without periodicity. Otherwise this is the first of the three values,
    // so "1 D 3" gives count 1, unit D and step 3.
    int period_count;
    const char* unit;
    int period_step;
    bool persistent;
    // The second value after the persistent key: "persistent = 0 24" gives false and 24. Without
    // the key it is 0.
    int restore;
};

TEST_F(StandardGridsTest, ZoneGridElevationModelAndThreeGridsFillEntriesOneToFive) {
    defaultini& d = make_open(
        "[model_time]\n1\n"
        "[zone_grid]\n"
        "grids/zones.asc   zone grid of the catchment\n"
        "[elevation_model]\n"
        "grids/dem.asc\n"
        "[standard_grids]\n"
        "3   number of grids\n"
        "grids/landuse.asc landuse 0 writecode = 2\n"
        "grids/soil.asc soil fillcode = 1 readcode = 1 writecode = 0 statfile = soil.stat statcode = 1001 "
        "outname = out/soil_out.asc\n"
        "\n"
        "grids/lai.asc lai_grid readcode = 0 fillcode = 2 defaultValue = 2.5 periodicity = 1 D 3 persistent = 0 24\n"
        "[other]\n");
    d.readStandardGrids();
    EXPECT_EQ(d.standardGridCount, 3);

    // Rows that leave out a key show its default: read code 1, write code 0, output name equal to
    // the file name, persistent true. The bare 0 after landuse is the fill code in the old form;
    // the soil line gives the same setting with a key.
    const expected_grid expected[] = {
        {"[zone_grid]", "grids/zones.asc", 0, 1, 0, 0, "grids/zones.asc", "", 0, -1, "", -1, true, 0},
        {"[elevation_model]", "grids/dem.asc", 0, 1, 0, 0, "grids/dem.asc", "", 0, -1, "", -1, true, 0},
        {"landuse", "grids/landuse.asc", 0, 1, 0, 2, "grids/landuse.asc", "", 0, -1, "", -1, true, 0},
        {"soil", "grids/soil.asc", 1, 1, 0, 0, "out/soil_out.asc", "soil.stat", 1001, -1, "", -1, true, 0},
        {"lai_grid", "grids/lai.asc", 2, 0, 2.5, 0, "grids/lai.asc", "", 0, 1, "D", 3, false, 24},
    };
    for (int k = 1; k <= 5; ++k) {
        // The expected rows count from 0 while pool and settings count from 1.
        const expected_grid& e = expected[k - 1];
        const standard_grid_settings& s = settings(k);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(pool[k].name, e.name);
        EXPECT_EQ(pool[k].file_name, e.file);
        // At this stage names and settings are known, but no grid values have been loaded.
        EXPECT_EQ(pool[k].data, nullptr);
        EXPECT_EQ(s.fileName, e.file);
        EXPECT_EQ(s.fillCode, e.fill);
        EXPECT_EQ(s.readCode, e.read);
        EXPECT_EQ(s.defaultValue, e.default_value);
        EXPECT_EQ(s.writeCode, e.write);
        EXPECT_EQ(s.outName, e.outname);
        EXPECT_EQ(s.statFile, e.statfile);
        EXPECT_EQ(s.statCode, e.statcode);
        EXPECT_EQ(s.periodCount, e.period_count);
        EXPECT_EQ(s.periodUnit, e.unit);
        EXPECT_EQ(s.periodStep, e.period_step);
        EXPECT_EQ(s.persistent, e.persistent);
        EXPECT_EQ(s.restoreStepCount, e.restore);
        EXPECT_EQ(s.periodCounter, 0);
        EXPECT_EQ(s.stepCounter, 0);
        EXPECT_EQ(s.lastDateValues[0], 9999);
        EXPECT_EQ(s.lastDateValues[1], 9999);
        EXPECT_FALSE(s.restorePending);
    }
    EXPECT_FALSE(pool[6].in_use());
    // Five entries are taken, 1 to 5; the empty line between the soil and lai lines used up none.
    EXPECT_EQ(pool.free_entry(), 6);
}

struct line_case {
    const char* what;
    const char* line;
    int fill, read, write;
    bool persistent;
    const char* outname;
};

TEST_F(StandardGridsTest, KeysStandAnywhereAndAreFoundAsSubstrings) {
    // In the outname case the text "readcode" first turns up inside a file name, and the search
    // has to go on to "readcode = 3". In the persistent case the value stays true because that key
    // counts only together with periodicity. Where a bare fill code and the key both occur, the
    // key decides: 4 and "fillcode = 7" give 7.
    const line_case cases[] = {
        {"old form with a key", "g.asc landuse 0 writecode = 2", 0, 1, 2, true, "g.asc"},
        {"old form, fillcode key wins", "g.asc landuse 4 fillcode = 7", 7, 1, 0, true, "g.asc"},
        {"keys in any order", "dem.asc elevation readcode = 0 fillcode = 1", 1, 0, 0, true, "dem.asc"},
        {"persistent without periodicity is ignored", "g.asc x fillcode = 1 persistent = 0 5", 1, 1, 0, true, "g.asc"},
        {"key word inside another value", "g.asc x fillcode = 1 outname = readcode.asc readcode = 3", 1, 3, 0, true,
         "readcode.asc"},
        {"value right after =", "g.asc x fillcode=3 writecode=+12", 3, 1, 12, true, "g.asc"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.what);
        defaultini& d = make_open(std::string("[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n[standard_grids]\n1\n") +
                                  c.line + "\n");
        d.readStandardGrids();
        // Entries 1 and 2 belong to the zone grid and the elevation model, so the single listed
        // grid is entry 3.
        const standard_grid_settings& s = settings(3);
        EXPECT_EQ(s.fillCode, c.fill);
        EXPECT_EQ(s.readCode, c.read);
        EXPECT_EQ(s.writeCode, c.write);
        EXPECT_EQ(s.persistent, c.persistent);
        EXPECT_EQ(s.periodCount, -1);
        EXPECT_EQ(s.outName, c.outname);
    }
}

TEST_F(StandardGridsTest, CountZeroLeavesOnlyZoneGridAndElevationModel) {
    defaultini& d = make_open("[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n[standard_grids]\n0\nx.asc x 0\n");
    d.readStandardGrids();
    EXPECT_EQ(d.standardGridCount, 0);
    // Entry 3 is still free, so the x.asc line after the count of 0 was not taken as a grid.
    EXPECT_EQ(pool.free_entry(), 3);
}

struct failure_case {
    const char* what;
    // A whole control file in the first table of cases, but only the text after the
    // [standard_grids] header in the second.
    const char* control;
    const char* message;
    int code;
};

TEST_F(StandardGridsTest, MissingOrUnreadableSettingsStopTheRun) {
    const std::string head = "[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n[standard_grids]\n";
    // An empty [zone_grid] section is followed directly by the next header, which must not pass
    // for a file name. The count 998 gives code 12 although no grid lines follow, so room in the
    // pool is checked before the first line is read. With 2147483647, adding the two entries
    // already taken would overflow a 32-bit int.
    const failure_case cases[] = {
        {"no zone grid", "[elevation_model]\ne.asc\n[standard_grids]\n0\n",
         "error in control file, [zone_grid]; (EOF)not found!", 17},
        {"no elevation model", "[zone_grid]\nz.asc\n[standard_grids]\n0\n",
         "error in control file, [elevation_model]; (EOF)not found!", 17},
        {"no standard grids", "[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n",
         "error in control file, [standard_grids]; (EOF)not found!", 17},
        {"no zone grid name", "[zone_grid]\n", "error in control file,  Name for ; defaultsnot found!", 17},
        {"zone grid section empty", "[zone_grid]\n[elevation_model]\ne.asc\n[standard_grids]\n0\n",
         "error in control file,  Name for ; defaultsnot found!", 17},
        {"count not a number", "[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n[standard_grids]\nthree\n",
         "error in control file, couner/number of grids ; defaultsnot found!", 17},
        {"negative count", "[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n[standard_grids]\n-1\n",
         "couner/number of grids ; defaultsnot found!", 17},
        {"too many grids", "[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n[standard_grids]\n998\n",
         "no free grid in memory,(max. 1000)!", 12},
        {"largest count", "[zone_grid]\nz.asc\n[elevation_model]\ne.asc\n[standard_grids]\n2147483647\n",
         "no free grid in memory,(max. 1000)!", 12},
    };
    // Each text begins with the count. In "a line short" the count is 2, but the second line is
    // the next section's header, a single word, so the identifier is missing. Errors in a key's
    // value name the grid by its position in the list and its identifier.
    const failure_case line_cases[] = {
        {"one word only", "2\na.asc landuse 0\nonly_a_name\n", "\nerror reading a grid name or identifier 2 in\n; defaultsnot found!", 17},
        {"a line short", "2\na.asc landuse 0\n[variable_grids]\n0\n",
         "\nerror reading a grid name or identifier 2 in\n; defaultsnot found!", 17},
        {"new form without fillcode", "1\na.asc landuse readcode = 1\n",
         "\nerror reading the fillcode for standard grid 1 (found neither in old nor in new style standard grid "
         "definition) in\n; defaultsnot found!", 17},
        {"readcode does not convert", "1\na.asc landuse 0 readcode = x\n",
         "error reading the value of readcode for standard grid 1 (landuse) in", 17},
        {"fillcode without value", "1\na.asc soil fillcode =\n",
         "error reading the value of fillcode for standard grid 1 (soil) in", 17},
        {"defaultValue does not convert", "1\na.asc soil 0 defaultValue = high\n",
         "error reading the value of defaultValue for standard grid 1 (soil) in", 17},
        {"periodicity incomplete", "1\na.asc lai 0 periodicity = 1 D\n",
         "error reading the value of periodicity for standard grid 1 (lai) in", 17},
        {"persistent without count", "1\na.asc lai 0 periodicity = 1 D 1 persistent = 0\n",
         "error reading the value of persistent for standard grid 1 (lai) in", 17},
    };
    const auto check = [&](const failure_case& c, const std::string& control) {
        SCOPED_TRACE(c.what);
        // Without clearing, a message left by an earlier case could satisfy the text check below.
        console.str("");
        defaultini& d = make_open(control);
        EXPECT_EQ(test::thrown_code([&] { d.readStandardGrids(); }), c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
    };
    for (const failure_case& c : cases) check(c, c.control);
    // The shared head supplies valid sections up to the count, so only the grid lines can cause
    // the failure.
    for (const failure_case& c : line_cases) check(c, head + c.control);
}

}  // namespace
}  // namespace vandra
