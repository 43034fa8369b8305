/*
 * Registers named grids in a numbered pool, looks them up by name, releases them again and checks
 * what each entry holds at every stage; a shorter part fills a table of output file records. The
 * tests of the pool go through a fixture that supplies a log, an owning object and one small grid,
 * and read the result back from the entry by its index. A failed lookup or registration arrives as
 * a thrown code with its text on the captured console. Indices and record numbers start at 1,
 * which leaves 0 free to mean "nothing found" or "no room".
 */
#include "app/grid_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/memory_handling.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using test::thrown_code;

using ::testing::HasSubstr;

// The order of the members matters: the owner needs the log of the base class, and the grid is
// made by the owner. Destruction runs the other way, so the grid and the pool go before the owner.
class GridPoolTest : public test::logged_test {
protected:
    // The name given here is the one the messages about missing grids must quote as the requester.
    std::unique_ptr<memory_handling> owner = std::make_unique<memory_handling>(*log, "snow_model");
    grid_pool pool;
    matrix_2d data = owner->matrix(1, 3, 1, 4);

    // Unless a grid is passed, every entry points to the same rows, so entries differ by index,
    // name, path and write code only. The path built from the name is what the file name checks
    // compare with.
    void add(int index, const std::string& name, int write_code = 0, double** grid_data = nullptr) {
        pool.register_grid(*owner, index, "out/" + name + ".grd", grid_data ? grid_data : data.rows(), nullptr,
                           0, name, write_code, 1, 3, 4, 3);
    }
};

// The longer name is registered first: a comparison of the leading characters alone would give 1
// for "temperature" instead of 2.
TEST_F(GridPoolTest, NamesAreComparedWhole) {
    add(1, "temperature_night");
    add(2, "temperature");
    add(3, "Temperature");
    EXPECT_EQ(pool.grid_index(*owner, "temperature"), 2);
    EXPECT_EQ(pool.grid_index(*owner, "temperature_night"), 1);
    EXPECT_EQ(pool.find_grid("temperature", false), 2);
    EXPECT_EQ(pool.find_grid("temp", true), 0);
    EXPECT_EQ(pool.find_grid("temperature_night_x", true), 0);
}

// The order of the arguments decides, not the position in the pool. With c at 3 and b at 7, asking
// for a, b, c gives 7, since a is absent and b is named before c.
TEST_F(GridPoolTest, FirstNameWinsInTheMultiNameLookups) {
    add(1, "x");
    add(2, "d");
    add(3, "c");
    add(7, "b");
    EXPECT_EQ(pool.grid_index_of_three(*owner, "a", "b", "c"), 7);
    EXPECT_EQ(pool.grid_index_of_three(*owner, "c", "b", "a"), 3);
    EXPECT_EQ(pool.grid_index_of_four(*owner, "a", "zz", "c", "d"), 3);
    EXPECT_EQ(pool.grid_index_of_four(*owner, "a", "zz", "yy", "d"), 2);
}

TEST_F(GridPoolTest, MissingGridsAreFatal33NamingTheRequester) {
    add(1, "x");
    EXPECT_EQ(thrown_code([&] { pool.grid_index(*owner, "precipitation"); }), 33);
    EXPECT_THAT(console.str(), HasSubstr("precipitation not found in memory,\nThese data are needed within "
                                         "snow_model \nif they are interpolated data"));
    // Emptied between the lookups, so that each match can only come from the message of the latest
    // one.
    console.str("");
    EXPECT_EQ(thrown_code([&] { pool.grid_index_of_three(*owner, "a", "b", "c"); }), 33);
    EXPECT_THAT(console.str(), HasSubstr("Wether a, b or c \nwhere found in memory,\n"));
    EXPECT_THAT(console.str(), HasSubstr("present within snow_model \n"));
    console.str("");
    EXPECT_EQ(thrown_code([&] { pool.grid_index_of_four(*owner, "a", "b", "c", "d"); }), 33);
    EXPECT_THAT(console.str(), HasSubstr("Wether a, b, c or d \nwhere found in memory,\n"));
    EXPECT_THAT(console.str(), HasSubstr("interpolatior for\na, b, c or d in the control file,\n"));
    // The log is closed before its file is read back and validated.
    log->close();
    EXPECT_TRUE(test::validates_against_pi_diag(dir / "diag.xml"));
}

