// The program on the example catchment, as a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

#include "tests/support/example_inputs.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

// A copy of the example catchment in a folder of its own, its control file
// changed by edit.
class ExampleRun : public ::testing::Test {
protected:
    ExampleRun() {
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment"))
            if (is_example_input(f)) fs::copy_file(f.path(), dir / f.path().filename().string());
        // No output folder: the program makes the one it writes to.
        control = read_file(dir / "catchment.cntrl");
    }

    // Runs the program without standard input; returns its exit status.
    int run() {
        dir.write("catchment.cntrl", control);
        const std::string command = "cd '" + dir.path().string() + "' && '" + VANDRA_EXECUTABLE +
                                    "' catchment.cntrl -diagfile:Vandra_Diag.xml </dev/null >console.txt 2>&1";
        const int status = std::system(command.c_str());
        console = read_file(dir / "console.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Replaces the first occurrence of from by to in the control file.
    void edit(const std::string& from, const std::string& to) {
        const auto at = control.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        control.replace(at, from.size(), to);
    }

    temp_dir dir;
    std::string control;
    std::string console;
};

// A run where the example stands (as the README shows it) leaves its output
// folder and files there; copies of the example take its inputs only.
TEST_F(ExampleRun, InputsOfTheExampleLeaveOutWhatARunInItsFolderWrote) {
    const auto inputs = [this] {
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(dir.path()))
            if (is_example_input(f)) names.push_back(f.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = inputs();
    EXPECT_EQ(before.size(), std::size_t(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())));
    ASSERT_EQ(run(), 0) << console;
    EXPECT_TRUE(fs::is_directory(dir / "output"));
    EXPECT_EQ(inputs(), before);
}

TEST_F(ExampleRun, RunsFromStartToEndAndWritesItsFiles) {
    ASSERT_EQ(run(), 0) << console;
    for (const char* f :
         {"Vandra_Diag.xml", "modell_0.log", "catchment.cntrl.$$$", "output/soil_storage.sta", "output/stations.txt"})
        EXPECT_TRUE(fs::exists(dir / f)) << f;
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
    const std::string diag = read_file(dir / "Vandra_Diag.xml");
    EXPECT_EQ(diag.find("level=\"0\""), std::string::npos) << "a FATAL entry";
    EXPECT_NE(console.find("end of simulation reached successfully!"), std::string::npos);
    EXPECT_NE(console.find("exitcode 0"), std::string::npos);
    // The run steps through the period of the station files: 31 days.
    // Statistic code 1001: the mean over the whole catchment only, one line
    // per step; the soil model changes the soil storage within 0..1.
    const std::string statistic = read_file(dir / "output" / "soil_storage.sta");
    const std::string head = "YY\tMM\tDD\tHH\ttot_average\nsoil_storage_submodel:(default)\n--\t--\t--\t--\t1.0000\n";
    ASSERT_EQ(statistic.rfind(head, 0), 0u) << statistic;
    std::size_t at = head.size();
    for (int d = 1; d <= 31; ++d) {
        const std::string date = "2001\t 1\t" + std::string(d < 10 ? " " : "") + std::to_string(d) + "\t24\t";
        ASSERT_EQ(statistic.compare(at, date.size(), date), 0) << statistic;
        const double v = std::stod(statistic.substr(at + date.size()));
        EXPECT_GE(v, 0) << d;
        EXPECT_LE(v, 1) << d;
        at = statistic.find('\n', at) + 1;
    }
    EXPECT_EQ(at, statistic.size());
    // The soil model's statistics: a column per subbasin and a line per step.
    for (const char* s : {"qd", "qi", "qb", "qbb", "qg", "sb", "suz", "sif", "sd"}) {
        const std::string text = read_file(dir / "output" / ("soil_" + std::string(s) + ".sta"));
        EXPECT_EQ(text.rfind("YY\tMM\tDD\tHH\t\"1\"\t\"2\"\t\"3\"\ttot_average\n", 0), 0u) << s;
        EXPECT_NE(text.find("_submodel:soil_model\n"), std::string::npos) << s;
        EXPECT_NE(text.find("\n2001\t 1\t31\t24\t"), std::string::npos) << s;
    }
    // The interpolators' statistic files start with their header.
    for (const char* v : {"precipitation", "temperature"})
        EXPECT_NE(read_file(dir / "output" / (std::string(v) + ".sta")).find(std::string(v) + " interpolated with idw from "),
                  std::string::npos)
            << v;
    // The point output at the three stations: columns and rows, the header
    // word, x and y, then one row per step.
    const std::string stations = read_file(dir / "output" / "stations.txt");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = stations.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(stations.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u + 31u) << stations;
    EXPECT_EQ(stations.back(), '\n');
    EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\tsoil_storage/6/31\tsoil_storage/40/27\tsoil_storage/74/25\talbedo/6/31"
                        "\talbedo/40/27\talbedo/74/25");
    EXPECT_EQ(lines[1], "stations");
    EXPECT_EQ(lines[2].rfind("YY\tMM\tDD\tHH\tsoil_storage/3.50055e+06/5.60295e+06\t", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("2001\t1\t1\t24\t", 0), 0u) << lines[3];
    EXPECT_EQ(lines.back().rfind("2001\t1\t31\t24\t", 0), 0u) << lines.back();
}

// The result grids the example asks for: landuse filled as read (write code
// 8), the soil types at every step under their name (1), the albedo at every
// step under a dated name (2: "albedo_" and the step's date).  The grids are
// binary: a header and one float per cell at least.
TEST_F(ExampleRun, WritesTheResultGridsOfItsWriteCodes) {
    ASSERT_EQ(run(), 0) << console;
    const fs::path out = dir / "output";
    std::vector<std::string> grids{"landuse.asc.filled", "soil.asc"};
    for (const auto& f : fs::directory_iterator(out))
        if (f.path().filename().string().starts_with("albedo_")) grids.push_back(f.path().filename().string());
    ASSERT_EQ(grids.size(), 2u + 31u) << "one dated albedo grid for each of the 31 steps";
    for (const std::string& f : grids) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(fs::exists(out / f));
        EXPECT_GT(fs::file_size(out / f), 80u * 60u * sizeof(float));
    }
    // The last step ends the run: the code-8 grid is written once more under its plain name.
    EXPECT_TRUE(fs::exists(out / "landuse.asc"));
}

// The output folder of the control file is made, with its parents.
TEST_F(ExampleRun, MakesTheOutputFolderItWritesTo) {
    edit("DefaultOutputDirectory = output/", "DefaultOutputDirectory = results/january/");
    ASSERT_EQ(run(), 0) << console;
    for (const char* f : {"soil_storage.sta", "stations.txt", "soil.asc", "landuse.asc.filled"})
        EXPECT_TRUE(fs::exists(dir / "results" / "january" / f)) << f;
    EXPECT_FALSE(fs::exists(dir / "output"));
}

// A folder that cannot be made is named with its full path and the reason;
// the first file that cannot be written there then stops the run.
TEST_F(ExampleRun, OutputFolderThatCannotBeMadeIsReported) {
    dir.write("blocked", "a file where the folder should be");
    edit("DefaultOutputDirectory = output/", "DefaultOutputDirectory = blocked/output/");
    EXPECT_NE(run(), 0);
    EXPECT_NE(console.find("the output directory " + (dir / "blocked/output/").string() +
                           " could not be made: Not a directory"),
              std::string::npos)
        << console;
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
}

// A grid file of the initialisation that cannot be written (its name is a
// folder) is reported with its entry and code before the initialisation
// ends, however far the initialisation has gone meanwhile; the grids before
// it are complete and no temporary file is left.
TEST_F(ExampleRun, GridFileOfTheInitialisationThatCannotBeWrittenStopsIt) {
    fs::create_directories(dir / "output" / "soil.$k");
    EXPECT_EQ(run(), 27) << console;
    const fs::path target = dir / "output" / "soil.$k";
    const auto failed = console.find("error closing output/soil.$k (" + target.string() + ": Is a directory)");
    ASSERT_NE(failed, std::string::npos) << console;
    EXPECT_NE(console.find("exceptions in ModellApplication::init() caught!", failed), std::string::npos);
    EXPECT_EQ(console.find("end of simulation"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir / "output" / "soil.$fk"), 19248u);
    for (const auto& f : fs::directory_iterator(dir / "output"))
        EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
}

// Sections the time loop does not run yet are named at run time.
TEST_F(ExampleRun, SpinUpAndExternalCouplingAreReportedAsNotRun) {
    const std::string spin_up = "[SpinUp]\nSpinUp-switch = 1\ndoTemperaturePreSpinUp = 0\nrepeatCnt = 2\nnumGrids = 0\n\n";
    const std::string coupling =
        "[ExternalCoupling]\n1 coupling mode\nexchange.sem\n1000\nD\n1440\n0\n0\n0\ninform.sem\nready\n\n";
    const std::string original = control;
    struct section_case {
        const char* what;
        std::string sections;
        bool spin_up, coupling;
    };
    for (const section_case& c : {section_case{"neither", "", false, false},
                                  section_case{"spin-up", spin_up, true, false},
                                  section_case{"coupling", coupling, false, true}}) {
        SCOPED_TRACE(c.what);
        control = original;
        edit("[landuse_table]", c.sections + "[landuse_table]");
        ASSERT_EQ(run(), 0) << console;
        const std::string diag = read_file(dir / "Vandra_Diag.xml");
        EXPECT_EQ(diag.find("<line level=\"3\" description= \"[SpinUp]: the time loop does not run a spin-up") !=
                      std::string::npos,
                  c.spin_up);
        EXPECT_EQ(diag.find("<line level=\"3\" description= \"[ExternalCoupling]: the coupling is read, but the "
                            "time loop does not run the exchange") != std::string::npos,
                  c.coupling);
    }
}

TEST_F(ExampleRun, ControlFileWithoutModuleSectionsRuns) {
    // "[radiation_correction]" stays: the configuration reads its switch.
    const auto from = control.find("[precipitation_correction]");
    const auto to = control.find("[landuse_table]");
    ASSERT_LT(from, to);
    control.erase(from, to - from);
    // The infiltration section is the one module section a run needs, and
    // the precipitation correction's the one that must be there even when off.
    control.insert(from, "[precipitation_correction]\n0 do_it\n\n[infiltration_model]\n0 flow control parameter\n");
    ASSERT_EQ(run(), 0) << console;
    EXPECT_NE(console.find("end of simulation reached successfully!"), std::string::npos);
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
    // Each missing section is named as an INFO entry, and the module stays off:
    // a run that ends well holds no FATAL entry.
    const std::string diag = read_file(dir / "Vandra_Diag.xml");
    for (const char* m : {"RegionalSuperposition", "evapotranspiration", "snow_model", "interception_model",
                          "soil_model", "routing_model", "special_output"})
        EXPECT_NE(diag.find("<line level=\"3\" description= \"section [" + std::string(m) + "] not found in "),
                  std::string::npos)
            << m;
    EXPECT_EQ(diag.find("level=\"0\""), std::string::npos) << "a FATAL entry";
}

// The example's reservoir (in subbasin 2) as a lake of four cells of
// subbasin 2 whose maximum ponding brings them all to 0.5 m above the
// highest of them.
class LakeRun : public ExampleRun {
protected:
    struct ascii_grid {
        std::vector<std::string> header;
        std::vector<std::vector<double>> rows;
    };
    static ascii_grid read_grid(const fs::path& file) {
        ascii_grid g;
        std::istringstream in(read_file(file));
        std::string line;
        for (int k = 0; k < 6 && std::getline(in, line); ++k) g.header.push_back(line);
        while (std::getline(in, line)) {
            std::istringstream values(line);
            std::vector<double> row;
            for (double v = 0; values >> v;) row.push_back(v);
            if (!row.empty()) g.rows.push_back(row);
        }
        return g;
    }
    void write_grid(const std::string& name, const ascii_grid& g) const {
        std::ostringstream out;
        for (const std::string& h : g.header) out << h << "\n";
        out.precision(10);
        for (const auto& row : g.rows) {
            for (std::size_t c = 0; c < row.size(); ++c) out << (c > 0 ? " " : "") << row[c];
            out << "\n";
        }
        dir.write(name, out.str());
    }
    // lakes: the grid of the lake codes.
    void switch_lakes_on(const std::string& lakes) {
        edit("[standard_grids]\n8\n",
             "[standard_grids]\n11\n" + lakes + " lake_codes fillcode = 0 readcode = 1 writecode = 0\n"
             "pond.asc ponding_storage_top fillcode = 0 readcode = 0 writecode = 0 defaultValue = 0\n"
             "maxpond.asc max_ponding_storage fillcode = 0 readcode = 1 writecode = 0\n");
        edit("[routing_model]", "[lake_model]\n1 flow control parameter for \n1 initialization method for \n"
                                "0.08 Albedo_OpenWater for \n0.001 z0_OpenWater for \n0 readgrids for \n\n[routing_model]");
    }
    LakeRun() {
        const ascii_grid zones = read_grid(dir / "zones.asc"), dem = read_grid(dir / "dem.asc");
        ascii_grid lakes = zones, maxpond = zones;
        std::vector<std::pair<std::size_t, std::size_t>> cells;
        for (std::size_t r = zones.rows.size() / 2; r < zones.rows.size() && cells.size() < 4; ++r)
            for (std::size_t c = 0; c < zones.rows[r].size() && cells.size() < 4; ++c)
                if (zones.rows[r][c] == 2) cells.emplace_back(r, c);
        double top = -1e9;
        for (const auto& x : cells) top = std::max(top, dem.rows[x.first][x.second]);
        for (auto& row : lakes.rows) std::fill(row.begin(), row.end(), -9999.0);
        for (auto& row : maxpond.rows) std::fill(row.begin(), row.end(), 0.0);
        for (const auto& x : cells) {
            lakes.rows[x.first][x.second] = 1;
            maxpond.rows[x.first][x.second] = top + 0.5 - dem.rows[x.first][x.second];
        }
        write_grid("lakes.asc", lakes);
        write_grid("maxpond.asc", maxpond);
        lake_cells = cells.size();
    }
    std::size_t lake_cells = 0;
};

TEST_F(LakeRun, TheReservoirIsTheLakeOfItsCells) {
    ASSERT_EQ(lake_cells, 4u);
    switch_lakes_on("lakes.asc");
    ASSERT_EQ(run(), 0) << console;
    EXPECT_TRUE(fs::is_regular_file(dir / "W_V_Table_01.dat"));
    // The result rows: the lake's level and wet area, and a balance that closes.
    std::istringstream rows(read_file(dir / "output" / "reservoir_1.txt"));
    std::string line;
    int dated = 0;
    while (std::getline(rows, line)) {
        std::istringstream values(line);
        std::vector<double> v;
        for (double x = 0; values >> x;) v.push_back(x);
        if (v.size() < 34 || v[0] < 2000) continue;
        ++dated;
        EXPECT_GT(v[4], 0) << line;              // W[m]
        EXPECT_GT(v[5], 0) << line;              // A[m2]
        EXPECT_LE(v[5], 4 * 100.0 * 100.0) << line;  // at most the four cells of 100 m
        EXPECT_LE(std::fabs(v[31]), 1e-6 * std::max(1.0, v[6])) << line;  // Err[m3]
    }
    EXPECT_EQ(dated, 31);
}

TEST_F(LakeRun, ALakeOutsideItsReservoirsSubbasinStopsTheRun) {
    // The zone codes as lake codes: lake 1 lies in subbasin 1, its reservoir in 2.
    switch_lakes_on("zones.asc");
    EXPECT_EQ(run(), 224);
    EXPECT_NE(console.find(" Lake 1 must be located completely within subbasin 2."), std::string::npos) << console;
    EXPECT_TRUE(validates_against_pi_diag(dir / "Vandra_Diag.xml"));
}

}  // namespace
}  // namespace vandra::test
