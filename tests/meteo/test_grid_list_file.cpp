/*
 * Writes small list files and reads them back through grid_list_file, which walks through dated
 * lines that each name a grid. The calls follow one order: read_description takes the header,
 * find_start moves to the line of the start date, and read_line then advances until it returns
 * false. Along the way grid_name holds the name from the line just read. Failures surface as
 * thrown codes, 51 for a start date that is not found and 49 for a line that cannot be read, with
 * 0 for a clean run.
 */
#include "meteo/grid_list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

const meteo_date jan1{2001, 1, 1, 24};
// Five header lines; the text appended to them in the rows begins with the first dated line.
const std::string head = "grid source\nYY MM DD HH 1000\nYY MM DD HH 3000\nYY MM DD HH 2000\nx\n";

class GridListFileTest : public test::logged_test {
protected:
    grid_list_file file(const std::string& text, int columns = 0) {
        return grid_list_file(dir.write("grids.txt", text).string(), columns);
    }
};

TEST_F(GridListFileTest, StartSearchAndLines) {
    struct row {
        const char* what;
        std::string text;
        int columns;
        meteo_date start;
        int code;
        std::vector<std::string> names;  // the start line's, then each line read
    };
    // What a missing name does depends on its place: an unfinished last line ends the list, or
    // gives 51 if the start was not yet found; a complete line is passed over before the start and
    // gives 49 from the start on.
    const row rows[] = {
        {"plain", head + "2001 1 1 24 g1.asc\n2001 1 2 24 -9999\n", 0, jan1, 0, {"g1.asc", "-9999"}},
        {"start inside, CR LF, blank lines", head + "2001 1 1 24 g1.asc\r\n\r\n2001 1 2 24 g2.asc\r\n2001 1 3 24 g3.asc",
         0, {2001, 1, 2, 24}, 0, {"g2.asc", "g3.asc"}},
        {"an additional column is skipped",
         "grid source\nYY MM DD HH c 1000\nYY MM DD HH c 3000\nYY MM DD HH c 2000\nx\n"
         "2001 1 1 24 label g1.asc rest\n2001 1 2 24 x g2.asc\n",
         1, jan1, 0, {"g1.asc", "g2.asc"}},
        {"two-digit years", head + "95 6 1 24 g1.asc\n95 6 2 24 g2.asc\n", 0, {1995, 6, 1, 24}, 0,
         {"g1.asc", "g2.asc"}},
        {"a last line cut off before its name ends the list", head + "2001 1 1 24 g1.asc\n2001 1 2 24", 0, jan1, 0,
         {"g1.asc"}},
        {"start date missing", head + "2001 1 1 24 g1.asc\n", 0, {2001, 2, 1, 24}, 51, {}},
        {"a last line cut off before the start", head + "2001 1 1 24", 0, jan1, 51, {}},
        // The search reads the dates of the lines before the start only.
        {"a line without its name before the start", head + "2001 1 1 24\n2001 1 2 24 g2.asc\n", 0, {2001, 1, 2, 24},
         0, {"g2.asc"}},
        {"a line without its name after the start", head + "2001 1 1 24 g1.asc\n2001 1 2 24\n2001 1 3 24 g3.asc\n", 0,
         jan1, 49, {}},
        {"the start line without its name", head + "2001 1 1 24\n2001 1 2 24 g2.asc\n", 0, jan1, 49, {}},
        {"a word in the date", head + "2001 1 1 24 g1.asc\n2001 x 2 24 g2.asc\n", 0, jan1, 49, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        grid_list_file f = file(r.text, r.columns);
        std::vector<std::string> names;
        const int code = test::thrown_code([&] {
            f.read_description(*log, "precipitation", 9999);
            f.find_start(*log, "precipitation", r.start);
            names.push_back(f.grid_name);
            EXPECT_EQ(f.date, r.start);
            // The guard stops after ten lines, so a read_line that never reports the end fails the
            // comparison of names instead of hanging the test.
            for (int guard = 0; guard < 10 && f.read_line(*log); ++guard) names.push_back(f.grid_name);
        });
        f.close();
        EXPECT_EQ(code, r.code) << console.str();
        // After a throw, names may hold only the lines read before it, so it is compared for
        // successful rows only.
        if (r.code == 0) {
            EXPECT_EQ(names, r.names);
        }
    }
}

TEST_F(GridListFileTest, MissingStartIsAFatalNamingTheFileAndDate) {
    grid_list_file f = file(head + "2001 1 1 24 g1.asc\n");
    f.read_description(*log, "precipitation", 9999);
    EXPECT_EQ(test::thrown_code([&] { f.find_start(*log, "precipitation", {2001, 2, 1, 24}); }), 51);
    // The wording is matched literally, including the date as day.month.year, so a change to the
    // message has to be made here too.
    EXPECT_NE(console.str().find("\nfile " + f.file_name + " dosnt contain date 1.2.2001, hour 24(feof)!"),
              std::string::npos)
        << console.str();
}

}  // namespace
}  // namespace vandra
