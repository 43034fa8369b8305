/*
 * Pins down how keys and values are read from the text of a table entry such as "{ ksat = 4; }". A
 * key is matched as a whole word followed by "=", and its value text runs to the next ";"; the
 * readers for single values, lists and days build on this with different demands on what they
 * find. Text they cannot use raises entry_unreadable, and so does a missing key unless a default
 * is passed. Number, day and integer lists come back with an extra element 0, so their values
 * count from 1.
 */
#include "tables/entry_syntax.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vandra {
namespace {

using ::testing::ElementsAre;

struct value_case {
    const char* text;
    const char* key;
    std::optional<double> expected;  // nothing: the entry is unreadable
};

// A value that is no number reads as 0, and a caller cannot tell it from a written 0. Failure is
// kept for a missing key, a key without "=" and a number beyond the range of a double, such as
// 1e999.
TEST(EntrySyntax, SingleValues) {
    const value_case cases[] = {
        {"{ a = 1.5; }", "a", 1.5},
        {"{a=1.5;}", "a", 1.5},
        {"{ a =\t 1.5 ;}", "a", 1.5},
        {"{ a\r\n =\r\n 2.5\r\n; }", "a", 2.5},
        {"{ a = 1,5; }", "a", 1.0},                  // a decimal comma ends the number
        {"{ a = x; }", "a", 0.0},                    // no number: 0
        {"{ a = ; }", "a", 0.0},
        {"{ a = +4e-3; }", "a", 0.004},
        {"{ a = -.5; }", "a", -0.5},
        {"{ a = inf; }", "a", 0.0},                  // only plain decimal numbers
        {"{ a = 7 }", "a", 7.0},                     // no ";": to the end of the text
        {"{ a = 1; a = 2; }", "a", 1.0},             // the first occurrence counts
        {"{ ksat_strovel = 3; ksat = 4; }", "ksat", 4.0},
        {"{ xksat = 3; ksat = 4; }", "ksat", 4.0},   // keys match whole words
        {"{ name ksat; ksat = 4; }", "ksat", 4.0},   // a key needs its "="
        {"{ F* = 250; }", "F*", 250.0},
        {"{ n-factor = 0.6 0.7; }", "n-factor", 0.6},
        {"{ b = 1; }", "a", std::nullopt},
        {"{ a 5; }", "a", std::nullopt},
        {"{ a = 1e999; }", "a", std::nullopt},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected) {
            EXPECT_DOUBLE_EQ(readEntryValue(c.text, c.key), *c.expected);
        } else {
            EXPECT_THROW(readEntryValue(c.text, c.key), entry_unreadable);
        }
    }
}

// The fraction is cut off, so 120.5 gives 120, and a value beyond the int range fails. The default
// stands in for a missing key; a key that is present keeps its own value.
TEST(EntrySyntax, IntegersAndDefaults) {
    EXPECT_EQ(readEntryInteger("{ n = 120.5; }", "n"), 120);
    EXPECT_EQ(readEntryInteger("{ n = -3; }", "n"), -3);
    EXPECT_EQ(readEntryInteger("{ n = abc; }", "n"), 0);
    EXPECT_THROW(readEntryInteger("{ n = 99999999999; }", "n"), entry_unreadable);
    EXPECT_EQ(readEntryInteger("{ m = 1; }", "n", -1), -1);
    EXPECT_DOUBLE_EQ(readEntryValue("{ m = 1; }", "n", 0.3), 0.3);
    EXPECT_DOUBLE_EQ(readEntryValue("{ n = 2; }", "n", 0.3), 2.0);
}

// The value text keeps the blank after "=" and leaves out the ";". For a key given twice the first
// value counts unless key_occurrence::last is passed.
TEST(EntrySyntax, KeyOccurrenceAndValueText) {
    const std::string t = "{ ksat = 1 2; thickness = 0.1; ksat = 3 4; }";
    EXPECT_EQ(value_text(t, "ksat"), " 1 2");
    EXPECT_EQ(value_text(t, "ksat", key_occurrence::last), " 3 4");
    EXPECT_FALSE(find_value_text(t, "alpha").has_value());
    EXPECT_TRUE(has_key(t, "thickness"));
    EXPECT_FALSE(has_key(t, "thick"));
    EXPECT_EQ(text_from_brace("7 loam method = MultipleHorizons { a = 1; }"), "{ a = 1; }");
    EXPECT_EQ(text_from_brace("7 loam"), "");
}

