#pragma once
// Reads a text file line by line from a byte position, in large blocks, and
// tells the byte position after each line, so that a reader can stop after
// a block of records and start again there later.  Lines end at LF; a CR
// before it is dropped; the last line may lack its line end.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace vandra {

class line_reader {
public:
    // Opens the file and goes to position; false when it cannot be opened.
    bool open(const std::string& path, std::int64_t position = 0);
    bool is_open() const { return in_.is_open(); }
    // Closes the file; false when closing failed.
    bool close();
    // The next line without its line end; valid until the next call.  False
    // at the end of the file or on a read error (then failed() is true).
    bool next(std::string_view& line);
    // Byte position after the line taken last (its line end included).
    std::int64_t position() const { return base_ + static_cast<std::int64_t>(pos_); }
    // No further byte follows the line taken last.
    bool at_end();
    bool failed() const { return failed_; }
    // Lines taken since open.
    std::int64_t lines_taken() const { return lines_; }

private:
    // Appends the next block of the file to the buffer; false when none is left.
    bool fill();

    std::ifstream in_;
    std::string buffer_;
    std::size_t pos_ = 0;     // start of the next line in buffer_
    std::int64_t base_ = 0;   // file position of buffer_[0]
    bool eof_ = false;
    bool failed_ = false;
    std::int64_t lines_ = 0;
};

}  // namespace vandra
