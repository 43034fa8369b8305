/*
 * Checks how a module sets up storage and flux grids for its tracers and gives them back. The
 * fixture supplies the pool, zone tables and a tracer table; module() builds a module on them,
 * setup_tracers then registers two pool entries per tracer and opens its statistic, and
 * release_tracers frees the entries again. Results come back through the error argument, with 0
 * for success, and setup that stopped halfway is released in the same way. The tests check entry
 * numbers, names, grid contents and files.
 */
#include "core/tracer_grids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "core/teilmodellklasse.h"
#include "core/zonalstatistic.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

constexpr double nd = -9999.0;

class tracer_module : public teilmodellklasse {
public:
    tracer_module(diagnostics_log& log, const module_setup& s) : teilmodellklasse(log, s) {}
};

// The path is relative to the directories that module() sets. The statistic extension has four
// characters on purpose: file names take only three of them, so "stat" ends up as ".sta".
tracer_record tracer(const std::string& name, int statcode = 2001, int gridcode = 0) {
    tracer_record t;
    t.name = name;
    t.statcode = statcode;
    t.gridcode = gridcode;
    t.path = "tracers/";
    t.statext = "stat";
    t.gridext = "asc";
    return t;
}

// A module on a 3 x 2 grid whose reference grid (pool entry 1) has nodata in
// its corner cells; two zones, 3 and 7.
class TracerGridsTest : public test::logged_test {
protected:
    grid_pool pool;
    output_file_table files;
    // Rows and columns count from 1, so element 0 of each row and the first row pointer are
    // fillers.
    std::vector<double> ref_row1{0, nd, 1, 1}, ref_row2{0, 1, 1, nd};
    std::vector<double*> ref_rows{nullptr, ref_row1.data(), ref_row2.data()};
    // Zone numbers lead to table rows: zone 3 to row 1 and zone 7 to row 2. The vector has 8
    // entries because the highest zone number is 7.
    std::vector<int> zone_index{0, 0, 0, 1, 0, 0, 0, 2};
    zone_records zones{{0, 0, 0, 4, 0}, {1, 1, 3, 0.25, 1}, {3, 3, 7, 0.75, 3}};
    // First and last valid column per row, matching the nodata corners: row 1 covers columns 2 to
    // 3, row 2 columns 1 to 2.
    row_extent_table extent{{0, 0}, {2, 3}, {1, 2}};
    // Tracers count from 1, so the table starts with an unused record and the first push_back
    // lands at index 1.
    tracer_table table{tracer_record{}};
    // Starts at a value that is not a success code, so a 0 after the first call was really set by
    // that call.
    int error = -1;

    void SetUp() override {
        // The statistic files are written into this directory during setup.
        std::filesystem::create_directory(dir / "tracers");
        pool[1].name = "zonegrid";
        // Entry 1 is taken by the reference grid, so the first free entry in these tests is 2.
        pool[1].data = ref_rows.data();
    }

    // Writes the control file under the module's own section name before constructing, as the
    // constructor looks for that section. The module keeps using fixture members through pointers,
    // so it must not outlive the test.
    std::unique_ptr<tracer_module> module(const std::string& name, double time_step = 1440) {
        const auto control = dir.write("run.ini", "[" + name + "]\n1\n" + std::to_string(time_step) + "\n");
        module_setup s;
        s.module_name = name;
        s.control_file_name = control.string();
        s.cellsize = 10;
        s.pool = &pool;
        s.zone_index = &zone_index;
        s.zone_table = &zones;
        s.row_extent = &extent;
        s.zone_count = 2;
        s.max_zone_id = 7;
        s.ncols = 3;
        s.nrows = 2;
        s.first_row = 1;
        s.last_row = 2;
        s.default_output_directory = dir.path().string() + "/";
        s.initial_state_directory = dir.path().string() + "/";
        return std::make_unique<tracer_module>(*log, s);
    }

    // Both ends are included. A name alone, without data, is enough for an entry to count as
    // taken.
    void take_entries(int first, int last) {
        for (int i = first; i <= last; ++i) pool[i].name = "taken_" + std::to_string(i);
    }
};

