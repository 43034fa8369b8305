#pragma once
// The keywords of a routing description ("TG", "OL", "SUMTRIB", "ZL", "AL",
// "SP") are whole tokens: the keyword alone or followed by digits only
// ("OL3", "TG1"), standing at the start of the text or after a delimiter and
// followed by the end of the text or a delimiter.  A keyword inside a longer
// word ("SP1_out.txt", "ALPHA") is no keyword.  Delimiters are white space
// and the characters ( ) = , ; &.

#include <cstddef>
#include <string_view>

namespace vandra {

inline constexpr std::size_t no_keyword = std::string_view::npos;

// Position of the first keyword token in text at or after from, or no_keyword.
std::size_t find_keyword(std::string_view text, std::string_view keyword, std::size_t from = 0);
// Number of keyword tokens in text.
int count_keyword(std::string_view text, std::string_view keyword);
// Whether text holds any of the six keywords.
bool has_any_keyword(std::string_view text);

// Occurrences of pattern in text; after each hit the search goes on one
// character further, so overlapping hits count.
int count_occurrences(std::string_view text, std::string_view pattern);

}  // namespace vandra