// Element 0 repeats the last value asked for: two values from 5 6 7 give 6, 5, 6, and the 7 is
// ignored. Unlike a single value, a list fails on text that is no number, and a count of 0 fails
// too.
TEST(EntrySyntax, NumberLists) {
    EXPECT_THAT(readEntryList("{ v = 5 6 7; }", "v", 2), ElementsAre(6, 5, 6));
    EXPECT_THAT(readEntryList("{ v = 1\n2\t3\r\n; }", "v", 3), ElementsAre(3, 1, 2, 3));
    EXPECT_THROW(readEntryList("{ v = 1 2; }", "v", 3), entry_unreadable);    // fewer than announced
    EXPECT_THROW(readEntryList("{ v = 1,5 2; }", "v", 2), entry_unreadable);  // "1" then ",5" is no number
    EXPECT_THROW(readEntryList("{ v = 1 2; }", "w", 2), entry_unreadable);
    EXPECT_THROW(readEntryList("{ v = 1; }", "v", 0), entry_unreadable);
}

// Element 0 is the last day moved back by 366, so 300 gives 300 - 366 = -66, a day before the
// first one. Blanks, commas, tabs and line breaks all separate days. The last day must leave room
// for the subtraction, which -2147483647 does not in an int.
TEST(EntrySyntax, DayLists) {
    const std::vector<int> expected{-66, 30, 120, 300};
    for (const char* text : {"{ JulDays = 30 120 300; }", "{ JulDays = 30,120,300; }", "{ JulDays=30\t120 ,300 }",
                             "{ JulDays = 30,\r\n 120\n300; }", "{ JulDays = 30 120.5 300; }"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readDayList(text, "JulDays"), expected);
    }
    EXPECT_THAT(readDayList("{ JulDays = 1 -1 30 366; }", "JulDays"), ElementsAre(0, 1, -1, 30, 366));
    // A ";" ends the value text before it can separate days.
    EXPECT_THAT(readDayList("{ JulDays = 30 120; 300; }", "JulDays"), ElementsAre(120 - 366, 30, 120));
    EXPECT_THROW(readDayList("{ JulDays = ; }", "JulDays"), entry_unreadable);
    EXPECT_THROW(readDayList("{ JulDays = 1 -2147483647; }", "JulDays"), entry_unreadable);  // no wrap element
    EXPECT_THROW(readDayList("{ JulDays = 30 x 300; }", "JulDays"), entry_unreadable);
    EXPECT_THROW(readDayList("{ Days = 30; }", "JulDays"), entry_unreadable);
}

// Grain sizes need all seven fractions and come back without an extra element. readIntList puts
// the number of values read into element 0. Its list goes on only after a comma, so 10 20 30
// yields just 10; an item that is no number is skipped, and the call fails if nothing is left.
TEST(EntrySyntax, GrainSizesAndIntegerLists) {
    const auto g = readGrainSizeDist("{ GrainSizeDist = 0.3 0.3 0.3 0.1 0 0 0; }");
    EXPECT_THAT(g, ElementsAre(0.3, 0.3, 0.3, 0.1, 0, 0, 0));
    EXPECT_THROW(readGrainSizeDist("{ GrainSizeDist = 0.5 0.5; }"), entry_unreadable);

    EXPECT_THAT(readIntList("1 a Landuse_Layers = 10, 20, 30; }", "Landuse_Layers"), ElementsAre(3, 10, 20, 30));
    EXPECT_THAT(readIntList("1 a Landuse_Layers = 10 20 30; }", "Landuse_Layers"), ElementsAre(1, 10));
    EXPECT_THAT(readIntList("1 a Landuse_Layers = 10, x, 30; }", "Landuse_Layers"), ElementsAre(2, 10, 30));
    EXPECT_THAT(readIntList("1 a Landuse_Layers = 10,\n 20 }", "Landuse_Layers"), ElementsAre(2, 10, 20));
    EXPECT_THROW(readIntList("1 a Landuse_Layers = x; }", "Landuse_Layers"), entry_unreadable);
}

// The code must be a whole integer, so 12.5 is refused here although readEntryInteger cuts such a
// value, and a name must follow it.
TEST(EntrySyntax, EntryHeadAndPositionalValues) {
    const entry_head h = read_entry_head("12 forest method = VariableDayCount {");
    EXPECT_EQ(h.code, 12);
    EXPECT_EQ(h.name, "forest");
    EXPECT_THROW(read_entry_head("abc forest {"), entry_unreadable);
    EXPECT_THROW(read_entry_head("12.5 forest {"), entry_unreadable);
    EXPECT_THROW(read_entry_head("12"), entry_unreadable);

    // Each call takes the next word of the line. A call that fails still uses up its word: after
    // "x" and "1,5" the next call meets the end of the line, and the line break does not count as
    // a word.
    positional_values p("3 loam 2.5 7 x 1,5\r\n");
    EXPECT_EQ(p.next_integer(), 3);
    EXPECT_EQ(p.next_word(), "loam");
    EXPECT_DOUBLE_EQ(p.next_number(), 2.5);
    EXPECT_DOUBLE_EQ(p.next_number(), 7.0);
    EXPECT_THROW(p.next_number(), entry_unreadable);  // "x"
    EXPECT_THROW(p.next_number(), entry_unreadable);  // "1,5" is not a whole number
    EXPECT_THROW(p.next_word(), entry_unreadable);    // the line has ended
}

}  // namespace
}  // namespace vandra