TEST_F(TracerGridsTest, TwoTracersGetTheirGridsAtConsecutiveFreeEntries) {
    table.push_back(tracer("chloride"));
    table.push_back(tracer("tri"));
    table[2].radioactive = 1;
    // The default step of 1440 minutes is one day, so a half time of 1 leaves the factor 0.5 per
    // step.
    table[2].half_time = 1;
    auto m = module("snow_model");
    m->setup_tracers(error, 2, table, &files, output_file_table::capacity);
    ASSERT_EQ(error, 0) << console.str();
    ASSERT_EQ(m->tracers.count(), 2);

    // The entries are handed out tracer by tracer, storage before flux: tracer 1 gets 2 and 3,
    // tracer 2 gets 4 and 5.
    const char* const names[] = {"concstor_tracer_1_snow_model", "concflux_tracer_1_snow_model",
                                 "concstor_tracer_2_snow_model", "concflux_tracer_2_snow_model"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pool[2 + i].name, names[i]);
    EXPECT_EQ(m->tracers[1].storage_index, 2);
    EXPECT_EQ(m->tracers[1].flux_index, 3);
    // Made of "chl" from chloride, "snow_" from snow_model and the grid extension.
    EXPECT_EQ(pool[2].file_name, "tracers/chlsnow_.asc");
    EXPECT_EQ(pool[3].file_name, "tracers/chlsnow_.asc");  // the flux grid carries the storage name
    EXPECT_EQ(pool[3].write_code_units, 0);

    // Only the decaying tracer has a decay factor: half of it is left after a day.
    EXPECT_EQ(m->tracers[1].decay_factor, 1.0);
    EXPECT_NEAR(m->tracers[2].decay_factor, 0.5, 1e-9);

    // Storage 0 inside the model area, nodata outside; flux 0.
    const tracer_entry& e = m->tracers[1];
    // The pool points to the rows of the tracer's own matrix and not to a copy, so an entry must
    // not stay registered once that matrix is gone.
    EXPECT_EQ(pool[2].data, e.storage_grid.rows());
    // The pointers + 1 and + 4 span columns 1 to 3 and skip the unused element 0.
    EXPECT_THAT(std::vector<double>(e.storage_grid[1] + 1, e.storage_grid[1] + 4), testing::ElementsAre(nd, 0, 0));
    EXPECT_THAT(std::vector<double>(e.storage_grid[2] + 1, e.storage_grid[2] + 4), testing::ElementsAre(0, 0, nd));
    EXPECT_THAT(std::vector<double>(e.flux_grid[1] + 1, e.flux_grid[1] + 4), testing::ElementsAre(0, 0, 0));

    // The statistic's zone table: zone number and share, sums zero.
    EXPECT_THAT(e.zone_table[2], testing::ElementsAre(0, 0, 7, 0.75, 0));
    const std::string stat = test::read_file(dir / "tracers" / "chlsnow_.sta");
    EXPECT_THAT(stat, HasSubstr("tracer concentration for tracer 1 (chloride) _submodel:snow_model\n"));

    m->release_tracers();
    for (int i = 2; i <= 5; ++i) EXPECT_FALSE(pool[i].in_use()) << i;
    EXPECT_EQ(m->tracers.count(), 0);
    EXPECT_TRUE(test::closed_diag_validates(*log));
}

TEST_F(TracerGridsTest, FileNamesTakeThreeCharsOfTracerAndExtensionAndFiveOfTheModule) {
    table.push_back(tracer("chl"));
    table[1].statext = "sta";
    auto m = module("interception_model");
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_EQ(m->tracers[1].statistic_file_name, "tracers/chlinter.sta");
    EXPECT_EQ(m->tracers[1].storage_file_name, "tracers/chlinter.asc");
    EXPECT_TRUE(std::filesystem::exists(dir / "tracers" / "chlinter.sta"));
    m->release_tracers();
}

TEST_F(TracerGridsTest, GridsTakeTheFreeEntriesBetweenTakenOnes) {
    // Entries 3 and 7 are the only free ones up to 7, so the two grids of one tracer are not
    // neighbours. The release has to go by the stored indices and cannot assume storage_index + 1.
    take_entries(2, 2);
    take_entries(4, 6);
    table.push_back(tracer("chl"));
    auto m = module("snow_model");
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_EQ(m->tracers[1].storage_index, 3);
    EXPECT_EQ(m->tracers[1].flux_index, 7);
    EXPECT_EQ(pool[4].name, "taken_4");  // never overwritten
    m->release_tracers();
    EXPECT_FALSE(pool[3].in_use());
    EXPECT_FALSE(pool[7].in_use());
    EXPECT_EQ(pool[4].name, "taken_4");
}

