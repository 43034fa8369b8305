#pragma once
// Small text helpers shared by the table readers, the configuration and the
// output names: a tokenizer that keeps quoted words whole, two helpers on
// positions inside a text, and reading items the way fscanf reads them.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace vandra {

// Appends the words of text, separated by any of the delimiter characters, to
// words and returns the size of the list.  A word starting with a double
// quotation mark (when that mark is no delimiter) runs to the next mark not
// escaped by a single backslash, both marks included; without a closing mark
// it runs to the end of the text.  Runs of delimiters give no empty words;
// with keep_trailing_empty a text ending in a delimiter adds one empty word.
std::size_t split_line(std::string_view text, std::string_view delimiters, std::vector<std::string>& words,
                       bool keep_trailing_empty);

// Position of the first occurrence of pattern in text; 0 when there is none,
// which a pattern at the very start also gives.
std::size_t find_offset(std::string_view text, std::string_view pattern);

// Keeps the characters start..start+length of text (length + 1 characters),
// as far as the text has them.  A negative start or length leaves the text
// unchanged; a start at or past the end leaves it empty.
void cut_text(std::string& text, std::int64_t start, std::int64_t length);

// The UTF-8 byte-order mark some editors write before a text; it is no part
// of the text.
inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";
// Moves a stream standing at the start of its file behind such a mark, if
// one is there; otherwise it stays at the start.  Returns the position of
// the text's first character.
std::streamoff skip_byte_order_mark(std::istream& in);

// What fscanf counts as white space in the C locale (CR included).
bool is_scanf_space(char c);
// The first position from pos on that holds no such white space.
std::size_t skip_scanf_space(std::string_view text, std::size_t pos);
// The characters from pos up to the next white space.
std::string_view scanf_word(std::string_view text, std::size_t pos);

// Each reads the longest valid prefix of text (which starts at a non-space
// character) as scanf would, a leading "+" included, and returns the
// characters used; 0, with value unchanged, when nothing can be converted or
// the value is out of range.
std::size_t scan_number(std::string_view text, int& value);
std::size_t scan_number(std::string_view text, long& value);
std::size_t scan_number(std::string_view text, long long& value);
std::size_t scan_number(std::string_view text, double& value);

}  // namespace vandra
