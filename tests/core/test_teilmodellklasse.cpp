/*
 * Checks how a module base object is built from a control file section and a setup record, how it
 * follows hour and calendar at the start of a step, and how it ranks zones and copies grids. A
 * test writes the control file and adjusts the setup first, since the constructor reads both.
 * Expected failures arrive as thrown codes, with 0 standing for no throw, and messages are looked
 * up in the captured console and the diagnostics file. The zone ranking tests build a module that
 * reads no control file and set its grid fields by hand.
 */
#include "core/teilmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class TeilmodellTest : public test::logged_test {
protected:
    // The setup record holds plain pointers to the pool and the two zone tables, so these have to
    // outlive a module built from it. Modules are locals of the test body or a member of the
    // derived fixture, and both are destroyed before these members.
    grid_pool pool;
    std::vector<int> zone_index{0, 1};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    module_setup setup;

    void SetUp() override {
        setup.module_name = "snow_model";
        setup.control_file_name = (dir / "run.ini").string();
        setup.pool = &pool;
        // A zone index that is not null makes the constructor read the control file. Tests that
        // want a bare module set it to null again.
        setup.zone_index = &zone_index;
        setup.zone_table = &zone_table;
        setup.zone_count = 1;
        setup.output_list = {3, 7};
        setup.start_day = 1;
        setup.start_month = 1;
        setup.start_year = 1984;
    }

    // Has to run before the module is constructed. A second call replaces the text, which the
    // tests that loop over cases rely on.
    void control_file(const std::string& text) { dir.write("run.ini", text); }

    // Collects the output of all modules since the console was last cleared, so a comparison with
    // a whole line needs console.str("") first.
    std::string shown() { return console.str(); }
};

TEST_F(TeilmodellTest, ReadsSwitchAndTimeStepAndKeepsTheFileOpenForTheModule) {
    // The section [other] stands first with a 0 in the place of the switch; the expected 2 shows
    // that reading starts below [snow_model] and not at the top of the file.
    control_file("[other]\n0 x\n[snow_model]\n2 flow control\n60 minutes\n1.5 next value\n");
    setup.time_shift_minutes = 60;
    teilmodellklasse m(*log, setup);
    EXPECT_EQ(m.get_module_switch(), 2);
    EXPECT_EQ(m.time_step, 60);
    EXPECT_EQ(m.time_step_minutes(), 60);
    EXPECT_EQ(m.steps_per_day, 24);
    // The shift is kept in steps, not minutes: 60 minutes of shift over a step of 60 minutes is 1.
    EXPECT_EQ(m.time_shift, 1);
    EXPECT_EQ(m.get_time_shift(), 1);
    // The rest of the time step line after the number 60, leading blank included.
    EXPECT_EQ(m.section_buffer, " minutes");
    // The list gets its own length in front: {3, 7} has two entries and becomes {2, 3, 7}.
    EXPECT_EQ(m.output_list, (std::vector<int>{2, 3, 7}));
    // The key weights a day with 250, a month with 7750 (31 * 250) and a year with 93000 (12 *
    // 7750), so keys of later dates are larger. Here month and day are both 1.
    EXPECT_EQ(m.start_date_key, 1984 * 93000 + 7750 + 250);
    ASSERT_TRUE(m.control_file_is_open());
    double next = 0;
    // Reading goes on at the line after the time step, so a module's own parameters have to be
    // read in the order in which they stand in the file.
    m.read_value(next, "next value");
    EXPECT_EQ(next, 1.5);
    EXPECT_THAT(shown(), HasSubstr("initializing module snow_model"));
}

TEST_F(TeilmodellTest, ModuleSwitchedOffClosesTheControlFile) {
    // The time step is valid, so the switch alone decides that the file is closed.
    control_file("[snow_model]\n0\n1440\n");
    teilmodellklasse m(*log, setup);
    EXPECT_EQ(m.get_module_switch(), 0);
    EXPECT_FALSE(m.control_file_is_open());
}

