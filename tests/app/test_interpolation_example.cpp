// The interpolation of temperature on the example catchment, by every method
// of this build, as a user runs it: the catchment at twice the resolution, so
// that the cell loop runs in parallel, over the example's January.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "app/text_format.h"
#include "tests/support/example_inputs.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

struct ascii_grid {
    int ncols = 0, nrows = 0;
    double xll = 0, yll = 0, cellsize = 0, nodata = -9999;
    std::vector<double> v;  // row by row from the top
    double at(int row, int col) const { return v[static_cast<std::size_t>((row - 1) * ncols + col - 1)]; }
};

ascii_grid read_grid(const fs::path& p) {
    std::ifstream f(p);
    ascii_grid g;
    std::string key;
    f >> key >> g.ncols >> key >> g.nrows >> key >> g.xll >> key >> g.yll >> key >> g.cellsize >> key >> g.nodata;
    g.v.resize(static_cast<std::size_t>(g.ncols) * static_cast<std::size_t>(g.nrows));
    for (double& x : g.v) f >> x;
    EXPECT_TRUE(f) << p;
    return g;
}

void write_grid(const fs::path& p, const ascii_grid& g) {
    std::ostringstream s;
    s.precision(12);
    s << "ncols " << g.ncols << "\nnrows " << g.nrows << "\nxllcorner " << g.xll << "\nyllcorner " << g.yll
      << "\ncellsize " << g.cellsize << "\nnodata_value " << g.nodata << "\n";
    for (int r = 1; r <= g.nrows; ++r) {
        for (int c = 1; c <= g.ncols; ++c) s << g.at(r, c) << (c < g.ncols ? " " : "\n");
    }
    std::ofstream(p) << s.str();
}

// Every cell split into four.
ascii_grid refined(const ascii_grid& g) {
    ascii_grid h = g;
    h.ncols = 2 * g.ncols;
    h.nrows = 2 * g.nrows;
    h.cellsize = g.cellsize / 2;
    h.v.clear();
    for (int r = 1; r <= h.nrows; ++r) {
        for (int c = 1; c <= h.ncols; ++c) h.v.push_back(g.at((r + 1) / 2, (c + 1) / 2));
    }
    return h;
}

// One run of the program on a copy of the example, with a temperature interpolator.
class InterpolationRun {
public:
    explicit InterpolationRun(const std::string& section) {
        const fs::path example = fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment";
        for (const auto& f : fs::directory_iterator(example)) {
            if (!is_example_input(f)) continue;
            const std::string name = f.path().filename().string();
            if (f.path().extension() == ".asc") {
                write_grid(dir / name, refined(read_grid(f.path())));
            } else {
                fs::copy_file(f.path(), dir / name);
            }
        }
        fs::create_directory(dir / "output");
        std::string control = read_file(dir / "catchment.cntrl");
        // The example's temperature section gives way to the one under test.
        const auto from = control.find("[temperature]\n");
        const auto to = control.find("\n[", from);
        EXPECT_TRUE(from != std::string::npos && to != std::string::npos);
        control.replace(from, to + 1 - from, section + "\n");
        replace(control, "DefaultOutputDirectory", "WriteAsciiGrids = 1\nDefaultOutputDirectory");
        dir.write("catchment.cntrl", control);
        write_inputs();
    }

    // Runs the program with the given number of threads; returns its exit status.
    int run(int threads) {
        const std::string command = "cd '" + dir.path().string() + "' && OMP_NUM_THREADS=" + std::to_string(threads) +
                                    " '" + VANDRA_EXECUTABLE +
                                    "' catchment.cntrl -diagfile:Vandra_Diag.xml </dev/null >console.txt 2>&1";
        const int status = std::system(command.c_str());
        console = read_file(dir / "console.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The files of the output folder, by name.
    std::vector<std::pair<std::string, std::string>> outputs() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& f : fs::directory_iterator(dir / "output"))
            files.emplace_back(f.path().filename().string(), read_file(f.path()));
        std::sort(files.begin(), files.end());
        return files;
    }

    temp_dir dir;
    std::string console;

private:
    static void replace(std::string& text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }

