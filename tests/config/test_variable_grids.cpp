/*
 * Checks the grids that change during a run: variable grids read from the control file, standard
 * grids read again from dated files, and land use layer grids derived from the multilayer table.
 * The fixture builds a catchment of 3 by 2 cells by hand, registers the zone grid and elevation
 * model as pool entries 1 and 2, and leaves entry 3 for the grid under test. Periodic tests write
 * files named by date, call updatePeriodicGrids once per time step in rising order, and tell from
 * the cell values when a file was read. Settings, counters and pool entries carry over from step
 * to step, so a case starts with a newly prepared object.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// A 3 x 2 catchment: zone grid with one cell outside the domain (row 2,
// column 3), cell size 100, lower-left corner 0 0.
constexpr int test_cols = 3;
constexpr int test_rows = 2;

// Turns six values, given row by row from the top, into the text of an ASCII grid file with the
// fixture's geometry. The vector must hold at least six values, since it is indexed without a
// check.
std::string ascii_grid(const std::vector<double>& values) {
    std::string text = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n";
    for (int r = 0; r < test_rows; ++r) {
        for (int c = 0; c < test_cols; ++c) {
            char v[64];
            // The index runs along the rows: row 1, column 2, both counted from 0, is element 1 *
            // 3 + 2 = 5. "%g" keeps six significant digits, enough for the small numbers and codes
            // used here.
            std::snprintf(v, sizeof v, "%g ", values[static_cast<std::size_t>(r * test_cols + c)]);
            text += v;
        }
        text += "\n";
    }
    return text;
}

class VariableGridsTest : public test::ConfigTest {
protected:
    // Owned by the fixture, not by the configuration object. Pool entries 1 and 2 and d.zoneGrid
    // all point to these rows, so the matrix has to stay in place while they are in use.
    matrix_2d zones;

    // The configuration object with the geometry and zone grid the sequence
    // would have set up by the time these operations run.
    defaultini& prepare(const std::string& control_text, int standard_grids = 0) {
        defaultini& d = make(control_text);
        d.ncols = test_cols;
        d.nrows = test_rows;
        d.cellsize = 100;
        d.nodata = -9999;
        d.first_row = 1;
        d.last_row = test_rows;
        // Rows count from 1, so three elements serve two rows; each one spans columns 1 to 3.
        d.row_extent.assign(test_rows + 1, {1, test_cols});
        zones = d.matrix(1, test_rows, 1, test_cols, test_rows);
        for (int r = 1; r <= test_rows; ++r) {
            // Row 2, column 3 is the only cell outside the domain. Tests use it to see that
            // derived values become nodata there and that unknown codes are tolerated.
            for (int c = 1; c <= test_cols; ++c) zones[r][c] = (r == 2 && c == 3) ? -9999 : 1;
        }
        d.register_grid(1, "zones.asc", zones.rows(), nullptr, 0, "[zone_grid]", 0, 1, test_rows);
        d.zoneGrid = zones.rows();
        // The elevation model borrows the zone grid's rows; it is here to occupy entry 2, not for
        // its values.
        d.register_grid(2, "dem.asc", zones.rows(), nullptr, 0, "[elevation_model]", 0, 1, test_rows);
        // Sized to the whole pool, so that a matrix can be stored under the same index as its pool
        // entry.
        d.gridOwners.resize(grid_pool::entry_count);
        d.standardGridCount = standard_grids;
        return d;
    }

    // A periodic standard grid in pool entry 3 holding `initial` everywhere.
    standard_grid_settings& periodic_grid(defaultini& d, const std::string& grid_name, const std::string& unit,
                                          int count, int step, bool persistent, int restore, double initial) {
        matrix_2d& m = d.gridOwners[3];
        // The matrix has to be stored in gridOwners before it is registered, because the pool is
        // given a pointer to its rows and does not get the matrix itself.
        m = d.matrix(1, test_rows, 1, test_cols, test_rows);
        for (int r = 1; r <= test_rows; ++r) {
            for (int c = 1; c <= test_cols; ++c) m[r][c] = initial;
        }
        d.register_grid(3, grid_name, m.rows(), nullptr, 0, grid_name, 0, 1, test_rows);
        standard_grid_settings& s = d.gridSettings[3];
        s.fileName = grid_name;
        s.periodCount = count;
        s.periodUnit = unit;
        s.periodStep = step;
        s.persistent = persistent;
        s.restoreStepCount = restore;
        // Only a grid that is not persistent needs a copy of its first values, since those are
        // what it returns to after a periodic reading.
        if (!persistent) {
            s.savedCopy = d.matrix(1, test_rows, 1, test_cols, test_rows);
            for (int r = 1; r <= test_rows; ++r) {
                for (int c = 1; c <= test_cols; ++c) s.savedCopy[r][c] = initial;
            }
        }
        return s;
    }

    // The files "<name>_YYYYMMDDHH" for the hourly steps, each holding its step number.
    void write_hourly_files(const std::string& grid_name, int steps) {
        for (int step = 1; step <= steps; ++step) {
            // Step 1 is day 1, hour 0. Step 25 gives day 1 + 24 / 24 = 2 and hour 0, so its file
            // is lai_2001030200.
            const int day = 1 + (step - 1) / 24;
            const int hour = (step - 1) % 24;
            char file[64];
            std::snprintf(file, sizeof file, "%s_200103%02d%02d", grid_name.c_str(), day, hour);
            // With the step number in all six cells, a cell value tells which file was read last.
            dir.write(file, ascii_grid(std::vector<double>(6, step)));
        }
    }
};

TEST_F(VariableGridsTest, ReadAndDefaultGridsFollowTheGridsCountedSoFar) {
    dir.write("storage.asc", ascii_grid({1, 2, 3, 4, 5, -9999}));
    defaultini& d = prepare(
        "[variable_grids]\n"
        "2   number of variable grids\n"
        "storage.asc soil_storage 0 0.0   the storage\n"
        "0   write code\n"
        "1   read code\n"
        "made.asc made_grid 0 5.0\n"
        "2\n"
        "0\n"
        "[end]\n",
        1);
    // The standard grid in entry 3 is counted; the variable grids take 4 and 5.
    d.register_grid(3, "std.asc", zones.rows(), nullptr, 0, "std", 0, 1, test_rows);
    // The call comes without opening the control file first, and the file is closed again
    // afterwards.
    d.readVariableGrids();

    EXPECT_FALSE(d.control_file_is_open());
    EXPECT_EQ(d.firstVariableGrid, 4);
    EXPECT_EQ(d.variableGridCount, 2);
    // The one standard grid and the two variable grids are now counted together.
    EXPECT_EQ(d.standardGridCount, 3);
    // Read codes are stored from position 1, hence three elements for two grids. The write code
    // stands before the read code in the control file: storage.asc has 0 and 1, made.asc has 2 and
    // 0.
    ASSERT_EQ(d.variableGridReadCodes.size(), 3u);
    EXPECT_EQ(d.variableGridReadCodes[1], 1);
    EXPECT_EQ(d.variableGridReadCodes[2], 0);

    EXPECT_EQ(pool[4].name, "soil_storage");
    EXPECT_EQ(pool[4].file_name, "storage.asc");
    ASSERT_NE(pool[4].data, nullptr);
    // The member points at the pool's own data, so both see the same cells.
    EXPECT_EQ(d.soilStorageGrid, pool[4].data);
    EXPECT_EQ(pool[4].data[1][1], 1);
    EXPECT_EQ(pool[4].data[2][2], 5);

    EXPECT_EQ(pool[5].name, "made_grid");
    EXPECT_EQ(pool[5].write_code_units, 2);
    ASSERT_NE(pool[5].data, nullptr);
    // Read code 0 means no file is needed: made.asc does not exist, and the cells of the domain
    // take the default 5.0.
    EXPECT_EQ(pool[5].data[1][1], 5.0);
    EXPECT_EQ(pool[5].data[2][2], 5.0);
    EXPECT_EQ(pool[5].data[2][3], -9999);  // outside the domain
}

TEST_F(VariableGridsTest, NoVariableGridsLeaveThePoolAsItIs) {
    defaultini& d = prepare("[variable_grids]\n0\n[end]\n", 0);
    const int free_before = d.free_grid_index();
    d.readVariableGrids();
    EXPECT_EQ(d.standardGridCount, 0);
    EXPECT_EQ(d.variableGridCount, 0);
    EXPECT_EQ(d.free_grid_index(), free_before);
    EXPECT_FALSE(d.control_file_is_open());
}

TEST_F(VariableGridsTest, IncompleteLinesAndMissingSectionsStopWith17) {
    const char* cases[] = {
        "[variable_grids]\n1\nonly_a_file ident 0\n",     // no default value
        "[variable_grids]\n1\nfile ident 0 1.0\n",        // no write code
        "[variable_grids]\n1\nfile ident 0 1.0\n0\n",     // no read code
        "[other]\n",                                      // no section
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        defaultini& d = prepare(text, 0);
        EXPECT_EQ(test::thrown_code([&] { d.readVariableGrids(); }), 17);
        // Destroying the object ends the case, so the next one is prepared from scratch. The
        // reference d is invalid from here on.
        ini.reset();
    }
    // The console is not cleared between the four cases, so this message may stem from any of
    // them.
    EXPECT_THAT(console_text(), HasSubstr("file for vargrid 1 or the identifier or the fillcode"));

    // A count far beyond the file ends at its end, holding no more than was read.
    defaultini& d = prepare("[variable_grids]\n2000000000\nfile ident 0 1.0\n0\n0\n", 0);
    EXPECT_EQ(test::thrown_code([&] { d.readVariableGrids(); }), 17);
    EXPECT_THAT(console_text(), HasSubstr("file for vargrid 2 or the identifier"));
    // The first grid was complete and the second missing. The small capacity shows that storage
    // grows with the lines read and is not reserved for the announced 2000000000.
    EXPECT_LT(d.variableGridReadCodes.capacity(), 1000u);
}

TEST_F(VariableGridsTest, RadiationCorrectionSwitchIsTheFirstValue) {
    defaultini& d = prepare("[radiation_correction]\n2  switch\n", 0);
    // Unlike readVariableGrids, this reader works on a control file that is already open.
    d.open_control_file();
    EXPECT_EQ(d.readRadiationCorrection(), 1);
    EXPECT_EQ(d.radiationCorrectionSwitch, 2);
    ini.reset();

    defaultini& e = prepare("[model_time]\n1\n", 0);
    e.open_control_file();
    EXPECT_EQ(test::thrown_code([&] { e.readRadiationCorrection(); }), 17);
}

// Which of 48 hourly steps (1 March 2001, hour 0, onwards) read the file of
// the step, for the periodicity of each case.
struct periodic_case {
    const char* unit;
    int count;
    int step;
    // Steps count from 1, and an empty list means the file is never read.
    std::vector<int> reading_steps;
};

TEST_F(VariableGridsTest, HourlyStepsReadThePeriodicFileWhenDue) {
    // A day counts when the hour falls back, from 23 to 0 at step 25, and the very first step
    // counts as well. With count 2 the first event is passed over and the second, step 25, reads.
    // With step 3 the reading comes on the third step of the period: 3 and 27. The unit is
    // case-sensitive, so "d" does nothing, and neither does "W", while "H" behaves like "D".
    const periodic_case cases[] = {
        {"D", 1, 1, {1, 25}},
        {"H", 1, 1, {1, 25}},
        {"D", 2, 1, {25}},
        {"D", 1, 3, {3, 27}},
        {"W", 1, 1, {}},
        {"d", 1, 1, {}},
        {"M", 1, 1, {1}},  // the day changes once, but the month does not wrap
    };
    write_hourly_files("lai", 48);
    for (const periodic_case& pc : cases) {
        SCOPED_TRACE(std::string(pc.unit) + " " + std::to_string(pc.count) + " " + std::to_string(pc.step));
        defaultini& d = prepare("[x]\n", 1);
        // The starting value -1 occurs in no file and equals the first value of last, so even a
        // reading at step 1 is seen as a change.
        periodic_grid(d, "lai", pc.unit, pc.count, pc.step, true, 0, -1);
        std::vector<int> read_at;
        double last = -1;
        for (int step = 1; step <= 48; ++step) {
            // The arguments are hour, day, month, year and the length of a time step in minutes.
            d.updatePeriodicGrids((step - 1) % 24, 1 + (step - 1) / 24, 3, 2001, 60);
            const double now = pool[3].data[1][1];
            // Files of different steps hold different numbers, so a changed value means that a
            // file was read in this step.
            if (now != last) read_at.push_back(step);
            last = now;
        }
        EXPECT_EQ(read_at, pc.reading_steps);
        ini.reset();
    }
}

TEST_F(VariableGridsTest, DailyStepsWatchTheDayAndTheMonth) {
    // Daily steps at hour 0 from 30 January to 2 March 2001.
    std::vector<std::pair<int, int>> dates;  // month, day
    for (int day = 30; day <= 31; ++day) dates.push_back({1, day});
    for (int day = 1; day <= 28; ++day) dates.push_back({2, day});
    for (int day = 1; day <= 2; ++day) dates.push_back({3, day});
    for (std::size_t i = 0; i < dates.size(); ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "lai_2001%02d%02d00", dates[i].first, dates[i].second);
        // Each file holds the position of its date in the list: 30 January is 1, 1 February is 3
        // and 1 March is 31.
        dir.write(file, ascii_grid(std::vector<double>(6, static_cast<double>(i + 1))));
    }
    // A month counts when the day falls, as from 31 to 1 or from 28 to 1. The year never counts
    // after the first step, because the month only rises from 1 to 3.
    const periodic_case cases[] = {
        {"D", 1, 1, {1}},          // the hour never changes
        {"M", 1, 1, {1, 3, 31}},   // first step, 1 February, 1 March
        {"Y", 1, 1, {1}},
    };
    for (const periodic_case& pc : cases) {
        SCOPED_TRACE(pc.unit);
        defaultini& d = prepare("[x]\n", 1);
        periodic_grid(d, "lai", pc.unit, pc.count, pc.step, true, 0, -1);
        std::vector<int> read_at;
        double last = -1;
        for (std::size_t i = 0; i < dates.size(); ++i) {
            d.updatePeriodicGrids(0, dates[i].second, dates[i].first, 2001, 1440);
            const double now = pool[3].data[1][1];
            if (now != last) read_at.push_back(static_cast<int>(i) + 1);
            last = now;
        }
        EXPECT_EQ(read_at, pc.reading_steps);
        ini.reset();
    }
}

TEST_F(VariableGridsTest, DatedFileNameCarriesYearMonthDayAndHour) {
    dir.write("lai_2001030106", ascii_grid(std::vector<double>(6, 7.5)));
    defaultini& d = prepare("[x]\n", 1);
    periodic_grid(d, "lai", "D", 1, 1, true, 0, 0);
    d.updatePeriodicGrids(6, 1, 3, 2001, 60);
    // The parts are joined as year, month, day and hour, padded with zeros: 2001, 03, 01 and 06.
    EXPECT_EQ(d.gridSettings[3].periodicFileName, "lai_2001030106");
    EXPECT_EQ(pool[3].data[2][1], 7.5);
}

TEST_F(VariableGridsTest, NonPersistentGridReturnsToItsInitialValues) {
    write_hourly_files("lai", 48);
    struct restore_case {
        int restore;
        std::vector<double> expected;  // value after steps 1..30
    };
    // With a restore count of 6, the value from the file holds for steps 1 to 6, the initial -1
    // returns for steps 7 to 24, and step 25 reads the next file.
    std::vector<double> six(30, -1);
    for (int s = 1; s <= 6; ++s) six[static_cast<std::size_t>(s - 1)] = 1;
    for (int s = 25; s <= 30; ++s) six[static_cast<std::size_t>(s - 1)] = 25;
    std::vector<double> never(30, 1);
    for (int s = 25; s <= 30; ++s) never[static_cast<std::size_t>(s - 1)] = 25;
    // With 24, the next reading at step 25 comes before the initial values could show, so the
    // result is the same as with 0, which never restores.
    const restore_case cases[] = {{6, six}, {24, never}, {0, never}};
    for (const restore_case& rc : cases) {
        SCOPED_TRACE(rc.restore);
        defaultini& d = prepare("[x]\n", 1);
        periodic_grid(d, "lai", "D", 1, 1, false, rc.restore, -1);
        std::vector<double> seen;
        for (int step = 1; step <= 30; ++step) {
            d.updatePeriodicGrids((step - 1) % 24, 1 + (step - 1) / 24, 3, 2001, 60);
            seen.push_back(pool[3].data[1][2]);
        }
        EXPECT_EQ(seen, rc.expected);
        ini.reset();
    }
}

TEST_F(VariableGridsTest, MissingPeriodicFileIsAGridReadError) {
    defaultini& d = prepare("[x]\n", 1);
    periodic_grid(d, "absent/lai", "D", 1, 1, true, 0, 0);
    // The grid is due at the first step, so the missing file is noticed at once and stops the run
    // with code 21.
    EXPECT_EQ(test::thrown_code([&] { d.updatePeriodicGrids(0, 1, 3, 2001, 60); }), 21);
}

TEST_F(VariableGridsTest, VariableGridsAreNeverReadAgain) {
    defaultini& d = prepare("[variable_grids]\n1\nlai made 0 5.0\n0\n0\n[end]\n", 0);
    d.readVariableGrids();
    // No dated file exists: a reading attempt would fail.
    for (int step = 1; step <= 30; ++step) d.updatePeriodicGrids((step - 1) % 24, 1, 3, 2001, 60);
    // No standard grid was counted, so the variable grid sits in entry 3. The loop passes hour 0
    // again at step 25, where a periodic grid would be due.
    EXPECT_EQ(pool[3].data[1][1], 5.0);
}

// Adds a land use grid in entry 3 and a multilayer table to the catchment. Its cells hold
// positions in that table, and each position lists the land use codes of its layers.
class LanduseLayerTest : public VariableGridsTest {
protected:
    matrix_2d landuse;

    // Multilayer entries 1 (codes 2, 1) and 2 (code 3 only), as renumbered.
    defaultini& prepare_layers() {
        defaultini& d = prepare("[x]\n", 1);
        d.multilayerTable.resize(3);
        // Entry 0 carries the number of table entries; the real ones start at 1.
        d.multilayerTable[0].code = 2;
        d.multilayerTable[1].code = 100;
        d.multilayerTable[1].mlLayerCount = 2;
        // Position 0 of the list repeats the number of layers, so layer 1 has code 2 and layer 2
        // has code 1.
        d.multilayerTable[1].landuseLayers = {2, 2, 1};
        d.multilayerTable[2].code = 200;
        d.multilayerTable[2].mlLayerCount = 1;
        d.multilayerTable[2].landuseLayers = {1, 3};
        periodic_grid(d, "landuse", "D", 1, 1, true, 0, 1);
        // One cell uses table entry 2, which has a single layer; all the others use entry 1.
        d.gridOwners[3][1][2] = 2;
        return d;
    }
};

TEST_F(LanduseLayerTest, LayerGridsHoldTheLayerCodesOfTheCellsEntry) {
    defaultini& d = prepare_layers();
    d.makeLanduseLayerGrids();
    // The deepest table entry decides the number of layer grids: entry 1 has two layers, entry 2
    // only one.
    ASSERT_EQ(d.landuseLayerCount, 2);
    // Position 0 is the land use grid itself and layers follow from 1, so two layers give three
    // pointers. The layer grids also join the counted standard grids, which brings that count from
    // 1 to 3.
    ASSERT_EQ(d.landuseLayerGrids.size(), 3u);
    EXPECT_EQ(d.landuseLayerGrids[0], pool[3].data);
    EXPECT_EQ(d.standardGridCount, 3);
    EXPECT_EQ(pool[4].name, "landuse1");
    EXPECT_EQ(pool[4].file_name, "landuse1");
    EXPECT_EQ(pool[5].name, "landuse2");
    double** l1 = pool[4].data;
    double** l2 = pool[5].data;
    EXPECT_EQ(l1, d.landuseLayerGrids[1]);
    EXPECT_EQ(l1[1][1], 2);
    EXPECT_EQ(l2[1][1], 1);
    EXPECT_EQ(l1[1][2], 3);
    EXPECT_EQ(l2[1][2], -9999);  // entry 2 has one layer only
    EXPECT_EQ(l1[2][3], -9999);  // outside the domain: nodata
}

TEST_F(LanduseLayerTest, LandUseValueBeyondTheMultilayerTableIsRefused) {
    // 3 lies just past the table, and 0.5 would become position 0 if cut to an integer. The values
    // of 1e12 do not fit into a 32-bit int, so the range has to be checked before any conversion.
    for (const double value : {3.0, 0.5, 1e12, -1e12}) {
        SCOPED_TRACE(value);
        console.str("");
        defaultini& d = prepare_layers();
        d.gridOwners[3][1][2] = value;
        EXPECT_EQ(test::thrown_code([&] { d.makeLanduseLayerGrids(); }), 311);
        EXPECT_THAT(console_text(), HasSubstr("is no position of the multilayer-landuse-table (1..2)"));
        ini.reset();
    }
}

TEST_F(LanduseLayerTest, ReReadLandUseGridIsRenumberedAndRenewsTheLayers) {
    defaultini& d = prepare_layers();
    d.makeLanduseLayerGrids();
    // The file holds the user codes of the multilayer table.
    dir.write("landuse_2001030100", ascii_grid({200, 100, 200, 100, 100, 55}));
    // Code 200 is position 2 and code 100 is position 1. Row 1, column 1 thus changes from 1 to 2,
    // and its layers from 2 and 1 to 3 and nodata.
    d.updatePeriodicGrids(0, 1, 3, 2001, 60);
    EXPECT_EQ(pool[3].data[1][1], 2);
    EXPECT_EQ(pool[3].data[1][2], 1);
    EXPECT_EQ(pool[3].data[2][3], 55);  // outside the domain: not a code of the table, left as it is
    // The layer grids follow in the same call; otherwise they would still describe the land use
    // from before the reading.
    EXPECT_EQ(pool[4].data[1][1], 3);
    EXPECT_EQ(pool[5].data[1][1], -9999);
    EXPECT_EQ(pool[4].data[1][2], 2);
    EXPECT_EQ(pool[5].data[1][2], 1);
}

TEST_F(LanduseLayerTest, ReReadUnknownCodeInTheDomainIsRefused) {
    defaultini& d = prepare_layers();
    d.makeLanduseLayerGrids();
    dir.write("landuse_2001030100", ascii_grid({200, 300, 200, 100, 100, 100}));
    // 300 stands in row 1, column 2, inside the domain, where an unknown code is an error. The 55
    // in the test before lay outside and was accepted.
    EXPECT_EQ(test::thrown_code([&] { d.updatePeriodicGrids(0, 1, 3, 2001, 60); }), 311);
    EXPECT_THAT(console_text(), HasSubstr("land use 300 in grid landuse (landuse)"));
    // The object is destroyed before the next one is prepared, which has a land use table but no
    // multilayer table.
    ini.reset();

    // Without a multilayer table the land-use table is the reference.
    defaultini& e = prepare("[x]\n", 1);
    e.landuseTable.resize(3);
    e.landuseTable[1].code = 10;
    e.landuseTable[2].code = 20;
    periodic_grid(e, "landuse1", "D", 1, 1, true, 0, 1);
    dir.write("landuse1_2001030100", ascii_grid({10, 20, 20.7, 10, 30, 10}));
    EXPECT_EQ(test::thrown_code([&] { e.updatePeriodicGrids(0, 1, 3, 2001, 60); }), 31);
    // A refused file is not half renumbered.
    EXPECT_EQ(pool[3].data[1][1], 10);
}

TEST_F(VariableGridsTest, ReReadIrrigationGridIsRenumberedByTheIrrigationTable) {
    defaultini& d = prepare("[x]\n", 1);
    d.irrigationSwitch = 1;
    d.irrigationTable.resize(3);
    d.irrigationTable[1].code = 7;
    d.irrigationTable[2].code = 5;
    periodic_grid(d, "irrigation_codes", "D", 1, 1, true, 0, 0);
    // Codes become positions in the irrigation table: 5 is entry 2 and 7 is entry 1. A 0 is kept
    // although the table has no such code.
    dir.write("irrigation_codes_2001030100", ascii_grid({5, 7, 0, 7, 5, 9}));
    d.updatePeriodicGrids(0, 1, 3, 2001, 60);
    EXPECT_EQ(pool[3].data[1][1], 2);
    EXPECT_EQ(pool[3].data[1][2], 1);
    EXPECT_EQ(pool[3].data[1][3], 0);  // no irrigation
    EXPECT_EQ(pool[3].data[2][3], 9);  // outside the domain, no code of the table
}

}  // namespace
}  // namespace vandra