TEST_F(TeilmodellTest, MissingSectionSwitchesOffUnlessRequired) {
    // The foreign section holds a valid switch and step. If they were taken for the missing
    // section, the module would come out switched on.
    control_file("[other]\n1\n60\n");
    {
        teilmodellklasse m(*log, setup);
        EXPECT_EQ(m.get_module_switch(), 0);
        EXPECT_FALSE(m.control_file_is_open());
    }
    // A module that may be left out is no failure: an INFO entry, no FATAL one.
    const std::string info = "section [snow_model] not found in " + setup.control_file_name +
                             ", module snow_model switched off";
    EXPECT_THAT(shown(), HasSubstr(info));
    EXPECT_THAT(shown(), Not(HasSubstr("(EOF)not found!")));
    const std::string diag = test::read_file(dir / "diag.xml");
    EXPECT_THAT(diag, HasSubstr("<line level=\"3\" description= \"" + info));
    EXPECT_THAT(diag, Not(HasSubstr("level=\"0\"")));

    // With the same file, the flag alone turns the missing section from a reason to switch off
    // into code 17.
    setup.section_required = true;
    EXPECT_EQ(test::thrown_code([&] { teilmodellklasse r(*log, setup); }), 17);
    EXPECT_THAT(test::closed_diag_text(*log),
                HasSubstr("<line level=\"0\" description= \"error in control file, [snow_model]; (EOF)not found!"));
    EXPECT_TRUE(test::validates_against_pi_diag(dir / "diag.xml"));
}

// The section is the text below the [snow_model] line: first the switch, then the step in minutes.
// Code 0 means that the constructor has to succeed.
struct head_case {
    const char* section;
    double time_shift_minutes;
    int code;
};

