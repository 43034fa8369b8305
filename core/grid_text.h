#pragma once
// Numbers in text grid and stack files: how they are printed and how they are
// read back.  Every value is printed in the shortest form that reads back as
// the same double, so a grid written and read again (a warm start from an
// ASCII state grid, a coordinate grid) keeps its values exactly.
// Reading follows fscanf's "%s" and "%lf": white space (CR included) separates
// items, and a number is the longest numeric prefix of the next item.  A UTF-8
// byte-order mark at the start of the file is skipped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vandra {

class grid_file;

// Appends v in the shortest form that reads back exactly ("25", "3456789.5",
// "-9999", "0.1").
void append_cell_text(std::string& out, double v);
std::string exact_text(double v);

class grid_text_scanner {
public:
    // Reads from the file's current position, which must be its start for
    // position() to count from there.
    explicit grid_text_scanner(grid_file& file);

    // "%s": skips one item; false when the file ends first.
    bool skip_word();
    // "%lf": false when the file ends or the next item does not begin with a number.
    bool number(double& value);
    // The text of the number number() read last, as it stands in the file
    // (for messages); valid until the next read.
    std::string last_text() const;
    // Bytes consumed so far.
    std::int64_t position() const { return consumed_ + static_cast<std::int64_t>(begin_); }

private:
    // Makes at least `wanted` bytes available after begin_ unless the file ends first.
    void fill(std::size_t wanted);
    bool skip_space();
    // End of the item starting at begin_ (within the buffer); npos when too long.
    std::size_t item_end();

    grid_file& file_;
    // Bytes are always read before they are looked at, so the buffer is
    // never cleared (a cleared megabyte per file cost more than small files take to read).
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0, end_ = 0;
    std::int64_t consumed_ = 0;  // bytes dropped from the buffer's front
    bool eof_ = false;
    bool started_ = false;  // the byte-order mark a file may begin with is behind us
    std::size_t last_begin_ = 0, last_end_ = 0;
};

}  // namespace vandra
