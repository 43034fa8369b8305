#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result_grids.h"
#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr double nd = -9999;

class ModelTimeTest : public test::ConfigTest {};

struct period {
    std::int64_t hour, day, month, year;
};

struct time_case {
    const char* what;
    period start, end;
    period start_out, end_out;
    int february;
};

TEST_F(ModelTimeTest, YearsMonthsAndDaysAreNormalised) {
    const time_case cases[] = {
        {"two-digit start year", {0, 1, 1, 98}, {24, 31, 12, 2003}, {0, 1, 1, 1998}, {24, 31, 12, 2003}, 28},
        {"three-digit years", {1, 1, 1, 999}, {1, 1, 1, 5}, {1, 1, 1, 2899}, {1, 1, 1, 1905}, 28},
        {"months clamped", {7, 3, 0, 2001}, {7, 3, 14, 2001}, {7, 3, 1, 2001}, {7, 3, 12, 2001}, 28},
        {"31 April becomes 30, day 0 becomes 1", {0, 0, 4, 2001}, {0, 31, 4, 2001}, {0, 1, 4, 2001},
         {0, 30, 4, 2001}, 28},
        {"29 February kept with a leap end year", {0, 29, 2, 2003}, {0, 1, 3, 2004}, {0, 29, 2, 2003},
         {0, 1, 3, 2004}, 29},
        {"29 February cut with a common end year", {0, 29, 2, 2004}, {0, 1, 3, 2003}, {0, 28, 2, 2004},
         {0, 1, 3, 2003}, 28},
        {"end year 2000 is a leap year", {0, 1, 1, 2000}, {0, 31, 2, 2000}, {0, 1, 1, 2000}, {0, 29, 2, 2000}, 29},
        {"end year 1900 is not", {0, 1, 1, 1900}, {0, 30, 2, 1900}, {0, 1, 1, 1900}, {0, 28, 2, 1900}, 28},
        {"hours are not checked", {-5, 1, 1, 2001}, {99, 1, 1, 2001}, {-5, 1, 1, 2001}, {99, 1, 1, 2001}, 28},
    };
    for (const time_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto line = [](std::int64_t v) { return std::to_string(v) + "  value\n"; };
        defaultini& d = make_open("[model_time]\n" + line(c.start.hour) + line(c.start.day) + line(c.start.month) +
                                  line(c.start.year) + line(c.end.hour) + line(c.end.day) + line(c.end.month) +
                                  line(c.end.year));
        d.readModelTime();
        EXPECT_EQ(d.startHour, c.start_out.hour);
        EXPECT_EQ(d.startDay, c.start_out.day);
        EXPECT_EQ(d.startMonth, c.start_out.month);
        EXPECT_EQ(d.startYear, c.start_out.year);
        EXPECT_EQ(d.endHour, c.end_out.hour);
        EXPECT_EQ(d.endDay, c.end_out.day);
        EXPECT_EQ(d.endMonth, c.end_out.month);
        EXPECT_EQ(d.endYear, c.end_out.year);
        EXPECT_EQ(d.month_days[2], c.february);
        EXPECT_EQ(d.month_days[4], 30);
    }
}

struct bad_time_case {
    const char* what;
    const char* values;  // the eight values, one a line
    const char* message;
};

