/*
 * Finds routing keywords as whole tokens. find_keyword takes plain substring hits and lets
 * is_token_at judge the characters around them; count_keyword and has_any_keyword build on it,
 * while count_occurrences ignores token borders.
 */
#include "routing/description_keywords.h"

#include <cctype>

namespace vandra {

namespace {

bool is_delimiter(char c) {
    switch (c) {
        case '(': case ')': case '=': case ',': case ';': case '&':
            return true;
        default:
            return std::isspace(static_cast<unsigned char>(c)) != 0;
    }
}

bool is_token_at(std::string_view text, std::string_view keyword, std::size_t at) {
    if (at > 0 && !is_delimiter(text[at - 1])) return false;
    // Digits after the keyword belong to the token, so "OL12" counts for "OL" but "OL3x" does not.
    std::size_t p = at + keyword.size();
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
    return p == text.size() || is_delimiter(text[p]);
}

}  // namespace

std::size_t find_keyword(std::string_view text, std::string_view keyword, std::size_t from) {
    if (keyword.empty()) return no_keyword;
    // A rejected hit does not end the search: in "SP1_out.txt SP2" the hit at 0 fails on the
    // underscore and the one at 12 is returned.
    for (std::size_t at = text.find(keyword, from); at != std::string_view::npos; at = text.find(keyword, at + 1))
        if (is_token_at(text, keyword, at)) return at;
    return no_keyword;
}

int count_keyword(std::string_view text, std::string_view keyword) {
    int n = 0;
    for (std::size_t at = find_keyword(text, keyword); at != no_keyword; at = find_keyword(text, keyword, at + 1)) ++n;
    return n;
}

bool has_any_keyword(std::string_view text) {
    for (std::string_view k : {"TG", "OL", "SUMTRIB", "ZL", "AL", "SP"})
        if (find_keyword(text, k) != no_keyword) return true;
    return false;
}

int count_occurrences(std::string_view text, std::string_view pattern) {
    // An empty pattern would match at every position.
    if (pattern.empty()) return 0;
    int n = 0;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1)) ++n;
    return n;
}

}  // namespace vandra
