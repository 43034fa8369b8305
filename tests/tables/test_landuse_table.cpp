/*
 * Checks readLanduseTable on tables in both accepted forms, a line of positional values and a
 * block of named keys in braces. Helpers compose the entry texts, read() writes them under a
 * [landuse_table] heading and returns the thrown code, and the tests then look at the filled
 * table. Index 0 of the table is a header record, and the entries start at index 1. Series inside
 * an entry also start at index 1, because element 0 holds the wrap over the turn of the year.
 * Failures are judged by the code, the console text and a table left empty.
 */
#include "tables/landuse_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tables/table_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// code name albedo, 12 monthly resistances, 4 days, LAI, Z0, VCF, RootDepth at them.
const std::string old_line =
    "1 grass 0.2 10 20 30 40 50 60 70 80 90 100 110 120 100 150 200 250 1 2 3 4 "
    "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 1.1 1.2 1.3 1.4";

// Three values per series, to go with three fix-point days. A series shorter than its day list
// makes the entry unreadable.
const std::string series_keys =
    "  Albedo = 0.1 0.2 0.3; rsc = 50 60 70; LAI = 1 2 3; Z0 = 0.1 0.2 0.3;\n"
    "  VCF = 0.5 0.6 0.7; RootDepth = 0.2 0.3 0.4; AltDep = 0 0 0;\n";

const std::string series_keys4 =
    "  Albedo = 0.1 0.2 0.3 0.4; rsc = 50 60 70 80; LAI = 1 2 3 4; Z0 = 0.1 0.2 0.3 0.4;\n"
    "  VCF = 0.5 0.6 0.7 0.8; RootDepth = 0.2 0.3 0.4 0.5; AltDep = 0 0 0 0;\n";

// A block entry with the mandatory keys of every method; `extra` adds keys.
// Three fix-point days take three values per series, four take four.
std::string block(int code, const std::string& method, const std::string& extra,
                  const std::string& days = "30 120 300") {
    // Counts blanks, so the days must be written with single blanks between them: "1 -1 30 366"
    // has three and takes four values per series. Any other number of blanks falls back to three
    // values, which the "short list" failure relies on by passing five days.
    const bool four = std::count(days.begin(), days.end(), ' ') == 3;
    return std::to_string(code) + " forest method = " + method + " {\n"
           "  RootDist = 1.0; TReduWet = 0.9; HReduDry = 3.45;\n"
           "  JulDays = " + days + ";\n" + (four ? series_keys4 : series_keys) + extra + "}\n";
}

// Passed to methods 3, 4 and 6 alike; the entries for method 5 do without F*.
const std::string dp1_keys = "  F* = 250; DP1_t1_dorm = 60; DP1_T_Bf = 4.5; JDReset_TStart = 300; maxStartJDforDP1 = 150;\n";

class LanduseTable : public test::TableFixture {
protected:
    std::vector<landuse_entry> table;

    // Each call writes the control file anew and replaces the model object, so a test can read
    // several tables in turn. The [soil_table] section in front makes the reader look for its own
    // heading. A result of 0 means that nothing was thrown.
    int read(const std::string& section_body, int variant = 2) {
        control_file("[soil_table]\n0\n[landuse_table]\n" + section_body);
        return test::thrown_code([&] { readLanduseTable(*mo, variant, table); });
    }
};

