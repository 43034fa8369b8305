/*
 * Feeds the constructor control-file sections that are complete, cut short or altered in one line,
 * and checks the error code, the console message and the settings that result. Most tests start
 * from the line list of the fixture, put the method number in front and replace entries by index,
 * so an index here is one less than the line number in the section. Construction reports failure
 * through error instead of throwing; only after error is 0 may the fields be examined and release
 * be called. A successful interpolator enters its grid in the pool, and release takes it out
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/meteointerpol.h"
#include "tests/meteo/interpolator_fixture.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

class InterpolatorSection : public test::interpolator_test {
protected:
    // The station file has to exist before make is called, since construction opens it and reads
    // the first record.
    void SetUp() override { write_stations(); }
    std::string console_text() const { return console.str(); }
};

TEST_F(InterpolatorSection, EachLineMissingOrBadGivesItsCodeAndPrompt) {
    struct row {
        int line;             // 1..18 of the method-1 section
        const char* replace;  // nullptr: the section ends before the line
        int code;
        std::string message;
    };
    // The prompts are matched as they are printed, with no blank between the name and "not
    // found!", so a change of spacing in the message breaks these rows.
    const std::string m = "; temperaturenot found!";
    const row rows[] = {
        {1, nullptr, 17, "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear]"},
        {1, "idw", 17, "[Thiessen combines with elevation gradient] for " + m},
        {2, nullptr, 49, "error reading station data file name nr. 0 for interpolation of temperature"},
        {2, "   ", 49, "error reading station data file name nr. 0 for interpolation of temperature"},
        {2, "stations.dat AdditionalColumns=-1", 49, "AdditionalColumns= of station data file nr. 0"},
        {2, "stations.dat AdditionalColumns=two", 49, "AdditionalColumns= of station data file nr. 0"},
        {3, nullptr, 17, "name of the regression file in " + m},
        {4, nullptr, 17, "name of the result grid in " + m},
        {5, "x", 17, "grid write code for result grid in " + m},
        {6, "x", 17, "scaling factor for " + m},
        {7, "temperature.sta x", 17, "name of the statistic result file in " + m},
        {8, "x", 17, "nodata value in " + m},
        {9, "x", 17, "idw-weight in " + m},
        {10, "x", 17, "fraction of idw on weighted interpolation (method 3)" + m},
        {11, "x", 17, "maximum distance in " + m},
        {12, "x", 17, "slope of the main axis of the anisotropy ellipse in " + m},
        {13, "x", 17, "anisotropy b/a in " + m},
        {14, "x", 17, "lower limit of results in " + m},
        {15, "x", 17, "upper limit of results in " + m},
        {16, "x", 17, "lower replacement for limit-exceeding results in " + m},
        {17, "x", 17, "upper replacement for limit-exceeding results in " + m},
        {18, nullptr, 17, "SzenUse in " + m},
        {18, "x", 17, "SzenUse in " + m},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.line) + (r.replace ? std::string(" ") + r.replace : " missing"));
        std::vector<std::string> lines = idw_lines();
        lines.insert(lines.begin(), "1");
        if (r.replace == nullptr)
            lines.resize(static_cast<std::size_t>(r.line - 1));
        else
            lines[static_cast<std::size_t>(r.line - 1)] = r.replace;
        console.str("");
        auto i = make(joined(lines), r.replace == nullptr);
        EXPECT_EQ(error, r.code);
        EXPECT_NE(console_text().find(r.message), std::string::npos) << console_text();
    }
}

TEST_F(InterpolatorSection, ScenarioLines) {
    struct row {
        const char* what;
        std::string lines;
        int code;
        std::string message;
    };
    const std::string m = "; temperaturenot found!";
    // A complete point row has 14 columns: two coordinates and twelve values. The short row below
    // has 13, so the error names column 14.
    const std::string point = "1000 2000 1 2 3 4 5 6 7 8 9 10 11 12\n";
    const row rows[] = {
        {"no scenario method", "1\n", 17, "SzenMeth in " + m},
        {"no point count", "1\n2\n", 17, "SzenNum in " + m},
        {"a point count of 0", "1\n2\n0\n", 48, "number of scenario points in temperature is 0"},
        {"a short point row", "1\n2\n1\n1000 2000 1 2 3 4 5 6 7 8 9 10 11\n", 48,
         "scenario-data row 1, column 14 in temperature: read error!"},
        // The count alone reserves nothing: the missing row is the failure.
        {"more points announced than rows", "1\n2\n2147483647\n" + point, 48,
         "scenario-data row 2, column 1 in temperature: read error!"},
        {"a word in the second row", "1\n2\n2\n" + point + "1000 x 1 2 3 4 5 6 7 8 9 10 11 12\n", 48,
         "scenario-data row 2, column 2 in temperature: read error!"},
        {"eleven monthly grids", "1\n5\njan.asc\nfeb.asc\nmar.asc\napr.asc\nmay.asc\njun.asc\njul.asc\naug.asc\n"
                                 "sep.asc\noct.asc\nnov.asc\n",
         17, "scenario grid for month 12 in temperature not found!"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> lines = idw_lines();
        lines.insert(lines.begin(), "1");
        // The last line of the fixture is the SzenUse line. It is dropped because the text of each
        // case begins with its own, a 1 that switches the scenario on and makes the lines after it
        // required.
        lines.pop_back();
        console.str("");
        auto i = make(joined(lines) + r.lines);
        EXPECT_EQ(error, r.code);
        EXPECT_NE(console_text().find(r.message), std::string::npos) << console_text();
    }
}

TEST_F(InterpolatorSection, ScenarioPointsAndPercentages) {
    std::vector<std::string> lines = idw_lines();
    lines.insert(lines.begin(), "1");
    // The word after the number is ignored, as is "rest" at the end of the first point row below.
    lines.back() = "1 SzenUse";
    for (const int method : {2, 3}) {
        SCOPED_TRACE(method);
        auto i = make(joined(lines) + std::to_string(method) + "\n2\n1000 2000 10 2 3 4 5 6 7 8 9 10 11 12 rest\n"
                                                             "1 2 3 4 5 6 7 8 9 10 11 12 13 14\n");
        ASSERT_EQ(error, 0) << console_text();
        ASSERT_EQ(i->scenario_count, 2);
        EXPECT_EQ(i->scenario_table[1][1], 1000);
        EXPECT_EQ(i->scenario_table[1][2], 2000);
        // Method 3 turns a percentage into a factor, 1 + value / 100: 10 becomes 1.1 and 14
        // becomes 1.14. Method 2 keeps the values as read. The coordinates in columns 1 and 2 are
        // not converted by either method.
        EXPECT_DOUBLE_EQ(i->scenario_table[1][3], method == 3 ? 1.1 : 10);
        EXPECT_DOUBLE_EQ(i->scenario_table[2][14], method == 3 ? 1.14 : 14);
        i->release();
    }
}

TEST_F(InterpolatorSection, MethodOutsideOneToTwelveIsRefusedBeforeLaterLines) {
    for (const char* method : {"0", "13", "-1"}) {
        SCOPED_TRACE(method);
        console.str("");
        // Nothing after the method line would be readable.
        auto i = make(std::string(method) + "\n\n\nx\n");
        EXPECT_EQ(error, 53);
        EXPECT_NE(console_text().find("interpolation method has to range from 1..12 (here: " + std::string(method) +
                                      ")"),
                  std::string::npos)
            << console_text();
        // A refused section must not leave an entry behind in the pool.
        EXPECT_TRUE(pool[result_entry].name.empty());
    }
}

// The section of a method: its station lines and its method line.
std::string section_of(int method) {
    // Methods 6 and 8 take a second station file, which moves the method line from index 2 to
    // index 3. The insertion therefore has to come before the index is used. Methods 1, 4, 5, 6, 7
    // and 8 keep the fixture's own text in that line.
    std::vector<std::string> lines = test::interpolator_test::idw_lines();
    lines.insert(lines.begin(), std::to_string(method));
    if (method == 9) lines[1] = "grids.txt";
    if (method == 6 || method == 8) lines.insert(lines.begin() + 2, "stations2.dat # residuals");
    const std::size_t third = (method == 6 || method == 8) ? 3 : 2;
    if (method == 2 || method == 3) lines[third] = "regression.txt";
    if (method == 9) lines[third] = "8.916787e-5 0.0767528404 127 6.00e-006 0.098";
    if (method == 10 || method == 11) lines[third] = "100 1500 0.5 1 1000";
    if (method == 12) lines[third] = "-0.0065";
    return test::interpolator_test::joined(lines);
}

TEST_F(InterpolatorSection, EveryMethodIsAccepted) {
    write_stations("stations2.dat");
    dir.write("regression.txt", "jr mo dd hh\n2001 1 1 24 1 0.1 500 2 0.2 1000 3 0.3 0 0 0\n"
                                "2001 1 2 24 1 0.1 500 2 0.2 1000 3 0.3 0 0 0\n");
    dir.write("grids.txt", "grid source\nYY MM DD HH 1000\nYY MM DD HH 3000\nYY MM DD HH 2000\nx\n"
                           "2001 1 1 24 g1.asc\n2001 1 2 24 -9999\n");
    for (int method = 1; method <= 12; ++method) {
        SCOPED_TRACE(method);
        console.str("");
        auto i = make(section_of(method));
        ASSERT_EQ(error, 0) << console_text();
        EXPECT_EQ(i->GetMethod(), method);
        EXPECT_EQ(i->station_file_count, method == 6 || method == 8 ? 2 : 1);
        EXPECT_EQ(pool[result_entry].name, "temperature");
        // The pool shares the rows of the interpolator's grid and holds no copy, so the entry is
        // valid only until release, which is why its name must be empty afterwards.
        EXPECT_EQ(pool[result_entry].data, i->result.rows());
        // Construction fills the grid with -9999; no step has been run yet.
        EXPECT_EQ(i->result[2][3], -9999);
        EXPECT_EQ(i->current, (meteo_date{2001, 1, 1, 24}));
        i->ReadNextDate();
        EXPECT_FALSE(i->EndOfData());
        EXPECT_EQ(i->current, (meteo_date{2001, 1, 2, 24}));
        if (method == 9) {
            // A grid name of -9999 is passed on as it stands and does not end the data.
            EXPECT_EQ(i->grid_list.grid_name, "-9999");
        }
        i->release();
        EXPECT_TRUE(pool[result_entry].name.empty());
    }
}

TEST_F(InterpolatorSection, MethodLines) {
    struct row {
        int method;
        const char* line;
        int code;
        // A value that is absent from the line is stored as -9999. For method 10 only the first of
        // these three is compared, and the zeros are fillers.
        double lapse, inversion, fixed_upper;  // method 12; method 10: the lapse above the upper inversion
        bool p_type;
    };
    // An inversion height must come with the lapse rate above it: 1500 alone gives 49. P-type
    // counts only behind that pair; directly after the lapse rate it is accepted but has no
    // effect. For methods 10 and 11 a sixth number is optional, while four numbers, or a fraction
    // where the fourth belongs, are refused.
    const row rows[] = {
        {12, "-0.0065", 0, -0.0065, -9999, -9999, false},
        {12, "-0.0065 1500", 49, 0, 0, 0, false},
        {12, "", 49, 0, 0, 0, false},
        {12, "-0.0065 1500 -0.003", 0, -0.0065, 1500, -0.003, false},
        {12, "-0.0065 1500 -0.003 P-type", 0, -0.0065, 1500, -0.003, true},
        {12, "-0.0065 P-type", 0, -0.0065, -9999, -9999, false},
        {10, "100 1500 0.5 1 1000", 0, -9999, 0, 0, false},
        {10, "100 1500 0.5 1 1000 -0.004", 0, -0.004, 0, 0, false},
        {11, "100 1500 0.5 1", 49, 0, 0, 0, false},
        {10, "100 1500 0.5 1.5 1000", 49, 0, 0, 0, false},
        {9, "8.9e-5 0.0767 127 6e-6", 49, 0, 0, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.method) + " " + r.line);
        std::vector<std::string> lines = idw_lines();
        lines.insert(lines.begin(), std::to_string(r.method));
        // Index 2 is the method line because the methods in this table have a single station file.
        lines[2] = r.line;
        console.str("");
        auto i = make(joined(lines));
        ASSERT_EQ(error, r.code) << console_text();
        // A refused row has no settings to compare and no interpolator to release.
        if (r.code != 0) {
            EXPECT_NE(console_text().find("for interpolation of temperature"), std::string::npos) << console_text();
            continue;
        }
        if (r.method == 12) {
            EXPECT_EQ(i->lapse_rate, r.lapse);
            EXPECT_EQ(i->inversion_height, r.inversion);
            EXPECT_EQ(i->fixed_upper_lapse_rate, r.fixed_upper);
            EXPECT_EQ(i->p_type, r.p_type);
        } else {
            EXPECT_EQ(i->lapse_above_upper_inversion, r.lapse);
            EXPECT_EQ(i->upper_inversion, 1500);
            EXPECT_EQ(i->cluster_range, 1000);
        }
        i->release();
    }
}

TEST_F(InterpolatorSection, SettingsAsRead) {
    write_stations("second.dat", "2001 1 1 24 e 1 2 3\n");
    // An extra column e stands before the station values in the header lines and in the record.
    // Without AdditionalColumns=1 it would be taken for the first station.
    dir.write("second.dat", "t\nYY MM DD HH e 500 700 900\nYY MM DD HH e 10 20 30\nYY MM DD HH e 40 50 60\nx\n"
                            "2001 1 1 24 e 1 2 3\n");
    struct row {
        const char* what;
        int line;  // 0-based in the method-1 lines after the method
        const char* text;
    };
    {
        std::vector<std::string> lines = idw_lines();
        lines.insert(lines.begin(), "1");
        lines[1] = "second.dat # wet stations AdditionalColumns=1 (one word per record)";
        lines[11] = "30 degrees";
        lines[13] = "0";
        lines[14] = "0";
        lines[15] = "500";
        lines[16] = "500";
        auto i = make(joined(lines));
        ASSERT_EQ(error, 0) << console_text();
        EXPECT_EQ(i->stations[0].additional_columns, 1);
        // The whole line is kept, including the file name and the remark, although only the name
        // and the option are evaluated.
        EXPECT_EQ(i->stations[0].control_line, lines[1]);
        // With weight 2.0 the distance is stored squared, so 50000 becomes 2500000000. The second
        // block uses weight 2.0001 and gets the plain 50000, so being close to 2 is not enough.
        EXPECT_EQ(i->max_distance, 50000.0 * 50000.0);  // weight 2.0
        // The slope is read in degrees and stored in radians; 30 gives about 0.5236. The factor
        // differs from pi / 180 by about 7e-14 of its value, more than EXPECT_DOUBLE_EQ tolerates,
        // so the two are not interchangeable here.
        EXPECT_DOUBLE_EQ(i->anisotropy_slope, 30 * 0.017453292519944444);
        EXPECT_EQ(i->lower_limit, 0);
        EXPECT_EQ(i->lower_replacement, 0);
        EXPECT_EQ(i->upper_limit, 500);
        EXPECT_EQ(i->upper_replacement, 500);
        EXPECT_EQ(i->nodata_bound, 9999);
        EXPECT_EQ(i->current, (meteo_date{2001, 1, 1, 24}));
        i->release();
    }
    {
        std::vector<std::string> lines = idw_lines();
        lines.insert(lines.begin(), "1");
        lines[8] = "2.0001";
        auto i = make(joined(lines));
        ASSERT_EQ(error, 0) << console_text();
        EXPECT_EQ(i->max_distance, 50000.0);
        i->release();
    }
}

TEST_F(InterpolatorSection, StatisticHeaderShowsTheDistanceRead) {
    std::vector<std::string> lines = idw_lines();
    lines.insert(lines.begin(), "1");
    // This line names the statistic file; without it there would be no header to look at.
    lines[6] = "temperature.sta 2001";
    auto i = make(joined(lines));
    ASSERT_EQ(error, 0) << console_text();
    // The interpolator is released before its output file is read back.
    i->release();
    const std::string text = test::read_file(dir / "temperature.sta");
    // With weight 2.0 the stored distance is squared, but the header has to show 50000 as it stood
    // in the control file. The column widths and double blanks are part of the expected text.
    EXPECT_NE(text.find("temperature interpolated with idw from stations.dat, zones from zones.asc, weighting =  2.0,"
                        "  maxentf =    50000, control file " +
                        (dir / "run.cntrl").string() + ", additional columns: 0_submodel:temperature"),
              std::string::npos)
        << text;
}

TEST_F(InterpolatorSection, ConstructionFailures) {
    struct row {
        const char* what;
        int code;
        std::string message;
    };
    {
        SCOPED_TRACE("no RelCellArea");
        // Blanking the name hides the grid from the lookup by name. It is restored at the end of
        // the block because the blocks share one pool, and later ones would otherwise fail with
        // this code.
        pool[3].name.clear();
        auto i = make("1\n" + joined(idw_lines()));
        EXPECT_EQ(error, 74);
        EXPECT_NE(console_text().find("Vandra no longer works without a RelCellArea-Grid."), std::string::npos);
        pool[3].name = "RelCellArea";
    }
    {
        SCOPED_TRACE("no CoordY");
        pool[5].name.clear();
        auto i = make("1\n" + joined(idw_lines()));
        EXPECT_EQ(error, 33);
        pool[5].name = "CoordY";
    }
    {
        SCOPED_TRACE("no section");
        dir.write("run.cntrl", "[model_time]\n24\n");
        // The interpolator is constructed directly, without make, so that it reads the control
        // file just written, which has a model_time section but none for temperature.
        meteointerpol i(error, *log, &files, 200, "temperature", settings, (dir / "run.cntrl").string(), &pool,
                        result_entry, period);
        EXPECT_EQ(error, 17);
        EXPECT_NE(console_text().find("[temperature]; (EOF)not found!"), std::string::npos) << console_text();
    }
    {
        SCOPED_TRACE("second station file of method 6 with other stations");
        // Only the coordinate of the second station is off, 21 in the second column; stations are
        // counted from 1 in the message.
        dir.write("stations2.dat", "t\nYY MM DD HH 500 700 900\nYY MM DD HH 10 21 30\nYY MM DD HH 40 50 60\nx\n"
                                   "2001 1 1 24 1 2 3\n");
        auto i = make(section_of(6));
        EXPECT_EQ(error, 73);
        EXPECT_NE(console_text().find("Altitude and/or coordinates of station 2 are different in"), std::string::npos);
    }
    {
        SCOPED_TRACE("second station file of method 8 with fewer stations");
        // The differing count is reported as such, with the second file's number first, and not as
        // a difference in coordinates.
        dir.write("stations2.dat", "t\nYY MM DD HH 500 700\nYY MM DD HH 10 20\nYY MM DD HH 40 50\nx\n"
                                   "2001 1 1 24 1 2\n");
        auto i = make(section_of(8));
        EXPECT_EQ(error, 73);
        EXPECT_NE(console_text().find("contain a different number of stations \n(2 and 3, resp.)"), std::string::npos);
    }
    {
        SCOPED_TRACE("start date not in the station file");
        // The station records do not reach 5 January. The start date is not put back afterwards,
        // so a block added below this one would have to set it again.
        period.start = {2001, 1, 5, 24};
        auto i = make("1\n" + joined(idw_lines()));
        EXPECT_EQ(error, 51);
        // The failed interpolator leaves no grid in the pool.
        EXPECT_TRUE(pool[result_entry].name.empty());
    }
}

}  // namespace
}  // namespace vandra
