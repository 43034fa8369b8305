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
#include <string_view>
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
    // The bytes read from the file but not consumed yet; they count as
    // consumed afterwards.  Valid until the next read.
    std::string_view take_buffered();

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

// How reading the values of a text grid ended.
struct text_values_outcome {
    enum class failure { none, unreadable, not_finite };
    failure kind = failure::none;
    std::int64_t index = 0;  // the value that failed, counted from 0 in file order
    std::string text;        // its text as it stands in the file (not_finite)
};

// Reads count values, row by row, into rows[1..][1..ncols]: first from
// `buffered` (bytes already taken from the file), then from the file's current
// position.  The values are the ones the scanner's number() would give one
// after the other, up to the first that it refuses or that is not finite; the
// outcome names that one.  The text is read in large windows, each split at
// white space into pieces that are converted in parallel, so the values and
// the failure reported are the same for any number of threads and any window
// size.  Values after the last one wanted are never looked at.  Throws 1 when
// the memory for a window cannot be had.
inline constexpr std::size_t text_window_bytes = std::size_t{32} << 20;
text_values_outcome read_text_values(std::string_view buffered, grid_file& file, double* const* rows, int ncols,
                                     std::int64_t count, std::size_t window = text_window_bytes);

}  // namespace vandra
