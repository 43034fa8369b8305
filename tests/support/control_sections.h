#pragma once
// A control file held as lines and edited section by section.  The value
// lines of a section are the lines after its header up to the next header,
// without blank lines and the '#' comment lines between sections; a value
// line's first token is its value, the rest is its comment.

#include <cstddef>
#include <string>
#include <vector>

namespace vandra::test {

class control_sections {
public:
    explicit control_sections(const std::string& text);
    std::string text() const;

    bool has(const std::string& section) const;
    // The section is there and its first value is above 0.
    bool switched_on(const std::string& section) const;
    std::size_t value_count(const std::string& section) const;
    // Value line `index` of the section; a negative index counts from its
    // end (-1 is the last).  A missing section or line throws std::out_of_range.
    std::string& value_line(const std::string& section, long index);
    const std::string& value_line(const std::string& section, long index) const;
    std::string first_value(const std::string& section, long index) const;
    void set_first_value(const std::string& section, long index, const std::string& value);
    // Puts a new line directly after value line `index` of the section.
    void insert_after(const std::string& section, long index, const std::string& line);

private:
    std::vector<std::size_t> value_lines(const std::string& section) const;
    std::size_t line_number(const std::string& section, long index) const;
    std::vector<std::string> lines_;
};

}  // namespace vandra::test