    // The regression file (day 5 without a regression, days 1 to 10 without a
    // plane), the grid list of method 9 (day 3 repeats the grid of day 2) and its grids.
    void write_inputs() {
        std::string regression = "jr mo dd hh a1 b1 z1 a2 b2 z2 a3 b3 c0 cx cy\n";
        std::string list = "grids of the example\nYY MM DD HH 1000\nYY MM DD HH 3504000\nYY MM DD HH 5603000\n"
                           "YY MM DD HH grid\n";
        const ascii_grid dem = read_grid(dir / "dem.asc");
        for (int d = 1; d <= 31; ++d) {
            const double a1 = d == 5 ? -10000 : 2.0 - 0.1 * d;
            // The plane is a1 + 0.5 at (3504000, 5603000) and tilts by 1e-4 and -2e-4.
            const double c0 = d <= 10 ? -10000 : a1 + 0.5 - 1e-4 * 3504000 + 2e-4 * 5603000;
            regression += printed("2001 1 %d 24 %.10g -0.004 600 %.10g -0.006 1200 %.10g -0.005 %.10g 1e-4 -2e-4\n",
                                  d, a1, a1 + 1.2, a1 + 0.6, c0);
            if (d == 3) {
                list += "2001 1 3 24 -9999\n";
                continue;
            }
            const std::string name = "tgrid_" + std::to_string(d) + ".asc";
            list += "2001 1 " + std::to_string(d) + " 24 " + name + "\n";
            ascii_grid g = dem;
            for (double& v : g.v) v = v == dem.nodata ? dem.nodata : 1.0 - 0.1 * d - 0.005 * v;
            write_grid(dir / name, g);
        }
        dir.write("regression.dat", regression);
        dir.write("gridlist.dat", list);
    }
};

// The section of the temperature interpolator; line 3 depends on the method.
std::string section(int method, const std::string& station_line, const std::string& method_line) {
    return "[temperature]\n" + std::to_string(method) + "  interpolation method\n" + station_line + "\n" +
           method_line + "\n"
           "temp.asc  result grid\n"
           "2     write code: every step, date-stamped\n"
           "1.0   scaling factor\n"
           "temperature.sta 1001  statistic file and code\n"
           "9999  nodata value\n"
           "2.0   idw weight\n"
           "0.5   fraction of idw\n"
           "30000 maximum distance\n"
           "20    slope of the anisotropy main axis\n"
           "0.8   anisotropy b/a\n"
           "-40   lower limit\n"
           "-40   below it\n"
           "40    upper limit\n"
           "40    above it\n"
           "0     no scenarios\n";
}

struct method_case {
    const char* what;
    int method;
    std::string station_line, method_line;
};

const method_case cases[] = {
    {"idw", 1, "temperature.dat", "regression.dat"},
    {"regression", 2, "temperature.dat", "regression.dat"},
    {"idw and regression", 3, "temperature.dat", "regression.dat"},
    {"thiessen", 4, "temperature.dat", "regression.dat"},
    {"grids read", 9, "gridlist.dat", "8.916787e-5 0.0767528404 127 6.0e-6 0.098"},
    {"elevation regression", 10, "temperature.dat", "800 1600 100 0 50"},
    {"idw and elevation regression", 11, "temperature.dat", "800 1600 100 1 50 -0.004"},
    {"thiessen with lapse rate", 12, "temperature.dat", "-0.0065 1000 0.002"},
};

class InterpolationExample : public ::testing::TestWithParam<method_case> {};

TEST_P(InterpolationExample, FillsTheCatchmentAlikeOnOneAndEightThreads) {
    const method_case& m = GetParam();
    {
        InterpolationRun eight(section(m.method, m.station_line, m.method_line));
        ASSERT_EQ(eight.run(8), 0) << eight.console;
        const std::string diag = read_file(eight.dir / "Vandra_Diag.xml");
        EXPECT_EQ(diag.find("level=\"0\""), std::string::npos) << "a FATAL entry";
        EXPECT_EQ(diag.find("not part of this build"), std::string::npos);

        const ascii_grid zones = read_grid(eight.dir / "zones.asc");
        int grids = 0;
        for (int d = 1; d <= 31; ++d) {
            const std::string name = printed("temp_200101%02d.024", d);
            const fs::path p = eight.dir / "output" / name;
            ASSERT_TRUE(fs::exists(p)) << name;
            const ascii_grid g = read_grid(p);
            ASSERT_EQ(g.v.size(), zones.v.size());
            int bad = 0;
            for (std::size_t k = 0; k < g.v.size(); ++k) {
                const bool inside = zones.v[k] != zones.nodata;
                if (inside ? !(std::isfinite(g.v[k]) && g.v[k] != g.nodata && std::fabs(g.v[k]) < 40)
                           : g.v[k] != g.nodata)
                    ++bad;
            }
            EXPECT_EQ(bad, 0) << name;
            ++grids;
        }
        EXPECT_EQ(grids, 31);
        // Day 5 has no regression (methods 2), day 3 no new grid (method 9): the
        // grid of the day before stays as it was.
        const auto day = [&](int d) { return read_file(eight.dir / "output" / printed("temp_200101%02d.024", d)); };
        if (m.method == 2) {
            EXPECT_EQ(day(5), day(4));
            EXPECT_NE(day(6), day(5));
        }
        if (m.method == 9) {
            EXPECT_EQ(day(3), day(2));
            EXPECT_NE(day(4), day(3));
        }

        InterpolationRun one(section(m.method, m.station_line, m.method_line));
        ASSERT_EQ(one.run(1), 0) << one.console;
        const auto a = eight.outputs(), b = one.outputs();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].first, b[k].first);
            EXPECT_TRUE(a[k].second == b[k].second) << a[k].first << " differs between 1 and 8 threads";
        }
    }
}

