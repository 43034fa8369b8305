#pragma once
// Reading back the Diag files the tests make: one record per <line .../>.

#include <ostream>
#include <string>
#include <vector>

namespace vandra::test {

struct diag_line {
    int level = -1;
    std::string description;  // as written, escapes not undone
    bool operator==(const diag_line&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const diag_line& d) {
    return os << "{" << d.level << ", \"" << d.description << "\"}";
}

// Every <line> of the file, the start and the finished line included.
inline std::vector<diag_line> diag_lines(const std::string& xml) {
    static const std::string head = "\t<line level=\"";
    static const std::string mid = "\" description= \"";
    static const std::string tail = "\"/>";
    std::vector<diag_line> out;
    std::size_t pos = 0;
    while (pos < xml.size()) {
        std::size_t eol = xml.find('\n', pos);
        if (eol == std::string::npos) eol = xml.size();
        const std::string line = xml.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.rfind(head, 0) != 0) continue;
        const std::size_t m = line.find(mid);
        diag_line d;
        if (m == std::string::npos || line.size() < m + mid.size() + tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
            d.description = "<malformed> " + line;
        } else {
            d.level = std::stoi(line.substr(head.size(), m - head.size()));
            d.description = line.substr(m + mid.size(), line.size() - tail.size() - m - mid.size());
        }
        out.push_back(d);
    }
    return out;
}

// The entries of a closed file: every line but the start and the finished line.
inline std::vector<diag_line> diag_entries(const std::string& xml) {
    std::vector<diag_line> all = diag_lines(xml);
    if (!all.empty() && all.front().description.rfind("Vandra start at ", 0) == 0) all.erase(all.begin());
    if (!all.empty() && all.back().description.rfind("Vandra finished at ", 0) == 0) all.pop_back();
    return all;
}

}  // namespace vandra::test
