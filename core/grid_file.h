#pragma once
// Files of grids and stacks: how their names are completed, and the C stream
// the readers and writers hold.  The stream is closed on every path; where a
// failed close must be reported, close() is called and its result checked.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vandra {

// Puts `directory` in front of a relative name.  Names beginning with "/" or
// "~" count as absolute and stay as they are; so does every name when the
// directory is empty.  The directory carries its own trailing separator.
// The result is never cut short, however long it gets.
std::string prefix_directory(std::string_view directory, std::string_view name);

// The last n characters of text (all of it when shorter); the geometry
// messages quote file names so.
std::string_view last_characters(std::string_view text, std::size_t n);

class grid_file {
public:
    grid_file() = default;
    ~grid_file();  // closes quietly when still open
    grid_file(const grid_file&) = delete;
    grid_file& operator=(const grid_file&) = delete;

    // fopen modes ("rb", "wb", "rt", "wt"); false when the file cannot be opened.
    bool open(const std::filesystem::path& path, const char* mode);
    bool is_open() const { return file_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }

    // Number of whole items read (fread).  A large read of a file that can
    // seek is shared among the threads, each reading pieces at their offsets;
    // the file then stands after the bytes read, as after fread.
    std::size_t read(void* data, std::size_t size, std::size_t count);
    // True when all count items were written.
    bool write(const void* data, std::size_t size, std::size_t count);
    bool write(std::string_view text) { return write(text.data(), 1, text.size()); }
    bool flush() { return file_ != nullptr && std::fflush(file_) == 0; }
    // Seeks to an offset from the start; false on failure.
    bool seek(std::int64_t offset);
    // Size of the file on disk; nothing when it is not a regular file.
    std::optional<std::int64_t> size() const;

    // Closes; false when the close (and so the last flush) failed.  A closed
    // file closes again as success.
    bool close();

    // errno of the last failed open, read, write, seek or close; 0 when the
    // system reported none (a read that found the file's end).
    int error() const { return error_; }

private:
    // The bytes read into data by all threads, or nothing when the file
    // cannot seek (stdio reads it then).
    std::optional<std::size_t> read_in_pieces(char* data, std::size_t bytes);

    std::FILE* file_ = nullptr;
    int error_ = 0;
    std::filesystem::path path_;
};


// A double as a single-precision file value: out-of-range values become
// infinities (a plain conversion of them is undefined).  Inline: grids are
// converted a cell at a time.
inline float to_file_float(double v) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (v > largest) return std::numeric_limits<float>::infinity();
    if (v < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);  // NaN stays NaN
}

// A double as a value of a binary file of floats or doubles.
template <class T>
T file_value(double v) {
    if constexpr (std::is_same_v<T, double>) {
        return v;
    } else {
        return to_file_float(v);
    }
}

// a * b, or nothing when it overflows: sizes read from a file are multiplied
// so before they are compared with the file's length.
std::optional<std::int64_t> checked_product(std::int64_t a, std::int64_t b);

}  // namespace vandra