TEST_F(ModelTimeTest, DatesTheDateKeyCannotHoldStopWith17) {
    const bad_time_case cases[] = {
        {"end year far beyond the calendar", "0 1 1 2001 24 31 12 99999999999999",
         "[model_time]: the end year 99999999999999 lies outside 1 .. 9999"},
        {"start year just beyond", "0 1 1 10000 24 31 12 2001", "the starting year 10000 lies outside 1 .. 9999"},
        {"year below 1 after the century rule", "0 1 1 -1900 24 31 12 2001",
         "the starting year 0 lies outside 1 .. 9999"},
        {"very negative end year", "0 1 1 2001 24 31 12 -99999999999999", "the end year -99999999998099 lies"},
        {"huge end hour", "0 1 1 2001 9223372036854775807 31 12 2001",
         "the end hour 9223372036854775807 lies outside -1000000000 .. 1000000000"},
        {"huge negative start hour", "-9223372036854775807 1 1 2001 24 31 12 2001",
         "the starting hour -9223372036854775807 lies outside"},
    };
    for (const bad_time_case& c : cases) {
        SCOPED_TRACE(c.what);
        console.str("");
        std::string body = "[model_time]\n";
        for (const char* p = c.values; *p != '\0'; ++p) body += *p == ' ' ? '\n' : *p;
        defaultini& d = make_open(body + "\n");
        EXPECT_EQ(test::thrown_code([&] { d.readModelTime(); }), 17);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
    }
    // The edges of the range are dates like any other.
    defaultini& d = make_open("[model_time]\n-1000000000\n1\n1\n-1899\n1000000000\n31\n12\n9999\n");
    d.readModelTime();
    EXPECT_EQ(d.startYear, 1);
    EXPECT_EQ(d.endYear, 9999);
}

TEST_F(ModelTimeTest, AByteOrderMarkBeforeTheSectionIsSkipped) {
    defaultini& d = make_open("\xEF\xBB\xBF[model_time]\n0\n1\n1\n2001\n24\n31\n12\n2002\n");
    d.readModelTime();
    EXPECT_EQ(d.startYear, 2001);
    EXPECT_EQ(d.endYear, 2002);
}

TEST_F(ModelTimeTest, MissingSectionOrValueStopsWith17) {
    defaultini& seven = make_open("[model_time]\n0\n1\n1\n2001\n24\n31\n12\n[other]\n");
    EXPECT_EQ(test::thrown_code([&] { seven.readModelTime(); }), 17);
    EXPECT_THAT(console_text(), HasSubstr("error in control file, end year in ; defaultsnot found!"));

    defaultini& none = make_open("[modeltime]\n0\n");
    EXPECT_EQ(test::thrown_code([&] { none.readModelTime(); }), 17);
    EXPECT_THAT(console_text(), HasSubstr("error in control file, [model_time]; (EOF)not found!"));
}

// The entries the interval output was asked for, in order.
class GridOutputTest : public test::ConfigTest {
protected:
    std::vector<int> written;
    std::vector<std::int64_t> date_keys;

    defaultini& make_with_output() {
        defaultini& d = make("");
        pool.write_result_grids = [this](modelobject& owner, int index, int mode, bool no_aggregate_files) {
            EXPECT_EQ(&owner, ini.get());
            EXPECT_EQ(mode, 1);
            EXPECT_FALSE(no_aggregate_files);
            written.push_back(index);
            date_keys.push_back(owner.date_key());
        };
        return d;
    }
};

TEST_F(GridOutputTest, EveryGridGoesThroughTheIntervalOutputOncePerStep) {
    defaultini& d = make_with_output();
    // Entries 3..4 standard grids, 5..7 variable grids, 8 a grid appended later.
    d.standardGridCount = 6;
    d.firstVariableGrid = 5;
    d.variableGridCount = 3;
    d.writeStandardGridOutput(6, 2, 3, 2001);
    EXPECT_THAT(written, ElementsAre(2, 3, 4, 8));
    EXPECT_EQ(d.hour(), 6);
    EXPECT_EQ(d.day(), 2);
    EXPECT_EQ(d.month(), 3);
    EXPECT_EQ(d.year(), 2001);
    written.clear();
    d.writeVariableGridOutput(7, 2, 3, 2001);
    EXPECT_THAT(written, ElementsAre(5, 6, 7));
    EXPECT_EQ(date_keys.back(), modelobject::date_key_of(2001, 3, 2, 7));
}

TEST_F(GridOutputTest, WithoutVariableGridsTheStandardGridsAreAllWritten) {
    defaultini& d = make_with_output();
    d.standardGridCount = 2;
    d.writeStandardGridOutput(24, 31, 12, 2000);
    EXPECT_THAT(written, ElementsAre(2, 3, 4));
    written.clear();
    d.writeVariableGridOutput(1, 1, 1, 2001);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(d.date_key(), modelobject::date_key_of(2001, 1, 1, 1));
}

