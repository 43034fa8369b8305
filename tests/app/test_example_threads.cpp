// Every bundled example, as it is, on one and on eight threads: the runs
// write the same files with the same bytes (result grids, statistic files,
// the storage file, the tables of the routing, the log), and the same
// diagnostics and console output apart from the clock times in them.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/example_runs.h"
#include "tests/support/statistic_files.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

// The files of a run folder, relative to it.
std::set<fs::path> files_in(const fs::path& folder) {
    std::set<fs::path> out;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file()) out.insert(fs::relative(f.path(), folder));
    return out;
}

// The lines of a text with its clock times and the name of its run folder
// (messages about files give their full paths) blanked out.
std::vector<std::string> without_clock_times(const std::string& text, const fs::path& folder) {
    static const std::regex clock("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}");
    const std::string run = folder.string();
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        for (std::size_t at = line.find(run); at != std::string::npos; at = line.find(run, at))
            line.replace(at, run.size(), "(run)");
        out.push_back(std::regex_replace(line, clock, "(time)"));
    }
    return out;
}

class ExampleThreads : public ::testing::TestWithParam<fs::path> {};

TEST_P(ExampleThreads, OneAndEightThreadsWriteTheSameBytes) {
    const fs::path control = GetParam();
    temp_dir one, eight;
    for (const temp_dir* d : {&one, &eight}) copy_example_inputs(control.parent_path(), d->path());
    const std::string name = control.filename().string();
    ASSERT_EQ(run_program(VANDRA_EXECUTABLE, one.path(), name, 1), 0) << read_file(one / "console.txt");
    ASSERT_EQ(run_program(VANDRA_EXECUTABLE, eight.path(), name, 8), 0) << read_file(eight / "console.txt");

    const std::set<fs::path> files = files_in(one.path());
    ASSERT_EQ(files, files_in(eight.path()));
    int statistics = 0;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        const std::string a = read_file(one.path() / f), b = read_file(eight.path() / f);
        if (f == "Vandra_Diag.xml" || f == "console.txt")
            EXPECT_EQ(first_difference(without_clock_times(a, one.path()), without_clock_times(b, eight.path())), "");
        else
            EXPECT_TRUE(a == b) << "the files differ";
        if (is_statistic_file(one.path() / f)) ++statistics;
    }
    EXPECT_GT(statistics, 0) << "the run wrote no statistic file";
}

std::string example_name(const ::testing::TestParamInfo<fs::path>& info) {
    return info.param.parent_path().filename().string();
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleThreads, ::testing::ValuesIn(example_control_files(VANDRA_SOURCE_DIR)),
                         example_name);

}  // namespace
}  // namespace vandra::test