// The parts expected from one write code. The hundreds digit acts as two switches: 1 selects a, 2
// selects b, 3 both, and 4 neither. In 12345 the thousands part is 2; the leading 1 has no effect.
struct write_code_case {
    int code;
    int units, tens;
    bool hundreds_a, hundreds_b;
    int thousands;
};

TEST_F(GridPoolTest, WriteCodeDigitsSelectTheAggregates) {
    const write_code_case cases[] = {
        {1238, 8, 3, false, true, 1}, {42, 2, 4, false, false, 0}, {300, 0, 0, true, true, 0},
        {100, 0, 0, true, false, 0},  {2001, 1, 0, false, false, 2}, {12345, 5, 4, true, true, 2},
        {450, 0, 5, false, false, 0}, {0, 0, 0, false, false, 0},
    };
    int index = 1;
    for (const auto& c : cases) {
        add(index, "g" + std::to_string(c.code), c.code);
        const grid_entry& e = pool[index];
        EXPECT_EQ(e.write_code_units, c.units) << c.code;
        EXPECT_EQ(e.write_code_tens, c.tens) << c.code;
        EXPECT_EQ(e.write_code_hundreds_a, c.hundreds_a) << c.code;
        EXPECT_EQ(e.write_code_hundreds_b, c.hundreds_b) << c.code;
        EXPECT_EQ(e.write_code_thousands, c.thousands) << c.code;
        // An aggregate grid exists exactly when its digit asks for it: 42 gets a sum grid for its
        // tens digit 4 and none of the other three.
        EXPECT_EQ(!e.sum_data.empty(), c.tens != 0) << c.code;
        EXPECT_EQ(!e.aggregate_a.empty(), c.hundreds_a) << c.code;
        EXPECT_EQ(!e.aggregate_b.empty(), c.hundreds_b) << c.code;
        EXPECT_EQ(!e.thousands_data.empty(), c.thousands != 0) << c.code;
        EXPECT_EQ(e.sum_file_name, c.tens != 0 ? e.file_name : "") << c.code;
        EXPECT_EQ(e.weight, 0) << c.code;
        ++index;
    }
    // Aggregates cover the registered rows and columns 1..ncols, zeroed.
    const grid_entry& e = pool[1];
    // Entry 1 holds the first case, 1238, whose tens digit 3 gave it a sum grid.
    EXPECT_EQ(e.sum_data.first_row(), 1);
    EXPECT_EQ(e.sum_data.last_row(), 3);
    EXPECT_EQ(e.sum_data.last_col(), 4);
    EXPECT_EQ(e.sum_data[3][4], 0.0);
}

// Code 310 starts with a sum and both aggregates; registering the same index again with 200 must
// leave aggregate b alone.
TEST_F(GridPoolTest, ReRegistrationKeepsTheFirstFileNameAndRenewsAggregates) {
    add(4, "runoff", 310);
    // Set by hand, so that finding it false later shows that registration resets it.
    pool[4].minmax_started = true;
    pool.register_grid(*owner, 4, "out/second.grd", data.rows(), nullptr, 0, "runoff", 200, 1, 3, 4, 3);
    const grid_entry& e = pool[4];
    EXPECT_EQ(e.first_file_name, "out/runoff.grd");
    EXPECT_EQ(e.file_name, "out/second.grd");
    EXPECT_TRUE(e.sum_data.empty());     // tens digit gone: its sum is freed
    EXPECT_TRUE(e.aggregate_a.empty());
    EXPECT_FALSE(e.aggregate_b.empty());
    EXPECT_EQ(e.aggregate_b_file_name, "out/second.grd");
    EXPECT_FALSE(e.minmax_started);
    EXPECT_EQ(e.stack_copy_off, 0);
    // After a release the entry starts afresh.
    pool.release_grid(4);
    pool.register_grid(*owner, 4, "out/third.grd", data.rows(), nullptr, 0, "other", 0, 1, 3, 4, 3);
    EXPECT_EQ(pool[4].first_file_name, "out/third.grd");
}

