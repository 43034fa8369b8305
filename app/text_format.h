#pragma once
// printf-formatted text into a std::string of the right length, for the file
// names, keys and output lines whose layout is given as a printf format.

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <string>
#include <system_error>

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

// Appends v as printf's "%.*f" with precision prints it, or with
// general_digits > 0 as "%.<general_digits>g" does: the same characters
// (std::to_chars is exact in that form), at a fraction of printf's cost,
// which matters for the statistic files' lines of every step.
inline void append_fixed(std::string& out, double v, int precision) {
    char text[128];
    if (precision >= 0) {
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, precision);
        if (r.ec == std::errc{}) {
            out.append(text, r.ptr);
            return;
        }
    }
    // Too long for the buffer (or printf's own default for a negative precision).
    append_printed(out, "%.*f", precision, v);
}

inline void append_general(std::string& out, double v, int digits) {
    char text[128];
    if (digits > 0) {
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, digits);
        if (r.ec == std::errc{}) {
            out.append(text, r.ptr);
            return;
        }
    }
    append_printed(out, "%.*g", digits, v);
}

// The values printed with format.
template <class... V>
std::string printed(const char* format, V... values) {
    std::string text;
    append_printed(text, format, values...);
    return text;
}

}  // namespace vandra