// The old form has room for exactly four fix-point days. The two numbers added to the line are
// RootDist and HReduDry: variant 2 stores them, while variant 1 leaves both fields at 0. Text
// after the number of entries is ignored.
TEST_F(LanduseTable, OldLinePositions) {
    for (int variant : {1, 2}) {
        SCOPED_TRACE(variant);
        ASSERT_EQ(read("1 entries follow\n" + old_line + " 0.7 0.9\n", variant), 0);
        ASSERT_EQ(table.size(), 2u);
        const landuse_entry& e = table[1];
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.name, "grass");
        EXPECT_EQ(e.method, 1);
        EXPECT_EQ(e.fixPointCount, 4);
        // The line gives one albedo for the whole year; it is repeated for the four days and for
        // element 0.
        EXPECT_EQ(e.Albedo.values, std::vector<double>(5, 0.2));
        // Monthly values get a neighbour at both ends: element 0 repeats December (120) and
        // element 13 repeats January (10), which makes 14 values. The evaporation resistance
        // copies them, while interception is 20 throughout.
        EXPECT_THAT(e.rsc.values, ElementsAre(120, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 10));
        EXPECT_TRUE(e.rsc.monthly);
        EXPECT_EQ(e.rs_evaporation.values, e.rsc.values);
        EXPECT_EQ(e.rs_interception.values, std::vector<double>(14, 20.0));
        // The wrap element is the last day one year earlier, 250 - 366 = -116. julDaysWork starts
        // out equal to this list.
        EXPECT_THAT(e.julDays, ElementsAre(-116, 100, 150, 200, 250));
        EXPECT_EQ(e.julDaysWork, e.julDays);
        EXPECT_THAT(e.LAI.values, ElementsAre(4, 1, 2, 3, 4));
        EXPECT_THAT(e.Z0.values, ElementsAre(0.4, 0.1, 0.2, 0.3, 0.4));
        EXPECT_THAT(e.VCF.values, ElementsAre(0.8, 0.5, 0.6, 0.7, 0.8));
        EXPECT_THAT(e.RootDepth.values, ElementsAre(1.4, 1.1, 1.2, 1.3, 1.4));
        // The old line has no altitude values, so these are fixed ones, with element 0 again equal
        // to the last.
        EXPECT_THAT(e.AltDep, ElementsAre(-0.025, 0.025, 0.025, -0.025, -0.025));
        EXPECT_EQ(e.TReduWet, 0.95);
        EXPECT_EQ(e.RootDist, variant == 2 ? 0.7 : 0.0);
        EXPECT_EQ(e.HReduDry, variant == 2 ? 0.9 : 0.0);
        // What the old form does not give, at the block defaults.
        EXPECT_THAT(e.tillageDays, ElementsAre(-9999));
        EXPECT_EQ(e.nFactor.values, std::vector<double>(5, -9999.9));
        EXPECT_EQ(e.SR_StemDiameter.values, std::vector<double>(5, 0.01));
        EXPECT_THAT(e.SR_rough_coeff1, ElementsAre(0, 0.0198, 0.712, 0.142));
        EXPECT_EQ(e.nf_freezing, -9999.9);
        EXPECT_EQ(e.useInternalMask, 255);
    }
    // The header of an all-old table.
    EXPECT_EQ(table[0].code, 1);
    EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
    EXPECT_EQ(table[0].JDVegetationWriteForBalance, 365);
}

