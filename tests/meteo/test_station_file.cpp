/*
 * Runs station_file over small station files written for each case and checks the stations, dates
 * and values it delivers, or the code it throws. The calls build on each other: read_description
 * takes the stations from the head of the file, find_start goes to the record of the start date,
 * and fetch then takes one record after another until the end date or the end of the data. The
 * current record lives in the object itself, in date, values and uniform, so the helpers copy it
 * out after a step. Bad input is expected to end in code 49 and a start date that is not found in
 * 51.
 */
#include "meteo/station_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/meteo/station_text.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

constexpr double bound = 9999;         // the section's nodata bound N
constexpr double missing = -bound - 1;  // what a missing value becomes
const meteo_date jan1{2001, 1, 1, 24};
// Lies after the dates of the records that use it, so those runs stop at the end of the data and
// not at the end of the period.
const std::int64_t far_end = meteo_date{2100, 1, 1, 0}.key();

using test::station_header;

class StationFileTest : public test::logged_test {
protected:
    // columns is the number of additional columns between the hour and the first station, which
    // the reader has to pass over in the head and in the records.
    station_file file(const std::string& text, int columns = 0) {
        return station_file(dir.write("stations.dat", text).string(), columns);
    }
    // The file described and positioned on start; the thrown code, 0 when none.
    int open(station_file& f, const meteo_date& start = jan1) {
        // Both calls share one thrown_code, so a failure in the description skips the search, and
        // the caller sees one code for the whole opening.
        return test::thrown_code([&] {
            f.read_description(*log, "precipitation", bound);
            f.find_start(*log, "precipitation", bound, start);
        });
    }
    // Stations count from 1, so element 0 is left out before values are compared with a plain
    // list.
    std::vector<double> values(const station_file& f) const {
        return std::vector<double>(f.values.begin() + 1, f.values.end());
    }
};

