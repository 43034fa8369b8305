#pragma once
// Values of "key = value" settings found inside a line of free text, as the
// standard-grid lines and the key lines of "[output_interval]" carry them.
// A key is found as a plain substring (first occurrence, case matters); its
// value starts after the first "=" behind it.  Items are read like fscanf
// reads them: leading white space skipped, a number is the longest numeric
// prefix of the next item, a word runs to the next white space.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vandra::key_text {

// Where the value of `key` starts in `text`: nothing when the key is absent,
// std::string_view::npos when no "=" follows it.
std::optional<std::size_t> value_position(std::string_view text, std::string_view key);

// Each reads the next item from pos on and moves pos behind what it used;
// false (pos unchanged) when the item is missing or does not convert.
bool next_int(std::string_view text, std::size_t& pos, int& value);
bool next_double(std::string_view text, std::size_t& pos, double& value);
bool next_word(std::string_view text, std::size_t& pos, std::string& value);

}  // namespace vandra::key_text