TEST_F(GridPoolTest, FullPoolGives12) {
    for (int i = 1; i <= grid_pool::last_usable; ++i) {
        // The lowest free index is handed out, so filling from 1 upward meets each index in turn.
        ASSERT_EQ(pool.free_entry(), i);
        add(i, "grid" + std::to_string(i));
    }
    EXPECT_EQ(pool.free_entry(), grid_pool::no_free_entry);
    EXPECT_EQ(pool.grid_index(*owner, "grid999"), 999);
    // Indices outside the usable range end in the same code and text as a full pool.
    for (int index : {grid_pool::no_free_entry, 0, -1, 1001}) {
        console.str("");
        EXPECT_EQ(thrown_code([&] { add(index, "one_more"); }), 12) << index;
        EXPECT_EQ(console.str(), "no free grid in memory,(max. 1000)!\n") << index;
    }
}

TEST_F(GridPoolTest, GapsHideNoLaterGrid) {
    add(1, "a");
    add(2, "b");
    add(3, "c");
    pool.release_grid(2);
    EXPECT_EQ(pool.find_grid("c", false), 3);
    EXPECT_EQ(pool.grid_index(*owner, "c"), 3);
    // The released b no longer counts and x was never there, so the search goes on to c beyond the
    // gap.
    EXPECT_EQ(pool.grid_index_of_three(*owner, "b", "x", "c"), 3);
    EXPECT_EQ(pool.find_grid("b", true), 0);
    EXPECT_EQ(pool.free_entry(), 2);
    EXPECT_FALSE(pool[2].in_use());
    EXPECT_EQ(pool[2].data, nullptr);
    EXPECT_TRUE(pool[2].file_name.empty());

    // An entry named before its data exists is passed over only without include_empty.
    pool[2].name = "pending";
    EXPECT_EQ(pool.find_grid("pending", false), 0);
    EXPECT_EQ(pool.find_grid("pending", true), 2);
    EXPECT_EQ(pool.find_grid("c", false), 3);
    // This lookup also accepts an entry without data, unlike find_grid with false.
    EXPECT_EQ(pool.grid_index(*owner, "pending"), 2);
    // The name alone keeps entry 2 occupied, so the next free one is 4.
    EXPECT_EQ(pool.free_entry(), 4);
}

TEST_F(GridPoolTest, ReleaseFreesTheAggregatesAndIsHarmlessTwice) {
    // Code 1338 selects all four aggregates, which gives the release each of them to free.
    add(1, "et", 1338);
    pool.release_grid(1);
    const grid_entry& e = pool[1];
    EXPECT_TRUE(e.sum_data.empty());
    EXPECT_TRUE(e.aggregate_a.empty());
    EXPECT_TRUE(e.aggregate_b.empty());
    EXPECT_TRUE(e.thousands_data.empty());
    EXPECT_TRUE(e.first_file_name.empty());
    EXPECT_EQ(e.write_code_units, 0);
    EXPECT_EQ(e.write_code_tens, 3);  // the other digits stay
    EXPECT_EQ(e.aux_value, 0);
    pool.release_grid(1);
    // Indices that hold no grid, or lie outside the pool, are ignored without an error.
    for (int index : {0, -5, 1000, 1001, 5000}) pool.release_grid(index);
    EXPECT_EQ(pool.free_entry(), 1);
    EXPECT_FALSE(data.empty());  // the registering object's grid is never freed by the pool
}

TEST(OutputFileTable, RecordsAreTakenFromOneUpward) {
    output_file_table table;
    EXPECT_EQ(table.first_free(), 1);
    for (int i = 1; i <= output_file_table::capacity; ++i) {
        output_file_record r;
        r.file_name = "stat" + std::to_string(i) + ".txt";
        r.column_count = 3;
        // The number of the new record is returned; a full table returns 0 instead, as checked
        // below.
        ASSERT_EQ(table.add(std::move(r)), i);
    }
    EXPECT_EQ(table.first_free(), 0);
    EXPECT_EQ(table.add(output_file_record{}), 0);
    // The test never sets this flag itself: adding the record does.
    EXPECT_TRUE(table[200].in_use);
    EXPECT_EQ(table[200].file_name, "stat200.txt");
    EXPECT_FALSE(table[0].in_use);
}

}  // namespace
}  // namespace vandra
