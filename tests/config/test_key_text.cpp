#include "config/key_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vandra {
namespace {

// The items after a key are read as fscanf reads them: white space (CR
// included) skipped, a leading "+" taken, the longest numeric prefix used.
TEST(KeyText, NumbersAreReadLikeScanfReadsThem) {
    // end: pos after a successful read; 0 marks a refused item.
    struct number_case {
        std::string_view text;
        double real;
        std::size_t real_end;
        int whole;
        std::size_t whole_end;
    };
    const number_case cases[] = {
        {" \t\r12.5 rest", 12.5, 7, 12, 5},
        {"+7", 7, 2, 7, 2},
        {"+-1", 0, 0, 0, 0},
        {"++1", 0, 0, 0, 0},
        {"+", 0, 0, 0, 0},
        {"+ 1", 0, 0, 0, 0},
        {"1,5", 1, 1, 1, 1},
        {"-3e2x", -300, 4, -3, 2},
        {"+.5", 0.5, 3, 0, 0},
        {"  ", 0, 0, 0, 0},
        {"x1", 0, 0, 0, 0},
        {"1e999", 0, 0, 1, 1},
        {"99999999999", 99999999999.0, 11, 0, 0},
    };
    for (const number_case& k : cases) {
        SCOPED_TRACE(std::string(k.text));
        std::size_t pos = 0;
        double d = -42;
        EXPECT_EQ(key_text::next_double(k.text, pos, d), k.real_end != 0);
        EXPECT_EQ(pos, k.real_end);
        EXPECT_EQ(d, k.real_end != 0 ? k.real : -42);
        pos = 0;
        int i = -42;
        EXPECT_EQ(key_text::next_int(k.text, pos, i), k.whole_end != 0);
        EXPECT_EQ(pos, k.whole_end);
        EXPECT_EQ(i, k.whole_end != 0 ? k.whole : -42);
    }
}

TEST(KeyText, WordsRunToTheNextWhiteSpace) {
    std::size_t pos = 0;
    std::string w;
    const std::string_view text = " \tout/a.grd\r\nnext";
    ASSERT_TRUE(key_text::next_word(text, pos, w));
    EXPECT_EQ(w, "out/a.grd");
    EXPECT_EQ(pos, 11u);
    ASSERT_TRUE(key_text::next_word(text, pos, w));
    EXPECT_EQ(w, "next");
    EXPECT_FALSE(key_text::next_word(text, pos, w));
    EXPECT_EQ(w, "next");
    std::size_t none = std::string_view::npos;
    EXPECT_FALSE(key_text::next_word(text, none, w));
}

}  // namespace
}  // namespace vandra
