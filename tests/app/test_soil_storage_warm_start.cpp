// A warm start on the example catchment: January in one run equals its
// first 12 days plus a warm start over the rest, byte for byte in the soil
// storage file (routing and soil sections) and in the runoff statistics and
// the routed discharge of the second part.  Each run
// reads and writes one folder (initial-state and output directory alike);
// the soil and the snow model write their state grids at the end in double
// precision, and the infiltration runs on a soil whose surface saturates on
// the rainy days.
//
// The second part starts on the 13th because the configuration derives the
// usable field capacity from the root depth of the start day, and its
// interpolation of the land-use table gives the 13th the root depths of the
// 1st to the last bit; on most other days of January they differ in the last
// digit, and so would the continued run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/modell_application.h"
#include "tests/support/statistic_files.h"
#include "tests/support/temp_dir.h"
#include "vertical/infiltrationsmodellklasse.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

void replace_once(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The example's control file for days first..last of January; a warm start
// reads the soil storage section, the state grids and "soil_storage".
std::string control_for(int first, int last, bool warm) {
    std::string t = read_file(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment" / "catchment.cntrl");
    replace_once(t, "\n1     starting day\n", "\n" + std::to_string(first) + "     starting day\n");
    replace_once(t, "\n31    end day\n", "\n" + std::to_string(last) + "    end day\n");
    replace_once(t, "DefaultOutputDirectory = output/\n",
                 "DefaultOutputDirectory = ./\nWriteAsciiGrids = 0\nWriteDoubleGrids = 1\n");
    replace_once(t, "soil_storage  fillcode = 0 readcode = 0",
                 std::string("soil_storage  fillcode = 0 readcode = ") + (warm ? "1" : "0") + " writecode = 3");
    for (const char* grid : {"sd.asc ", "suz.asc ", "sif.asc ", "sbia.asc ", "nfkia.asc ", "ssp.asc "}) {
        const std::size_t at = t.find(std::string("\n") + grid);
        EXPECT_NE(at, std::string::npos) << grid;
        const std::size_t code = t.find('\n', at + 1) + 1;
        t.replace(code, 1, "3");  // written at the end of the run
    }
    replace_once(t, "0      read control parameter", std::string(warm ? "1" : "0") + "      read control parameter");
    // The snow cover carries over through its state grids.
    for (const char* grid : {"snowdays.asc ", "snowage.asc ", "ssto.asc ", "ssto_liq.asc ", "ssto_tot.asc ",
                             "snowtemp.asc ", "surftemp.asc "}) {
        const std::size_t at = t.find(std::string("\n") + grid);
        EXPECT_NE(at, std::string::npos) << grid;
        const std::size_t code = t.find('\n', at + 1) + 1;
        t.replace(code, 1, "3");
    }
    replace_once(t, "0     the storage grids are not read: the cover starts empty",
                 std::string(warm ? "1" : "0") + "     the snow storage grids");
    // The example's infiltration runs; conductivities of 0.4 and 1.7 mm per day and a small suction.
    replace_once(t, "1 loam        25 38 5e-6 300", "1 loam        25 38 5e-9 10");
    replace_once(t, "2 sandy_loam  18 40 2e-5 200", "2 sandy_loam  18 40 2e-8 10");
    return t;
}

void run_in(const fs::path& folder, const std::string& control) {
    const fs::path file = folder / "run.cntrl";
    {
        std::ofstream out(file);
        out << control;
    }
    scoped_cwd cwd(folder);
    std::ostringstream console;
    diagnostics_log log((folder / "Vandra_Diag.xml").string(), 4, console);
    ModellApplication app(log);
    std::string program = "vandravcz64", name = "run.cntrl";
    char* argv[] = {program.data(), name.data(), nullptr};
    try {
        app.init(log, 2, argv, 1);
        ASSERT_EQ(app.run(), 0) << console.str();
        ASSERT_NE(app.soil, nullptr);
        ASSERT_EQ(app.soil->infiltration_switch, 1);
        app.ClearMemory();
    } catch (int code) {
        FAIL() << "code " << code << "\n" << console.str();
    }
}

std::vector<std::string> lines_from_day(const fs::path& file, int first) {
    return statistic_lines_from(file, calendar_day{2001, 1, first});
}

using test::first_difference;
std::string first_difference(const std::string& a, const std::string& b) {
    const auto lines = [](const std::string& t) {
        std::vector<std::string> v;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    };
    return first_difference(lines(a), lines(b));
}

TEST(SoilStorageWarmStart, TwoRunsEqualOne) {
    temp_dir whole, split;
    for (const fs::path& folder : {whole.path(), split.path()})
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment"))
            fs::copy_file(f.path(), folder / f.path().filename());

    run_in(whole.path(), control_for(1, 31, false));
    run_in(split.path(), control_for(1, 12, false));
    const std::string first_part = read_file(split / "soil_state.ftz");
    EXPECT_NE(first_part.find("(infiltration_saturation row 1)"), std::string::npos);
    EXPECT_NE(first_part, read_file(whole / "soil_state.ftz"));
    run_in(split.path(), control_for(13, 31, true));

    const std::string storage = read_file(whole / "soil_state.ftz");
    // The routing's section first, then the soil model's.
    EXPECT_EQ(storage.rfind("[routing_model]\n2 (routing subbasin with tributaries 3\n", 0), 0u);
    EXPECT_NE(storage.find("\n[soil_model]\n3 (number of subasins)\n"), std::string::npos);
    EXPECT_EQ(first_difference(read_file(split / "soil_state.ftz"), storage), "");
    EXPECT_TRUE(read_file(split / "soil_state.ftz") == storage);
    for (const char* name : {"soil_qd.sta", "soil_qi.sta", "soil_qb.sta", "soil_qbb.sta", "soil_qg.sta",
                             "soil_sb.sta", "soil_sd.sta", "infex.sta", "snow_storage.sta", "snow_out.sta",
                             "snowtemp.sta", "surftemp.sta"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> second = lines_from_day(split / name, 13);
        EXPECT_EQ(second.size(), 3u + 19u);  // header, title and area line, 19 days
        const std::vector<std::string> one = lines_from_day(whole / name, 13);
        EXPECT_TRUE(one == second) << first_difference(one, second);
    }
    // The routed discharge of the second part, up to the goodness-of-fit
    // block (whose sums cover each run's own days).
    const auto discharge = [](const fs::path& file) { return lines_from_day(file, 13); };
    const std::vector<std::string> routed = discharge(split / "routed_discharge.sta");
    EXPECT_EQ(routed.size(), 3u + 19u);
    EXPECT_TRUE(discharge(whole / "routed_discharge.sta") == routed)
        << first_difference(discharge(whole / "routed_discharge.sta"), routed);
    // The infiltration took part: the second part had excess.
    bool excess = false;
    for (const std::string& line : lines_from_day(split / "infex.sta", 13)) {
        std::istringstream fields(line);
        long date = 0;
        double v = 0;
        if (!(fields >> date) || date < 1000) continue;
        for (int k = 0; k < 3; ++k) fields >> date;
        while (fields >> v)
            if (v > 0) excess = true;
    }
    EXPECT_TRUE(excess);
}

}  // namespace
}  // namespace vandra::test
