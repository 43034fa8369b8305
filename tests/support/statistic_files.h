#pragma once
// Statistic files as the program writes them: a header line of the columns
// YY MM DD HH and the zones, title lines, one line per step and, in routing
// statistics, a goodness-of-fit block after a line of dashes.

#include <filesystem>
#include <string>
#include <vector>

namespace vandra::test {

struct calendar_day {
    int year = 0, month = 0, day = 0;
};

// The file starts with the header of a statistic file.
bool is_statistic_file(const std::filesystem::path& file);

// The header and title lines and the step lines from `first` on; the
// goodness-of-fit block is left out (its sums cover the run's own steps).
std::vector<std::string> statistic_lines_from(const std::filesystem::path& file, calendar_day first);

// The first line where the two differ, with both versions; empty when equal.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace vandra::test
