#pragma once
// The text of one superposition block of "[RegionalSuperposition]":
//
//   name {
//     entityinputgrid = grid; regions = 1 2 3; weights = 0.5 1 0;
//     ...
//     outputgrid = file; writecode = 0; outputtable = file; statcode = 0;
//   }
//
// A key counts as a whole word followed (after blanks, tabs or line ends) by
// "="; its value is the text from there to the next ";".  Each input's
// "regions" and "weights" are the first ones after its "entityinputgrid" and
// before the next one; the output keys are looked for after the last input.  Lists are separated by
// blanks, tabs, commas or line ends.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandra {

struct superposition_input {
    std::string grid;
    std::optional<std::vector<std::string>> regions;  // the words of the list; none without the key
    std::optional<std::vector<std::string>> weights;
};

struct superposition_block {
    std::string name;
    std::vector<superposition_input> inputs;
    // First word of each output value; none without the key.
    std::optional<std::string> output_grid, write_code, output_table, statistic_code;
};

// Position of the first occurrence of key at or after `from` as a key (a
// whole word with "=" next); npos when none.
std::size_t find_block_key(std::string_view text, std::string_view key, std::size_t from);
// The value of the key found at `at`: from after its "=" to the next ";";
// none without a ";".
std::optional<std::string_view> block_value(std::string_view text, std::string_view key, std::size_t at);
// The words of a list.
std::vector<std::string> list_words(std::string_view text);

superposition_block parse_superposition_block(std::string_view text);

}  // namespace vandra
