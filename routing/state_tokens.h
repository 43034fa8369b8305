#pragma once
// Numbers of the routing's section of the storage file, read across lines:
// a delay line may break its values over several lines, a labelled line
// ends in free text after its values.

#include <cstddef>
#include <string>
#include <vector>

#include "core/storage_section_reader.h"

namespace vandra {

class state_tokens {
public:
    explicit state_tokens(storage_section_reader& in) : in_(in) {}

    // The next number, from the next filled line when this one has none
    // left; false at the end of the section's file or at a word that is no
    // number (the label of a line read too early).
    bool number(double& v);
    bool integer(int& v);
    // Drops what is left of the current line (its label).
    void skip_line() { words_.clear(), next_ = 0; }

private:
    storage_section_reader& in_;
    std::vector<std::string> words_;
    std::size_t next_ = 0;
};

}  // namespace vandra
