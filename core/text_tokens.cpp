#include "core/text_tokens.h"

#include <charconv>
#include <system_error>

namespace vandra {

namespace {

constexpr char quote = '"';

template <class I>
std::size_t scan_integer(std::string_view s, I& target) {
    std::size_t skip = 0;
    if (!s.empty() && s[0] == '+') skip = 1;
    if (skip == 1 && (s.size() < 2 || s[1] < '0' || s[1] > '9')) return 0;
    I v{};
    const char* first = s.data() + skip;
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc{} || ptr == first) return 0;
    target = v;
    return static_cast<std::size_t>(ptr - s.data());
}

// Position just past the closing mark of the quoted word that opens at
// `open`, or npos when the word is not closed.  A mark after a single
// backslash is part of the word; after a doubled backslash it closes it.
std::size_t quoted_word_end(std::string_view text, std::size_t open) {
    for (std::size_t q = open + 1; q < text.size(); ++q) {
        if (text[q] != quote) continue;
        // q - 1 > open here when it holds a backslash, so q - 2 is never before the word.
        const bool escaped = text[q - 1] == '\\' && text[q - 2] != '\\';
        if (!escaped) return q + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t split_line(std::string_view text, std::string_view delimiters, std::vector<std::string>& words,
                       bool keep_trailing_empty) {
    const auto npos = std::string_view::npos;
    const bool quotes_are_words = delimiters.find(quote) == npos;

    std::size_t pos = text.find_first_not_of(delimiters);
    // A text of delimiters only still yields its (empty) field when asked to keep one.
    if (pos == npos && keep_trailing_empty) pos = text.find_first_of(delimiters);

    while (pos != npos && pos < text.size()) {
        std::size_t end;
        if (quotes_are_words && text[pos] == quote) {
            end = quoted_word_end(text, pos);
            if (end == npos) {
                words.emplace_back(text.substr(pos));
                break;
            }
        } else {
            end = text.find_first_of(delimiters, pos);
            if (end == npos) end = text.size();
        }
        words.emplace_back(text.substr(pos, end - pos));
        pos = text.find_first_not_of(delimiters, end);
    }

    if (keep_trailing_empty && !text.empty() && delimiters.find(text.back()) != npos) words.emplace_back();
    return words.size();
}

std::size_t find_offset(std::string_view text, std::string_view pattern) {
    const std::size_t p = text.find(pattern);
    return p == std::string_view::npos ? 0 : p;
}

void cut_text(std::string& text, std::int64_t start, std::int64_t length) {
    if (start < 0 || length < 0) return;
    const auto size = static_cast<std::int64_t>(text.size());
    if (start >= size) {
        text.clear();
        return;
    }
    const std::int64_t available = size - start;
    const std::int64_t take = length >= available ? available : length + 1;
    text = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(take));
}

std::streamoff skip_byte_order_mark(std::istream& in) {
    std::string head(utf8_byte_order_mark.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (in.gcount() == static_cast<std::streamsize>(head.size()) && head == utf8_byte_order_mark)
        return static_cast<std::streamoff>(head.size());
    in.clear();
    in.seekg(0);
    return 0;
}

bool is_scanf_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t skip_scanf_space(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_scanf_space(text[pos])) ++pos;
    return pos;
}

std::string_view scanf_word(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && !is_scanf_space(text[end])) ++end;
    return text.substr(pos, end - pos);
}

std::size_t scan_number(std::string_view text, int& value) { return scan_integer(text, value); }
std::size_t scan_number(std::string_view text, long& value) { return scan_integer(text, value); }
std::size_t scan_number(std::string_view text, long long& value) { return scan_integer(text, value); }

// from_chars refuses the leading "+" that scanf accepts; a sign after it is none.
std::size_t scan_number(std::string_view text, double& value) {
    std::size_t skip = 0;
    if (!text.empty() && text[0] == '+') skip = 1;
    if (skip == 1 && (text.size() < 2 || text[1] == '-' || text[1] == '+')) return 0;
    double v{};
    const char* first = text.data() + skip;
    auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc{} || ptr == first) return 0;
    value = v;
    return static_cast<std::size_t>(ptr - text.data());
}

}  // namespace vandra
