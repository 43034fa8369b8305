// A warm start on every bundled example: one run over the example's period
// equals a run over its first half plus a warm start over the second half,
// byte for byte in every statistic file of the second half.  Each run reads
// and writes one folder (initial-state and output directory alike); the
// modules that keep state write their state grids at the end in double
// precision and read them back at the warm start, and the soil model, the
// snow model and the routing carry the rest of their state in the storage
// file.  The control files of the runs are made from the example's own, so
// the test follows the examples as their scripts change them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/control_sections.h"
#include "tests/support/example_runs.h"
#include "tests/support/statistic_files.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

// Where a module's section holds the write codes of its state grids and the
// flag that reads them back (value lines counted from 0, the module switch;
// negative from the end of the section).
struct module_state {
    const char* section;
    std::vector<long> write_codes;
    long read_flag;
};

const module_state module_states[] = {
    // Saturation deficit, drainage zone, interflow storage, inactive soil
    // moisture, inactive field capacity and saturated partition; the flag
    // stands before the name of the storage file, which ends the section.
    {"soil_model", {4, 6, 8, 10, 12, 14}, -2},
    // Snow days, snow age, solid, liquid and total snow storage.
    {"snow_model", {23, 26, 36, 38, 41}, 42},
    // The interception storage.
    {"interception_model", {10}, 13},
    // The firn stack, the glacier mass balance and its reference, and the
    // solid, liquid and total snow on the glacier part; the section has no
    // switch, its first line is the glacier method.
    {"ice_firn", {28, 31, 33, 39, 41, 43}, 23},
};
// The energy balance of the snow surface (methods above 4) also carries the
// pack and surface temperatures.
const std::vector<long> energy_balance_write_codes = {44, 47};
// Standard grids that hold a state.
const char* const state_standard_grids[] = {"soil_storage"};
// Standard grids that the close of the glacier year changes: every run reads
// them and writes them at its end, so that a warm start after a close
// continues with the changed glaciers.
const char* const glacier_standard_grids[] = {"GlacierizedCells", "GlacierCodes"};

bool is_integer(const std::string& value) { return std::regex_match(value, std::regex("-?[0-9]+")); }

chr::sys_days day_at(const control_sections& c, long first_line) {
    const auto value = [&](long k) { return std::stoi(c.first_value("model_time", first_line + k)); };
    return chr::year_month_day{chr::year{value(3)}, chr::month{static_cast<unsigned>(value(2))},
                               chr::day{static_cast<unsigned>(value(1))}};
}

void set_day(control_sections& c, long first_line, chr::sys_days d) {
    const chr::year_month_day ymd{d};
    c.set_first_value("model_time", first_line + 1, std::to_string(static_cast<unsigned>(ymd.day())));
    c.set_first_value("model_time", first_line + 2, std::to_string(static_cast<unsigned>(ymd.month())));
    c.set_first_value("model_time", first_line + 3, std::to_string(static_cast<int>(ymd.year())));
}

// Sets key = value among the key lines of [output_interval], after the last
// of them when the key is not there yet.
void set_output_key(control_sections& c, const std::string& key, const std::string& value) {
    long last_key = -1;
    for (long k = 0; k < static_cast<long>(c.value_count("output_interval")); ++k) {
        std::string& line = c.value_line("output_interval", k);
        if (line.find('=') == std::string::npos) continue;
        if (line.find(key) != std::string::npos) {
            line = key + " = " + value;
            return;
        }
        last_key = k;
    }
    c.insert_after("output_interval", last_key >= 0 ? last_key : static_cast<long>(c.value_count("output_interval")) - 1,
                   key + " = " + value);
}

void set_grid_codes(control_sections& c, const std::string& grid, int read_code) {
    const long count = static_cast<long>(c.value_count("standard_grids"));
    for (long k = 1; k < count; ++k) {
        std::string& line = c.value_line("standard_grids", k);
        if (!std::regex_search(line, std::regex("^\\s*\\S+\\s+" + grid + "\\s"))) continue;
        line = std::regex_replace(line, std::regex("readcode\\s*=\\s*-?\\d+"), "readcode = " + std::to_string(read_code));
        if (line.find("writecode") == std::string::npos)
            line = std::regex_replace(line, std::regex("(readcode = -?\\d+)"), "$1 writecode = 3");
        else
            line = std::regex_replace(line, std::regex("writecode\\s*=\\s*-?\\d+"), "writecode = 3");
    }
}

// The example's control file over first..last; warm: the state of an
// earlier run is read from the folder.
std::string control_for(const std::string& example, chr::sys_days first, chr::sys_days last, bool warm) {
    control_sections c(example);
    set_day(c, 0, first);
    set_day(c, 4, last);
    set_output_key(c, "DefaultOutputDirectory", "./");
    set_output_key(c, "InitialStateDirectory", "./");
    set_output_key(c, "WriteAsciiGrids", "0");
    set_output_key(c, "WriteDoubleGrids", "1");
    for (const char* grid : state_standard_grids) set_grid_codes(c, grid, warm ? 1 : 0);
    for (const char* grid : glacier_standard_grids) set_grid_codes(c, grid, 1);
    for (const module_state& m : module_states) {
        if (!c.switched_on(m.section)) continue;
        std::vector<long> codes = m.write_codes;
        if (std::string(m.section) == "snow_model" && std::stoi(c.first_value(m.section, 2)) > 4)
            codes.insert(codes.end(), energy_balance_write_codes.begin(), energy_balance_write_codes.end());
        // A write code follows the name of its grid; a layout that moved
        // would otherwise edit other lines without notice.
        for (long k : codes) {
            EXPECT_TRUE(is_integer(c.first_value(m.section, k)) && !is_integer(c.first_value(m.section, k - 1)))
                << "[" << m.section << "] value line " << k << ": " << c.value_line(m.section, k);
            c.set_first_value(m.section, k, "3");
        }
        EXPECT_TRUE(is_integer(c.first_value(m.section, m.read_flag)))
            << "[" << m.section << "] value line " << m.read_flag << ": " << c.value_line(m.section, m.read_flag);
        c.set_first_value(m.section, m.read_flag, warm ? "1" : "0");
    }
    return c.text();
}