// Scaling factor, limits and scaling grid in this order, at the cells of the
// three stations under the nearest-station method (1 January: -1.3, -3.8, -5.7).
TEST(InterpolationExampleLimits, ScalingLimitsAndScalingGridInOrder) {
    struct row {
        const char* what;
        const char* scaling;
        const char* limits;  // V1, V2, V3, V4
        double grid;         // 0: no scaling grid
        double expected[3];
    };
    const row rows[] = {
        {"scaled, then limited", "2.0", "-10\n-10\n0\n0\n", 0, {-2.6, -7.6, -10}},
        {"scaled, limited, then the scaling grid", "2.0", "-10\n-10\n0\n0\n", 0.5, {-1.3, -3.8, -5}},
        {"both limits, then the scaling grid", "1.0", "-5\n-5\n-2\n-2\n", 0.5, {-1, -1.9, -2.5}},
    };
    for (const row& r : rows) {
        std::string s = section(4, "temperature.dat", "regression.dat");
        s.replace(s.find("1.0   scaling"), 3, r.scaling);
        const std::string limits = "-40   lower limit\n-40   below it\n40    upper limit\n40    above it\n";
        s.replace(s.find(limits), limits.size(), r.limits);
        InterpolationRun run(s);
        if (r.grid != 0) {
            ascii_grid g = read_grid(run.dir / "zones.asc");
            for (double& v : g.v) v = v == g.nodata ? g.nodata : r.grid;
            write_grid(run.dir / "scaling.asc", g);
            std::string control = read_file(run.dir / "catchment.cntrl");
            const std::string from = "[standard_grids]\n8\n";
            control.replace(control.find(from), from.size(),
                            "[standard_grids]\n9\nscaling.asc  ScalingGrid_temperature  fillcode = 0 readcode = 1 "
                            "writecode = 0\n");
            run.dir.write("catchment.cntrl", control);
        }
        ASSERT_EQ(run.run(2), 0) << run.console;
        const ascii_grid g = read_grid(run.dir / "output" / "temp_20010101.024");
        const double sx[3] = {3500550.0, 3503950.0, 3507350.0}, sy[3] = {5602950.0, 5603350.0, 5603550.0};
        for (int k = 0; k < 3; ++k) {
            const int col = static_cast<int>(std::floor((sx[k] - g.xll) / g.cellsize)) + 1;
            const int row = g.nrows - static_cast<int>(std::floor((sy[k] - g.yll) / g.cellsize));
            EXPECT_NEAR(g.at(row, col), r.expected[k], 1e-9) << r.what << ", station " << k + 1;
        }
    }
}