TEST_F(LanduseTable, BlockEntryKeysAndDefaults) {
    // The text ends with its own brace, so the entry closes on the line of its last item. The
    // brace that block() adds comes after the one announced entry and plays no part.
    const std::string extra =
        "  useInternalParameters = 10111111; SR_cultivation = nonconserving;\n"
        "  SoilTillage = 100, 250; SR_rough_coeff2 = 1 2 3; n-factor = 0.5 0.6 0.7; nf_thawing = 0.4;\n"
        "  IntercepCap = 0.8; StartVegetationPeriodForBalance = 1; StopVegetationPeriodForBalance = 3 }\n";
    ASSERT_EQ(read("1\n" + block(12, "VariableDayCount", extra)), 0);
    const landuse_entry& e = table[1];
    EXPECT_EQ(e.code, 12);
    EXPECT_EQ(e.name, "forest");
    EXPECT_EQ(e.method, 2);
    EXPECT_EQ(e.phenoStartDay, -1);
    EXPECT_FALSE(e.phenoStarted);
    EXPECT_EQ(e.RootDist, 1.0);
    EXPECT_EQ(e.TReduWet, 0.9);
    EXPECT_EQ(e.HReduDry, 3.45);
    EXPECT_EQ(e.LimitReduWet, 0.0);
    EXPECT_EQ(e.fixPointCount, 3);
    EXPECT_THAT(e.julDays, ElementsAre(-66, 30, 120, 300));
    EXPECT_THAT(e.Albedo.values, ElementsAre(0.3, 0.1, 0.2, 0.3));
    EXPECT_THAT(e.rsc.values, ElementsAre(70, 50, 60, 70));
    // A block gives rsc at the fix-point days, not per month: three values plus the wrap. Code
    // that indexes the series has to look at this flag first, since the position means a month in
    // one form and a fix-point day in the other.
    EXPECT_FALSE(e.rsc.monthly);
    EXPECT_EQ(e.rs_interception.values, std::vector<double>(4, 20.0));
    // Unlike in the old form, the evaporation resistance does not follow rsc; without a key of its
    // own it is 200 for every element.
    EXPECT_EQ(e.rs_evaporation.values, std::vector<double>(4, 200.0));
    EXPECT_EQ(e.useInternalMask, 191);
    EXPECT_EQ(e.useInternalParameters, "10111111");
    EXPECT_EQ(e.SR_cultivation, 2);
    EXPECT_EQ(e.tillageCount, 2);
    // Tillage days get the same wrap as fix-point days, 250 - 366 = -116. tillageCount leaves that
    // element out, so it is 2 for a list of three.
    EXPECT_THAT(e.tillageDays, ElementsAre(-116, 100, 250));
    EXPECT_THAT(e.SR_rough_coeff1, ElementsAre(0, 0.0198, 0.712, 0.142));
    EXPECT_THAT(e.SR_rough_coeff2, ElementsAre(3, 1, 2, 3));
    EXPECT_THAT(e.nFactor.values, ElementsAre(0.7, 0.5, 0.6, 0.7));
    EXPECT_EQ(e.nf_freezing, -9999.9);
    EXPECT_EQ(e.nf_thawing, 0.4);
    EXPECT_EQ(e.SR_StemDiameter.values, std::vector<double>(4, 0.01));
    EXPECT_EQ(e.SR_CropDistX, 0.3);
    EXPECT_EQ(e.SR_K_ST, 10.0);
    EXPECT_EQ(e.SR_C_WR, 1.5);
    EXPECT_EQ(e.IntercepCap, 0.8);
    EXPECT_EQ(e.StartVegetationPeriodForBalance, 1);
    EXPECT_EQ(e.StopVegetationPeriodForBalance, 3);  // the last item needs no ";"
    // -1 means that the entry does not set this day. HeaderRecordBalanceDays shows how the header
    // record is filled in that case.
    EXPECT_EQ(e.JDVegetationResetForBalance, -1);
    EXPECT_EQ(e.JDVegetationWriteForBalance, -1);
}

// The digits fill eight bits from the highest down. In 10111111 only the second bit is clear, so
// the mask is 255 - 64 = 191, and a lone 1 gives 128. The x in x0011 takes no place, so the ones
// land on 32 and 16, together 48. The ninth digit of 000000001 is ignored, and without the key all
// bits are set.
TEST_F(LanduseTable, MasksAndCultivationWords) {
    const struct {
        const char* item;
        int mask;
    } masks[] = {{"useInternalParameters = 10111111;", 191},
                 {"useInternalParameters = 1;", 128},
                 {"useInternalParameters = x0011;", 48},
                 {"useInternalParameters = 000000001;", 0},
                 {"", 255}};
    for (const auto& m : masks) {
        SCOPED_TRACE(m.item);
        ASSERT_EQ(read("1\n" + block(1, "VariableDayCount", std::string(m.item) + "\n")), 0);
        EXPECT_EQ(table[1].useInternalMask, m.mask);
    }
    // A missing key counts as "other". Since "nonconserving" contains "conserving", a plain search
    // for the shorter word would give 1 where 2 is expected.
    const struct {
        const char* item;
        int value;
    } words[] = {{"SR_cultivation = other;", 3},
                 {"SR_cultivation = nonconserving;", 2},
                 {"SR_cultivation = conserving;", 1},
                 {"", 3}};
    for (const auto& w : words) {
        SCOPED_TRACE(w.item);
        ASSERT_EQ(read("1\n" + block(1, "VariableDayCount", std::string(w.item) + "\n")), 0);
        EXPECT_EQ(table[1].SR_cultivation, w.value);
    }
}

