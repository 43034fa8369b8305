#include "core/grid_file.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

// Bytes that differ from piece to piece, so a piece read to the wrong place shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

// Small reads through stdio's buffer and large ones by all threads, one after
// the other: each goes on where the last stopped, and a read past the end
// gives the whole items there are and takes the bytes of the last part item.
TEST(GridFile, LargeReadsGoOnWhereTheLastReadStopped) {
    test::temp_dir dir;
    const std::size_t size = (std::size_t{3} << 20) + 101;
    const std::string text = pattern(size);
    const auto p = dir.write("grid.bin", text);
    const int saved = omp_get_max_threads();
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        grid_file f;
        ASSERT_TRUE(f.open(p, "rb"));
        std::vector<char> got(size + 64, '\0');
        std::size_t at = 0;
        const std::size_t reads[] = {10, (std::size_t{2} << 20) + 3, 100};
        for (const std::size_t n : reads) {
            ASSERT_EQ(f.read(got.data() + at, 1, n), n);
            at += n;
        }
        // Items of 8 bytes: the rest holds a part of one at its end.
        const std::size_t rest = size - at;
        ASSERT_EQ(f.read(got.data() + at, 8, (rest + 64) / 8), rest / 8);
        EXPECT_EQ(std::string(got.data(), size - rest % 8), text.substr(0, size - rest % 8));
        char more = 0;
        EXPECT_EQ(f.read(&more, 1, 1), 0u);
        EXPECT_EQ(f.error(), 0);
    }
    omp_set_num_threads(saved);
}

TEST(GridFile, LargeReadOfAFolderGivesTheSystemsReason) {
    test::temp_dir dir;
    grid_file f;
    ASSERT_TRUE(f.open(dir.path(), "rb"));
    std::vector<char> got(std::size_t{2} << 20);
    EXPECT_EQ(f.read(got.data(), 1, got.size()), 0u);
    EXPECT_EQ(f.error(), EISDIR);
}

}  // namespace
}  // namespace vandra