// Settings refused at construction and a grid list that starts without a grid.
TEST(InterpolationExampleRefused, SettingsAndInputs) {
    struct row {
        const char* what;
        std::string section;
        int code;
        const char* message;
    };
    std::string slope = section(1, "temperature.dat", "regression.dat");
    slope.replace(slope.find("20    slope"), 2, "91");
    std::string ratio = section(1, "temperature.dat", "regression.dat");
    ratio.replace(ratio.find("0.8   anisotropy"), 3, "1.2");
    const row rows[] = {
        {"inversions crossed", section(10, "temperature.dat", "1600 800 100 0 50"), 49,
         "has to lie below the upper inversion"},
        {"inversions equal", section(11, "temperature.dat", "1000 1000 100 0 50"), 49,
         "has to lie below the upper inversion"},
        {"slope beyond 90 degrees", slope, 54, "anisotropy slope has to range from -90 to +90 degree"},
        {"ratio above 1", ratio, 54, "ratio of anisotropy has to range from +1 to"},
    };
    for (const row& r : rows) {
        InterpolationRun run(r.section);
        EXPECT_EQ(run.run(2), r.code) << r.what;
        EXPECT_NE(read_file(run.dir / "Vandra_Diag.xml").find(r.message), std::string::npos) << r.what;
    }
    InterpolationRun list(section(9, "gridlist.dat", "8.916787e-5 0.0767528404 127 6.0e-6 0.098"));
    std::string text = read_file(list.dir / "gridlist.dat");
    text.replace(text.find("2001 1 1 24 tgrid_1.asc"), 23, "2001 1 1 24 -9999");
    list.dir.write("gridlist.dat", text);
    EXPECT_EQ(list.run(2), 1050 % 256);  // the exit status keeps the low byte of the code
    EXPECT_NE(list.console.find("exit code 1050"), std::string::npos);
    EXPECT_NE(read_file(list.dir / "Vandra_Diag.xml").find("no last valid grid name present"), std::string::npos);
}

// A progress interval of 0 counts as 1: a progress line in every step.
TEST(InterpolationExampleProgress, IntervalZeroCountsAsOne) {
    InterpolationRun run(section(4, "temperature.dat", "regression.dat"));
    std::string control = read_file(run.dir / "catchment.cntrl");
    const std::string from = "1     output control";
    control.replace(control.find(from), from.size(), "0     output control");
    run.dir.write("catchment.cntrl", control);
    ASSERT_EQ(run.run(2), 0) << run.console;
    const std::string diag = read_file(run.dir / "Vandra_Diag.xml");
    for (int d = 1; d <= 31; ++d) {
        EXPECT_NE(diag.find(printed("         temperature %d.1.2001 24. h ", d)), std::string::npos) << d;
    }
}

// The texts of the entries that contain needle, in the order of the diagnostics file.
std::vector<std::string> entries_with(const std::string& diag, const std::string& needle) {
    std::vector<std::string> found;
    for (std::size_t at = diag.find(needle); at != std::string::npos; at = diag.find(needle, at + 1)) {
        const std::size_t end = diag.find('"', at);
        found.push_back(diag.substr(at, end - at));
    }
    return found;
}

// Cells farther than the maximum distance from every station are warned
// about, row by row from the top, whatever the number of threads.
TEST(InterpolationExampleWarnings, CellsWithoutAStationInRangeInRowOrder) {
    std::string s = section(1, "temperature.dat", "regression.dat");
    s.replace(s.find("30000 maximum"), 5, "3000 ");
    s.replace(s.find("0.8   anisotropy"), 3, "1.0");  // the warnings name plain coordinates
    InterpolationRun eight(s), one(s);
    ASSERT_EQ(eight.run(8), 0) << eight.console;
    ASSERT_EQ(one.run(1), 0) << one.console;
    // The diagnostics file keeps the level apart from the text.
    const std::string needle = " at x=";
    const std::vector<std::string> w8 = entries_with(read_file(eight.dir / "Vandra_Diag.xml"), needle);
    const std::vector<std::string> w1 = entries_with(read_file(one.dir / "Vandra_Diag.xml"), needle);
    ASSERT_GT(w8.size(), 31u * 100u);
    EXPECT_EQ(w8, w1);
    // Within a step y falls from row to row and x rises along a row.
    double x0 = 0, y0 = 1e30;
    int out_of_order = 0;
    for (const std::string& w : w8) {
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(w.c_str(), " at x=%lf, y=%lf", &x, &y), 2) << w;
        if (y > y0 + 1e-6) {
            y0 = y;  // the next step begins at the top again
        } else if (y < y0 - 1e-6 || x > x0) {
            y0 = y;
        } else {
            ++out_of_order;
        }
        x0 = x;
    }
    EXPECT_EQ(out_of_order, 0);
    EXPECT_NE(w8.front().find("no station within the specified search radius!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Methods, InterpolationExample, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<method_case>& i) {
                             return "Method" + std::to_string(i.param.method);
                         });

}  // namespace
}  // namespace vandra::test
