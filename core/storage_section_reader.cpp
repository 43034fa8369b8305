/*
 * Loads a whole file into memory with open, then hands out its lines from a moving position.
 * find_header rewinds and leaves the position just behind the header, next_line and
 * next_filled_line go on from there, and leading_numbers splits a line without touching the
 * reader's state.
 */
#include "core/storage_section_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>

namespace vandra {

namespace {

std::string_view trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

bool storage_section_reader::open(const std::filesystem::path& p) {
    path_ = p;
    text_.clear();
    position_ = 0;
    line_number_ = 0;
    errno = 0;
    std::ifstream in(p, std::ios::binary);
    if (!in.is_open()) {
        open_error_ = errno;
        return false;
    }
    // A folder opens like a file; reading it (or a failing disk) throws.
    try {
        text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // errno can still be 0 after the throw; EIO then keeps open_error() from reporting
        // success.
        open_error_ = errno != 0 ? errno : EIO;
        text_.clear();
        return false;
    }
    if (in.bad()) {
        open_error_ = errno;
        return false;
    }
    open_error_ = 0;
    return true;
}

bool storage_section_reader::next_line(std::string& line) {
    if (position_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', position_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    line.assign(text_, position_, stop - position_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without a line feed is still returned, and a line feed at the very end adds no
    // empty line after it.
    position_ = end == std::string::npos ? text_.size() : end + 1;
    ++line_number_;
    return true;
}

bool storage_section_reader::next_filled_line(std::string& line) {
    while (next_line(line))
        if (!trimmed(line).empty()) return true;
    return false;
}

// Searches from the top on each call, so sections can be looked up in any order; without a match
// the position stays at the end.
bool storage_section_reader::find_header(std::string_view header) {
    position_ = 0;
    line_number_ = 0;
    std::string line;
    while (next_line(line))
        if (trimmed(line) == header) return true;
    return false;
}

std::vector<double> storage_section_reader::leading_numbers(std::string_view line, std::size_t count) {
    std::vector<double> values;
    std::size_t i = 0;
    while (values.size() < count) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // strtod needs a terminating zero, which a string_view does not promise.
        const std::string token(line.substr(i, j - i));
        char* end = nullptr;
        const double v = std::strtod(token.c_str(), &end);
        // The whole token must be used up: "0.5 12 3x 7" with count 4 gives 0.5 and 12. A number
        // too large for a double becomes infinite and ends the list too.
        if (end != token.c_str() + token.size() || !std::isfinite(v)) break;
        values.push_back(v);
        i = j;
    }
    return values;
}

}  // namespace vandra
