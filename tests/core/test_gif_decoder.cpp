// GIF decoding: exact indices of images from an independent encoder, and
// refusal (gif_error, never a crash or a hang) of damaged and hostile files.

#include "core/gif_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/memory_handling.h"
#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

constexpr double untouched = 12345.0;

// Rows 1..height, columns 1..width, each row its own allocation so that the
// sanitizer sees any write past a row; row 0 is null as in matrix_2d.
struct raster {
    std::vector<std::vector<double>> cells;
    std::vector<double*> rows;
    raster(std::int64_t height, std::int64_t width)
        : cells(std::size_t(height + 1), std::vector<double>(std::size_t(width + 1), untouched)),
          rows(std::size_t(height + 1), nullptr) {
        for (std::int64_t r = 1; r <= height; ++r) rows[std::size_t(r)] = cells[std::size_t(r)].data();
    }
    double at(std::int64_t r, std::int64_t c) const { return cells[std::size_t(r)][std::size_t(c)]; }
};

std::string fixture(const std::string& name) {
    return test::read_file(std::string(VANDRA_TEST_DATA_DIR) + "/gif/" + name);
}

// Header, decode; the raster the grid reader would allocate.
raster decode_file(const std::filesystem::path& path) {
    gif_decoder d(path);
    const gif_screen_size s = d.read_header();
    raster r(s.height, s.width);
    d.decode(r.rows.data());
    return r;
}

// What a decoding attempt ended with: "" on success, else the error text.
// Any exception other than gif_error fails the test.
std::string outcome(const std::filesystem::path& path) {
    try {
        decode_file(path);
        return "";
    } catch (const gif_error& e) {
        return e.what();
    }
}

// ---- building blocks of hand-made files

std::string le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }

// Signature, logical screen without global colour table, body, trailer.
std::string gif_file(unsigned width, unsigned height, const std::string& body, const char* signature = "GIF89a") {
    return std::string(signature) + le16(width) + le16(height) + std::string("\0\0\0", 3) + body + ";";
}

// Codes with their widths, packed LSB first as the image data carries them.
std::string pack(const std::vector<std::pair<int, int>>& codes) {
    std::string out;
    std::uint32_t bits = 0;
    int n = 0;
    for (const auto& [code, width] : codes) {
        bits |= std::uint32_t(code) << n;
        n += width;
        for (; n >= 8; n -= 8, bits >>= 8) out += char(bits & 0xFF);
    }
    if (n > 0) out += char(bits & 0xFF);
    return out;
}

std::string sub_blocks(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::string part = data.substr(i, 255);
        out += char(part.size());
        out += part;
    }
    return out + '\0';
}

std::string image(unsigned left, unsigned top, unsigned width, unsigned height, int min_code_size,
                  const std::string& data_blocks, unsigned flags = 0, const std::string& local_table = "") {
    return "," + le16(left) + le16(top) + le16(width) + le16(height) + char(flags) + local_table +
           char(min_code_size) + data_blocks;
}

// ---- fixtures written by tools/make_gif_fixtures.py, whose own encoder
// shares no code with ours; the expected indices are its source images

