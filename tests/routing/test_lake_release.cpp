// The release of a lake above the top of its rule table: the table
// extrapolated beyond its top, and at least the inflow once the lake stands
// more than 0.5 m above its spill level.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "routing/abstraction_rules.h"
#include "routing/reservoir_release.h"

namespace vandra::test {
namespace {

TEST(LakeRelease, AboveTheRuleTable) {
    // Rows (0, 0) and (100, 1): 0.01 m3/s per m3 on the last segment.  One
    // sub-step of 60 s; the sub-step's volume F = V + 60 * inflow is 200 m3,
    // 1 m3/s beyond the top by the slope (release 2).  Its level is F / 100.
    std::vector<std::string> lines = {"2", "0 0", "100 1", "WeekDays = 7", "start_hour = 0", "stop_hour = 0"};
    const rule_table rules = read_rule_table(lines, "[abstraction_rule_reservoir_1]");
    const auto level = [](double f) { return f / 100; };
    struct lake_case {
        const char* name;
        bool lake;
        double spill_level, inflow, release;
    };
    const std::vector<lake_case> cases = {
        {"a reservoir passes its inflow", false, 0, 3, 3},
        {"a lake below its spill: the table beyond its top", true, 2.0, 3, 2},
        {"a lake 0.5 m above its spill: at least the inflow", true, 1.0, 3, 3},
        {"just 0.5 m above is not more than 0.5 m", true, 1.5, 3, 2},
        {"the table's release when it is more", true, 1.0, 1, 2},
    };
    for (const lake_case& c : cases) {
        SCOPED_TRACE(c.name);
        const lake_spill spill{level, c.spill_level};
        // Outside the rule's window (a Wednesday): above the table that does not matter.
        const auto r = compute_release(rules, 200 - 60 * c.inflow, c.inflow, 1, 60, {2001, 1, 3, 12}, {},
                                       c.lake ? &spill : nullptr);
        EXPECT_NEAR(r.release, c.release, 1e-12);
    }
}

}  // namespace
}  // namespace vandra::test