// The header record takes each balance day from the first entry that sets it. Entry 1 sets the
// write day 300, which goes before the 280 of entry 2, but it has no reset day, so 90 comes from
// entry 2. If no entry sets them, the days are 1 and 365.
TEST_F(LanduseTable, HeaderRecordBalanceDays) {
    const std::string w300 = "  JDVegetationWriteForBalance = 300;\n";
    const std::string w280 = "  JDVegetationWriteForBalance = 280; JDVegetationResetForBalance = 90;\n";
    ASSERT_EQ(read("2\n" + block(1, "VariableDayCount", w300) + block(2, "VariableDayCount", w280)), 0);
    EXPECT_EQ(table[0].code, 2);
    EXPECT_EQ(table[0].JDVegetationWriteForBalance, 300);
    EXPECT_EQ(table[0].JDVegetationResetForBalance, 90);
    EXPECT_EQ(table[0].StartVegetationPeriodForBalance, 0);
    EXPECT_EQ(table[0].StopVegetationPeriodForBalance, 1000);

    ASSERT_EQ(read("2\n" + block(1, "VariableDayCount", "") + block(2, "VariableDayCount", w280)), 0);
    EXPECT_EQ(table[0].JDVegetationWriteForBalance, 280);

    // A count of 0 is valid and still yields the header record, so table[0] exists after every
    // successful read.
    ASSERT_EQ(read("0\n"), 0);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
    EXPECT_EQ(table[0].JDVegetationWriteForBalance, 365);
}

TEST_F(LanduseTable, DynamicPhenologyMethods) {
    ASSERT_EQ(read("3\n" + block(1, "DynamicPhenology_1", dp1_keys, "1 -1 30 366") +
                   block(2, "DynamicPhenology_1", dp1_keys, "1 100 200 366") +
                   block(3, "DynamicPhenology_4", dp1_keys +
                             "  DP4_t0_dorm = 250; DP4_t1_dorm = 10; DP4_T0 = 5; DP4_T1 = 0; DP4_Par_a = 1900;\n"
                             "  DP4_Par_b = -300; DP4_T_xylstop = 11; DP4_t_xs1 = 200; DP4_SPSLF = 3;\n",
                             "1 -1 30 366")),
              0);
    // The method names map to numbers: VariableDayCount is 2, DynamicPhenology_1 to
    // DynamicPhenology_4 are 3 to 6, and an old line is 1.
    EXPECT_EQ(table[1].method, 3);
    // The position of the day -1 in julDays, counted from 1: in 1 -1 30 366 it is 2. Entry 2 has
    // no such day and gets -1 as its index.
    EXPECT_EQ(table[1].phenoFixIndex, 2);
    EXPECT_EQ(table[1].phenoStartDay, -1);
    EXPECT_EQ(table[1].FStar, 250.0);
    EXPECT_EQ(table[1].DP1_t1_dorm, 60);
    EXPECT_EQ(table[1].maxStartJDforDP1, 150);
    EXPECT_EQ(table[2].phenoFixIndex, -1);
    EXPECT_EQ(table[3].method, 6);
    EXPECT_EQ(table[3].phenoFixIndex, 2);
    EXPECT_EQ(table[3].DP4_Par_b, -300.0);
    EXPECT_EQ(table[3].DP4_SPSLF, 3);

    // Method 4: the two offsets have defaults, each announced.
    const std::string dp2 = dp1_keys +
                            "  DP2_t0_dorm = 250; DP2_t1_dorm = 10; DP2_T_Bf = 5; DP2_T_Bc = 4; DP2_Par_a = 200;"
                            " DP2_Par_b = -0.01; DP2_Offset_2 = 10;\n";
    // The first offset is missing and the second is given, so just the first takes its default and
    // is reported. The read still succeeds, whereas a missing DP2_T_Bf ends with code 29, as the
    // failure cases show.
    ASSERT_EQ(read("1\n" + block(4, "DynamicPhenology_2", dp2)), 0);
    EXPECT_EQ(table[1].method, 4);
    EXPECT_EQ(table[1].DP2_Offset_1, -3.4);
    EXPECT_EQ(table[1].DP2_Offset_2, 10.0);
    EXPECT_EQ(table[1].DP2_Par_b, -0.01);
    EXPECT_THAT(messages(), HasSubstr("parameter \"DP2_Offset_1\" not found for land use 4; Using default of -3.4"));
    EXPECT_THAT(messages(), ::testing::Not(HasSubstr("DP2_Offset_2\" not found")));

    // Method 5 reads its forcing thresholds and needs days 1 .. 366.
    const std::string dp3 =
        "  DP1_t1_dorm = 60; DP1_T_Bf = 4.5; JDReset_TStart = 300; maxStartJDforDP1 = 150;\n"
        "  ForcingThreshold = -1 200 -1;\n";
    // The thresholds go with the three fix-point days and get the usual wrap in element 0.
    // phenoFixIndex is 0 for this method, not the -1 that method 3 has for a list without a day
    // -1.
    ASSERT_EQ(read("1\n" + block(5, "DynamicPhenology_3", dp3, "1 120 366")), 0);
    EXPECT_EQ(table[1].method, 5);
    EXPECT_THAT(table[1].ForcingThreshold.values, ElementsAre(-1, -1, 200, -1));
    EXPECT_EQ(table[1].phenoFixIndex, 0);
}

