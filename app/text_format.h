#pragma once
// printf-formatted text into a std::string of the right length, for the file
// names, keys and output lines whose layout is given as a printf format.

#include <cstddef>
#include <cstdio>
#include <string>

namespace vandra {

// Appends the values printed with format to the end of out; a format that
// prints nothing (or fails) leaves out unchanged.
template <class... V>
void append_printed(std::string& out, const char* format, V... values) {
    const int n = std::snprintf(nullptr, 0, format, values...);
    if (n <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, values...);
    out.resize(at + static_cast<std::size_t>(n));
}

// The values printed with format.
template <class... V>
std::string printed(const char* format, V... values) {
    std::string text;
    append_printed(text, format, values...);
    return text;
}

}  // namespace vandra
