/*
 * Writes small tables to temporary folders and steps series_file through them. The reader holds
 * one window of lines in memory; next_record moves inside it and loads the next window when it
 * runs out, and the state tells whether more follows, the data ended or something broke. The
 * generated records follow from their number, so a record lost, repeated or out of order shows at
 * once. Much of the checking is that a clean end, a broken line and a file that cannot be opened
 * are never mixed up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/series_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

// Record k (from 1) of a generated table: hourly dates from 2001-01-01 0h and
// three values that tell the record apart.
struct row {
    std::int64_t year, month, day, hour;
    double v0, v1, v2;
};

// Record 25 has h = 24 and so becomes day 2, hour 0; the dates stay valid up to record 744, the
// end of January. The values are multiples of 0.25, which the six decimals of std::to_string write
// without loss.
row expected_row(int k) {
    const int h = k - 1;
    return {2001, 1, 1 + h / 24, h % 24, k * 1.5, -k * 1.0, k + 0.25};
}

// The two header lines start with letters, which sets them apart from data. Tabs and spaces are
// mixed between the columns on purpose. Without final_eol only the last line loses its line end.
std::string table_text(int rows, const std::string& eol = "\n", bool final_eol = true) {
    std::string t = "observed discharge" + eol + "year month day hour q1 q2 q3" + eol;
    for (int k = 1; k <= rows; ++k) {
        const row r = expected_row(k);
        t += std::to_string(r.year) + " " + std::to_string(r.month) + " " + std::to_string(r.day) + " " +
             std::to_string(r.hour) + " " + std::to_string(r.v0) + "\t" + std::to_string(r.v1) + " " +
             std::to_string(r.v2);
        if (k < rows || final_eol) t += eol;
    }
    return t;
}

// Reads at the current position; if that lies outside the window, every field is -9999.
row current_row(const series_file& f) {
    row r{};
    f.record_date(r.year, r.month, r.day, r.hour);
    r.v0 = f.record_value(0);
    r.v1 = f.record_value(1);
    r.v2 = f.record_value(2);
    return r;
}

void expect_row(const row& got, int k) {
    const row want = expected_row(k);
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_DOUBLE_EQ(got.v0, want.v0);
    EXPECT_DOUBLE_EQ(got.v1, want.v1);
    EXPECT_DOUBLE_EQ(got.v2, want.v2);
}

// Reads the whole table with next_record; stops at the first state that is
// neither "loaded" state, with a bound so that a reader that never ends fails.
std::vector<row> read_all(series_file& f, int bound) {
    std::vector<row> rows;
    // Position -1 is before the first record, so the first step lands on record 1 instead of
    // skipping it. This works only while the first window is still loaded.
    f.set_record(-1);
    for (int i = 0; i < bound; ++i) {
        f.next_record();
        // The state loaded_to_end still comes with a valid record; it says that no further window
        // follows. The end itself is past_last.
        if (f.state() != series_file::more_to_load && f.state() != series_file::loaded_to_end) break;
        rows.push_back(current_row(f));
    }
    return rows;
}

struct read_case {
    const char* name;
    std::int64_t buffer_bytes;
    std::int64_t window_lines;
    std::string eol;
    bool final_eol;
    std::string tail;  // appended after the table
};

TEST(SeriesFile, ReadsEveryRecordOnceInOrderAcrossReloads) {
    constexpr int n = 60;
    // A window holds buffer_bytes / 40 lines but at least one: 1000 gives 25, 1 and 0 give 1. With
    // 20 lines per window the 60 records fill three windows exactly, so the reader may find the
    // end only by trying to load a fourth. Blank lines there must still count as a clean end, even
    // one with more tabs than there are columns.
    const std::vector<read_case> cases = {
        {"one window", 1000000, 1000000 / 40, "\n", true, ""},
        {"25 lines per window", 1000, 25, "\n", true, ""},
        {"window fills exactly at the end", 800, 20, "\n", true, ""},
        {"two lines per window", 80, 2, "\n", true, ""},
        {"buffer smaller than a line", 1, 1, "\n", true, ""},
        {"zero buffer", 0, 1, "\n", true, ""},
        {"CR LF line ends", 1000, 25, "\r\n", true, ""},
        {"no line end after the last line", 1000, 25, "\n", false, ""},
        {"CR LF without final line end", 40, 1, "\r\n", false, ""},
        {"blank lines after a full window", 800, 20, "\n", true, "\n  \n\r\n\t\t\t\t\t\t\t\t\n\n"},
        {"blank lines after the table", 1000, 25, "\r\n", true, "\r\n  \r\n\r\n\t\t\t\t\t\t\t\t\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_dir dir;
        const auto path = dir.write("q.txt", table_text(n, c.eol, c.final_eol) + c.tail);
        series_file f(path.string(), 7, c.buffer_bytes);
        EXPECT_EQ(f.option(), 7);
        EXPECT_EQ(f.values_per_line(), 3);
        EXPECT_EQ(f.window_lines(), c.window_lines);
        // Opening already loads the first window and makes record 1 current, with no step needed.
        ASSERT_EQ(f.current(), 0);
        expect_row(current_row(f), 1);

        const std::vector<row> rows = read_all(f, 10 * n);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(k);
            expect_row(rows[k - 1], k);
        }
        // Past the end the last record stays current and the end is a clean one.
        EXPECT_EQ(f.state(), series_file::past_last);
        expect_row(current_row(f), n);
        // A further step must neither start over nor change the state.
        f.next_record();
        EXPECT_EQ(f.state(), series_file::past_last);
        expect_row(current_row(f), n);
    }
}

// A byte-order mark before a first data line is no header: that line stays the first record.
TEST(SeriesFile, AByteOrderMarkBeforeTheDataIsSkipped) {
    test::temp_dir dir;
    std::string text = table_text(3);
    // The inner find gives the end of the first header line, the outer one the end of the second;
    // the mark is put before what follows. Taken for a header, the first data line would be lost
    // and two records would remain.
    text = "\xEF\xBB\xBF" + text.substr(text.find('\n', text.find('\n') + 1) + 1);
    const auto path = dir.write("q.txt", text);
    series_file f(path.string(), 0, 1000);
    ASSERT_EQ(f.values_per_line(), 3);
    expect_row(current_row(f), 1);
    const std::vector<row> rows = read_all(f, 30);
    ASSERT_EQ(rows.size(), 3u);
    expect_row(rows[2], 3);
}

TEST(SeriesFile, TwentySixthStepReloadsAWindowOfTwentyFive) {
    test::temp_dir dir;
    series_file f(dir.write("q.txt", table_text(40)).string(), 0, 1000);
    ASSERT_EQ(f.window_lines(), 25);
    EXPECT_EQ(f.record_count(), 25);
    EXPECT_EQ(f.state(), series_file::more_to_load);
    // From -1, 25 steps lead to index 24, the last of the first window.
    f.set_record(-1);
    for (int i = 0; i < 25; ++i) f.next_record();
    EXPECT_EQ(f.current(), 24);
    expect_row(current_row(f), 25);
    f.next_record();
    // The position counts within the window, not the file, so it starts again at 0; the second
    // window holds the remaining 40 - 25 = 15 records.
    EXPECT_EQ(f.current(), 0);
    EXPECT_EQ(f.record_count(), 15);
    EXPECT_EQ(f.state(), series_file::loaded_to_end);
    expect_row(current_row(f), 26);
    // One step back stays within the window.
    f.next_record();
    f.move_record(-1);
    expect_row(current_row(f), 26);
}

TEST(SeriesFile, OutsideTheWindowGivesNoValue) {
    test::temp_dir dir;
    series_file f(dir.write("q.txt", table_text(5)).string(), 0, 1000);
    ASSERT_EQ(f.record_count(), 5);
    EXPECT_EQ(f.record_value(-1), -9999.0);
    // Three values per line have the indices 0 to 2.
    EXPECT_EQ(f.record_value(3), -9999.0);
    EXPECT_DOUBLE_EQ(f.record_value(2), expected_row(1).v2);

    // Set to 0 so that the -9999 below must have been written by record_date.
    std::int64_t y = 0, m = 0, d = 0, h = 0;
    // The places just before the first and just after the last of five records may be taken, but
    // hold no data.
    for (const std::int64_t i : {std::int64_t{-1}, std::int64_t{5}}) {
        SCOPED_TRACE(i);
        f.set_record(i);
        EXPECT_EQ(f.current(), i);
        EXPECT_EQ(f.record_value(0), -9999.0);
        f.record_date(y, m, d, h);
        EXPECT_EQ(y, -9999);
        EXPECT_EQ(m, -9999);
        EXPECT_EQ(d, -9999);
        EXPECT_EQ(h, -9999);
    }

    // Positions beyond -1..record_count are refused, the current one stays.
    f.set_record(2);
    for (const std::int64_t i : {std::int64_t{-2}, std::int64_t{6}}) f.set_record(i);
    // From position 2 these lead to -2 and 6, one beyond each limit. With the largest and smallest
    // integers the new position must not overflow into the permitted range.
    for (const std::int64_t n : {std::int64_t{-4}, std::int64_t{4}, INT64_MAX, INT64_MIN}) f.move_record(n);
    EXPECT_EQ(f.current(), 2);
    // Both limits can be reached: 2 + 3 = 5 and 5 - 6 = -1.
    f.move_record(3);
    EXPECT_EQ(f.current(), 5);
    f.move_record(-6);
    EXPECT_EQ(f.current(), -1);

    f.set_record(1);
    f.release_records();
    EXPECT_EQ(f.record_count(), 0);
    EXPECT_EQ(f.record_value(0), -9999.0);
}

struct broken_case {
    const char* name;
    std::string bad_line;
    std::int64_t buffer_bytes;  // 40 bytes per line
    int bad_record;             // the record the bad line replaces
    int readable;               // records read before the bad line
};

TEST(SeriesFile, BrokenLineStaysBroken) {
    // 1000 bytes give windows of 25 lines and 200 bytes windows of 5. So record 28 breaks after
    // two good lines of the second window, while records 11 and 26 are the first of their windows
    // and leave nothing new to read. The good lines before the break must still be handed out.
    const std::vector<broken_case> cases = {
        {"word among the values", "2001 1 2 3 1.0 abc 2.0", 1000, 28, 27},
        {"missing column", "2001 1 2 3 1.0 2.0", 1000, 28, 27},
        {"extra column", "2001 1 2 3 1.0 2.0 3.0 4.0", 1000, 28, 27},
        {"broken date", "2001 1 x 3 1.0 2.0 3.0", 1000, 28, 27},
        {"line not starting with a digit", "# comment", 1000, 28, 27},
        {"first line of a window", "2001 1 2 3 1.0 abc 2.0", 200, 11, 10},
        {"first line of the second window", "2001 1 2 3 1.0 abc 2.0", 1000, 26, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "header\n";
        for (int k = 1; k <= 40; ++k) {
            const row r = expected_row(k);
            text += k == c.bad_record ? c.bad_line
                                      : std::to_string(r.year) + " " + std::to_string(r.month) + " " +
                                            std::to_string(r.day) + " " + std::to_string(r.hour) + " " +
                                            std::to_string(r.v0) + " " + std::to_string(r.v1) + " " +
                                            std::to_string(r.v2);
            text += "\n";
        }
        test::temp_dir dir;
        series_file f(dir.write("q.txt", text).string(), 0, c.buffer_bytes);

        // Step on until a step no longer moves: every readable record once.
        std::vector<row> rows;
        rows.push_back(current_row(f));
        for (int i = 0; i < 100; ++i) {
            const std::int64_t before = f.current();
            const std::int64_t hour_before = rows.back().hour;
            f.next_record();
            // A reload can bring back the same index, as with one line per window, so the hour is
            // compared too; neighbouring records never share it.
            if (f.current() == before && current_row(f).hour == hour_before) break;
            rows.push_back(current_row(f));
        }
        ASSERT_EQ(f.state(), series_file::broken);
        EXPECT_EQ(f.line_number(), c.bad_record + 1);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.readable));
        for (int k = 1; k <= c.readable; ++k) expect_row(rows[k - 1], k);

        // Moving on never turns the broken line into an end of data.
        for (int i = 0; i < 3; ++i) {
            f.next_record();
            EXPECT_EQ(f.state(), series_file::broken);
            expect_row(current_row(f), c.readable);
        }
        // Loading directly must not get past the broken line either, nor drop the last good
        // record.
        f.reload();
        f.load_window();
        EXPECT_EQ(f.state(), series_file::broken);
        expect_row(current_row(f), c.readable);
    }
}

struct open_case {
    const char* name;
    std::string text;
    int state;
    int thrown;  // 0: none
};

// The first data line sets the number of columns, so what cannot be read in it is thrown while
// opening: 202 for the date, 201 for a value. A later line that does not fit gives the state
// broken instead, as does a file without any data line. A date with no values after it is
// accepted.
TEST(SeriesFile, PreparingReportsUnusableFiles) {
    const std::vector<open_case> cases = {
        {"empty file", "", series_file::broken, 0},
        {"header only", "title\nyear month day hour q\n", series_file::broken, 0},
        {"header without line end", "title", series_file::broken, 0},
        {"date cut short", "title\n2001 1\n", 0, 202},
        {"date not an integer", "2001 1 1.5 0 3.0\n", 0, 202},
        {"date with a word", "2001 1 x 0 3.0\n", 0, 202},
        {"value with a word", "2001 1 1 0 3.0 abc\n", 0, 201},
        {"value cut into a word", "2001 1 1 0 3.0 4.x\n", 0, 201},
        {"date without values", "2001 1 1 0\n", series_file::loaded_to_end, 0},
        {"last data line cut short", "2001 1 1 0 1 2\n2001 1 1 1 1\n", series_file::broken, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_dir dir;
        const auto path = dir.write("t.txt", c.text);
        if (c.thrown != 0) {
            // The constructor throws, so there is no reader to look at and the state in the table
            // is not used.
            EXPECT_EQ(test::thrown_code([&] { series_file f(path.string(), 0, 1000); }), c.thrown);
            continue;
        }
        series_file f(path.string(), 0, 1000);
        EXPECT_EQ(f.state(), c.state);
        f.next_record();
        f.next_record();
        // A reader that has nothing or is broken stays so and gives no values.
        if (c.state == series_file::broken) {
            EXPECT_EQ(f.state(), series_file::broken);
        }
    }
}

TEST(SeriesFile, MissingFileGivesStateThree) {
    test::temp_dir dir;
    // The folder is missing as well. Opening reports this through the state and does not throw,
    // and later steps leave it as it is.
    series_file f((dir / "no_such_folder" / "q.txt").string(), 0, 1000);
    EXPECT_EQ(f.state(), series_file::open_failed);
    EXPECT_EQ(f.record_count(), 0);
    f.next_record();
    EXPECT_EQ(f.state(), series_file::open_failed);
    EXPECT_EQ(f.record_value(0), -9999.0);
}

TEST(SeriesFile, FileChangedBetweenWindowsIsNoCleanEnd) {
    test::temp_dir dir;
    const auto path = dir.write("q.txt", table_text(10));
    {
        series_file f(path.string(), 0, 40);  // one line per window
        f.next_record();
        expect_row(current_row(f), 2);
        // The header lines take 48 bytes and each of the first rows 39, so the third record would
        // start at byte 126, beyond the new end. Finding nothing there must not pass for the end
        // of the data.
        std::filesystem::resize_file(path, 60);  // cuts the table after its header and first line
        f.next_record();
        EXPECT_EQ(f.state(), series_file::broken);
        expect_row(current_row(f), 2);
    }
    {
        dir.write("q.txt", table_text(10));
        series_file f(path.string(), 0, 40);
        std::filesystem::remove(path);
        // The window is loaded from the path again, so the removed file is noticed; the record in
        // memory stays readable.
        f.next_record();
        EXPECT_EQ(f.state(), series_file::open_failed);
        expect_row(current_row(f), 1);
    }
}

// A header of 100000 characters and a line of 2000 values must be read whole, so no fixed line
// length may cut them. Value i is the number i, which makes the last one 1999, and the carriage
// return must not spoil it or add a column.
TEST(SeriesFile, LongLines) {
    std::string text = std::string(100000, 'h') + "\n";
    text += "2001 2 3 4";
    for (int i = 0; i < 2000; ++i) text += " " + std::to_string(i);
    text += "\r\n";
    test::temp_dir dir;
    series_file f(dir.write("wide.txt", text).string(), 0, 1000000);
    ASSERT_EQ(f.values_per_line(), 2000);
    EXPECT_EQ(f.state(), series_file::loaded_to_end);
    EXPECT_EQ(f.record_value(1999), 1999.0);
    EXPECT_EQ(f.record_value(2000), -9999.0);
}

}  // namespace
}  // namespace vandra
