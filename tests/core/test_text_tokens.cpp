/*
 * Checks three text helpers with tables of cases: splitting a line into words, finding a pattern
 * and cutting a piece out of a text. The splitter appends to a list and returns the size of that
 * list, the search returns an offset, and the cut changes its text in place. Each loop puts the
 * inputs or the case name into the trace, so a failing row can be identified.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/text_tokens.h"

namespace vandra {
namespace {

using words = std::vector<std::string>;

// With keep set, empty words can be returned, though not for each delimiter: "a,b,,," ends in a
// single empty word, "a,,b" yields none, and an empty text yields no word at all.
struct split_case {
    const char* name;
    std::string text;
    std::string delimiters;
    bool keep;
    words expected;
};

// A quotation mark opens a quoted word only at the start of a word, and the marks stay in the
// result. A backslash protects the mark after it, while a doubled backslash does not. If the mark
// is itself a delimiter, it only separates.
TEST(SplitLine, Cases) {
    const std::vector<split_case> cases = {
        {"runs of mixed delimiters", "a, b;;c", ", ;", false, {"a", "b", "c"}},
        {"leading delimiters", "  ,a b", ", ", false, {"a", "b"}},
        {"empty text", "", ", ", false, {}},
        {"empty text kept", "", ", ", true, {}},
        {"only delimiters", " ,, ", ", ", false, {}},
        {"only delimiters kept", ",,", ",", true, {"", ""}},
        {"trailing delimiter", "a,b,", ",", false, {"a", "b"}},
        {"trailing delimiter kept", "a,b,", ",", true, {"a", "b", ""}},
        {"trailing run kept once", "a,b,,,", ",", true, {"a", "b", ""}},
        {"inner empty field not kept", "a,,b", ",", true, {"a", "b"}},
        {"no delimiter in text", "abc", ",", false, {"abc"}},
        {"no delimiters given", "a b", "", false, {"a b"}},
        {"carriage return as white space", "a\tb \r", " \t\r", false, {"a", "b"}},
        {"quoted word with blanks", "say \"hello big world\" now", " ", false,
         {"say", "\"hello big world\"", "now"}},
        {"escaped mark inside quotes", R"(x "a \" b" y)", " ", false, {"x", R"("a \" b")", "y"}},
        {"doubled backslash closes", R"("a\\" b)", " ", false, {R"("a\\")", "b"}},
        {"escaped mark right after opening", R"("\"" z)", " ", false, {R"("\"")", "z"}},
        {"unclosed quote runs to the end", "x \"abc def, g", " ,", false, {"x", "\"abc def, g"}},
        {"lone quote", "\"", " ", false, {"\""}},
        {"text right after closing mark", "\"ab\"cd e", " ", false, {"\"ab\"", "cd", "e"}},
        {"mark inside a word is plain", "ab\"c d\"", " ", false, {"ab\"c", "d\""}},
        {"mark as delimiter", "a\"b c\"d", "\" ", false, {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case; otherwise the returned size would include the words of earlier
        // cases.
        words got;
        const std::size_t n = split_line(c.text, c.delimiters, got, c.keep);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(n, c.expected.size());
    }
}

TEST(SplitLine, AppendsToListAndReturnsItsSize) {
    words list = {"before"};
    // Two words are added to the one already there, so the result is 3 and not 2.
    EXPECT_EQ(split_line("a b", " ", list, false), 3u);
    EXPECT_EQ(list, (words{"before", "a", "b"}));
    EXPECT_EQ(split_line("", " ", list, true), 3u);
}

TEST(SplitLine, LongLine) {
    std::string text;
    // The text ends in a delimiter; without keep this adds no 5001st word.
    for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ";";
    words got;
    ASSERT_EQ(split_line(text, ";", got, false), 5000u);
    EXPECT_EQ(got.front(), "0");
    EXPECT_EQ(got.back(), "4999");
}

// An offset of 0 has two meanings: the pattern stands at the start, or it was not found. A caller
// that needs to know which has to check the text itself.
struct offset_case {
    std::string text, pattern;
    std::size_t expected;
};

TEST(FindOffset, Cases) {
    const std::vector<offset_case> cases = {
        {"abc", "a", 0},     {"abc", "c", 2},  {"abcabc", "bc", 1}, {"abc", "x", 0},
        {"", "x", 0},        {"abc", "", 0},   {"ab", "abc", 0},    {"key=value", "=", 3},
        {"Abc abc", "abc", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.pattern);
        EXPECT_EQ(find_offset(c.text, c.pattern), c.expected);
    }
}

// The length counts the characters after the first one, so start 2 and length 2 keep three
// characters, "cde", and length 0 keeps one. A negative start or length leaves the text as it is.
struct cut_case {
    std::string text;
    std::int64_t start, length;
    std::string expected;
};

TEST(CutText, Cases) {
    // The largest length makes start + length + 1 overflow if it is added up without a check.
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    const std::vector<cut_case> cases = {
        {"abcdef", 2, 2, "cde"},
        {"abcdef", 0, 0, "a"},
        {"abcdef", 5, 0, "f"},
        {"abcdef", 0, 5, "abcdef"},
        {"abcdef", -1, 2, "abcdef"},
        {"abcdef", 2, -1, "abcdef"},
        // Past the end only what the text has is kept.
        {"abcdef", 4, 10, "ef"},
        {"abcdef", 0, big, "abcdef"},
        {"abcdef", 6, 0, ""},
        {"abcdef", 100, 3, ""},
        {"", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.start) + " " + std::to_string(c.length));
        // The cut works in place, so it gets a copy and the case stays intact.
        std::string t = c.text;
        cut_text(t, c.start, c.length);
        EXPECT_EQ(t, c.expected);
    }
}

}  // namespace
}  // namespace vandra
