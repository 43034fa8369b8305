/*
 * Reads statistic files back as text and compares them line by line, so that two runs can be
 * matched from a common day on.
 */
#include "tests/support/statistic_files.h"

#include <algorithm>
#include <sstream>
#include <tuple>

#include "tests/support/temp_dir.h"

namespace vandra::test {

bool is_statistic_file(const std::filesystem::path& file) {
    if (!std::filesystem::is_regular_file(file)) return false;
    return read_file(file).rfind("YY\tMM\tDD\tHH", 0) == 0;
}

std::vector<std::string> statistic_lines_from(const std::filesystem::path& file, calendar_day first) {
    std::istringstream in(read_file(file));
    std::vector<std::string> out;
    bool steps = false;
    for (std::string line; std::getline(in, line);) {
        // The area line of the header starts with dashes too.
        if (steps && line.rfind("--", 0) == 0) break;
        std::istringstream fields(line);
        calendar_day d;
        // Only a line that opens with three integers, the first above 1000, counts as a step.
        // Steps before `first` are dropped but still set the flag, so the dashes end the reading
        // even if no step was kept: with `first` 2000-1-3, the line of 2000 1 2 is skipped.
        if (fields >> d.year >> d.month >> d.day && d.year > 1000) {
            steps = true;
            if (std::tie(d.year, d.month, d.day) < std::tie(first.year, first.month, first.day)) continue;
        }
        out.push_back(line);
    }
    return out;
}

std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
        if (x != y) return "line " + std::to_string(i + 1) + ":\n" + x.substr(0, 300) + "\n" + y.substr(0, 300);
    }
    return "";
}

}  // namespace vandra::test