TEST_F(LanduseTable, EntryLayout) {
    // Lines of any length stay whole; keys beyond 1200 characters are found.
    const std::string padding(1400, ' ');
    // The blanks push HReduDry and the keys behind it past the first 1400 characters. The
    // assertion on the first line break guards the length, because the test would prove nothing
    // with a shorter line.
    const std::string long_block = "1 forest method = VariableDayCount { RootDist = 1.0; TReduWet = 0.9;" + padding +
                                   "HReduDry = 3.45; JulDays = 30 120 300; " + series_keys + "}\n";
    ASSERT_GT(long_block.find('\n'), 1500u);
    // A block written on one line is complete at once; text after its "}" stays in it.
    ASSERT_EQ(read("2\n" + long_block + "2 meadow method = VariableDayCount { RootDist = 2; TReduWet = 1; "
                   "HReduDry = 3; JulDays = 100 200; Albedo = 1 3; rsc = 1 2; LAI = 1 2; Z0 = 1 2; VCF = 1 2; "
                   "RootDepth = 1 2; AltDep = 0 0; } trailing text\n"),
              0);
    EXPECT_EQ(table[1].HReduDry, 3.45);
    EXPECT_EQ(table[2].code, 2);
    // Two fix-point days are enough for an entry, and the text after the closing brace changes
    // none of its values.
    EXPECT_THAT(table[2].Albedo.values, ElementsAre(3, 1, 3));
    // Closes the log, so it has to come after the last read.
    EXPECT_TRUE(diagnostics_valid());
}

// message is a part of the console text to look for, not the whole of it, and code stays at 29
// unless a case sets another.
struct failure_case {
    const char* name;
    std::string body;
    const char* message;
    int code = 29;
};