TEST_F(TeilmodellTest, SectionHeadFailures) {
    const head_case cases[] = {
        {"1\n60\n", 60, 0},        // a shift of a whole step is allowed
        {"1\n60\n", 61, 63},       // the step would end before the data's hour
        {"1\n1440\n", 1440, 0},
        {"1\n0\n", 0, 17},         // no step length: nothing could be divided by it
        {"1\n-60\n", 0, 17},
        {"1\nnan\n", 0, 17},
        {"1\nabc\n", 0, 17},
        {"x\n60\n", 0, 17},
        {"1\n", 0, 17},
    };
    // The console is not cleared between cases, so the two checks after the loop find the messages
    // of the 61 minute shift and of the zero step in the collected text.
    for (const head_case& c : cases) {
        SCOPED_TRACE(c.section);
        control_file(std::string("[snow_model]\n") + c.section);
        setup.time_shift_minutes = c.time_shift_minutes;
        EXPECT_EQ(test::thrown_code([&] { teilmodellklasse m(*log, setup); }), c.code);
    }
    EXPECT_THAT(shown(), HasSubstr("is shorter than the parameter min_to_int_end with 61 minutes"));
    EXPECT_THAT(shown(), HasSubstr("time interval for snow_model is 0 minutes; it has to be above 0!"));

    // The directory does not exist, so the file cannot be opened. That is code 28, apart from the
    // 17 for a file with unusable content.
    setup.control_file_name = (dir / "none" / "run.ini").string();
    EXPECT_EQ(test::thrown_code([&] { teilmodellklasse m(*log, setup); }), 28);
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(TeilmodellTest, BareObjectReadsNothing) {
    setup.zone_index = nullptr;
    // There is no such file, and trying to read it would end in a throw. The object is built all
    // the same because the null zone index keeps the constructor from the file; the option value
    // is still taken from the setup.
    setup.control_file_name = (dir / "none.ini").string();
    setup.option_value = 5;
    teilmodellklasse m(*log, setup);
    EXPECT_EQ(m.get_module_switch(), 0);
    EXPECT_EQ(m.get_option(), 5);
    EXPECT_EQ(shown(), "");
}

TEST_F(TeilmodellTest, PoolGridsAreTakenAtConstruction) {
    std::vector<double> row(3, 1.0);
    // Row pointers count from 1, so element 0 stays null.
    double* rows[] = {nullptr, row.data()};
    pool[1].name = "zonegrid";
    pool[1].data = rows;
    pool[2].name = "RelCellArea";  // named before its data exists: not taken
    pool[3].name = "RelCellArea";
    pool[3].data = rows;
    control_file("[snow_model]\n1\n60\n");
    teilmodellklasse m(*log, setup);
    EXPECT_EQ(m.reference_grid, rows);
    EXPECT_EQ(m.rel_cell_area, rows);
}

// A line is due when the hour is a multiple of the interval: 12 with interval 6 is logged, 13 is
// not, and hour 0 is a multiple of 24 too.
struct log_case {
    int log_interval;
    double time_step;
    long hour;
    bool logged;
};

TEST_F(TeilmodellTest, StartOfStepLineAtTheLogInterval) {
    const log_case cases[] = {
        {24, 1440, 24, true}, {24, 60, 24, true}, {24, 60, 13, false}, {24, 60, 0, true},
        {1, 60, 13, true},    {0, 60, 13, true},  {-3, 60, 7, true},   // below 1 counts as 1
        {6, 60, 12, true},    {6, 60, 13, false},
    };
    for (const log_case& c : cases) {
        SCOPED_TRACE(c.hour);
        // std::to_string turns 60 into "60.000000", so the step is also read with decimals here.
        control_file("[snow_model]\n1\n" + std::to_string(c.time_step) + "\n");
        setup.log_interval = c.log_interval;
        teilmodellklasse m(*log, setup);
        // Drops the line printed during construction; the checks below compare the whole console
        // text.
        console.str("");
        m.start_step(c.hour, 1, 1, 1984);
        const std::string line = "          snow_model 1.1.1984 " + std::to_string(c.hour) + ". h (time of meteo data)";
        if (c.logged)
            EXPECT_EQ(shown(), line + "\n");
        else
            EXPECT_EQ(shown(), "");
        EXPECT_EQ(m.step_hour, c.hour);
        // The object's date too: the result-grid output names and ends its files by it.
        EXPECT_EQ(m.date_key(), modelobject::date_key_of(1984, 1, 1, c.hour));
    }

    // A shift moves the hour that is tested.
    control_file("[snow_model]\n1\n60\n");
    setup.log_interval = 24;
    setup.time_shift_minutes = 60;
    teilmodellklasse shifted(*log, setup);
    console.str("");
    // Hour 23 plus the shift of one 60 minute step gives 24, a multiple of the interval. The line
    // still shows the unshifted 23.
    shifted.start_step(23, 2, 1, 1984);
    EXPECT_THAT(shown(), HasSubstr("snow_model 2.1.1984 23. h"));
}

TEST_F(TeilmodellTest, FebruaryEndsOnThe29thInLeapYears) {
    control_file("[snow_model]\n1\n1440\n");
    // 2000 is divisible by 400 and so a leap year; both February fields have to be right after
    // construction, before any step has started.
    setup.start_year = 2000;
    teilmodellklasse m(*log, setup);
    EXPECT_EQ(m.month_days[2], 29);
    EXPECT_EQ(m.february_days, 29);
    // The years jump back and forth between 28 and 29 days, so a value left over from the previous
    // step would show. 1900 and 2100 are divisible by 100 but not by 400 and have 28 days; 2400
    // has 29.
    const std::pair<long, int> years[] = {{1900, 28}, {1984, 29}, {2023, 28}, {2024, 29}, {2100, 28}, {2400, 29}};
    for (const auto& [year, days] : years) {
        m.start_step(24, 28, 2, year);
        EXPECT_EQ(m.month_days[2], days) << year;
        EXPECT_EQ(m.february_days, days) << year;  // the sun's calendar too
        EXPECT_EQ(m.step_year, year);
    }
    EXPECT_EQ(m.month_days[1], 31);
}

TEST_F(TeilmodellTest, FloatingPointReportOncePerArming) {
    control_file("[snow_model]\n1\n60\n");
    teilmodellklasse m(*log, setup);
    // The state decides what a call does: 0 prints nothing and stays 0, 1 prints and moves to 2, 2
    // prints nothing and returns to 0. The call with the nines meets state 2, so its numbers must
    // not appear.
    m.report_fpe(1, 2, 3, 4, 0.5, 1, 2, 3, 4);
    EXPECT_EQ(m.fpe_state, 0);
    EXPECT_THAT(shown(), Not(HasSubstr("fpe in")));
    m.fpe_state = 1;
    m.report_fpe(1, 2, 3, 4, 0.5, 1, 2, 3, 4);
    EXPECT_EQ(m.fpe_state, 2);
    m.report_fpe(9, 9, 9, 9, 0, 0, 0, 0, 0);
    EXPECT_EQ(m.fpe_state, 0);
    EXPECT_THAT(shown(), HasSubstr("fpe in i1: 1, i2: 2, i3: 3, i4: 4\na1: 0.5 a2: 1 a3: 2 a4: 3 a5: 4 "));
    EXPECT_THAT(shown(), Not(HasSubstr("i1: 9")));
    // Two zeros at the end give 0. The next call gives (1 * 1 + 3 * 3) / (1 + 3) = 2.5.
    EXPECT_EQ(m.weighted_mean(1, 3, 0, 0), 0);
    EXPECT_EQ(m.weighted_mean(1, 3, 1, 3), 2.5);
    EXPECT_EQ(m.ratio_product(2, 3, 3), 0);
    EXPECT_EQ(m.ratio_product(2, 3, 1), 3);
}

// A zone grid in the pool and a bare module that ranks it.
class RankZonesTest : public TeilmodellTest {
protected:
    // The pool entry stores only the row pointers of this matrix, so it is a member and lives as
    // long as the test uses the pool.
    matrix_2d zones_grid;
    matrix_2d areas;
    std::unique_ptr<teilmodellklasse> m;

    // Builds a fresh module and registers the values, given row by row, as its zone grid. In a 2 x
    // 3 grid the cell in row 2, column 2 takes values[4]. Fields that a test wants to differ, such
    // as row_extent, have to be changed after this call.
    void grid(int nrows, int ncols, const std::vector<double>& values) {
        setup.zone_index = nullptr;
        m = std::make_unique<teilmodellklasse>(*log, setup);
        m->set_name("soil_model");
        m->nrows = nrows;
        m->ncols = ncols;
        m->nodata = -9999;
        m->cellsize = 100;
        // One entry more than there are rows, as rows count from 1; each row is valid over its
        // full width.
        m->row_extent.assign(static_cast<std::size_t>(nrows) + 1, {1, ncols});
        zones_grid = m->matrix(1, nrows, 1, ncols);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                zones_grid[r][c] = values[static_cast<std::size_t>((r - 1) * ncols + c - 1)];
        // rank_zones finds its grid by this name, in which soil_model has lost its underscore.
        // Another name leads to code 33.
        pool[1].name = "zonegrid_soilmodel";
        pool[1].file_name = "zones.asc";
        pool[1].data = zones_grid.rows();
    }
};

TEST_F(RankZonesTest, ZonesAreSortedWithSharesOfTheArea) {
    // Zone 7 comes first in the grid and has two cells, zone 3 has one. In the result, zone 3 is
    // in row 1 because rows follow the zone number, not the order of appearance.
    grid(2, 3, {7, -9999, 3, -9999, 7, -9999});
    const zone_ranking z = m->rank_zones();
    EXPECT_EQ(z.zone_grid, zones_grid.rows());
    ASSERT_EQ(z.zone_count, 2);
    EXPECT_EQ(z.max_zone_id, 7);
    ASSERT_EQ(z.zone_table.size(), 3u);
    EXPECT_EQ(z.zone_table[1][2], 3);
    EXPECT_EQ(z.zone_table[2][2], 7);
    EXPECT_EQ(z.zone_table[1][1], 1);  // cells
    EXPECT_EQ(z.zone_table[2][1], 2);
    EXPECT_DOUBLE_EQ(z.zone_table[1][3], 1.0 / 3);
    EXPECT_DOUBLE_EQ(z.zone_table[2][3], 2.0 / 3);
    EXPECT_DOUBLE_EQ(z.zone_table[0][3], 0.03);  // three cells of 100 m: km2
    // The index runs from 0 to the highest zone number 7, which makes 8 entries. It leads from a
    // zone number to its table row, and 0 marks a number that does not occur, such as 5.
    ASSERT_EQ(z.zone_index.size(), 8u);
    EXPECT_EQ(z.zone_index[3], 1);
    EXPECT_EQ(z.zone_index[7], 2);
    EXPECT_EQ(z.zone_index[5], 0);
    EXPECT_THAT(shown(), HasSubstr("ranking zones from zones.asc for soil_model"));
}

TEST_F(RankZonesTest, RelativeCellAreasAreSummedAsFractions) {
    // Zone 1 has the fractions 0.5 + 0.75 = 1.25 and zone 2 has 0.25. Shares are taken from the
    // sum 1.5 instead of the cell count, and a full cell of 100 m is 0.01 km2.
    grid(1, 3, {1, 1, 2});
    areas = m->matrix(1, 1, 1, 3);
    areas[1][1] = 0.5;
    areas[1][2] = 0.75;
    areas[1][3] = 0.25;
    m->rel_cell_area = areas.rows();
    const zone_ranking z = m->rank_zones();
    EXPECT_DOUBLE_EQ(z.zone_table[1][0], 1.25);
    EXPECT_DOUBLE_EQ(z.zone_table[1][4], 1.25);
    EXPECT_DOUBLE_EQ(z.zone_table[1][3], 1.25 / 1.5);
    EXPECT_DOUBLE_EQ(z.zone_table[2][3], 0.25 / 1.5);
    EXPECT_DOUBLE_EQ(z.zone_table[0][3], 1.5 * 0.01);
}

struct rank_case {
    const char* what;
    std::vector<double> values;
    int code;
    int zone_count;
};

TEST_F(RankZonesTest, ZoneNumbersAndLimits) {
    // These hold the numbers from 0 upwards, each once. The highest is 16000, well within 32767,
    // so it is the count of zones that fails and not a zone number.
    std::vector<double> many(16001), subbasins(10001), most(10000);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i);
    for (std::size_t i = 0; i < subbasins.size(); ++i) subbasins[i] = static_cast<double>(i);
    for (std::size_t i = 0; i < most.size(); ++i) most[i] = static_cast<double>(i);
    const rank_case cases[] = {
        {"halves up", {2.5, -0.4}, 0, 2},
        {"highest number", {32767}, 0, 1},
        {"above the highest number", {32768}, 3, 0},
        {"below zero", {-0.6}, 3, 0},
        {"not a number", {std::nan("")}, 3, 0},
        {"all nodata", {-9999, -9999}, 7, 0},
        {"10000 zones", most, 0, 10000},
        {"10001 zones", subbasins, 4, 0},
        {"16001 zone numbers", many, 4, 0},
    };
    // grid() replaces module, matrix and pool entry for each case, so a failed ranking leaves
    // nothing behind for the next.
    for (const rank_case& c : cases) {
        SCOPED_TRACE(c.what);
        grid(1, static_cast<int>(c.values.size()), c.values);
        zone_ranking z;
        EXPECT_EQ(test::thrown_code([&] { z = m->rank_zones(); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(z.zone_count, c.zone_count);
        }
    }
    // Rounding is to the nearest whole number with halves up: 2.5 becomes 3 and -0.4 becomes 0,
    // which is still a valid zone. -0.6 would become -1 and is refused.
    grid(1, 2, {2.5, -0.4});
    const zone_ranking z = m->rank_zones();
    EXPECT_EQ(z.zone_table[1][2], 0);
    EXPECT_EQ(z.zone_table[2][2], 3);
    EXPECT_THAT(shown(), HasSubstr("wrong zone index in zones.asc!\n Zones have to range from 0 to 32767!"));
    // Both limits throw code 4, so only the texts tell them apart: 16001 zones meet this one,
    // 10001 the next.
    EXPECT_THAT(shown(), HasSubstr("too much zones in zones.asc, (max. 16000!)"));
    EXPECT_THAT(shown(), HasSubstr("too much subbasins (10001) in soil_model (max. 10000). Ende!"));
    EXPECT_THAT(shown(), HasSubstr("all cells in zones.asc are NODATA!"));
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(RankZonesTest, CellsOutsideTheRowExtentDoNotCount) {
    grid(1, 3, {1, 2, 3});
    // Leaves column 2 as the only valid one; zones 1 and 3 are in the grid but outside the extent.
    m->row_extent[1] = {2, 2};
    const zone_ranking z = m->rank_zones();
    EXPECT_EQ(z.zone_count, 1);
    EXPECT_EQ(z.zone_table[1][2], 2);
}

TEST_F(RankZonesTest, MissingZoneGridIs33) {
    grid(1, 1, {1});
    pool[1].name = "other";
    EXPECT_EQ(test::thrown_code([&] { m->rank_zones(); }), 33);
}

}  // namespace
}  // namespace vandra

namespace vandra {
namespace {

// Only cells of the model rows, within their valid columns and with a mask
// value above nodata take the source's value.
TEST_F(TeilmodellTest, CopyGridOnMaskCopiesTheMaskedCellsOfTheModelRows) {
    setup.zone_index = nullptr;
    teilmodellklasse m(*log, setup);
    m.nrows = 4;
    m.ncols = 3;
    m.first_row = 1;
    m.last_row = 3;  // row 4 belongs to another instance
    m.nodata = -9999;
    m.row_extent = {{1, 3}, {1, 3}, {2, 3}, {1, 3}, {1, 3}};  // row 2 starts at column 2
    matrix_2d source = m.matrix(1, 4, 1, 3), mask = m.matrix(1, 4, 1, 3), target = m.matrix(1, 4, 1, 3);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 3; ++c) {
            // The value names its cell, 23 being row 2, column 3, so a copy to a wrong place would
            // show. The target starts at 0, which marks cells that were left alone.
            source[r][c] = 10 * r + c;
            mask[r][c] = 1;
            target[r][c] = 0;
        }
    mask[3][2] = -9999;  // outside the mask
    // Below nodata and not equal to it: the mask value has to be greater than nodata, so this cell
    // is left out like the one before.
    mask[1][3] = -10000;
    pool[5].name = "source";
    pool[5].data = source.rows();
    pool[6].name = "mask";
    pool[6].data = mask.rows();

    EXPECT_EQ(m.copy_grid_on_mask(5, 6, target.rows(), 2.5), 2.5);
    const double expected[5][4] = {{},
                                   {0, 11, 12, 0},
                                   {0, 0, 22, 23},
                                   {0, 31, 0, 33},
                                   {0, 0, 0, 0}};
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(target[r][c], expected[r][c]) << r << "," << c;
    // The last argument is handed back unchanged, here as well as above; a null target is
    // accepted.
    EXPECT_EQ(m.copy_grid_on_mask(5, 6, nullptr, 7), 7);
}

}  // namespace
}  // namespace vandra