// The example over its whole period against its run up to the day before
// `middle` and a warm start from `middle` on.
void expect_warm_start_continues(const fs::path& control, chr::sys_days middle) {
    const std::string example = read_file(control);
    const control_sections c(example);
    const chr::sys_days start = day_at(c, 0), end = day_at(c, 4);
    ASSERT_LT(start, middle);
    ASSERT_LE(middle, end);

    temp_dir whole, split;
    copy_example_inputs(control.parent_path(), whole.path());
    copy_example_inputs(control.parent_path(), split.path());
    whole.write("run.cntrl", control_for(example, start, end, false));
    ASSERT_EQ(run_program(VANDRA_EXECUTABLE, whole.path(), "run.cntrl", 2), 0) << read_file(whole / "console.txt");
    split.write("run.cntrl", control_for(example, start, middle - chr::days{1}, false));
    ASSERT_EQ(run_program(VANDRA_EXECUTABLE, split.path(), "run.cntrl", 2), 0) << read_file(split / "console.txt");
    split.write("run.cntrl", control_for(example, middle, end, true));
    ASSERT_EQ(run_program(VANDRA_EXECUTABLE, split.path(), "run.cntrl", 2), 0) << read_file(split / "console.txt");

    const chr::year_month_day m{middle};
    const calendar_day from{static_cast<int>(m.year()), static_cast<int>(static_cast<unsigned>(m.month())),
                            static_cast<int>(static_cast<unsigned>(m.day()))};
    int compared = 0;
    for (const auto& f : fs::directory_iterator(split.path())) {
        if (!is_statistic_file(f.path())) continue;
        const std::string name = f.path().filename().string();
        SCOPED_TRACE(name);
        const std::vector<std::string> second = statistic_lines_from(f.path(), from);
        const std::vector<std::string> one = statistic_lines_from(whole / name, from);
        // Step lines start with the year; header and title lines do not.
        const auto steps = std::count_if(second.begin(), second.end(), [](const std::string& line) {
            return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
        });
        ASSERT_GT(steps, 0) << "no step of the second half";
        EXPECT_TRUE(one == second) << first_difference(one, second);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

class ExampleWarmStart : public ::testing::TestWithParam<fs::path> {};

TEST_P(ExampleWarmStart, SecondHalfContinuesTheWholeRun) {
    const fs::path control = GetParam();
    const control_sections c(read_file(control));
    const chr::sys_days start = day_at(c, 0), end = day_at(c, 4);
    ASSERT_LT(start, end) << "the example's period is shorter than two days";
    chr::sys_days middle = start + (end - start + chr::days{1}) / 2;
    // The radiation correction recomputes in the first step of a run and
    // then in every n-th: the second half starts on such a step.
    if (c.switched_on("radiation_correction")) {
        const long recompute = std::max(1, std::stoi(c.first_value("radiation_correction", 10)));
        const long steps_a_day = std::max(1, 1440 / std::stoi(c.first_value("radiation_correction", 1)));
        while (middle > start + chr::days{1} && (middle - start).count() * steps_a_day % recompute != 0)
            middle -= chr::days{1};
    }
    expect_warm_start_continues(control, middle);
}

// Dynamic glaciers change their cells at the close of the glacier year; a
// warm start on the next day continues with the changed glaciers.
TEST(ExampleWarmStartAfterGlacierYear, ContinuesWithTheChangedGlaciers) {
    const fs::path control = fs::path(VANDRA_SOURCE_DIR) / "examples" / "glacier" / "glacier.cntrl";
    const control_sections c(read_file(control));
    ASSERT_GE(std::stoi(c.first_value("ice_firn", 0)), 11) << "the glacier example has no dynamic glaciers";
    ASSERT_FALSE(c.switched_on("radiation_correction") && std::stoi(c.first_value("radiation_correction", 10)) > 1)
        << "the radiation correction would not recompute on the day after the close";
    // GMBEvalDay and GMBEvalMonth stand on one line.
    std::istringstream close_line(c.value_line("ice_firn", 25));
    unsigned day = 0, month = 0;
    ASSERT_TRUE(close_line >> day >> month) << c.value_line("ice_firn", 25);
    const chr::year_month_day first{day_at(c, 0)};
    const chr::sys_days after_close =
        chr::sys_days{chr::year_month_day{first.year(), chr::month{month}, chr::day{day}}} + chr::days{1};
    ASSERT_LT(after_close, day_at(c, 4)) << "the example's period ends before the close of its glacier year";
    expect_warm_start_continues(control, after_close);
}

std::string example_name(const ::testing::TestParamInfo<fs::path>& info) {
    return info.param.parent_path().filename().string();
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleWarmStart,
                         ::testing::ValuesIn(example_control_files(VANDRA_SOURCE_DIR)), example_name);

}  // namespace
}  // namespace vandra::test