TEST_F(GridOutputTest, GridMaximumRunsOverTheDomainOnly) {
    defaultini& d = make("");
    d.nrows = 3;
    d.ncols = 3;
    d.nodata = nd;
    d.first_row = 1;
    d.last_row = 3;
    d.row_extent = {{0, -1}, {2, 3}, {0, -1}, {1, 1}};
    matrix_2d dem = d.matrix(1, 3, 1, 3);
    const double values[3][3] = {{5000, 812.5, 640}, {9000, 9000, 9000}, {700, 9000, nd}};
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) dem[i][j] = values[i - 1][j - 1];
    }
    pool[2].name = "[elevation_model]";
    pool[2].data = dem.rows();
    EXPECT_EQ(d.gridMaximum(2), 812.5);

    // Values all below nodata give nodata.
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) dem[i][j] = -20000;
    }
    EXPECT_EQ(d.gridMaximum(2), nd);
    // An entry not read yet has no cells.
    EXPECT_EQ(d.gridMaximum(3), nd);

    d.maximumElevation = 1234.5;
    EXPECT_EQ(d.getMaximumElevation(), 1234.5);
}

// The standard and variable grids reach the ends of days and months with the
// time shift of "[output_interval]" (min_to_int_end): data of a day dated at
// hour 0 with a shift of 1440 minutes end the day, and so do hourly data at
// hour 23 with a shift of 60.
TEST_F(ModelTimeTest, GridOutputFindsTheEndOfDayAndMonthWithTheTimeShift) {
    struct shift_case {
        double min_to_int_end;
        std::int64_t hour;
        bool day_ends;
    };
    const shift_case cases[] = {
        {1440, 0, true}, {1440, 24, false}, {60, 23, true}, {60, 24, false}, {60, 22, false}, {0, 24, true},
    };
    for (const shift_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.min_to_int_end << " min, hour " << c.hour);
        grid_pool step_pool;
        pool_ptr = &step_pool;
        install_result_grid_output(step_pool);
        defaultini& d = make("");
        d.ncols = 2;
        d.nrows = 1;
        d.first_row = d.last_row = 1;
        d.cellsize = 1;
        d.nodata = nd;
        d.row_extent = {{0, 0}, {1, 2}};
        d.min_to_int_end = c.min_to_int_end;
        matrix_2d zones = d.matrix(1, 1, 1, 2), dem = d.matrix(1, 1, 1, 2), wet = d.matrix(1, 1, 1, 2);
        zones[1][1] = zones[1][2] = 1;
        dem[1][1] = dem[1][2] = 500;
        wet[1][1] = wet[1][2] = 0.3;
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directory(dir / "out");
        // 34: the grid at the end of each day, and its sum over each month.
        d.register_grid(1, "zones.grd", zones.rows(), nullptr, 0, "zones", 0, 1, 1);
        d.register_grid(2, "out/dem.grd", dem.rows(), nullptr, 0, "dem", 34, 1, 1);
        d.register_grid(3, "out/wet.grd", wet.rows(), nullptr, 0, "wet", 34, 1, 1);
        d.standardGridCount = 1;
        d.firstVariableGrid = 3;
        d.variableGridCount = 1;
        d.writeStandardGridOutput(c.hour, 31, 1, 2001);
        d.writeVariableGridOutput(c.hour, 31, 1, 2001);
        for (const char* f : {"dem.grd", "dem_0101.sum", "wet.grd", "wet_0101.sum"})
            EXPECT_EQ(std::filesystem::exists(dir / "out" / f), c.day_ends) << f;
        step_pool.release_grid(1);
        step_pool.release_grid(2);
        step_pool.release_grid(3);
        ini.reset();
        pool_ptr = &pool;
    }
}

}  // namespace
}  // namespace vandra