// The number in a report is the entry's own code once that has been read, such as 3 in "mandatory
// key". Before that it is the position in the table: an empty line is taken for the second entry
// and reported as 2. In the case without a wrap, day 250 becomes -2147483647, from which 366
// cannot be subtracted in an int.
TEST_F(LanduseTable, Failures) {
    const std::string ok = block(1, "VariableDayCount", "");
    const failure_case cases[] = {
        {"short old line", "1\n" + old_line + "\n", "landuse table code 1: some values could not be read\n1 grass"},
        {"old line value", "1\n1 grass 0.2 10 20 x\n", "landuse table code 1: some values could not be read"},
        {"old line code", "1\nforest 0.2\n", "landuse table code 1: some values could not be read"},
        {"old line day without a wrap", "1\n" + std::string(old_line).replace(old_line.find(" 250 "), 5, " -2147483647 ") +
                                            " 0.7 0.9\n",
         "landuse table code 1: some values could not be read"},
        {"empty line between entries", "2\n" + ok + "\n" + ok, "landuse table code 2: some values could not be read"},
        {"file ends before the entries", "3\n" + ok, "landuse table code 2: some values could not be read\n(EOF)"},
        {"file ends inside a block", "1\n1 forest method = VariableDayCount {\n RootDist = 1;\n",
         "landuse table code 1: some values could not be read\n1 forest method = VariableDayCount {\n RootDist"},
        {"negative count", "-2\n", "landuse table: negative number of entries (-2) in [landuse_table]"},
        {"mandatory key", "1\n3 x method = VariableDayCount { TReduWet = 1; }\n",
         "landuse table code 3: some values could not be read\n{ TReduWet"},
        {"no 0 or 1", "1\n" + block(1, "VariableDayCount", "useInternalParameters = abc;\n"),
         "landuse table code 1: some values could not be read"},
        {"short list", "1\n" + block(1, "VariableDayCount", "", "30 120 300 310 320"), "landuse table code 1: some values"},
        {"empty day list", "1\n" + block(1, "VariableDayCount", "SoilTillage = ;\n"), "landuse table code 1: some"},
        {"method key", "1\n" + block(7, "DynamicPhenology_1", "F* = 250;\n"),
         "parameter \"DP1_t1_dorm\" not found for land use 7"},
        {"method 4 key", "1\n" + block(7, "DynamicPhenology_2", dp1_keys + "DP2_t0_dorm = 1; DP2_t1_dorm = 2;\n"),
         "parameter \"DP2_T_Bf\" not found for land use 7"},
        {"method 6 key", "1\n" + block(7, "DynamicPhenology_4", dp1_keys), "parameter \"DP4_t0_dorm\" not found"},
        {"cultivation", "1\n" + block(8, "VariableDayCount", "SR_cultivation = plough;\n"),
         "no valid value for parameter \"SR_cultivation\" for land use 8"},
        {"first sample day",
         "1\n" + block(9, "DynamicPhenology_3", "DP1_t1_dorm = 1; DP1_T_Bf = 1; JDReset_TStart = 1; maxStartJDforDP1 = 1;"
                                                " ForcingThreshold = 1 1 1;\n", "2 120 366"),
         "for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 and not 2"},
        {"last sample day",
         "1\n" + block(9, "DynamicPhenology_3", "DP1_t1_dorm = 1; DP1_T_Bf = 1; JDReset_TStart = 1; maxStartJDforDP1 = 1;"
                                                " ForcingThreshold = 1 1 1;\n", "1 120 365"),
         "for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 and not 365"},
        {"forcing thresholds",
         "1\n" + block(9, "DynamicPhenology_3", "DP1_t1_dorm = 1; DP1_T_Bf = 1; JDReset_TStart = 1; maxStartJDforDP1 = 1;\n",
                       "1 120 366"),
         "landuse table code 9: some values could not be read"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        // messages() returns all console text so far, so without this a message from an earlier
        // case could satisfy the check of a later one.
        console.str("");
        table.clear();
        EXPECT_EQ(read(c.body), c.code);
        EXPECT_THAT(messages(), HasSubstr(c.message));
        // A failed read hands back no partial table, even where an entry before the bad one was
        // good, as in "empty line between entries".
        EXPECT_TRUE(table.empty());
    }
    // A method or sample-day failure is followed by the entry's own report.
    for (const char* second : {"parameter \"DP1_t1_dorm\"", "last sample day"}) {
        console.str("");
        if (std::string(second).starts_with("parameter"))
            read("1\n" + block(7, "DynamicPhenology_1", "F* = 250;\n"));
        else
            read("1\n" + block(9, "DynamicPhenology_3", "DP1_t1_dorm = 1; DP1_T_Bf = 1; JDReset_TStart = 1;"
                                                        " maxStartJDforDP1 = 1; ForcingThreshold = 1 1 1;\n",
                               "1 120 365"));
        const std::string text = messages();
        // The particular cause must come before the general report on the entry. If the cause is
        // missing, find returns npos, the largest value, and the comparison fails as well.
        EXPECT_LT(text.find(second), text.find("some values could not be read")) << second;
    }

    // A method name none of the five.
    landuse_entry e;
    console.str("");
    // readLanduseEntry takes the method name as an argument of its own, so an unknown one can be
    // tried without a control file. The code is the same 29 that a failing table gives, and the
    // entry text is part of the message.
    EXPECT_EQ(test::thrown_code([&] { readLanduseEntry(e, *log, "1 x method = Other { }", "Other"); }), 29);
    EXPECT_THAT(messages(), HasSubstr("landuse table method unknown 1 x method = Other { }"));
    EXPECT_TRUE(diagnostics_valid());
}

}  // namespace
}  // namespace vandra