TEST_F(StationFileTest, HeaderVariants) {
    struct row {
        const char* what;
        std::string text;
        int columns;
        int code;
        std::vector<double> altitude, x, y;
    };
    const std::string records = "2001 1 1 24 1 2 3\n";
    const row rows[] = {
        {"plain", station_header() + records, 0, 0, {500, 700, 900}, {10, 20, 30}, {40, 50, 60}},
        {"CR LF line ends",
         "t\r\nYY MM DD HH 500 700 900\r\nYY MM DD HH 10 20 30\r\nYY MM DD HH 40 50 60\r\nx\r\n2001 1 1 24 1 2 3\r\n", 0,
         0, {500, 700, 900}, {10, 20, 30}, {40, 50, 60}},
        {"tabs and runs of blanks", "t\nYY\tMM DD   HH\t500\t700 900\nYY MM DD HH 10\t20 30\nYY MM DD HH 40 50 60\nx\n" + records,
         0, 0, {500, 700, 900}, {10, 20, 30}, {40, 50, 60}},
        {"an additional column, then a word after the altitudes ends the count",
         "t\nYY MM DD HH extra 500 700 900 word 1100\nYY MM DD HH e 10 20 30\nYY MM DD HH e 40 50 60\nx\n"
         "2001 1 1 24 e 1 2 3\n",
         1, 0, {500, 700, 900}, {10, 20, 30}, {40, 50, 60}},
        {"a trailing word on the x line does not shift the y line",
         "t\nYY MM DD HH 500 700 900\nYY MM DD HH 10 20 30 east\nYY MM DD HH 40 50 60\nx\n" + records, 0, 0,
         {500, 700, 900}, {10, 20, 30}, {40, 50, 60}},
        {"a word among the x coordinates", "t\nYY MM DD HH 500 700 900\nYY MM DD HH 10 x 30\nYY MM DD HH 40 50 60\nx\n",
         0, 49, {}, {}, {}},
        {"a y line with two of three coordinates",
         "t\nYY MM DD HH 500 700 900\nYY MM DD HH 10 20 30\nYY MM DD HH 40 50\nx\n", 0, 49, {}, {}, {}},
        {"the y coordinates on the line after", "t\nYY MM DD HH 500 700 900\nYY MM DD HH 10 20 30\nYY MM DD HH\n40 50 60\n",
         0, 49, {}, {}, {}},
        {"no station", "t\nYY MM DD HH alt\nYY MM DD HH\nYY MM DD HH\nx\n", 0, 49, {}, {}, {}},
        {"fewer words than the additional columns", "t\nYY MM DD HH 500 700\nYY MM DD HH 1 2\nYY MM DD HH 1 2\nx\n",
         3, 49, {}, {}, {}},
        {"the file ends after line 3", "t\nYY MM DD HH 500 700 900\nYY MM DD HH 10 20 30\n", 0, 49, {}, {}, {}},
        {"empty file", "", 0, 49, {}, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        station_file f = file(r.text, r.columns);
        // find_start is not called here, so the code belongs to the description alone.
        const int code = test::thrown_code([&] { f.read_description(*log, "precipitation", bound); });
        ASSERT_EQ(code, r.code) << console.str();
        if (code != 0) continue;
        ASSERT_EQ(f.count, 3);
        EXPECT_EQ(std::vector<double>(f.altitude.begin() + 1, f.altitude.end()), r.altitude);
        EXPECT_EQ(std::vector<double>(f.x.begin() + 1, f.x.end()), r.x);
        EXPECT_EQ(std::vector<double>(f.y.begin() + 1, f.y.end()), r.y);
        // Until a record has been read, every station holds the missing value -10000 and not 0,
        // which would pass for a measurement.
        EXPECT_EQ(values(f), (std::vector<double>{missing, missing, missing}));
    }
}

TEST_F(StationFileTest, MissingFileIs49AndNamesIt) {
    station_file f((dir / "none" / "stations.dat").string(), 0);
    EXPECT_EQ(open(f), 49);
    EXPECT_NE(console.str().find("error opening " + (dir / "none" / "stations.dat").string()), std::string::npos);
}

// The date must match exactly, down to the hour: 12 is not found between records of hour 24 and
// gives 51. Records before the start need a readable date, but a word among their values is passed
// over; the same word in the start record gives 49. A date cut short gives 49 inside the file, yet
// 51 on the last line, where it counts as the end of the data.
TEST_F(StationFileTest, StartSearch) {
    struct row {
        const char* what;
        std::string records;
        meteo_date start;
        int code;
        std::vector<double> values;
    };
    const std::string three = "2001 1 1 24 1 2 3\n2001 1 2 24 4 5 6\n2001 1 3 24 7 8 9\n";
    // With the bound 9999 a value of exactly 9999 is kept, while -10000 and nan become missing. A
    // short record is filled up with missing values: "1 2" gives 1, 2 and -10000.
    const row rows[] = {
        {"first record", three, jan1, 0, {1, 2, 3}},
        {"inside the data", three, {2001, 1, 2, 24}, 0, {4, 5, 6}},
        {"before the data", three, {2000, 12, 31, 24}, 51, {}},
        {"after the data", three, {2001, 1, 4, 24}, 51, {}},
        {"an hour that is not in the file", three, {2001, 1, 2, 12}, 51, {}},
        {"two-digit years are years after 1900", "95 6 1 24 1 2 3\n95 6 2 24 4 5 6\n", {1995, 6, 2, 24}, 0, {4, 5, 6}},
        {"blank lines are passed over", "\n2001 1 1 24 1 2 3\n\n  \n2001 1 2 24 4 5 6\n", {2001, 1, 2, 24}, 0, {4, 5, 6}},
        {"a short start record", "2001 1 1 24 1 2\n", jan1, 0, {1, 2, missing}},
        {"values outside the bound and not-a-number are missing", "2001 1 1 24 -10000 nan 9999\n", jan1, 0,
         {missing, missing, 9999}},
        {"a word among the values", "2001 1 1 24 1 - 3\n", jan1, 49, {}},
        {"a word among the values of a record before the start", "2001 1 1 24 1 - 3\n2001 1 2 24 4 5 6\n",
         {2001, 1, 2, 24}, 0, {4, 5, 6}},
        {"a word in the date", "2001 1 x 24 1 2 3\n2001 1 2 24 4 5 6\n", {2001, 1, 2, 24}, 49, {}},
        {"a date cut short inside the file", "2001 1\n2001 1 2 24 4 5 6\n", {2001, 1, 2, 24}, 49, {}},
        {"the last line cut short in its date", "2001 1 1 24 1 2 3\n2001 1", {2001, 1, 2, 24}, 51, {}},
        {"no records", "", jan1, 51, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        station_file f = file(station_header() + r.records);
        ASSERT_EQ(open(f, r.start), r.code) << console.str();
        if (r.code != 0) continue;
        EXPECT_EQ(values(f), r.values);
        EXPECT_EQ(f.date, r.start);
        // The start record leaves the flag at 0, even in the row where only one of its values is
        // present.
        EXPECT_EQ(f.uniform, 0);
        EXPECT_EQ(f.next_index, f.capacity + 1);  // the first fetch refills
    }
}

TEST_F(StationFileTest, LineFiveIsNeverARecord) {
    station_file f = file("t\nYY MM DD HH 500 700 900\nYY MM DD HH 10 20 30\nYY MM DD HH 40 50 60\n"
                          "2001 1 1 24 9 9 9\n2001 1 1 24 1 2 3\n");
    ASSERT_EQ(open(f), 0);
    EXPECT_EQ(values(f), (std::vector<double>{1, 2, 3}));
}

TEST_F(StationFileTest, TheStartSearchReportsTheDateItLacks) {
    station_file f = file(station_header() + "2001 1 1 24 1 2 3\n");
    EXPECT_EQ(open(f, {2001, 2, 1, 24}), 51);
    // The message gives the date as day, month and year, so 1.2.2001 is the first of February.
    EXPECT_NE(console.str().find("stations.dat dosnt contain date 1.2.2001, hour 24(feof)!"), std::string::npos)
        << console.str();
    // A FATAL entry, as every failure of the readers.
    const std::string diag = test::closed_diag_text(*log);
    const std::size_t at = diag.find("dosnt contain date");
    ASSERT_NE(at, std::string::npos);
    const std::string fatal_line = "<line level=\"0\" ";
    // Searches backwards from the message to the start of the entry that holds it, and compares
    // only the beginning of that entry. Looking for level 0 anywhere in the text could be
    // satisfied by a different entry.
    EXPECT_EQ(diag.compare(diag.rfind("<line", at), fatal_line.size(), fatal_line), 0) << diag;
}

// A copy of one fetched record, with station 1 at index 0 of values.
struct step {
    meteo_date date;
    std::vector<double> values;
};

// Fetches until nothing is taken; the steps and the last result.
station_file::fetch_result run_to_end(diagnostics_log& log, station_file& f, std::int64_t end_key,
                                      std::vector<step>& steps) {
    for (int guard = 0; guard < 1000; ++guard) {
        // fetch overwrites date and values in place, so the record is copied before the next call.
        // The call that ends the loop adds no step.
        const auto r = f.fetch(log, bound, end_key);
        if (r != station_file::fetch_result::taken) return r;
        steps.push_back({f.date, std::vector<double>(f.values.begin() + 1, f.values.end())});
    }
    // Reached only after 1000 records without an end. The explicit failure says so in the log, as
    // a returned "taken" alone would not explain what went wrong.
    ADD_FAILURE() << "no end";
    return station_file::fetch_result::taken;
}

// The record at the end date is still taken, and the fetch after it returns end_of_period; when
// the file runs out first, the result is end_of_data. A record of zeros ends the data even if more
// records follow. Years below 100 count from 1900, so 95 is 1995 and 0 with a month and day is
// 1900, but 101 stays 101. Dates need not rise: a record of 1900 after one of 2001 is taken like
// any other.
TEST_F(StationFileTest, RecordStepping) {
    using fr = station_file::fetch_result;
    struct row {
        const char* what;
        std::string records;
        meteo_date end;
        fr result;
        std::vector<step> steps;  // after the start record
    };
    const std::string four = "2001 1 1 24 1 2 3\n2001 1 2 24 4 5 6\n2001 1 3 24 7 8 9\n2001 1 4 24 1 1 1\n";
    const row rows[] = {
        {"the end date inside the file is the last record used", four, {2001, 1, 3, 24}, fr::end_of_period,
         {{{2001, 1, 2, 24}, {4, 5, 6}}, {{2001, 1, 3, 24}, {7, 8, 9}}}},
        {"a file that ends before the end date", four, {2001, 2, 1, 24}, fr::end_of_data,
         {{{2001, 1, 2, 24}, {4, 5, 6}}, {{2001, 1, 3, 24}, {7, 8, 9}}, {{2001, 1, 4, 24}, {1, 1, 1}}}},
        {"no line end after the last record", "2001 1 1 24 1 2 3\n2001 1 2 24 4 5 6", {2001, 2, 1, 24},
         fr::end_of_data, {{{2001, 1, 2, 24}, {4, 5, 6}}}},
        {"the end marker", "2001 1 1 24 1 2 3\n2001 1 2 24 4 5 6\n0 0 0 0 0 0 0\n2001 1 3 24 7 8 9\n",
         {2001, 2, 1, 24}, fr::end_of_data, {{{2001, 1, 2, 24}, {4, 5, 6}}}},
        {"year 0 with month and day is 1900", "2001 1 1 24 1 2 3\n0 5 3 12 4 5 6\n", {2001, 2, 1, 24},
         fr::end_of_data, {{{1900, 5, 3, 12}, {4, 5, 6}}}},
        {"two-digit years in records", "2001 1 1 24 1 2 3\n95 1 2 24 4 5 6\n", {2001, 2, 1, 24}, fr::end_of_data,
         {{{1995, 1, 2, 24}, {4, 5, 6}}}},
        {"three-digit years are kept", "2001 1 1 24 1 2 3\n101 1 2 24 4 5 6\n", {2001, 2, 1, 24}, fr::end_of_data,
         {{{101, 1, 2, 24}, {4, 5, 6}}}},
        {"a short line never takes values from the next", "2001 1 1 24 1 2 3\n2001 1 2 24 4\n2001 1 3 24 7 8 9\n",
         {2001, 2, 1, 24}, fr::end_of_data,
         {{{2001, 1, 2, 24}, {4, missing, missing}}, {{2001, 1, 3, 24}, {7, 8, 9}}}},
        {"CR LF records and blank lines", "2001 1 1 24 1 2 3\r\n\r\n2001 1 2 24 4 5 6\r\n", {2001, 2, 1, 24},
         fr::end_of_data, {{{2001, 1, 2, 24}, {4, 5, 6}}}},
        {"the rest of a line is ignored", "2001 1 1 24 1 2 3\n2001 1 2 24 4 5 6 7 comment\n", {2001, 2, 1, 24},
         fr::end_of_data, {{{2001, 1, 2, 24}, {4, 5, 6}}}},
        {"a last line cut off in its date", "2001 1 1 24 1 2 3\n2001 1 2 24 4 5 6\n2001 1", {2001, 2, 1, 24},
         fr::end_of_data, {{{2001, 1, 2, 24}, {4, 5, 6}}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        station_file f = file(station_header() + r.records);
        // The start record is taken by open, so the steps expected below begin with the second
        // record.
        ASSERT_EQ(open(f), 0) << console.str();
        std::vector<step> steps;
        EXPECT_EQ(run_to_end(*log, f, r.end.key(), steps), r.result);
        ASSERT_EQ(steps.size(), r.steps.size());
        for (std::size_t k = 0; k < steps.size(); ++k) {
            EXPECT_EQ(steps[k].date, r.steps[k].date) << k;
            EXPECT_EQ(steps[k].values, r.steps[k].values) << k;
        }
        // Once ended, it stays ended.
        EXPECT_EQ(f.fetch(*log, bound, r.end.key()), r.result);
    }
}

// Unlike a cut at the end of the file, an unreadable record with more data behind it must not pass
// for the end, since the rest would be dropped without a word.
TEST_F(StationFileTest, UnreadableRecordInsideTheFileIs49) {
    for (const char* bad : {"2001 1 x 24 4 5 6\n", "2001 1 2 24 4 five 6\n", "2001 1\n"}) {
        SCOPED_TRACE(bad);
        station_file f = file(station_header() + "2001 1 1 24 1 2 3\n" + bad + "2001 1 3 24 7 8 9\n");
        // Opening succeeds because the bad line stands behind the start record; only the fetch
        // that reaches it throws.
        ASSERT_EQ(open(f), 0);
        EXPECT_EQ(test::thrown_code([&] { f.fetch(*log, bound, far_end); }), 49);
        EXPECT_NE(console.str().find("line 7 of " + f.file_name), std::string::npos) << console.str();
    }
}

// A date whose key cannot be computed is refused, wherever it stands.
TEST_F(StationFileTest, DatesBeyondTheDateKeyAre49) {
    // Seventeen digits still fit into a 64-bit integer, so the number itself can be read and only
    // the key computed from it is out of range.
    const std::string huge = "99999999999999999";
    for (const std::string& bad : {huge + " 1 2 24 4 5 6", "2001 " + huge + " 2 24 4 5 6",
                                   "2001 1 -" + huge + " 24 4 5 6", "2001 1 2 " + huge + " 4 5 6"}) {
        SCOPED_TRACE(bad);
        // Inside the data, and before the start record.
        station_file f = file(station_header() + "2001 1 1 24 1 2 3\n" + bad + "\n2001 1 3 24 7 8 9\n");
        ASSERT_EQ(open(f), 0);
        EXPECT_EQ(test::thrown_code([&] { f.fetch(*log, bound, far_end); }), 49);
        EXPECT_NE(console.str().find("line 7 of " + f.file_name), std::string::npos) << console.str();
        // A date is needed to look for the start, so here a bad one stops the search with 49,
        // while a bad value before the start is passed over.
        station_file g = file(station_header() + bad + "\n2001 1 1 24 1 2 3\n");
        EXPECT_EQ(open(g), 49);
    }
}

// The flag is 1 when the values that are present are all equal. Missing ones are left out of the
// comparison: -99999 4 4 gives 1, and 0 -99999 0.5 gives 0. A record without any value also gives
// 1, so the flag does not promise that there is a value to use.
TEST_F(StationFileTest, UniformValuesFlag) {
    struct row {
        const char* record;
        short uniform;
    };
    const row rows[] = {{"2001 1 2 24 4 4 4", 1}, {"2001 1 2 24 4 5 4", 0}, {"2001 1 2 24 -99999 4 4", 1},
                        {"2001 1 2 24 -99999 -99999 -99999", 1}, {"2001 1 2 24 0 -99999 0.5", 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.record);
        station_file f = file(station_header() + "2001 1 1 24 1 2 3\n" + r.record + "\n");
        ASSERT_EQ(open(f), 0);
        ASSERT_EQ(f.fetch(*log, bound, far_end), station_file::fetch_result::taken);
        EXPECT_EQ(f.uniform, r.uniform);
    }
}

// The expected numbers agree with 2097152 divided by 8 * (n + 5) and rounded down: 20 stations
// give 2097152 / 200 = 10485, and 3 give 2097152 / 64 = 32768. For a million stations the quotient
// is 0, and the capacity stays at 1 so that a block can still hold a record.
TEST_F(StationFileTest, BufferCapacity) {
    EXPECT_EQ(station_file::capacity_for(20), 10485);
    EXPECT_EQ(station_file::capacity_for(3), 2097152 / 64);
    EXPECT_EQ(station_file::capacity_for(1000000), 1);
}

TEST_F(StationFileTest, SmallBlocksStepThroughTheWholeFileAndRewind) {
    std::string records;
    // The first value equals the day, so a record skipped or delivered twice at a block border
    // shows in both the date and the value.
    for (int d = 1; d <= 9; ++d) records += "2001 1 " + std::to_string(d) + " 24 " + std::to_string(d) + " 0 0\n";
    station_file f = file(station_header() + records);
    ASSERT_EQ(open(f), 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Blocks of two records: every refill starts where the last one ended.
        f.capacity = 2;
        // One past the capacity means that the block is used up, so the next fetch reads with the
        // new size. The eight records after the start fill four blocks exactly.
        f.next_index = 3;
        std::vector<step> steps;
        EXPECT_EQ(run_to_end(*log, f, far_end, steps), station_file::fetch_result::end_of_data);
        ASSERT_EQ(steps.size(), 8u);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(steps[static_cast<std::size_t>(k)].date, (meteo_date{2001, 1, k + 2, 24}));
            EXPECT_EQ(steps[static_cast<std::size_t>(k)].values[0], k + 2);
        }
        // The second pass repeats the whole run from here, which shows that rewind also undoes the
        // end of data reached before.
        f.rewind(jan1);
        EXPECT_EQ(f.date, jan1);
    }
}

// A small file cut at every byte: each cut ends in a FATAL code or in records
// that agree with the whole file, never in a crash or an endless loop.
TEST_F(StationFileTest, TruncationAtEveryByte) {
    const std::string whole = station_header() +
                              "2001 1 1 24 1.5 -2 300\n2001 1 2 24 4 5 6\n2001 1 3 24 -7.25 8 9e1\n"
                              "2001 1 4 24 10 11 12\n";
    // The values of the four records as numbers; 9e1 is read as 90.
    std::vector<std::vector<double>> expected = {{1.5, -2, 300}, {4, 5, 6}, {-7.25, 8, 90}, {10, 11, 12}};
    const std::size_t records_start = station_header().size();
    std::vector<std::size_t> line_ends;  // position after each record line
    for (std::size_t p = records_start; p < whole.size(); ++p)
        if (whole[p] == '\n') line_ends.push_back(p + 1);

    // The upper limit is included, so the last round reads the whole file.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        station_file f = file(whole.substr(0, cut));
        std::vector<step> steps;
        const int code = test::thrown_code([&] {
            f.read_description(*log, "precipitation", bound);
            f.find_start(*log, "precipitation", bound, jan1);
            // The start record is stored as the first step here, so that steps[k] and expected[k]
            // mean the same record.
            steps.push_back({f.date, std::vector<double>(f.values.begin() + 1, f.values.end())});
            run_to_end(*log, f, far_end, steps);
        });
        if (code != 0) {
            EXPECT_TRUE(code == 49 || code == 51) << code;
            continue;
        }
        // Counts the record lines that lie wholly inside the cut. An entry of line_ends is the
        // length needed to include the line end, so a cut of exactly that length counts the line.
        std::size_t complete = 0;
        while (complete < line_ends.size() && line_ends[complete] <= cut) ++complete;
        ASSERT_GE(steps.size(), complete);
        // A line cut off among its values can still be taken as a short record, for example "2001
        // 1 2 24 4" as 4 and two missing values, which allows one step more than there are
        // complete lines. Its values depend on the cut, a 12 may have become a 1, so only the
        // complete records are compared below.
        ASSERT_LE(steps.size(), complete + 1);
        for (std::size_t k = 0; k < complete; ++k) {
            EXPECT_EQ(steps[k].date, (meteo_date{2001, 1, static_cast<std::int64_t>(k) + 1, 24}));
            EXPECT_EQ(steps[k].values, expected[k]);
        }
    }
}

}  // namespace
}  // namespace vandra
