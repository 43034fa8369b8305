#include "config/key_text.h"

#include <charconv>
#include <system_error>

namespace vandra::key_text {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::size_t skip_space(std::string_view s, std::size_t pos) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    return pos;
}

// from_chars refuses a leading "+", which scanf accepts.
template <class T, class... Format>
bool convert(std::string_view text, std::size_t& pos, T& value, Format... format) {
    if (pos == std::string_view::npos || pos > text.size()) return false;
    std::size_t p = skip_space(text, pos);
    if (p < text.size() && text[p] == '+') {
        if (p + 1 >= text.size() || text[p + 1] == '+' || text[p + 1] == '-') return false;
        ++p;
    }
    T v{};
    const char* first = text.data() + p;
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), v, format...);
    if (ec != std::errc{} || ptr == first) return false;
    value = v;
    pos = static_cast<std::size_t>(ptr - text.data());
    return true;
}

}  // namespace

std::optional<std::size_t> value_position(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t eq = text.find('=', at + key.size());
    if (eq == std::string_view::npos) return std::string_view::npos;
    return eq + 1;
}

bool next_int(std::string_view text, std::size_t& pos, int& value) { return convert(text, pos, value); }

bool next_double(std::string_view text, std::size_t& pos, double& value) {
    return convert(text, pos, value, std::chars_format::general);
}

bool next_word(std::string_view text, std::size_t& pos, std::string& value) {
    if (pos == std::string_view::npos || pos > text.size()) return false;
    const std::size_t start = skip_space(text, pos);
    std::size_t end = start;
    while (end < text.size() && !is_space(text[end])) ++end;
    if (end == start) return false;
    value.assign(text.substr(start, end - start));
    pos = end;
    return true;
}

}  // namespace vandra::key_text
