/*
 * Drives interpolators record by record over small input files and checks which dates they stop at
 * and which code they throw when dates disagree. The constructor already takes the first record,
 * so current is valid before the first ReadNextDate; after that the tests alternate reading with a
 * look at EndOfData. DataExhausted then tells whether the input ran out or the period ended.
 * Station, regression and grid-list files are covered, and the period and files must be set up
 * before make builds the interpolator.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "tests/meteo/interpolator_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

class InterpolatorDates : public test::interpolator_test {
protected:
    std::string idw() const { return "1\n" + joined(idw_lines()); }
    // Dates taken by ReadNextDate until the end of the data.
    static std::vector<meteo_date> dates_to_end(meteointerpol& i) {
        // The list begins with the record read by the constructor. A date is added only if the
        // read did not reach the end, because current then still holds the last valid step. The
        // guard of 100 reads turns an end that never comes into a failed count instead of a hang.
        std::vector<meteo_date> dates{i.current};
        for (int guard = 0; guard < 100 && !i.EndOfData(); ++guard) {
            i.ReadNextDate();
            if (!i.EndOfData()) dates.push_back(i.current);
        }
        return dates;
    }
};

TEST_F(InterpolatorDates, StepsFromTheStartToTheEndOfThePeriodOrOfTheData) {
    struct row {
        const char* what;
        meteo_date end;
        std::size_t steps;
        bool exhausted;
    };
    const row rows[] = {
        {"the end date inside the file is the last step", {2001, 1, 2, 24}, 2, false},
        {"the file ends before the end date", {2001, 1, 31, 24}, 3, true},
        {"start and end the same", {2001, 1, 1, 24}, 1, false},
    };
    write_stations();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        period.end = r.end;
        auto i = make(idw());
        ASSERT_EQ(error, 0) << console.str();
        const auto dates = dates_to_end(*i);
        EXPECT_EQ(dates.size(), r.steps);
        // The steps are consecutive days from 1 January, so the day of the last date equals the
        // number of steps: 2 steps end on 2 January.
        EXPECT_EQ(dates.back(), (meteo_date{2001, 1, static_cast<std::int64_t>(r.steps), 24}));
        EXPECT_EQ(i->DataExhausted(), r.exhausted);
        i->release();
    }
}

TEST_F(InterpolatorDates, EndAtCurrentDateEndsWithTheNextRead) {
    write_stations();
    auto i = make(idw());
    ASSERT_EQ(error, 0);
    // The record already read becomes the last one: the next read reports the end, leaves current
    // on 1 January, and does not count as exhausted data.
    i->EndAtCurrentDate();
    i->ReadNextDate();
    EXPECT_TRUE(i->EndOfData());
    EXPECT_FALSE(i->DataExhausted());
    EXPECT_EQ(i->current, (meteo_date{2001, 1, 1, 24}));
    // Back to the start record, the period as shortened.
    i->RewindToStart();
    EXPECT_FALSE(i->EndOfData());
    i->release();
}

TEST_F(InterpolatorDates, StepOfAnotherDateIs52) {
    write_stations();
    auto i = make(idw());
    ASSERT_EQ(error, 0);
    // The arguments are hour, day, month and year. The record held is that of day 1, so asking for
    // day 2 without a read in between throws 52; below, the read comes first and both steps pass.
    EXPECT_EQ(test::thrown_code([&] { i->InterpolateStep(24, 2, 1, 2001); }), 52);
    EXPECT_NE(console.str().find("error in date columns of temperature"), std::string::npos);
    console.str("");
    EXPECT_EQ(test::thrown_code([&] {
                  i->InterpolateStep(24, 1, 1, 2001);
                  i->ReadNextDate();
                  i->InterpolateStep(24, 2, 1, 2001);
              }),
              0);
    EXPECT_NE(i->result[1][1], -9999);  // the steps filled the grid
    i->release();
}

TEST_F(InterpolatorDates, TwoStationFilesMustKeepTheSameDates) {
    write_stations();
    // The first records agree, so construction succeeds. The second file skips 2 January, and the
    // mismatch shows only when the next record is read from both files.
    write_stations("stations2.dat", "2001 1 1 24 1 2 3\n2001 1 3 24 4 5 6\n");
    std::vector<std::string> lines = idw_lines();
    lines.insert(lines.begin() + 1, "stations2.dat");
    auto i = make("6\n" + joined(lines));
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_EQ(test::thrown_code([&] { i->ReadNextDate(); }), 73);
    EXPECT_NE(console.str().find("file stations2.dat: YYYY=2001, MM=1, DD=3, HH=24"),
              std::string::npos)
        << console.str();
    i->release();
}

TEST_F(InterpolatorDates, RegressionDates) {
    const std::string set = " 1 0.1 500 2 0.2 1000 3 0.3 0 0 0\n";
    write_stations();
    struct row {
        const char* what;
        int method;
        std::string regression;
        int code;
        std::size_t steps;
    };
    const row rows[] = {
        {"method 2 steps by the regression file", 2,
         "jr mo\n2001 1 1 24" + set + "2001 1 2 24" + set + "01 1 3 24" + set + "2001 1 4 24" + set, 0, 4},
        {"method 3 with the same dates", 3, "jr mo\n2001 1 1 24" + set + "2001 1 2 24" + set + "2001 1 3 24" + set, 0,
         3},
        {"method 3, the regression file ends first", 3, "jr mo\n2001 1 1 24" + set + "2001 1 2 24" + set, 0, 2},
        {"method 3 with another date", 3, "jr mo\n2001 1 1 24" + set + "2001 1 3 24" + set, 52, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        dir.write("regression.txt", r.regression);
        std::vector<std::string> lines = idw_lines();
        lines[1] = "regression.txt";
        console.str("");
        auto i = make(std::to_string(r.method) + "\n" + joined(lines));
        ASSERT_EQ(error, 0) << console.str();
        std::vector<meteo_date> dates;
        EXPECT_EQ(test::thrown_code([&] { dates = dates_to_end(*i); }), r.code) << console.str();
        // When the read throws, dates is never assigned and stays empty, so the step count is
        // compared only for the rows that run to the end.
        if (r.code == 52)
            EXPECT_NE(console.str().find("but date from regres file"), std::string::npos);
        else
            EXPECT_EQ(dates.size(), r.steps);
        i->release();
    }
}

TEST_F(InterpolatorDates, GridListSteps) {
    // The second record ends in a carriage return that must not become part of the name -9999, the
    // third has a two-digit year and trailing text, and the fourth breaks off after the day, which
    // counts as the end of the data.
    dir.write("grids.txt", "grid source\nYY MM DD HH 1000\nYY MM DD HH 3000\nYY MM DD HH 2000\nx\n"
                           "2001 1 1 24 g1.asc\n2001 1 2 24 -9999\r\n01 1 3 24 g3.asc rest\n2001 1 4");
    std::vector<std::string> lines = idw_lines();
    lines[0] = "grids.txt";
    lines[1] = "8.916787e-5 0.0767528404 127 6.00e-006 0.098";
    auto i = make("9\n" + joined(lines));
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_EQ(i->grid_list.grid_name, "g1.asc");
    EXPECT_EQ(i->grid_list.header.altitude[1], 1000);
    std::vector<std::string> names{i->grid_list.grid_name};
    for (int guard = 0; guard < 10 && !i->EndOfData(); ++guard) {
        i->ReadNextDate();
        if (!i->EndOfData()) names.push_back(i->grid_list.grid_name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"g1.asc", "-9999", "g3.asc"}));
    // The two-digit year 01 is taken as 1901, not 2001, and the incomplete fourth record does not
    // overwrite this date.
    EXPECT_EQ(i->current, (meteo_date{1901, 1, 3, 24}));
    EXPECT_TRUE(i->DataExhausted());
    i->release();
}

TEST_F(InterpolatorDates, GridListDateBeyondTheDateKeyIs49) {
    dir.write("grids.txt", "grid source\nYY MM DD HH 1000\nYY MM DD HH 3000\nYY MM DD HH 2000\nx\n"
                           "2001 1 1 24 g1.asc\n99999999999999999 1 2 24 g2.asc\n2001 1 3 24 g3.asc\n");
    std::vector<std::string> lines = idw_lines();
    lines[0] = "grids.txt";
    lines[1] = "8.916787e-5 0.0767528404 127 6.00e-006 0.098";
    auto i = make("9\n" + joined(lines));
    ASSERT_EQ(error, 0) << console.str();
    EXPECT_EQ(test::thrown_code([&] {
                  i->ReadNextDate();
                  i->ReadNextDate();
              }),
              49);
    EXPECT_NE(console.str().find("line 7 of the grid list"), std::string::npos) << console.str();
    i->release();
}

}  // namespace
}  // namespace vandra
