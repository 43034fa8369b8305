#pragma once
// Reading one module's section of the storage (state) file: the file is
// read whole, the section starts after the first line that is exactly its
// header, and the module takes it line by line.  The values of a line are
// its leading numbers; the label that closes a line is free text.  The
// module decides what a missing value means and takes nothing of the
// section until all of it has been read.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vandra {

class storage_section_reader {
public:
    // False when the file cannot be read; open_error() then holds errno.
    bool open(const std::filesystem::path& p);
    int open_error() const { return open_error_; }
    const std::filesystem::path& path() const { return path_; }

    // Goes to the line after the first line that is `header` (blanks and a
    // CR around it aside); false when there is none.
    bool find_header(std::string_view header);
    // The next line; false at the end of the file.
    bool next_line(std::string& line);
    // The next line that holds more than blanks; false at the end of the file.
    bool next_filled_line(std::string& line);
    // Number (1-based) of the line last returned.
    int line_number() const { return line_number_; }

    // The leading numbers of a line, at most `count`: tokens that are whole
    // finite numbers ("1.5e-3", not "1.5x" or "nan").  Stops at the first
    // token that is not one.
    static std::vector<double> leading_numbers(std::string_view line, std::size_t count);

private:
    std::filesystem::path path_;
    std::string text_;
    std::size_t position_ = 0;
    int line_number_ = 0;
    int open_error_ = 0;
};

}  // namespace vandra
