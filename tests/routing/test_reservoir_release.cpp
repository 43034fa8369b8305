// The release of a reservoir by its rule table: the table by date and
// weekday, the pass of the inflow above the table, the cap, and the
// sub-steps that never release or give away more than is held.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "routing/abstraction_rules.h"
#include "routing/reservoir_release.h"

namespace vandra::test {
namespace {

rule_table rules_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return read_rule_table(lines, "[abstraction_rule_reservoir_1]");
}

struct release_case {
    const char* name;
    std::string table;
    double volume, inflow, dt_min;
    step_date date;
    double release;
};

TEST(ReservoirRelease, ByDateWeekdayAndVolume) {
    // Hourly steps.  1 January 2001 was a Monday.
    const std::string workdays = "3\n0 0\n1e5 2\n2e5 4\nWeekDays = 12345\nstart_hour = 8\nstop_hour = 17\n";
    const std::string sundays = "3\n0 0\n1e5 2\n2e5 4\nWeekDays = 7\nstart_hour = 0\nstop_hour = 23\n";
    const std::string every_day = "3\n0 0\n1e5 2\n2e5 4\n";
    const std::string seasons = "2 1 182\n0 0 0\n1e5 0 10\n";
    const std::string capped = "3\n0 0\n1e5 2\n2e5 4\nTargetCap = 2.5\n";
    const std::vector<release_case> cases = {
        {"workday in hours", workdays, 1.5e5, 0, 3600, {2001, 1, 1, 12}, 3},
        {"workday after hours", workdays, 1.5e5, 0, 3600, {2001, 1, 1, 18}, 0},
        {"saturday", workdays, 1.5e5, 0, 3600, {2001, 1, 6, 12}, 0},
        {"hour 0 of a Monday is Sunday", sundays, 1.5e5, 0, 3600, {2001, 1, 8, 0}, 3},
        {"hour 0 of a Sunday is Saturday", sundays, 1.5e5, 0, 3600, {2001, 1, 7, 0}, 0},
        {"no weekdays: any hour", every_day, 1.5e5, 0, 3600, {2001, 1, 3, 3}, 3},
        {"no date: never", every_day, 1.5e5, 0, 3600, {0, 0, 0, 0}, 0},
        {"first key releases nothing", every_day, 0, 0, 3600, {2001, 1, 3, 3}, 0},
        {"table 1 on its day", seasons, 5e4, 0, 3600, {2001, 1, 1, 12}, 0},
        {"between the days", seasons, 5e4, 0, 3600, {2001, 4, 1, 12}, 5.0 * 90 / 181},
        {"table 2 on its day", seasons, 5e4, 0, 3600, {2001, 7, 1, 12}, 5},
        {"past the last day the last table", seasons, 5e4, 0, 3600, {2001, 10, 27, 12}, 5},
        {"capped", capped, 1.5e5, 0, 3600, {2001, 1, 3, 3}, 2.5},
        // a full reservoir (above the table) spills its inflow, outside the rule's window too
        {"full spills", workdays, 3e5, 7, 60, {2001, 1, 6, 12}, 7},
        {"sub-step longer than the step: one sub-step", every_day, 1.5e5, 0, 7200, {2001, 1, 3, 3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = compute_release(rules_of(c.table), c.volume, c.inflow, 60, c.dt_min, c.date, {});
        EXPECT_NEAR(r.release, c.release, 1e-12);
    }
}

TEST(ReservoirRelease, NeverMoreThanHeld) {
    // 10 m3/s asked from 100 m3 in one-minute sub-steps: the first sub-step
    // releases the 100 m3, the rest nothing.
    const rule_table r = rules_of("2\n0 10\n1e5 10\n");
    const auto out = compute_release(r, 100, 0, 60, 60, {2001, 1, 1, 12}, {});
    EXPECT_NEAR(out.release * 3600, 100, 1e-9);

    // A drawing abstraction gets what is left after the release, at most.
    const rule_table none = rules_of("2\n0 0\n1e5 0\n");
    std::vector<double> asked_at;
    const std::vector<reservoir_demand> demands = {[&](double v) {
                                                       asked_at.push_back(v);
                                                       return 1.0;
                                                   },
                                                   [](double) { return 1.0; }};
    const auto d = compute_release(none, 1000, 0, 60, 60, {2001, 1, 1, 12}, demands);
    EXPECT_EQ(d.release, 0);
    ASSERT_EQ(d.flows.size(), 2u);
    // 120 m3 per sub-step between the two until the 1000 m3 are gone
    EXPECT_NEAR((d.flows[0] + d.flows[1]) * 3600, 1000, 1e-9);
    EXPECT_NEAR(d.flows[0] * 3600, 8 * 60 + 40, 1e-9);
    EXPECT_EQ(asked_at.size(), 60u);
    EXPECT_EQ(asked_at.front(), 1000);
}

}  // namespace
}  // namespace vandra::test