TEST(GifDecoder, FixturesDecodeToTheirExactIndices) {
    // small: GIF87a, 5 colours in a table of 8; noise: all 256 indices, the
    // dictionary fills 16 times, each time followed by a clear; interlaced:
    // 37 colours, all three 89a extensions, codes across short sub-blocks;
    // two_frames: second image cropped to an offset rectangle with a local
    // colour table; full_dictionary: 12-bit codes go on without a clear.
    for (const char* name : {"small_87a", "noise_256x256", "interlaced_89a", "two_frames", "full_dictionary"}) {
        SCOPED_TRACE(name);
        const std::string expected = fixture(std::string(name) + ".idx");
        gif_decoder d(std::string(VANDRA_TEST_DATA_DIR) + "/gif/" + name + ".gif");
        const gif_screen_size s = d.read_header();
        ASSERT_EQ(std::size_t(s.width * s.height), expected.size());
        raster r(s.height, s.width);
        d.decode(r.rows.data());
        std::int64_t wrong = 0;
        for (std::int64_t row = 1; row <= s.height; ++row)
            for (std::int64_t col = 1; col <= s.width; ++col) {
                const unsigned index = static_cast<unsigned char>(expected[std::size_t((row - 1) * s.width + col - 1)]);
                const double want = index == 255 ? -9999.0 : double(index);
                if (r.at(row, col) != want && wrong++ < 5)
                    ADD_FAILURE() << "row " << row << " col " << col << ": " << r.at(row, col) << " instead of "
                                  << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GifDecoder, EveryTruncationIsRefused) {
    test::temp_dir dir;
    // Every cut of the small files; the large ones at a spread of offsets,
    // through the header, the colour table and the image data.
    for (const auto& [name, step] : {std::pair{"small_87a.gif", 1}, std::pair{"interlaced_89a.gif", 1},
                                     std::pair{"two_frames.gif", 1}, std::pair{"noise_256x256.gif", 997},
                                     std::pair{"full_dictionary.gif", 331}}) {
        const std::string whole = fixture(name);
        for (std::size_t cut = 0; cut < whole.size(); cut += std::size_t(step)) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            const auto path = dir.write("cut.gif", whole.substr(0, cut));
            EXPECT_NE(outcome(path), "");
        }
    }
}

TEST(GifDecoder, DamagedBytesGiveAResultOrAnErrorNeverACrash) {
    test::temp_dir dir;
    for (const char* name : {"small_87a.gif", "interlaced_89a.gif", "two_frames.gif"}) {
        const std::string whole = fixture(name);
        for (std::size_t at = 0; at < whole.size(); ++at)
            for (const unsigned char change : {0x01, 0x55, 0xFF}) {
                std::string damaged = whole;
                damaged[at] = char(static_cast<unsigned char>(damaged[at]) ^ change);
                outcome(dir.write("damaged.gif", damaged));  // a thrown non-gif_error fails the test
            }
    }
}

// ---- the LZW stream, with codes written by hand (minimum code size 2: clear
// code 4, end code 5, first free entry 6, 3-bit codes until entry 7 is made)

struct lzw_case {
    const char* what;
    unsigned width, height;
    std::string body;
    std::vector<double> cells;  // expected row by row; empty when the file is refused
    const char* error = "";
};

TEST(GifDecoder, LzwStreams) {
    const std::vector<lzw_case> cases = {
        {"codes and the growth to 4 bits", 2, 2,
         image(0, 0, 2, 2, 2, sub_blocks(pack({{4, 3}, {0, 3}, {1, 3}, {6, 3}, {5, 4}}))), {0, 1, 0, 1}},
        {"the code being defined (previous string + its first byte)", 3, 1,
         image(0, 0, 3, 1, 2, sub_blocks(pack({{4, 3}, {2, 3}, {6, 3}, {5, 3}}))), {2, 2, 2}},
        {"no clear code at the start", 2, 1, image(0, 0, 2, 1, 2, sub_blocks(pack({{1, 3}, {0, 3}, {5, 3}}))),
         {1, 0}},
        {"data end without end code", 2, 1, image(0, 0, 2, 1, 2, sub_blocks(pack({{4, 3}, {3, 3}, {3, 3}}))),
         {3, 3}},
        {"bytes after the end code and a further sub-block are skipped", 2, 1,
         image(0, 0, 2, 1, 2, std::string("\x04", 1) + pack({{4, 3}, {1, 3}, {5, 3}}) + "\xFF\xFF" + "\x02\xAA\xBB" +
                                  std::string(1, '\0')),
         {1, untouched}},
        {"index 255 is no data", 2, 1, image(0, 0, 2, 1, 8, sub_blocks(pack({{256, 9}, {255, 9}, {0, 9}, {257, 9}}))),
         {-9999, 0}},
        {"more pixels than the screen: the surplus is dropped", 2, 1,
         image(0, 0, 2, 1, 2, sub_blocks(pack({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}))), {1, 1}},
        {"an image reaching past the screen is clipped", 2, 2,
         image(1, 1, 2, 2, 2, sub_blocks(pack({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}))),
         {untouched, untouched, untouched, 0}},
        {"an image of no pixels writes nothing", 1, 1, image(0, 0, 0, 3, 2, sub_blocks(pack({{4, 3}, {1, 3}, {5, 3}}))),
         {untouched}},
        {"a later image overwrites an earlier one", 2, 1,
         image(0, 0, 2, 1, 2, sub_blocks(pack({{4, 3}, {1, 3}, {1, 3}, {5, 3}}))) +
             image(1, 0, 1, 1, 2, sub_blocks(pack({{4, 3}, {2, 3}, {5, 3}}))),
         {1, 2}},
        {"a local colour table is skipped", 2, 1,
         image(0, 0, 2, 1, 2, sub_blocks(pack({{4, 3}, {3, 3}, {0, 3}, {5, 3}})), 0x81, std::string(12, '\x7F')),
         {3, 0}},
        {"a code above the next free code", 2, 2, image(0, 0, 2, 2, 2, sub_blocks(pack({{4, 3}, {0, 3}, {7, 3}}))), {},
         "invalid LZW code 7 (next free code 6)"},
        {"the next free code right after a clear", 2, 2, image(0, 0, 2, 2, 2, sub_blocks(pack({{4, 3}, {6, 3}}))), {},
         "invalid LZW code 6 (next free code 6)"},
        {"minimum code size 1", 2, 2, image(0, 0, 2, 2, 1, sub_blocks(pack({{2, 2}, {3, 2}}))), {},
         "invalid LZW minimum code size 1"},
        {"minimum code size 9", 2, 2, image(0, 0, 2, 2, 9, sub_blocks(pack({{512, 10}, {513, 10}}))), {},
         "invalid LZW minimum code size 9"},
    };
    test::temp_dir dir;
    for (const lzw_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.write("case.gif", gif_file(c.width, c.height, c.body));
        if (c.cells.empty()) {
            EXPECT_EQ(outcome(path), c.error);
            continue;
        }
        const raster r = decode_file(path);
        for (unsigned row = 1; row <= c.height; ++row)
            for (unsigned col = 1; col <= c.width; ++col)
                EXPECT_EQ(r.at(row, col), c.cells[(row - 1) * c.width + col - 1]) << "row " << row << " col " << col;
    }
}

// ---- block grammar and header

TEST(GifDecoder, BlocksBetweenHeaderAndTrailer) {
    const std::string pixel = image(0, 0, 1, 1, 2, sub_blocks(pack({{4, 3}, {2, 3}, {5, 3}})));
    const std::string gce = std::string("\x21\xF9\x04\x01\x0A\x00\x03", 7);
    const struct {
        const char* what;
        std::string body;
        double cell;  // untouched when only blocks without pixels come
        const char* error;
    } cases[] = {
        {"header and trailer only", "", untouched, ""},
        {"graphic control, comment, application and plain text extensions", gce + '\0' +
             std::string("\x21\xFE\x03"
                         "abc\x00",
                         7) +
             std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19) +
             std::string("\x21\x01\x0C", 3) + std::string(12, '\x01') + std::string("\x02xy\x00", 4) + pixel,
         2, ""},
        {"graphic control block not closed by 0", gce + '\x07' + pixel, 0,
         "Graphics COntrol extension found, but block end not found as 0x00 after 4 bytes"},
        {"graphic control of another size, not closed", std::string("\x21\xF9\x02\x00\x00\x01", 6) + pixel, 0,
         "Graphics COntrol extension found, but block end not found as 0x00 after 2 bytes"},
        {"unknown extension label", std::string("\x21\xFA\x00", 3) + pixel, 0,
         "invalid extension type ID \"0xFA\" found"},
        {"unknown block introducer", "\x2B" + pixel, 0, "invalid extension type ID \"0x2B\" found"},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.write("case.gif", gif_file(1, 1, c.body));
        ASSERT_EQ(outcome(path), c.error);
        if (*c.error == '\0') {
            EXPECT_EQ(decode_file(path).at(1, 1), c.cell);
        }
    }
}

