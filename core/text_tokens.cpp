#include "core/text_tokens.h"

namespace vandra {

namespace {

constexpr char quote = '"';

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

}  // namespace vandra
