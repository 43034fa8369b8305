/*
 * Splits a control file into lines, lets callers look up and change them by section and value
 * index, and joins them again. Value lookups go through value_lines, which scans lines_ afresh on
 * each call, so indices stay right after edits. References from value_line point into lines_, so
 * insert_after can invalidate them.
 */
#include "tests/support/control_sections.h"

#include <sstream>
#include <stdexcept>

namespace vandra::test {
namespace {

bool is_header(const std::string& line) { return !line.empty() && line[0] == '['; }

bool is_value(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first != std::string::npos && line[first] != '#';
}

}  // namespace

control_sections::control_sections(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
}

std::string control_sections::text() const {
    std::string out;
    for (const std::string& line : lines_) out += line + "\n";
    return out;
}

// The closing bracket is part of the match: [snow] does not find [snow_model], but text after the
// bracket is allowed. If a header occurs twice, the first section counts.
std::vector<std::size_t> control_sections::value_lines(const std::string& section) const {
    const std::string header = "[" + section + "]";
    std::vector<std::size_t> out;
    std::size_t k = 0;
    while (k < lines_.size() && lines_[k].compare(0, header.size(), header) != 0) ++k;
    if (k == lines_.size()) throw std::out_of_range("no section " + header);
    for (++k; k < lines_.size() && !is_header(lines_[k]); ++k)
        if (is_value(lines_[k])) out.push_back(k);
    return out;
}

bool control_sections::has(const std::string& section) const {
    const std::string header = "[" + section + "]";
    for (const std::string& line : lines_)
        if (line.compare(0, header.size(), header) == 0) return true;
    return false;
}

bool control_sections::switched_on(const std::string& section) const {
    // Both checks must come first: value_count throws on a missing section, first_value on one
    // without value lines.
    if (!has(section) || value_count(section) == 0) return false;
    return std::stod(first_value(section, 0)) > 0;
}

std::size_t control_sections::value_count(const std::string& section) const { return value_lines(section).size(); }

std::size_t control_sections::line_number(const std::string& section, long index) const {
    const std::vector<std::size_t> v = value_lines(section);
    // With 4 value lines, index -1 gives 3, the last; -5 gives -1 and throws, as does 4.
    const long at = index < 0 ? static_cast<long>(v.size()) + index : index;
    if (at < 0 || at >= static_cast<long>(v.size()))
        throw std::out_of_range("[" + section + "] has no value line " + std::to_string(index));
    return v[static_cast<std::size_t>(at)];
}

std::string& control_sections::value_line(const std::string& section, long index) {
    return lines_[line_number(section, index)];
}

const std::string& control_sections::value_line(const std::string& section, long index) const {
    return lines_[line_number(section, index)];
}

std::string control_sections::first_value(const std::string& section, long index) const {
    std::istringstream in(value_line(section, index));
    std::string value;
    in >> value;
    return value;
}

void control_sections::set_first_value(const std::string& section, long index, const std::string& value) {
    std::string& line = value_line(section, index);
    const std::size_t begin = line.find_first_not_of(" \t");
    const std::size_t end = line.find_first_of(" \t\r", begin);
    // The kept rest starts with its own separator, so the gap grows by two spaces; blanks before
    // the old value are dropped.
    line = value + (end == std::string::npos ? std::string() : "  " + line.substr(end));
}

// Index -1 puts the line ahead of blank or comment lines that end the section; a section without
// value lines throws.
void control_sections::insert_after(const std::string& section, long index, const std::string& line) {
    lines_.insert(lines_.begin() + static_cast<long>(line_number(section, index)) + 1, line);
}

}  // namespace vandra::test
