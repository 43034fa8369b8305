#pragma once
// Decoder of GIF images (GIF87a/GIF89a) into a raster of palette indices.
//
// The grid reader uses it in this order: construct for a path, read_header()
// for the screen size, allocate a matrix rows 1..height by columns 1..width,
// decode() into it, then let the decoder go (its destructor closes the file).
//
// The file comes from outside, so every field is checked: a short read, a
// malformed block, an LZW code the dictionary cannot have yet or a screen size
// the file cannot fill throws gif_error with a message for the reader's FATAL
// entry.  Index 255 is stored as -9999 (no data), every other index as its number.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vandra {

class matrix_2d;

// A decoding failure; what() is the text the grid reader puts into its message.
class gif_error : public std::runtime_error {
public:
    // error_number: errno of a failure of the system (opening), else 0.
    explicit gif_error(const std::string& what, int error_number = 0)
        : std::runtime_error(what), error_number_(error_number) {}
    int error_number() const { return error_number_; }

private:
    int error_number_;
};

struct gif_screen_size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

class gif_decoder {
public:
    // Largest screen accepted (pixels); a raster of doubles of this size is 1 GiB.
    static constexpr std::int64_t max_pixels = std::int64_t{1} << 27;

    explicit gif_decoder(std::filesystem::path path);
    ~gif_decoder();
    gif_decoder(const gif_decoder&) = delete;
    gif_decoder& operator=(const gif_decoder&) = delete;

    // Reads signature and logical screen descriptor and closes the file again.
    // Refuses a width or height of 0 and a screen larger than max_pixels or
    // larger than the file's data could ever fill.
    gif_screen_size read_header();

    // Decodes the file to its trailer into rows 1..height, columns 1..width of
    // target (row table as matrix_2d hands it out).  Needs read_header() first;
    // the file must still have that screen size.  Pixels outside the screen are
    // dropped; cells no image covers keep their values.
    void decode(double* const* target);
    // Same, after checking that the matrix holds the screen.
    void decode(const matrix_2d& target);

    // Closes the file (also done by the destructor).
    void close();

    const std::filesystem::path& path() const { return path_; }

private:
    class byte_reader;
    struct image_frame;

    void open();
    gif_screen_size read_screen(byte_reader& in);
    void skip_sub_blocks(byte_reader& in);
    void read_extension(byte_reader& in);
    void read_image(byte_reader& in, double* const* target);
    void decode_lzw(byte_reader& in, int min_code_size, const image_frame& frame, double* const* target);

    std::filesystem::path path_;
    std::ifstream file_;
    std::vector<unsigned char> buffer_;  // work buffer of the reads
    gif_screen_size screen_{};
    bool header_read_ = false;
    bool global_table_ = false;
    int global_table_size_ = 0;  // the three size bits of the screen descriptor
};

}  // namespace vandra