TEST(GifDecoder, HeaderRefusals) {
    const std::string body = image(0, 0, 1, 1, 2, sub_blocks(pack({{4, 3}, {2, 3}, {5, 3}})));
    const struct {
        const char* what;
        std::string file;
        const char* error;
    } cases[] = {
        {"width 0", gif_file(0, 5, body), "logical screen of 0 x 5 pixels has no cells"},
        {"height 0", gif_file(5, 0, body), "logical screen of 5 x 0 pixels has no cells"},
        {"larger than any raster we allocate", gif_file(65535, 65535, body),
         "logical screen of 65535 x 65535 pixels is larger than 134217728 pixels"},
        {"more pixels than this file can hold", gif_file(10000, 10000, body),
         "logical screen of 10000 x 10000 pixels cannot be filled by a file of 29 bytes"},
        {"unknown version", gif_file(1, 1, body, "GIF88a"), "signature is neither GIF87a nor GIF89a"},
        {"short header", std::string("GIF89a\x01\x00", 8), "file ends unexpectedly after 8 bytes"},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gif_decoder d(dir.write("case.gif", c.file));
        try {
            d.read_header();
            ADD_FAILURE() << "header accepted";
        } catch (const gif_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(GifDecoder, DecodeNeedsTheHeaderItWasSizedFor) {
    test::temp_dir dir;
    const std::string body = image(0, 0, 2, 1, 2, sub_blocks(pack({{4, 3}, {1, 3}, {5, 3}})));
    const auto path = dir.write("a.gif", gif_file(2, 1, body));

    gif_decoder early(path);
    raster r(1, 2);
    EXPECT_THROW(early.decode(r.rows.data()), gif_error);

    // Rewritten with a larger screen after the raster was made for the old one.
    gif_decoder d(path);
    ASSERT_EQ(d.read_header().width, 2);
    dir.write("a.gif", gif_file(4, 1, body));
    try {
        d.decode(r.rows.data());
        ADD_FAILURE() << "decoded into a raster too small";
    } catch (const gif_error& e) {
        EXPECT_STREQ(e.what(), "logical screen changed from 2 x 1 to 4 x 1 pixels while reading");
    }

    gif_decoder missing(dir / "none" / "x.gif");
    EXPECT_THROW(missing.read_header(), gif_error);
}

TEST(GifDecoder, DecodesIntoAMatrixThatHoldsTheScreen) {
    test::temp_dir dir;
    test::scoped_cwd cwd(dir.path());
    std::ostringstream console;
    diagnostics_log log("", 4, console);
    const memory_handling memory(log, "gif test");
    const std::string path = std::string(VANDRA_TEST_DATA_DIR) + "/gif/small_87a.gif";

    gif_decoder d(path);
    const gif_screen_size s = d.read_header();
    matrix_2d m = memory.matrix(1, s.height, 1, s.width, 0);
    d.decode(m);
    EXPECT_EQ(m[5][7], (4 * 3 + 6) % 5);  // the fixture's index rule, (row * 3 + col) % 5 from 0

    for (const auto& [rows, cols] : {std::pair{s.height - 1, s.width}, std::pair{s.height, s.width - 1}}) {
        gif_decoder again(path);
        again.read_header();
        matrix_2d small = memory.matrix(1, rows, 1, cols, 0);
        EXPECT_THROW(again.decode(small), gif_error);
    }
    gif_decoder empty(path);
    empty.read_header();
    EXPECT_THROW(empty.decode(matrix_2d{}), gif_error);
    log.close();
    EXPECT_TRUE(test::validates_against_pi_diag(dir / "Vandra_Diag.xml"));
}

}  // namespace
}  // namespace vandra
