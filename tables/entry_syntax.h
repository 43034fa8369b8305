#pragma once
// Syntax of the entries of the parameter tables: items "key = value;" inside
// an entry text, and the parsers that turn a value text into numbers.
//
// A key matches only as a whole word followed by optional blanks and "=":
// "ksat" never matches inside "ksat_strovel".  Its value text runs from that
// "=" to the next ";" (without one, to the block's "}" or the end of the
// entry text); line ends inside it count as blanks.  None of the parsers writes a message: a mandatory key that
// is missing, or a value that cannot be read, throws entry_unreadable, which
// the table reader turns into its FATAL message for the whole entry.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vandra {

// An entry (or one of its values) that cannot be read.
class entry_unreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class key_occurrence { first, last };

// Blanks inside values: blank, tab and the line ends.
inline constexpr std::string_view value_blanks = " \t\r\n\v\f";
// Separators of the day lists and of the horizon layer counts.
inline constexpr std::string_view list_separators = " \t\r\n\v\f;,";

// The part of an entry the keys are searched in: from the first "{" on
// (empty when there is none).
std::string_view text_from_brace(std::string_view entry_text);

// Position of the key's first (or last) whole occurrence, npos when absent.
std::size_t find_key(std::string_view text, std::string_view key, key_occurrence which = key_occurrence::first);
bool has_key(std::string_view text, std::string_view key);

// The value text of a key, or nothing when the key is absent.
std::optional<std::string_view> find_value_text(std::string_view text, std::string_view key,
                                                key_occurrence which = key_occurrence::first);
// The same for a mandatory key: entry_unreadable when absent.
std::string_view value_text(std::string_view text, std::string_view key,
                            key_occurrence which = key_occurrence::first);

// Reads the number at the start of `cursor` (leading blanks skipped) and moves
// the cursor behind it.  Nothing (cursor unchanged) when no number starts
// there; entry_unreadable for a number outside the range of a double.
std::optional<double> parse_number(std::string_view& cursor);
// The same for a decimal integer; a fractional part stays in the cursor.
// entry_unreadable for a value outside the range of a 32-bit integer.
std::optional<int> parse_integer(std::string_view& cursor);

// One number of a mandatory key; a value text without a number gives 0.
double readEntryValue(std::string_view text, std::string_view key);
// One decimal integer of a mandatory key ("120.5" gives 120; no number gives 0).
int readEntryInteger(std::string_view text, std::string_view key);
// Optional forms: the default when the key is absent.
double readEntryValue(std::string_view text, std::string_view key, double default_value);
int readEntryInteger(std::string_view text, std::string_view key, int default_value);

// n numbers separated by blanks into elements 1..n, element 0 = element n.
// Fewer than n numbers, or n < 1, is entry_unreadable; numbers beyond the
// n-th are ignored.
std::vector<double> readEntryList(std::string_view text, std::string_view key, int n);

// A day list: pieces separated by blanks, tabs, ";" or ","; elements 1..k hold
// their integer values, element 0 = element k - 366.  An empty list or a
// piece that does not begin with an integer is entry_unreadable.
std::vector<int> readDayList(std::string_view text, std::string_view key);

// The wrap element of a day list: the last day counted from the year before
// (day - 366); entry_unreadable for a day so far below zero that it has none.
int day_of_year_before(int last_day);

// The seven fractions of "GrainSizeDist": sand, silt, clay, stones1..stones4.
std::array<double, 7> readGrainSizeDist(std::string_view text);

// A list of integers separated by "," or ";": element 0 = count, elements
// 1..count the integers; pieces that do not begin with an integer are left
// out.  No integer at all is entry_unreadable.
std::vector<int> readIntList(std::string_view text, std::string_view key);

// The first two words of an entry text: the code (a decimal integer) and the
// name.  entry_unreadable when either is missing or the code is no integer.
struct entry_head {
    int code = 0;
    std::string name;
};
entry_head read_entry_head(std::string_view entry_text);

// The values of an old one-line entry, word by word.  A number must fill its
// whole word; a word that is no number, or the end of the line where a value
// is due, is entry_unreadable.
class positional_values {
public:
    explicit positional_values(std::string_view line);
    int next_integer();
    double next_number();
    std::string next_word();

private:
    const std::string& take();
    std::vector<std::string> words_;
    std::size_t next_ = 0;
};

}  // namespace vandra
