/*
 * Reads a GIF in two openings of the file: read_header() checks and stores the screen size, then
 * decode() starts again from the first byte and writes palette indices into the caller's row
 * table. decode() walks the blocks up to the trailer, skips extensions and gives each image to
 * read_image(), which works out where its rows go and leaves the pixels to decode_lzw(). Both
 * openings parse the screen through read_screen(), which also notes the global colour table that
 * decode() must step over. A byte_reader only borrows file_ and buffer_, so it is of no use after
 * close().
 */
#include "core/gif_decoder.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/memory_handling.h"
#include "app/text_format.h"

namespace vandra {

namespace {

constexpr std::size_t work_buffer_size = 3000;
constexpr int max_code_width = 12;
constexpr int dictionary_size = 1 << max_code_width;  // 4096 entries at most
// One LZW code (at least 3 bits) stands for at most one dictionary string, and
// no string is longer than the dictionary; so one byte of a file can never
// yield more pixels than this.
constexpr std::int64_t max_pixels_per_byte = 8 * dictionary_size / 3 + 1;

std::string invalid_extension(unsigned id) {
    return "invalid extension type ID \"0x" + printed("%X", id) + "\" found";
}

// Low byte first: 0x2C 0x01 gives 44 + 256 = 300.
unsigned le16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

std::string size_text(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// Buffered bytes of the open file.  Every request that the file cannot satisfy
// throws, so no caller ever works on bytes left over from an earlier read.
class gif_decoder::byte_reader {
public:
    byte_reader(std::ifstream& file, std::vector<unsigned char>& buffer) : file_(file), buffer_(buffer) {}

    // refill() either brings at least one byte or throws, so the index below is valid.
    unsigned char byte() {
        if (pos_ == end_) refill();
        ++offset_;
        return buffer_[pos_++];
    }

    // A request may straddle refills: with 5 bytes buffered, a request for 13 copies 5, refills
    // and copies the other 8.
    void read(unsigned char* out, std::size_t n) {
        while (n > 0) {
            if (pos_ == end_) refill();
            const std::size_t take = std::min(n, end_ - pos_);
            std::memcpy(out, buffer_.data() + pos_, take);
            pos_ += take;
            offset_ += take;
            out += take;
            n -= take;
        }
    }

    void skip(std::size_t n) {
        while (n > 0) {
            if (pos_ == end_) refill();
            const std::size_t take = std::min(n, end_ - pos_);
            pos_ += take;
            offset_ += take;
            n -= take;
        }
    }

private:
    // A short last read still delivers its bytes through gcount() but leaves the stream no longer
    // good, so the following call reads nothing and throws.
    void refill() {
        pos_ = end_ = 0;
        if (file_.good()) {
            file_.read(reinterpret_cast<char*>(buffer_.data()), std::streamsize(buffer_.size()));
            end_ = std::size_t(file_.gcount());
        }
        if (end_ == 0) throw gif_error("file ends unexpectedly after " + std::to_string(offset_) + " bytes");
    }

    std::ifstream& file_;
    std::vector<unsigned char>& buffer_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t offset_ = 0;
};

// Where the pixels of one image go: its rectangle on the screen and, for an
// interlaced image, the screen row of each row in data order.
struct gif_decoder::image_frame {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    std::vector<std::int64_t> row_of;  // data row -> frame row

    image_frame(std::int64_t l, std::int64_t t, std::int64_t w, std::int64_t h, bool interlaced)
        : left(l), top(t), width(w), height(h), row_of(std::size_t(h)) {
        if (!interlaced) {
            for (std::int64_t r = 0; r < h; ++r) row_of[std::size_t(r)] = r;
            return;
        }
        // The four passes of an interlaced image: every 8th row from 0, every
        // 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr std::array<std::pair<int, int>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
        std::size_t k = 0;
        // The passes visit each row once, so k ends at h. Ten rows give the order 0, 8, 4, 2, 6,
        // 1, 3, 5, 7, 9.
        for (const auto& [start, step] : passes)
            for (std::int64_t r = start; r < h; r += step) row_of[k++] = r;
    }
};

gif_decoder::gif_decoder(std::filesystem::path path) : path_(std::move(path)) {}

gif_decoder::~gif_decoder() { close(); }

void gif_decoder::close() {
    if (file_.is_open()) file_.close();
    buffer_.clear();
    buffer_.shrink_to_fit();
}

void gif_decoder::open() {
    close();
    file_.clear();
    errno = 0;
    file_.open(path_, std::ios::in | std::ios::binary);
    if (!file_.is_open()) throw gif_error("file could not be opened", errno);
    // refill() asks for as many bytes as the buffer holds; an empty buffer would make the first
    // read look like the file's end.
    buffer_.assign(work_buffer_size, 0);
}

gif_screen_size gif_decoder::read_screen(byte_reader& in) {
    unsigned char head[13];
    in.read(head, sizeof head);
    if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0)
        throw gif_error("signature is neither GIF87a nor GIF89a");
    gif_screen_size s;
    s.width = le16(head + 6);
    s.height = le16(head + 8);
    const unsigned flags = head[10];
    // Kept for decode(), which has to skip the table; the raster takes indices, so the colours
    // themselves are not needed.
    global_table_ = (flags & 0x80) != 0;
    global_table_size_ = int(flags & 0x07);
    if (s.width == 0 || s.height == 0)
        throw gif_error("logical screen of " + size_text(s.width, s.height) + " pixels has no cells");
    return s;
}

gif_screen_size gif_decoder::read_header() {
    open();
    file_.seekg(0, std::ios::end);
    const std::streamoff length = file_.tellg();
    file_.seekg(0, std::ios::beg);
    if (length < 0) throw gif_error("file length could not be determined");

    byte_reader in(file_, buffer_);
    const gif_screen_size s = read_screen(in);
    close();

    const std::int64_t pixels = s.width * s.height;
    if (pixels > max_pixels)
        throw gif_error("logical screen of " + size_text(s.width, s.height) + " pixels is larger than " +
                        std::to_string(max_pixels) + " pixels");
    // The factor is 8 * 4096 / 3 + 1 = 10923, so a file of 100 bytes may claim at most 1092300
    // pixels, and a screen of 2000 x 1000 is refused.
    if (pixels > std::int64_t(length) * max_pixels_per_byte)
        throw gif_error("logical screen of " + size_text(s.width, s.height) + " pixels cannot be filled by a file of " +
                        std::to_string(length) + " bytes");
    // Stored only after the checks, so a refused first header leaves decode() locked.
    screen_ = s;
    header_read_ = true;
    return s;
}

void gif_decoder::skip_sub_blocks(byte_reader& in) {
    // A sub-block is a length byte, 1 to 255, and that many bytes; length 0 ends the chain and is
    // consumed here.
    for (unsigned n = in.byte(); n != 0; n = in.byte()) in.skip(n);
}

void gif_decoder::read_extension(byte_reader& in) {
    const unsigned label = in.byte();
    switch (label) {
        case 0x01:  // plain text
        case 0xFE:  // comment
        case 0xFF:  // application
            skip_sub_blocks(in);
            return;
        // The content is passed over, so a transparent index or a disposal method set in it has no
        // effect on the raster.
        case 0xF9: {  // graphic control
            const unsigned n = in.byte();
            in.skip(n);
            if (in.byte() != 0)
                throw gif_error("Graphics COntrol extension found, but block end not found as 0x00 after " +
                                std::to_string(n) + " bytes");
            return;
        }
        default:
            throw gif_error(invalid_extension(label));
    }
}

void gif_decoder::read_image(byte_reader& in, double* const* target) {
    unsigned char d[9];
    in.read(d, sizeof d);
    const unsigned flags = d[8];
    // Size bits b mean 2 << b colours of 3 bytes: b = 7 gives 256 colours, 768 bytes.
    if (flags & 0x80) in.skip(3u * (2u << (flags & 0x07)));  // local colour table
    const int min_code_size = in.byte();
    // The upper limit keeps root values within an unsigned char and the first code width at 9
    // bits.
    if (min_code_size < 2 || min_code_size > 8)
        throw gif_error("invalid LZW minimum code size " + std::to_string(min_code_size));
    const image_frame frame(le16(d), le16(d + 2), le16(d + 4), le16(d + 6), (flags & 0x40) != 0);
    decode_lzw(in, min_code_size, frame, target);
}

// Rebuilds the dictionary while reading: each data code except the first after a clear adds one
// entry, the previous code's string plus the first byte of the current one, until the table is
// full. The arrays start uninitialised; only roots and entries below next_code are read.
void gif_decoder::decode_lzw(byte_reader& in, int min_code_size, const image_frame& frame, double* const* target) {
    // Dictionary: each entry is its prefix entry plus one byte; roots have no prefix.
    std::array<std::int16_t, dictionary_size> prefix;
    std::array<unsigned char, dictionary_size> suffix;
    // Spares a walk down the prefix chain when a new entry needs the first byte of a string.
    std::array<unsigned char, dictionary_size> first;
    // Known beforehand so that a string can be filled from its end.
    std::array<std::uint16_t, dictionary_size> length;
    std::array<unsigned char, dictionary_size> string;

    // A minimum size of 2 gives clear code 4, end code 5, first free code 6 and codes of 3 bits.
    const int clear_code = 1 << min_code_size;
    const int end_code = clear_code + 1;
    for (int c = 0; c < clear_code; ++c) {
        prefix[std::size_t(c)] = -1;
        suffix[std::size_t(c)] = first[std::size_t(c)] = static_cast<unsigned char>(c);
        length[std::size_t(c)] = 1;
    }
    int next_code = clear_code + 2;
    int width = min_code_size + 1;
    int previous = -1;

    // Placement of the decoded pixels; beyond the frame's pixel count nothing is written.
    const std::int64_t frame_pixels = frame.width * frame.height;
    std::int64_t placed = 0, frame_row = 0, frame_col = 0;
    auto put = [&](const unsigned char* p, std::size_t n) {
        // The bound on placed also keeps frame_row inside row_of; a frame of no width or height
        // gets nothing.
        for (std::size_t k = 0; k < n && placed < frame_pixels; ++k) {
            const std::int64_t row = frame.top + frame.row_of[std::size_t(frame_row)] + 1;
            const std::int64_t col = frame.left + frame_col + 1;
            // left and top come from unsigned fields, so only the far edges need a test. A pixel
            // off the screen still advances the position, which keeps the later ones in place.
            if (row <= screen_.height && col <= screen_.width) target[row][col] = p[k] == 255 ? -9999.0 : double(p[k]);
            ++placed;
            if (++frame_col == frame.width) {
                frame_col = 0;
                ++frame_row;
            }
        }
    };

    // Codes come LSB first from the data sub-blocks; a zero-length block ends the data.
    unsigned block_left = 0;
    std::uint64_t bits = 0;
    int bit_count = 0;
    // block_left and bits outlive a call, so a code may straddle bytes and sub-blocks. Returns
    // false once the terminator has been consumed.
    auto next_code_from_data = [&](int& code) -> bool {
        while (bit_count < width) {
            while (block_left == 0) {
                block_left = in.byte();
                if (block_left == 0) return false;
            }
            --block_left;
            bits |= std::uint64_t(in.byte()) << bit_count;
            bit_count += 8;
        }
        // With width 3, byte 0x8C yields 4 and then 1; the two bits left over (binary 10) become
        // the low bits of the next code.
        code = int(bits & ((std::uint64_t{1} << width) - 1));
        bits >>= width;
        bit_count -= width;
        return true;
    };

    int code = 0;
    while (true) {
        // The terminator is already read here; skipping sub-blocks as at the end would swallow the
        // next block.
        if (!next_code_from_data(code)) return;  // data ended without an end code
        if (code == clear_code) {
            // Roots stay as they are, and older entries need no erasing because codes above
            // next_code are refused until redefined.
            next_code = clear_code + 2;
            width = min_code_size + 1;
            previous = -1;
            continue;
        }
        if (code == end_code) break;
        // A code equal to next_code is legal only with a previous string to build it from, which
        // is lacking at the start and right after a clear.
        if (code > next_code || (code == next_code && previous < 0))
            throw gif_error("invalid LZW code " + std::to_string(code) + " (next free code " +
                            std::to_string(next_code) + ")");

        int emit = code;  // the entry whose string is written
        unsigned char head;
        if (code < next_code) {
            head = first[std::size_t(code)];
        } else {  // the code being defined right now: previous string + its own first byte
            // For instance, with next_code 6 and previous 1, code 6 stands for the string 1, 1.
            head = first[std::size_t(previous)];
            emit = previous;
        }
        const std::size_t n = length[std::size_t(emit)];
        std::size_t at = n;
        // The prefix chain runs from the last byte to the first and ends at a root's -1, just as
        // at reaches 0.
        for (int k = emit; k >= 0; k = prefix[std::size_t(k)]) string[--at] = suffix[std::size_t(k)];
        put(string.data(), n);
        // Must come before next_code advances below, or the test would no longer recognise this
        // case.
        if (code == next_code) put(&head, 1);

        // A full dictionary stays unchanged at 12-bit codes until a clear code; next_code is then
        // 4096, which no 12-bit code can equal.
        if (previous >= 0 && next_code < dictionary_size) {
            prefix[std::size_t(next_code)] = std::int16_t(previous);
            suffix[std::size_t(next_code)] = head;
            first[std::size_t(next_code)] = first[std::size_t(previous)];
            length[std::size_t(next_code)] = std::uint16_t(length[std::size_t(previous)] + 1);
            ++next_code;
            // Storing entry 511 makes next_code 512, so the code after it is read with 10 bits.
            if (next_code == (1 << width) && width < max_code_width) ++width;
        }
        previous = code;
    }
    // After the end code the rest of its sub-block and any further blocks up
    // to the terminator carry nothing.
    in.skip(block_left);
    skip_sub_blocks(in);
}

void gif_decoder::decode(double* const* target) {
    if (!header_read_) throw gif_error("decoding started before the header was read");
    open();
    byte_reader in(file_, buffer_);
    const gif_screen_size s = read_screen(in);
    // The file was closed since the header was read and may have changed, while the caller's
    // raster was sized for the stored screen.
    if (s.width != screen_.width || s.height != screen_.height)
        throw gif_error("logical screen changed from " + size_text(screen_.width, screen_.height) + " to " +
                        size_text(s.width, s.height) + " pixels while reading");
    if (global_table_) in.skip(3u * (2u << global_table_size_));

    // Images are drawn in file order, so a later one overwrites the cells it shares with an
    // earlier one.
    while (true) {
        const unsigned introducer = in.byte();
        if (introducer == 0x3B) break;  // trailer
        if (introducer == 0x21)
            read_extension(in);
        else if (introducer == 0x2C)
            read_image(in, target);
        else
            throw gif_error(invalid_extension(introducer));
    }
    close();
}

void gif_decoder::decode(const matrix_2d& target) {
    // Tested before the sizes because screen_ is still 0 x 0 without a header, and comparing the
    // raster with that would prove nothing.
    if (!header_read_) throw gif_error("decoding started before the header was read");
    if (target.empty() || target.first_row() > 1 || target.last_row() < screen_.height ||
        target.last_col() < screen_.width)
        throw gif_error("raster does not hold the logical screen of " + size_text(screen_.width, screen_.height) +
                        " pixels");
    decode(target.rows());
}

}  // namespace vandra
