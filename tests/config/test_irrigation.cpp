/*
 * Checks how irrigation rules written as text become dated amounts, how the irrigation table is
 * read from a control file, and how the codes in an irrigation grid are turned into table
 * positions. add_schedule_events appends the events of a rule text to an irrigation_entry and
 * reports a fault as its return value; readIrrigationTable fills the table and turns faults into
 * exceptions with a message; check_irrig_Codes then relies on that table. Events and table entries
 * are numbered from 1: slot 0 of the event vectors is spare, and entry 0 of the table carries the
 * number of entries in its code.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "config/irrigation_rules.h"
#include "tests/config/derived_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::DoubleNear;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pointwise;
using test::grid_rows;

// Marks cells outside the zones.
constexpr double nd = -9999;
// Days per month, indexed by the month number itself; element 0 is a filler. The sum, 365, also
// limits how often a rule may repeat.
constexpr std::array<int, 13> common_year{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

using event = std::tuple<int, int, double>;  // month, day, amount

// Collects the three parallel vectors of an entry into tuples that can be compared at once. It
// runs from 1 to eventCount inclusive, because slot 0 holds no event.
std::vector<event> events_of(const irrigation_entry& e) {
    std::vector<event> v;
    for (int k = 1; k <= e.eventCount; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        v.emplace_back(e.eventMonths[uk], e.eventDays[uk], e.eventAmounts[uk]);
    }
    return v;
}

// Reads a rule text into a new entry and expects it to be free of faults. The rule text is printed
// on failure, since the calling line alone does not tell which case of a loop it was.
std::vector<event> events_of(const std::string& rules, const std::array<int, 13>& month_days = common_year) {
    irrigation_entry e;
    EXPECT_EQ(add_schedule_events(rules, month_days, e), schedule_fault::none) << rules;
    // The vectors grow together with the count and keep their spare slot 0, so 3 events mean a
    // size of 4.
    EXPECT_EQ(e.eventCount + 1, static_cast<int>(e.eventMonths.size()));
    return events_of(e);
}

// Amounts from `first` on the first event to `last` on the n-th.
std::vector<double> linear(double first, double last, int n) {
    std::vector<double> v;
    // Both ends are hit: k = 0 gives first and k = n - 1 gives last. From 20 to 10 in 5 events the
    // step is -2.5. A single event takes last, which also keeps n - 1 = 0 out of the division.
    for (int k = 0; k < n; ++k) v.push_back(n == 1 ? last : first + (last - first) * k / (n - 1));
    return v;
}

// Pairs dates with amounts by position; amounts must be at least as long as dates.
std::vector<event> with_amounts(const std::vector<std::pair<int, int>>& dates, const std::vector<double>& amounts) {
    std::vector<event> v;
    for (std::size_t k = 0; k < dates.size(); ++k) v.emplace_back(dates[k].first, dates[k].second, amounts[k]);
    return v;
}

TEST(IrrigationRules, FirstFormRunsToItsEndDayWithLinearAmounts) {
    const std::vector<std::pair<int, int>> dates = {{5, 1},  {5, 8},  {5, 15}, {5, 22}, {5, 29}, {6, 5},
                                                    {6, 12}, {6, 19}, {6, 26}, {7, 3},  {7, 10}, {7, 17},
                                                    {7, 24}, {7, 31}, {8, 7},  {8, 14}, {8, 21}, {8, 28}};
    // 1 May to 31 August is 122 days, room for 17 steps of 7 and so 18 events. The last falls on
    // 28 August and carries the full end amount of 10, although the end day is the 31st: amounts
    // are spread over the events, not over the days.
    const std::vector<event> events = events_of("starting from 05 01 with 20 mm to 08 31 with 10 mm every 7 days");
    std::vector<std::pair<int, int>> dates_read;
    std::vector<double> amounts;
    for (const auto& [month, day, amount] : events) {
        dates_read.emplace_back(month, day);
        amounts.push_back(amount);
    }
    // Dates are whole numbers and compared exactly, amounts with a small tolerance because the
    // interpolation divides by 17.
    EXPECT_THAT(dates_read, ElementsAreArray(dates));
    EXPECT_THAT(amounts, Pointwise(DoubleNear(1e-12), linear(20, 10, 18)));
    // The next date, 5 June, lies after the end day: five events.
    EXPECT_THAT(events_of("starting from 05 01 with 20 mm to 06 03 with 10 mm every 7 days"),
                ElementsAre(event{5, 1, 20}, event{5, 8, 17.5}, event{5, 15, 15}, event{5, 22, 12.5},
                            event{5, 29, 10}));
}

// The number of times includes the start date. 28 April plus 7 is day 35, less the 30 days of
// April 5 May.
TEST(IrrigationRules, SecondFormRepeatsItsAmount) {
    EXPECT_THAT(events_of("starting from 04 28 with 5 mm 3 times every 7 days"),
                ElementsAre(event{4, 28, 5}, event{5, 5, 5}, event{5, 12, 5}));
    // A repeat count below 2 gives the start date alone.
    EXPECT_THAT(events_of("starting from 04 28 with 5 mm 0 times every 7 days"), ElementsAre(event{4, 28, 5}));
}

TEST(IrrigationRules, RulesOfOneRowAreNumberedInOneSequence) {
    irrigation_entry e;
    e.add_event(3, 1, 1.5);  // events already there are kept and numbered on from
    // A semicolon separates rules. The second one must go on behind the first instead of
    // overwriting it: 1 event already there plus 2 and 2 makes 5. 15 July plus 20 is day 35, less
    // 31 gives 4 August.
    ASSERT_EQ(add_schedule_events("starting from 06 01 with 4 mm 2 times every 10 days; "
                                  "starting from 07 15 with 8 mm 2 times every 20 days",
                                  common_year, e),
              schedule_fault::none);
    EXPECT_EQ(e.eventCount, 5);
    EXPECT_THAT(events_of(e), ElementsAre(event{3, 1, 1.5}, event{6, 1, 4}, event{6, 11, 4}, event{7, 15, 8},
                                          event{8, 4, 8}));
}

// In the first case 25 May plus 40 is day 65; less 31 for May and 30 for June leaves 4 July. The
// steps then reach 13 August and 22 September, and the next date, 1 November, is past the end on
// 31 October. An end day is corrected like a start day: 31 April counts as 30 April, which the
// last but one case hits exactly and keeps.
TEST(IrrigationRules, DatesStayInTheCalendarAndTheRuleStopsPastItsEnd) {
    struct {
        const char* rules;
        std::vector<std::pair<int, int>> dates;
    } cases[] = {
        // Steps longer than a month are carried on month by month: never "34 June".
        {"starting from 05 25 with 6 mm to 10 31 with 6 mm every 40 days", {{5, 25}, {7, 4}, {8, 13}, {9, 22}}},
        // The next date lies past the end month altogether.
        {"starting from 05 01 with 6 mm to 05 20 with 6 mm every 35 days", {{5, 1}}},
        // December is followed by January; the end lies in the next year.
        {"starting from 12 20 with 6 mm to 01 10 with 6 mm every 7 days", {{12, 20}, {12, 27}, {1, 3}, {1, 10}}},
        // Month 14 is 12, day 0 is 1, day 31 in April is 30.
        {"starting from 14 0 with 6 mm 1 times every 5 days", {{12, 1}}},
        {"starting from 04 31 with 6 mm 2 times every 5 days", {{4, 30}, {5, 5}}},
        {"starting from 03 01 with 6 mm to 04 31 with 6 mm every 30 days", {{3, 1}, {3, 31}, {4, 30}}},
        // A year and more between two events brings the same date round again.
        {"starting from 03 01 with 6 mm 2 times every 730 days", {{3, 1}, {3, 1}}},
    };
    // First and last amounts are both 6 in these rules, so the interpolation cannot influence the
    // outcome and just the dates are tested.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        EXPECT_THAT(events_of(c.rules), ElementsAreArray(with_amounts(c.dates, std::vector<double>(c.dates.size(), 6))));
    }
    // February as the model period's year has it.
    std::array<int, 13> leap_year = common_year;
    // 27 February plus 7 is day 34: less 29 it is 5 March, less 28 it is 6 March. The month
    // lengths come from the caller, so the rule reader needs no year of its own.
    leap_year[2] = 29;
    EXPECT_THAT(events_of("starting from 02 20 with 1 mm 3 times every 7 days", leap_year),
                ElementsAre(event{2, 20, 1}, event{2, 27, 1}, event{3, 5, 1}));
    EXPECT_THAT(events_of("starting from 02 20 with 1 mm 3 times every 7 days"),
                ElementsAre(event{2, 20, 1}, event{2, 27, 1}, event{3, 6, 1}));
    // Every day of the year once is the most a rule of the second form gives.
    irrigation_entry daily;
    // 366 repeats are accepted because these month lengths add up to 366; with common_year the
    // same count is a fault. The 366th event lies 365 days after 1 January, on 31 December.
    EXPECT_EQ(add_schedule_events("starting from 01 01 with 1 mm 366 times every 1 days", leap_year, daily),
              schedule_fault::none);
    EXPECT_EQ(daily.eventCount, 366);
    EXPECT_EQ(std::make_pair(daily.eventMonths[366], daily.eventDays[366]), std::make_pair(12, 31));
}

// The fault tells the caller which message to print. An interval below 1 is refused in both forms,
// as the date would then never move forward. A repeat count is held against the days of the year,
// so the very large one is turned down as well, not worked through.
TEST(IrrigationRules, FaultyRulesAreNamed) {
    struct {
        const char* rules;
        schedule_fault fault;
    } cases[] = {
        {"starting from 05 01 with 20 mm every 7 days", schedule_fault::unreadable},  // neither "to" nor "times"
        {"starting from 05 01 with 20 mm to 08 31 with 10 mm every 0 days", schedule_fault::short_interval},
        {"starting from 05 01 with 5 mm 3 times every -2 days", schedule_fault::short_interval},
        {"starting from 05 01 with 5 mm 366 times every 1 days", schedule_fault::too_many_repeats},
        {"starting from 05 01 with 5 mm 2000000000 times every 1 days", schedule_fault::too_many_repeats},
        {"starting from May 01 with 5 mm 3 times every 7 days", schedule_fault::unreadable},
        {"starting from 05 01 with lots mm 3 times every 7 days", schedule_fault::unreadable},
        {"starting from 05 01 with 20 mm to 08 31 every 7 days", schedule_fault::unreadable},  // no last amount
        {"starting from 05 01 with 20 mm to 08 31 with 10 mm", schedule_fault::unreadable},
        {"starting from 05 01 with 5 mm 3 times every", schedule_fault::unreadable},
        {"starting from 05", schedule_fault::unreadable},
        {"", schedule_fault::unreadable},  // no rule at all
        {"from 05 01 with 5 mm 3 times every 7 days", schedule_fault::unreadable},
        // "to" is found behind "starting from" but not behind the first amount.
        {"starting from 05 01 to with 20 mm every 7 days", schedule_fault::no_form_keyword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        // A new entry for each rule, so that events from an earlier case cannot add to this one.
        irrigation_entry e;
        EXPECT_EQ(add_schedule_events(c.rules, common_year, e), c.fault);
    }
}

class IrrigationTable : public test::DerivedGridTest {};

// An entry starts with code, name, method and origin; what follows depends on the method. Method 1
// has two suction limits, a count and that many month, day, amount triples; method 2 has the
// limits and rule text up to the line end; method 3 has the limits alone; method 4 has a single
// ratio.
TEST_F(IrrigationTable, EveryMethodFillsItsFields) {
    // The triples of the first entry are spread over two lines unevenly, which shows that line
    // ends do not matter between them.
    defaultini& d = make_open(
        "[irrigation]\n1\n"
        "[irrigation_table]\n4\n"
        "7 dates 1 2 30 5\n"
        "3 5 20 25.5\n"
        "6 10 30.0 7 1 10\n"
        "9 schedule 2 1 40 6 starting from 04 28 with 5 mm 3 times every 7 days\n"
        "11 suction 3 0 50 12.5\n"
        "12 ratio 4 3 0.7\n");
    // The argument selects the soil model; with 1 the table is not read, as a later test shows.
    d.readIrrigationTable(2);
    EXPECT_EQ(d.irrigationSwitch, 1);
    const auto& t = d.irrigationTable;
    // Four entries and the leading one that carries the count in its code, hence five.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].code, 4);

    EXPECT_EQ(t[1].code, 7);
    EXPECT_EQ(t[1].name, "dates");
    EXPECT_EQ(t[1].origin, 2);
    EXPECT_EQ(t[1].psi_dry, 30);
    EXPECT_EQ(t[1].psi_wet, 5);
    EXPECT_THAT(events_of(t[1]), ElementsAre(event{5, 20, 25.5}, event{6, 10, 30}, event{7, 1, 10}));

    // The rule of method 2 ends in the same event vectors as the explicit list of method 1, so
    // later code need not know which of the two an entry used.
    EXPECT_EQ(t[2].method, 2);
    EXPECT_EQ(t[2].psi_wet, 6);
    EXPECT_THAT(events_of(t[2]), ElementsAre(event{4, 28, 5}, event{5, 5, 5}, event{5, 12, 5}));

    EXPECT_EQ(t[3].method, 3);
    EXPECT_EQ(t[3].psi_dry, 50);
    EXPECT_EQ(t[3].psi_wet, 12.5);
    EXPECT_EQ(t[3].eventCount, 0);

    // The line of method 4 has no suction limits. They are set to 20 and 3.45, so these fields
    // hold usable values here too.
    EXPECT_EQ(t[4].minEtrEtp, 0.7);
    EXPECT_EQ(t[4].psi_dry, 20);
    EXPECT_EQ(t[4].psi_wet, 3.45);
    EXPECT_EQ(t[4].eventCount, 0);
}

TEST_F(IrrigationTable, RulesUpTo1200CharactersAreReadWhole) {
    // This rule gives 3 events and is 50 characters long.
    const std::string rule = "starting from 04 28 with 5 mm 3 times every 7 days";
    // Places the second rule at the very end of the permitted length: 1 + 50 + 2 + 1097 + 50 =
    // 1200. If the text were cut even one character early, the last word would be damaged.
    const std::string rules = " " + rule + "; " + std::string(1200 - 3 - 2 * rule.size(), ' ') + rule;
    ASSERT_EQ(rules.size(), 1200u);
    defaultini& d = make_open("[irrigation]\n1\n[irrigation_table]\n1\n9 schedule 2 1 40 6" + rules + "\n");
    d.readIrrigationTable(2);
    ASSERT_EQ(d.irrigationTable.size(), 2u);
    // Three events from either rule; 3 would mean that the text behind the long gap was lost.
    EXPECT_EQ(d.irrigationTable[1].eventCount, 6);
}

TEST_F(IrrigationTable, NothingIsReadWithoutTheLayeredSoilModelOrWithTheSwitchOff) {
    defaultini& d = make_open("[irrigation]\n1\n");  // no "[irrigation_table]": it must not be looked for
    d.readIrrigationTable(1);
    EXPECT_EQ(d.irrigationSwitch, 0);
    // A second object is built in this test, so the pool and the object of the first part are
    // cleared away.
    reset_pool();
    defaultini& off = make_open("[irrigation]\n0\n");
    off.readIrrigationTable(2);
    EXPECT_EQ(off.irrigationSwitch, 0);
    EXPECT_TRUE(off.irrigationTable.empty());
}

// Messages name an entry by its position in the table, not by its code, because the code itself
// may be what could not be read.
TEST_F(IrrigationTable, RefusedEntriesNameTheirPosition) {
    const std::string rules_text = "irrigation description for irrigation type 2 is wrong there are 4 possible "
                                   "ways to define irrigation rules:\ntwo schedule variants:\n1.: \"starting from MM DD "
                                   "with XX mm to MM DD with YY mm every ZZ day\"\n2.: \"starting from MM DD with XX "
                                   "mm AA times every ZZ days\"\n";
    // A correct first entry stands before the faulty one. That gives the fault position 2, while
    // the code in the file is 6, and it leaves something in the table that has to be dropped
    // again.
    const std::string first = "[irrigation]\n1\n[irrigation_table]\n2\n5 good 3 0 40 5\n";
    // Faults within an entry give code 29, a section missing from the control file gives 17. An
    // index in brackets, such as month[2], is the number of the event inside the entry. Names are
    // refused at 51 characters, and blanks count towards the 1200 characters of rule text, so 1200
    // of them before a rule already make it too long.
    struct {
        const char* label;
        std::string text;
        int code;
        std::string message;
    } cases[] = {
        {"head", first + "6 bad x 0 40 5\n", 29,
         "for irrigation code 2: code, name, method, or origin could not be read correctly\n"},
        {"long name", first + "6 " + std::string(51, 'n') + " 3 0 40 5\n", 29,
         "for irrigation code 2: code, name, method, or origin could not be read correctly\n"},
        {"cut head", first + "6 short\n", 29,
         "for irrigation code 2: code, name, method, or origin could not be read correctly\n"},
        {"ratio", first + "6 r 4 0 high\n", 29, "for irrigation code 2: min(ETR/ETP) could not be read correctly\n"},
        {"suction", first + "6 s 3 0 40\n", 29,
         "for irrigation code 2: psi_dry or psi_wet could not be read correctly\n"},
        {"count", first + "6 d 1 0 40 5 many\n", 29, "for irrigation code 2: tabcnt could not be read correctly\n"},
        {"negative count", first + "6 d 1 0 40 5 -1\n", 29,
         "for irrigation code 2: tabcnt could not be read correctly\n"},
        {"event", first + "6 d 1 0 40 5 2\n5 1 10\n5 x 10\n", 29,
         "for irrigation code 2 month[2] or day[2] or amount[2] could not be read\n"},
        {"file ends in the events", first + "6 d 1 0 40 5 2\n5 1 10\n", 29,
         "for irrigation code 2 month[2] or day[2] or amount[2] could not be read\n"},
        {"rule", first + "6 s 2 0 40 5 starting from 05 01 with 20 mm every 7 days\n", 29, rules_text},
        {"no rule", first + "6 s 2 0 40 5\n", 29, rules_text},
        {"rules too long",
         first + "6 s 2 0 40 5 " + std::string(1200, ' ') + "starting from 04 28 with 5 mm 3 times every 7 days\n", 29,
         "for irrigation code 2: the irrigation rules are longer than 1200 characters\n"},
        {"no form keyword", first + "6 s 2 0 40 5 starting from 05 01 to with 20 mm every 7 days\n", 29,
         "none of the keywords \"to\" or \"times\" could be found!\n"},
        {"repeats", first + "6 s 2 0 40 5 starting from 05 01 with 5 mm 999999999 times every 1 days\n", 29,
         "for irrigation code 2: an irrigation rule repeats more often than the year has days\n"},
        {"interval", first + "6 s 2 0 40 5 starting from 05 01 with 5 mm 3 times every 0 days\n", 29,
         "for irrigation code 2: the interval of an irrigation rule must be at least 1 day\n"},
        {"negative table size", "[irrigation]\n1\n[irrigation_table]\n-1\n", 29, "negative number of entries"},
        {"no table", "[irrigation]\n1\n", 17, "error in control file, [irrigation_table]; (EOF)not found!"},
        {"no switch", "[irrigation_table]\n0\n", 17, "error in control file, [irrigation]; (EOF)not found!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The table must start out empty for each case; otherwise entries of an earlier control
        // file could hide what this one leaves behind.
        reset_pool();
        defaultini& d = make_open(c.text);
        EXPECT_EQ(test::thrown_code([&] { d.readIrrigationTable(2); }), c.code);
        EXPECT_THAT(console_text(), HasSubstr(c.message));
        EXPECT_TRUE(d.irrigationTable.empty());  // nothing of a refused table is kept
    }
    // Faults in a rule end with the description of the rules.
    EXPECT_THAT(console_text(), HasSubstr("none of the keywords \"to\" or \"times\" could be found!\n\n" +
                                          rules_text));
    // The console text gathers over all cases, so a line that none of the expected messages
    // contains can be looked for once at the end.
    EXPECT_THAT(console_text(), HasSubstr("for irrigation start must be provided\n\n"));
}

class IrrigationCodes : public test::DerivedGridTest {
protected:
    // Builds a table that has codes and nothing else, in the layout the reader leaves: {20, 1, 7}
    // puts 3 into entry 0 and the codes into entries 1 to 3. It writes to the current object, so
    // with_zones has to be called first.
    void irrigation_codes(const std::vector<int>& codes) {
        // assign replaces the whole table, so nothing remains from an earlier call.
        ini->irrigationTable.assign(codes.size() + 1, irrigation_entry{});
        ini->irrigationTable[0].code = static_cast<int>(codes.size());
        for (std::size_t j = 0; j < codes.size(); ++j) ini->irrigationTable[j + 1].code = codes[j];
    }
};

// Zone nodata in the last column.
const grid_rows zones2x4 = {{1, 1, 1, nd}, {1, 1, 1, nd}};

TEST_F(IrrigationCodes, CodesBecomeTablePositionsAndCellsWithoutIrrigationStay) {
    defaultini& d = with_zones(zones2x4);
    irrigation_codes({20, 1, 7});
    // 0 and -3 mean no irrigation and stay. 7.5 is taken as code 7 and becomes position 3. 99 is
    // in no table but lies where the zone grid has nodata, so it is neither refused nor changed.
    // The 1 below it lies there too and still becomes 2: renumbering covers the whole grid, the
    // check for unknown types only the domain.
    double** g = add(2, "irrigation_codes", "irr.asc", {{20, 1, 0, 99}, {-3, 7.5, 20, 1}});
    with_threads(4, [&] { d.check_irrig_Codes(2); });
    // 1 is both a code (position 2) and the position of code 20: each cell is renumbered once.
    EXPECT_THAT(cells(g), ElementsAre(1, 2, 0, 99, -3, 3, 1, 2));
    // The replacements are listed in table order, not in the order in which the codes appear in
    // the grid.
    EXPECT_THAT(console_text(), HasSubstr("1.: checking codes in irrigation grid\n"
                                          "2.:replacing codes in irrigation grid irr.asc\n"
                                          "20 replaced by 1 ...\n1 replaced by 2 ...\n7 replaced by 3 ...\n"));
}

TEST_F(IrrigationCodes, AnUnknownTypeInTheDomainStopsTheRun) {
    const std::string rule(71, '-');
    defaultini& d = with_zones(zones2x4);
    irrigation_codes({20, 7});
    // Three unknown types lie in the domain once row 1, column 1 is set below: 50, 40 and 5. The
    // first in row order, 50, has to be the one reported, with four threads as with one. 99 lies
    // outside the zones and plays no part.
    double** g = add(2, "irrigation_codes", "irr.asc", {{20, 7, 0, 99}, {20, 40, 5, 20}});
    g[1][1] = 50;
    int code = 0;
    // The exception is caught inside the function given to with_threads, and the code is carried
    // out through a variable for the check that follows.
    with_threads(4, [&] { code = test::thrown_code([&] { d.check_irrig_Codes(2); }); });
    EXPECT_EQ(code, 31);
    EXPECT_THAT(console_text(), HasSubstr("\n" + rule + "\nirrigation type 50 in grid irr.asc (irrigation_codes)\n"
                                          "is not present in the irrigation table in the control file \n" + rule + "\n\n"));
    // Code 7 stands at position 2, so a 2 here would mean that cells were changed before the check
    // had finished.
    EXPECT_EQ(g[1][2], 7);  // refused before anything is renumbered
}

TEST_F(IrrigationCodes, NoGridMeansNothingToCheck) {
    defaultini& d = with_zones(zones2x4);
    irrigation_codes({20});
    // Grid number 0 stands for no irrigation grid. The call then returns before its first message,
    // even though the table has an entry.
    d.check_irrig_Codes(0);
    EXPECT_THAT(console_text(), Not(HasSubstr("checking")));
}

}  // namespace
}  // namespace vandra