TEST_F(TracerGridsTest, AFullPoolIsCode12AndWhatWasRegisteredIsReleased) {
    const std::string message =
        "no free grid left. Please contact the author to set the number of available grids to a larger value 1000\n";
    table.push_back(tracer("chl"));
    auto m = module("snow_model");

    // Fails before anything is registered; the release that follows has to cope with that.
    take_entries(2, grid_pool::last_usable);  // no entry for the storage grid
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    EXPECT_EQ(error, 12);
    EXPECT_THAT(console.str(), HasSubstr(message));
    m->release_tracers();

    // Clearing the name makes the entry free again. The storage grid then gets the last usable
    // entry and the flux grid finds none, so setup fails with one grid registered.
    pool[grid_pool::last_usable].name.clear();  // room for the storage grid only
    // Without this, the message of the first failure would satisfy the next check.
    console.str("");
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    EXPECT_EQ(error, 12);
    EXPECT_THAT(console.str(), HasSubstr(message));
    EXPECT_EQ(pool[grid_pool::last_usable].name, "concstor_tracer_1_snow_model");
    // This index only reports that no entry is free; a grid stored there would be a failure taken
    // for a result.
    EXPECT_EQ(pool[grid_pool::no_free_entry].name, "");  // never used
    m->release_tracers();
    EXPECT_FALSE(pool[grid_pool::last_usable].in_use());
    EXPECT_EQ(pool[2].name, "taken_2");
}

TEST_F(TracerGridsTest, StorageGridsAreReadWhenTheModuleStartsFromItsState) {
    // The initial state is looked up under the same name that the storage grid has for its output,
    // below the initial state directory.
    dir.write("tracers/chlsnow_.asc",
              "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nnodata_value -9999\n"
              "-9999 1.5 2.5\n3.5 4.5 -9999\n");
    table.push_back(tracer("chl"));
    auto m = module("snow_model");
    // Has to be set before setup_tracers, which then fills the storage grid from the file instead
    // of with zeros.
    m->tracers.read_initial_state = 1;
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    ASSERT_EQ(error, 0) << console.str();
    const tracer_entry& e = m->tracers[1];
    EXPECT_THAT(std::vector<double>(e.storage_grid[1] + 1, e.storage_grid[1] + 4), testing::ElementsAre(nd, 1.5, 2.5));
    EXPECT_THAT(std::vector<double>(e.storage_grid[2] + 1, e.storage_grid[2] + 4), testing::ElementsAre(3.5, 4.5, nd));
    // After reading, the pool still has to point to the rows that hold the values read.
    EXPECT_EQ(pool[2].data, e.storage_grid.rows());
    m->release_tracers();
}

TEST_F(TracerGridsTest, FailuresOfTheStatisticAndTheReaderAreReturned) {
    table.push_back(tracer("chl", 7001));  // no such statistic mode
    auto m = module("snow_model");
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    EXPECT_EQ(error, 1);
    m->release_tracers();

    // Lets setup get past the statistic, so the next failure comes from the reader.
    table[1].statcode = 0;
    m->tracers.read_initial_state = 1;  // but there is no file: the reader's 21
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    EXPECT_EQ(error, 21);
    // Checked before the release: when reading fails, the storage entry is already free.
    EXPECT_FALSE(pool[2].in_use());
    m->release_tracers();

    // A count beyond the table is refused, not read past its end.
    m->tracers.read_initial_state = 0;
    // The table has the unused record and one tracer, so index 2 is already past its end.
    m->setup_tracers(error, 2, table, &files, output_file_table::capacity);
    EXPECT_EQ(error, 103);
    m->release_tracers();
    EXPECT_FALSE(pool[2].in_use());
    EXPECT_FALSE(pool[3].in_use());
}

TEST_F(TracerGridsTest, NoTracersSetUpNothing) {
    auto m = module("snow_model");
    // The table holds only the unused record 0 here, which must not be mistaken for a tracer.
    m->setup_tracers(error, 0, table, &files, output_file_table::capacity);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(m->tracers.entries(), 0u);
    EXPECT_FALSE(pool[2].in_use());
}

TEST_F(TracerGridsTest, ATracerNameIsPrintedAsData) {
    // Used as a printf format, this name would ask for arguments that nobody passes. It has to
    // appear unchanged in the text, and its first three characters, "%s%", start the file name.
    table.push_back(tracer("%s%n"));
    auto m = module("snow_model");
    m->setup_tracers(error, 1, table, &files, output_file_table::capacity);
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_THAT(test::read_file(dir / "tracers" / "%s%snow_.sta"),
                HasSubstr("tracer concentration for tracer 1 (%s%n) _submodel:snow_model\n"));
    m->release_tracers();
}

}  // namespace
}  // namespace vandra
