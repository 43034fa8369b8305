#pragma once
// Words of one line of a meteorological input file, taken in order: blanks,
// tabs and the other white space of scanf separate them.  A word counts as
// a number only when the whole word converts.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vandra {

class record_fields {
public:
    explicit record_fields(std::string_view line) : line_(line) {}

    // The next word; empty at the end of the line.
    std::string_view word();
    // Skips n words; false when the line ends first.
    bool skip(std::int64_t n);
    enum class number_result { ok, end_of_line, not_a_number };
    number_result integer(std::int64_t& value);
    number_result real(double& value);
    // True when only white space is left.
    bool at_end() const;
    // Position of the next unread character.
    std::size_t position() const { return pos_; }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

// Whole-word conversions.
bool whole_integer(std::string_view word, std::int64_t& value);
bool whole_real(std::string_view word, double& value);

}  // namespace vandra
