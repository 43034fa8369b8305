/*
 * Checks the reading of routing descriptions in three stages: finding keywords as whole tokens,
 * counting entries line by line, and parsing one element into its channels, inflows and
 * reservoirs. The parser tests share a fixture with a small set of valid subbasin codes, so that a
 * text can be wrong in its codes as well as in its form. Bad texts are judged by the fault thrown,
 * by its code and the start of its message. A last test pins the limits of the channel table
 * settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/description_keywords.h"
#include "routing/routing_description.h"

namespace vandra {
namespace {

// A keyword counts only as a token of its own. File names and longer words that merely contain its
// letters must not add an entry, since the counts would then disagree with the entries in the
// text.
TEST(DescriptionKeywords, WholeTokensOnly) {
    struct keyword_case {
        const char* text;
        const char* keyword;
        int count;
    };
    // Digits may follow a keyword directly if the token ends after them: "TG1(" and "(SP2," count.
    // "SP1_out.txt", "SP1.txt" and "TG1a" do not, because an underscore, a dot or a letter comes
    // after the digits.
    const std::vector<keyword_case> cases = {
        {"TG 3 (AE=1, AErel=1)", "TG", 1},
        {"TG1(AE=1)", "TG", 1},
        {"OL3 (kh=1) OL 4", "OL", 2},
        {"SUMTRIB 3&4&5 (kh=1)", "SUMTRIB", 1},
        {"ZL 1 =extern SP1_out.txt 1 1", "SP", 0},
        {"ZL 1 =extern SP1.txt 1 1", "SP", 0},
        {"SP 1 (volume=3)", "SP", 1},
        {"(SP2,", "SP", 1},
        {"ALPHA=0.3 AL", "AL", 1},
        {"TOLERANCE OLD", "OL", 0},
        {"XTG TGX TG_1 TG1a", "TG", 0},
        {"OL", "OL", 1},
        {"", "OL", 0},
    };
    for (const keyword_case& c : cases) EXPECT_EQ(count_keyword(c.text, c.keyword), c.count) << c.text;
    // The AL at offset 0 belongs to ALPHA and is passed over, so the first hit is the AL2 at
    // offset 6.
    EXPECT_EQ(find_keyword("ALPHA AL2", "AL"), 6u);
    // The third argument is the offset where the search starts: from 1 the OL at 0 is out of reach
    // and the one at 5 is found.
    EXPECT_EQ(find_keyword("OL 1 OL 2", "OL", 1), 5u);
    EXPECT_EQ(find_keyword("OLX", "OL"), no_keyword);
    EXPECT_TRUE(has_any_keyword("  SUMTRIB 1&2"));
    EXPECT_FALSE(has_any_keyword("END of the TGs"));
}

// Plain substring counting, without the token rule: the search moves on by one character after a
// hit, so "aaa" holds "aa" at 0 and at 1. An empty pattern gives 0.
TEST(DescriptionKeywords, OccurrencesOverlap) {
    EXPECT_EQ(count_occurrences("aaa", "aa"), 2);
    EXPECT_EQ(count_occurrences("1&2&3", "&"), 2);
    EXPECT_EQ(count_occurrences("abc", ""), 0);
}

// One counter object is passed through all the lines, so the totals below are sums over the calls.
// The return value tells whether the line held an entry.
TEST(DescriptionCounts, LinesOfTheCountingPass) {
    description_counts c;
    EXPECT_TRUE(count_description_line("TG 3 (AE=10, AErel=1.0)", c));
    EXPECT_TRUE(count_description_line("OL 1 (kh=1) SUMTRIB 2&4&5 (kh=1)", c));
    EXPECT_TRUE(count_description_line("ZL 1 =extern SP1_out.txt 1 1 AL 2 SP 1", c));
    EXPECT_FALSE(count_description_line("end of the list", c));
    EXPECT_EQ(c.elements, 1);
    EXPECT_EQ(c.tributaries, 1);
    EXPECT_EQ(c.summed, 1);
    // Both come from "2&4&5": one SUMTRIB with three codes has two ampersands, one for each code
    // after the first.
    EXPECT_EQ(c.ampersands, 2);
    EXPECT_EQ(c.inflows, 1);
    EXPECT_EQ(c.abstractions, 1);
    // Only the "SP 1" at the end of the line counts; the SP1 in the file name does not.
    EXPECT_EQ(c.reservoirs, 1);
}

// Appended to an entry to give it a full set of channel values. It starts with a space to stay
// apart from the code before it, and its ten numbers all differ, so that two swapped fields would
// show.
const std::string values = " (kh=1.5, kv=10, Bm=4, Bf=40, Tm=1.2, Mm=30, Mf=15, I=0.002, L=5000, AE=25.5)";

// Supplies the subbasin codes and the calls that the parser tests share.
struct parser_test : ::testing::Test {
    // Subbasins 1, 2, 3, 5, 7 (codes 0..7).
    std::vector<int> numbers{0, 1, 2, 3, 0, 4, 0, 5};
    // The vector is indexed by code, and 0 marks a code without subbasin: code 5 has number 4,
    // while codes 4 and 6 have none. The 7 is the largest code. The object holds a pointer to the
    // vector, which therefore has to live as long as it does.
    subbasin_codes codes{7, &numbers};
    // With the default of two inflows, ZL codes 1 and 2 are valid and 0 and 3 are not.
    element_description parse(const std::string& text, int inflows = 2) {
        return parse_element(text, 1, codes, inflows, "routing_model");
    }
    // Returns the fault thrown, or a default one if the text parses. Exceptions of another type
    // are not caught and fail the test.
    description_fault fault_of(const std::string& text, int inflows = 2) {
        try {
            parse(text, inflows);
        } catch (const description_fault& f) {
            return f;
        }
        return {};
    }
};

TEST_F(parser_test, AnElementWithItsChannels) {
    // Covers each channel kind, with the mode of an inflow written both inside parentheses and
    // after a bare "=". Two ZL entries may name the same inflow code.
    const element_description e =
        parse("TG 5 (AE=60.5, AErel=0.8) OL 1" + values + " SUMTRIB 2&3&7" + values +
              " ZL 2 (mode= extern SP1_out.txt 4 2)" + values + " ZL1 =constant 3.5" + values + " ZL 1 =intern" + values);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.area, 60.5);
    EXPECT_EQ(e.relative_area, 0.8);
    ASSERT_EQ(e.channels.size(), 5u);
    const channel_description& ol = e.channels[0];
    EXPECT_EQ(ol.kind, channel_kind::tributary);
    EXPECT_EQ(ol.code, 1);
    EXPECT_EQ(ol.values.storage_mean, 1.5);
    EXPECT_EQ(ol.values.storage_flood, 10);
    EXPECT_EQ(ol.values.width_mean, 4);
    EXPECT_EQ(ol.values.width_flood, 40);
    EXPECT_EQ(ol.values.depth_mean, 1.2);
    EXPECT_EQ(ol.values.manning_mean, 30);
    EXPECT_EQ(ol.values.manning_flood, 15);
    EXPECT_EQ(ol.values.slope, 0.002);
    EXPECT_EQ(ol.values.length, 5000);
    EXPECT_EQ(ol.values.area, 25.5);
    const channel_description& sum = e.channels[1];
    EXPECT_EQ(sum.kind, channel_kind::summed);
    EXPECT_EQ(sum.code, 2);
    // The first code of "2&3&7" is kept as the channel's own code, so the list holds only the
    // further ones.
    EXPECT_EQ(sum.listed, (std::vector<int>{3, 7}));
    // Position among the element's channels, counted from 1; messages about a tributary use it
    // too.
    EXPECT_EQ(sum.ordinal, 2);
    EXPECT_EQ(sum.values.area, 25.5);
    const channel_description& ext = e.channels[2];
    EXPECT_EQ(ext.kind, channel_kind::inflow);
    EXPECT_EQ(ext.code, 2);
    EXPECT_EQ(ext.inflow.mode, inflow_mode::external);
    EXPECT_EQ(ext.inflow.file, "SP1_out.txt");
    EXPECT_EQ(ext.inflow.start_row, 4);
    EXPECT_EQ(ext.inflow.first_column, 2);
    EXPECT_EQ(ext.values.length, 5000);
    EXPECT_EQ(e.channels[3].inflow.mode, inflow_mode::constant);
    EXPECT_EQ(e.channels[3].inflow.constant, 3.5);
    EXPECT_EQ(e.channels[4].inflow.mode, inflow_mode::intern);
    EXPECT_EQ(e.counts.reservoirs, 0);
    EXPECT_EQ(e.counts.ampersands, 2);
    EXPECT_EQ(e.counts.inflows, 3);
}

TEST_F(parser_test, KeywordsWithTheirCodeAttached) {
    const element_description e = parse("TG5 (AE=1, AErel=1) OL3" + values + " OL7" + values);
    EXPECT_EQ(e.code, 5);
    ASSERT_EQ(e.channels.size(), 2u);
    EXPECT_EQ(e.channels[0].code, 3);
    EXPECT_EQ(e.channels[1].code, 7);
}

TEST_F(parser_test, BadDescriptions) {
    struct bad_case {
        const char* name;
        std::string text;
        int code;
        std::string message_start;
    };
    // Eleven codes, so ten further ones after the first, one above the limit. They repeat because
    // the fixture has few subbasins and the element's own code 5 would raise a different fault;
    // repeats by themselves are accepted.
    const std::string ten_listed = " SUMTRIB 1&2&3&7&1&2&3&7&1&2&3";
    // The fault code follows the kind of error: 41 for subbasin and tributary codes, 42 for
    // inflows, 17 for missing or unreadable numbers, 35 for reservoir entries. In the case with SP
    // 3 and SP 4, the V0 of SP 4 must not be taken for the one that SP 3 lacks.
    const std::vector<bad_case> cases = {
        {"TG code without subbasin", "TG 4 (AE=1, AErel=1)", 41, "FATAL: there is no subbasin with code 4"},
        {"TG code above the largest", "TG 8 (AE=1, AErel=1)", 41, "FATAL: there is no subbasin with code 8"},
        {"relative area 0", "TG 5 (AE=1, AErel=0)", 41, "FATAL: the relative area of TG 5"},
        {"relative area below 0", "TG 5 (AE=1, AErel=-0.5)", 41, "FATAL: the relative area of TG 5"},
        {"OL without subbasin", "TG 5 (AE=1, AErel=1) OL 6" + values, 41,
         "FATAL: there cant be a tributary with code 6 for no subbasin (according to zones)\n"},
        {"OL of its own subbasin", "TG 5 (AE=1, AErel=1) OL 2" + values + " OL 5" + values, 41,
         "FATAL: subbasin 5: code of tributary 2 (5) is equal to subbasin code!"},
        {"SUMTRIB listing no subbasin", "TG 5 (AE=1, AErel=1) SUMTRIB 1&4" + values, 41,
         "FATAL: SUMTRIB 1 lists the code 4, which is no subbasin"},
        {"SUMTRIB of ten further codes", "TG 5 (AE=1, AErel=1)" + ten_listed + values, 41,
         "FATAL: SUMTRIB 1 lists 10 further codes (max. 9)"},
        {"SUMTRIB listing its own subbasin", "TG 5 (AE=1, AErel=1) SUMTRIB 1&5" + values, 41,
         "FATAL: subbasin 5: code of tributary 1 (5)"},
        {"OL before its TG", "OL 1" + values + " TG 5 (AE=1, AErel=1)", 41, "FATAL: an OL entry stands before"},
        {"inflow code above the count", "TG 5 (AE=1, AErel=1) ZL 3 =intern" + values, 42,
         "FATAL: there is/are only 2 inflow(s) for the entire basin,\n but the codes ranges from 1 to at least 3! in "
         "routing_model"},
        {"inflow code 0", "TG 5 (AE=1, AErel=1) ZL 0 =intern" + values, 42, "FATAL: there is/are only 2"},
        {"mode word with a capital", "TG 5 (AE=1, AErel=1) ZL 1 =Constant 3" + values, 42,
         "FATAL: the modus \"Constant\" is not supported for inflow 1"},
        {"mode word of 20 characters", "TG 5 (AE=1, AErel=1) ZL 1 =constantconstantcons 3" + values, 42,
         "FATAL: the mode word of inflow 1 has 20 characters (max. 19)"},
        {"file name of 300 characters", "TG 5 (AE=1, AErel=1) ZL 1 =extern " + std::string(300, 'f') + " 1 1" + values,
         42, "FATAL: the file name of inflow 1 has 300 characters (max. 299)"},
        {"a missing value", "TG 5 (AE=1, AErel=1) OL 1 (kh=1, kv=1)", 17, "FATAL: no \"=\" before the width of the mean channel"},
        {"a value that is no number", "TG 5 (AE=x, AErel=1)", 17, "FATAL: no number for the catchment area of TG 5"},
        {"no TG code", "TG (AE=1, AErel=1)", 17, "FATAL: no subbasin code after TG found"},
        {"reservoir without file", "TG 5 (AE=1, AErel=1) SP 3 (V0 = 1 C0 = 0 0 0 0 0 0 0 0 0)", 35,
         "FATAL: for reservoir 3: no \"file =\" found!"},
        {"reservoir without V0", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt C0 = 0 0 0 0 0 0 0 0 0)", 35,
         "FATAL: for reservoir 3: no \"V0 =\" found!"},
        {"reservoir without C0", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt V0 = 1)", 35,
         "FATAL: for reservoir 3: no \"C0 =\" found!"},
        {"keys of the next reservoir", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt) SP 4 (file = s.txt V0 = 1 C0 = 0)", 35,
         "FATAL: for reservoir 3: no \"V0 =\" found!"},
        {"reservoir with two C0 numbers", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt V0 = 1 C0 = 0.5 1)", 35,
         "FATAL: for reservoir 3: \"C0 =\" needs 9 numbers, found 2"},
        {"V0 below 0", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt V0 = -1 C0 = 0 0 0 0 0 0 0 0 0)", 35,
         "FATAL: for reservoir 3: V0 must not be negative"},
        {"dTmin 0", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 0)", 35,
         "FATAL: for reservoir 3: dTmin must be above 0 seconds"},
        {"dTmin below 0", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin = -60)", 35,
         "FATAL: for reservoir 3: dTmin must be above 0 seconds"},
        {"dTmin no number", "TG 5 (AE=1, AErel=1) SP 3 (file = r.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin = x)", 35,
         "FATAL: for reservoir 3: no number after \"dTmin =\""},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        const description_fault f = fault_of(c.text);
        EXPECT_EQ(f.code, c.code);
        // Only the start is compared, so the cases need not repeat the whole text; a message
        // shorter than expected simply compares unequal.
        EXPECT_EQ(f.message.substr(0, c.message_start.size()), c.message_start) << f.message;
    }
}

// The entries stand on two lines of one element. A V0 of 0 is accepted, as only negative volumes
// are refused.
TEST_F(parser_test, ReservoirEntriesWithTheirKeys) {
    const element_description e =
        parse("TG 5 (AE=1, AErel=1) SP 3 (file = sp3.txt V0 = 2.5e6 C0 = 1 2 3 4 5 6 7 8 9)\n"
              "SP 4 (file = /out/sp4.txt V0 = 0 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 120)");
    ASSERT_EQ(e.reservoirs.size(), 2u);
    EXPECT_EQ(e.counts.reservoirs, 2);
    EXPECT_EQ(e.reservoirs[0].code, 3);
    EXPECT_EQ(e.reservoirs[0].file, "sp3.txt");
    EXPECT_EQ(e.reservoirs[0].initial_volume, 2.5e6);
    EXPECT_EQ(e.reservoirs[0].initial_concentrations, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // without dTmin the default, not the next reservoir's
    EXPECT_EQ(e.reservoirs[0].dt_min, 60);
    EXPECT_EQ(e.reservoirs[1].file, "/out/sp4.txt");
    EXPECT_EQ(e.reservoirs[1].dt_min, 120);
}

// The accepted side of the limits in the bad cases: 299 characters pass where 300 fail, and ten
// codes in a SUMTRIB give nine further ones, where eleven codes give ten and fail.
TEST_F(parser_test, TheLongestAcceptedWords) {
    const element_description e = parse("TG 5 (AE=1, AErel=1) ZL 1 =extern " + std::string(299, 'f') + " 1 1" + values +
                                        " ZL 2 =intern" + values);
    EXPECT_EQ(e.channels[0].inflow.file.size(), 299u);
    EXPECT_EQ(parse("TG 5 (AE=1, AErel=1) SUMTRIB 1&2&3&7&1&2&3&7&1&2" + values).channels[0].listed.size(), 9u);
}

TEST(TableLimits, LineThreeOfTheSection) {
    struct limits_case {
        double q_min, q_max, intervals;
        int sub_intervals;
        bool ok;
    };
    // The lower discharge must be above 0 and strictly below the upper one, hence {5, 5} fails.
    // Both interval numbers must be at least 1: 1 passes, 0.5 intervals and 0 sub-intervals do
    // not.
    const std::vector<limits_case> cases = {{1, 1000, 10, 1, true},  {0, 1000, 10, 1, false}, {-1, 1000, 10, 1, false},
                                            {5, 5, 10, 1, false},    {5, 4, 10, 1, false},    {1, 10, 0.5, 1, false},
                                            {1, 10, 1, 0, false},    {1, 10, 1, -2, false},   {0.1, 10, 1, 1, true}};
    // An empty text from the check means that the limits are accepted.
    for (const limits_case& c : cases)
        EXPECT_EQ(table_limits_fault(c.q_min, c.q_max, c.intervals, c.sub_intervals).empty(), c.ok)
            << c.q_min << " " << c.q_max << " " << c.intervals << " " << c.sub_intervals;
}

}  // namespace
}  // namespace vandra
