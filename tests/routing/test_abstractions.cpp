// Abstractions (AL) per mode, their rule tables, their result files and
// the water they take, and the connection of internal ones to their inflows.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "routing/abstraction.h"
#include "routing/abstraction_rules.h"
#include "tests/routing/routing_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {
namespace {

class abstraction_test : public routing_test {
protected:
    // Over 36 km2 in hourly steps 1 m3/s is 0.1 mm.
    std::unique_ptr<AL_class> make(abstraction_description d) {
        return std::make_unique<AL_class>(*log, d, 36.0, 60.0, step_date{2001, 1, 1, 0}, dir.path().string() + "/");
    }
    static abstraction_description limits(abstraction_mode mode, double minimum, double fraction, double maximum,
                                          bool m3s = false) {
        abstraction_description d;
        d.code = 1;
        d.mode = mode;
        d.minimum = minimum;
        d.fraction = fraction;
        d.maximum = maximum;
        d.in_m3s = m3s;
        d.output = "al.txt";
        return d;
    }
};

TEST_F(abstraction_test, FixedLimitsPerCase) {
    struct limit_case {
        const char* name;
        double minimum, fraction, maximum;
        bool m3s;
        double A, T, expected;
    };
    const std::vector<limit_case> cases = {
        {"everything that is left", 0, 1, 1e9, false, 7.5, 0, 7.5},
        {"a share above the minimum", 2, 0.5, 10, false, 10, 0, 4},
        {"the share would go below the minimum", 2, 0.5, 10, false, 10, 7, 1},
        {"below the minimum", 2, 0.5, 10, false, 1.5, 0, 0},
        {"the maximum", 2, 0.5, 3, false, 10, 0, 3},
        {"a second one sees what the first left, its share from all", 2, 0.5, 10, false, 10, 4, 4},
        {"limits in m3/s", 10, 0.5, 3, true, 10, 0, 0.3},  // minimum 1 mm, E = 4.5, maximum 0.3 mm
    };
    for (abstraction_mode mode : {abstraction_mode::intern, abstraction_mode::external})
        for (const limit_case& c : cases) {
            SCOPED_TRACE(c.name);
            auto a = make(limits(mode, c.minimum, c.fraction, c.maximum, c.m3s));
            double T = c.T;
            const std::vector<double> R(5, 0.0);
            EXPECT_NEAR(a->Abstract(R, T, c.A, {2001, 1, 1, 0}), c.expected, 1e-12);
            EXPECT_NEAR(T, c.T + c.expected, 1e-12);
        }
}

TEST_F(abstraction_test, FromAFile) {
    dir.write("q.txt", "YY MM DD HH q\n2000 12 31 23 9\n2001 1 1 0 2\n2001 1 1 1 -9999\n2001 1 1 2 50\n");
    abstraction_description d = limits(abstraction_mode::from_file, 0, 0, 0);
    d.input = (dir / "q.txt").string();
    auto a = make(d);
    a->create_output_file();
    const std::vector<double> R(5, 0.0);
    double T = 0;
    EXPECT_NEAR(a->Abstract(R, T, 1.0, {0, 0, 0, 0}), 0.2, 1e-12);  // a pass without a date: the reader stays
    T = 0;
    EXPECT_NEAR(a->Abstract(R, T, 1.0, {2001, 1, 1, 0}), 0.2, 1e-8);  // 16.6666667 is rounded  // 2 m3/s
    T = 0;
    EXPECT_EQ(a->Abstract(R, T, 1.0, {2001, 1, 1, 1}), 0.0);  // missing: no abstraction, never a negative one
    T = 0;
    EXPECT_NEAR(a->Abstract(R, T, 1.0, {2001, 1, 1, 2}), 1.0, 1e-12);  // no more than there is
    T = 0;
    EXPECT_EQ(thrown_code([&] { a->Abstract(R, T, 1.0, {2001, 1, 1, 3}); }), 39);  // past the last row
    a->AppendOutputRow({2001, 1, 1, 0}, 2);
    a->FlushBuffer(1);
    EXPECT_EQ(read_file(dir / "al.txt"), "YY\tMM\tDD\tHH\tm^3/s\nabstraction_1\nYY\tMM\tDD\tHH\tm^3/s\n2001\t 1\t 1\t 0\t2\n");

    auto gap = make(d);
    T = 0;
    EXPECT_EQ(thrown_code([&] { gap->Abstract(R, T, 1.0, {2001, 1, 1, 1}); }), 36);  // the file is at 0 h
    EXPECT_TRUE(logged("FATAL: error comparing dates in " + d.input)) << console.str();
    d.input = (dir / "none.txt").string();
    EXPECT_EQ(thrown_code([&] { make(d); }), 37);
    dir.write("late.txt", "2001 1 2 0 2\n");
    d.input = (dir / "late.txt").string();
    EXPECT_EQ(thrown_code([&] { make(d); }), 38);
    EXPECT_TRUE(logged("FATAL: starting date 1.1.2001, 0. h in " + d.input + " not found.")) << console.str();
}

// Rule modes: the table gives m3/s for the discharge at the outlet; into a
// connected channel the target cap limits the flow there plus the abstraction.
TEST_F(abstraction_test, RuleModesAndTheTargetCap) {
    std::istringstream control(
        "[other]\n1\n[abstraction_rule_abstraction_1]\n2\n0 0\n20 4\nTargetCap = 3\n\n[more]\n");
    abstraction_description d = limits(abstraction_mode::extern_with_rule, 0, 0, 0);
    auto a = make(d);
    a->ReadRuleTable(control);
    const std::vector<double> R(5, 0.0);
    double T = 0;
    // 1 mm over 36 km2 in an hour is 10 m3/s: the rule gives 2 m3/s, 0.2 mm.
    EXPECT_NEAR(a->Abstract(R, T, 1.0, {2001, 1, 1, 0}), 0.2, 1e-8);  // 16.6666667 is rounded
    T = 0.95;
    EXPECT_NEAR(a->Abstract(R, T, 1.0, {2001, 1, 1, 0}), 0.05, 1e-8);  // no more than is left

    d.mode = abstraction_mode::intern_with_rule;
    auto b = make(d);
    std::istringstream again(control.str());
    b->ReadRuleTable(again);
    // The receiving tributary carries 0.01 mm over 180 km2, 0.5 m3/s: the cap of 3 leaves 2.5.
    b->ConnectInflow(2, 3, 180);
    std::vector<double> with_tributary(5, 0.0);
    with_tributary[3] = 0.01;
    T = 0;
    EXPECT_NEAR(b->Abstract(with_tributary, T, 3.0, {2001, 1, 1, 0}), 0.25, 1e-9);  // above the last key: 4 m3/s
    with_tributary[3] = 0.1;  // 5 m3/s there already: nothing more
    T = 0;
    EXPECT_EQ(b->Abstract(with_tributary, T, 3.0, {2001, 1, 1, 0}), 0.0);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(AbstractionRules, TablesBlendBetweenTheirDays) {
    // Table 1 on day 1, table 2 on day 181: at day 91 (1 April) half and half.
    const rule_table r = read_rule_table(lines_of("3 1 181\n0 0 0\n10 5 15\n20 10 30\nTargetCap = 7 8\n"), "[t]");
    EXPECT_EQ(r.tables, 2);
    EXPECT_EQ(r.cap[2], 8);
    EXPECT_EQ(r.weekdays[1], -1);
    EXPECT_NEAR(table_value(r, blend_of(r, 1), 5), 2.5, 1e-12);
    EXPECT_NEAR(table_value(r, blend_of(r, day_of_year(4, 1)), 10), 0.5 * 5 + 0.5 * 15, 1e-12);
    // Past the last day the weight stays at 1: the last table alone, never an extrapolation below 0.
    const table_blend late = blend_of(r, 300);
    EXPECT_EQ(late.t, 2);
    EXPECT_EQ(late.g, 1);
    EXPECT_NEAR(table_value(r, late, 10), 15, 1e-12);
    EXPECT_EQ(table_value(r, late, 0), 0);      // at the first key
    EXPECT_EQ(table_value(r, late, 99), 30);    // above the last key: the last row
    EXPECT_EQ(day_of_year(3, 1), 60);           // February has 28 days

    // Flow-indexed: the value columns are the key.
    const rule_table f = read_rule_table(lines_of("2\n0 0\n4 10\nTableIndex = Flow\n"), "[t]");
    EXPECT_TRUE(f.flow_indexed);
    EXPECT_NEAR(table_value(f, blend_of(f, 50), 5), 2, 1e-12);

    struct bad_case {
        const char* name;
        std::string text;
    };
    const std::vector<bad_case> bad = {
        {"days that do not ascend", "2 100 100\n0 0 0\n1 1 1\n"},
        {"a short row", "2 1 100\n0 0 0\n1 1\n"},
        {"fewer rows than said", "3\n0 0\n1 1\n\n"},
        {"no number of rows", "rows\n"},
        {"a short TargetCap", "1 1 100\n0 0 0\nTargetCap = 3\n"},
        {"an hour too large for any clock", "1\n0 0\nstart_hour = 1e30\n"},
        {"weekdays too large", "1\n0 0\nWeekDays = 1e30\n"},
        {"days too far apart", "2 -2e9 2e9\n0 0 0\n1 1 1\n"},
    };
    for (const bad_case& c : bad) {
        SCOPED_TRACE(c.name);
        try {
            read_rule_table(lines_of(c.text), "[t]");
            ADD_FAILURE();
        } catch (const rule_fault& e) {
            EXPECT_EQ(e.code, 34);
        }
    }
}

TEST(AbstractionRules, WeekdaysFromTheCivilCalendar) {
    // 1 January 2001 was a Monday; hour 0 belongs to the day before.
    EXPECT_EQ(weekday_of({2001, 1, 1, 1}), 1);
    EXPECT_EQ(weekday_of({2001, 1, 1, 0}), 7);
    EXPECT_EQ(weekday_of({2001, 1, 2, 0}), 1);
    EXPECT_EQ(weekday_of({2001, 1, 7, 12}), 7);
    rule_table r = read_rule_table(lines_of("1\n0 1\nstart_hour = 0\nstop_hour = 23\n"), "[t]");
    // -1: Mondays only for abstractions, every day for reservoirs.
    EXPECT_TRUE(in_window(r, 1, {2001, 1, 1, 12}, false));
    EXPECT_FALSE(in_window(r, 1, {2001, 1, 3, 12}, false));
    EXPECT_TRUE(in_window(r, 1, {2001, 1, 3, 12}, true));
    // for reservoirs the hours do not narrow -1, not even when never set
    r.start_hour[1] = r.stop_hour[1] = -1;
    EXPECT_TRUE(in_window(r, 1, {2001, 1, 3, 12}, true));
    EXPECT_FALSE(in_window(r, 1, {2001, 1, 1, 12}, false));
    r.start_hour[1] = 0;
    r.stop_hour[1] = 23;
    r.weekdays[1] = 35;  // Wednesdays and Fridays
    EXPECT_TRUE(in_window(r, 1, {2001, 1, 3, 12}, false));
    EXPECT_FALSE(in_window(r, 1, {2001, 1, 4, 12}, false));
    r.stop_hour[1] = 10;
    EXPECT_FALSE(in_window(r, 1, {2001, 1, 3, 12}, false));
}

// In the network: an extern abstraction at the outlet of 3 and an internal
// one at 2 feeding an inflow of 3.  The water balance holds with what the
// extern one took, and its result file agrees in its printed digits.
TEST_F(abstraction_test, TheWaterBalanceWithAbstractions) {
    const std::string net = "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) +
                            "\nAL 1 (modus=intern 0.5 0.3 10 mm)\nTG 3 (AE=100, AErel=0.8)\nOL 2 " +
                            channel(3, 15000, 65) + "\nZL 1 =intern " + channel(1, 2000, 65) +
                            "\nAL 2 (modus=extern al2.txt 0.2 0.5 1 m3/s)\nend\n";
    set_runoff(0.2, 0.3, 0.1);
    auto r = started(net);
    ASSERT_TRUE(r);
    const double start = r->stored_water();
    double in = 0, out = 0;
    for (int t = 0; t < 500; ++t) {
        const double storm = (t % 97) < 12 ? 6.0 * std::sin(3.14159 * (t % 97) / 12.0) : 0.0;
        set_runoff(0.1 + storm, 0.05 + 0.6 * storm, (t % 31) < 5 ? 2.0 : 0.02);
        r->ComputeStep(t % 24, 1 + t / 24, 1, 2001);
        in += r->step_input();
        out += r->step_outflow();
    }
    EXPECT_NEAR(in, out + r->stored_water() - start, 1e-9 * in);
    const AL_class& a = *r->elements[2]->abstractions[0];
    EXPECT_GT(a.taken_mm, 10.0);
    EXPECT_GT(r->elements[1]->abstractions[0]->taken_mm, 10.0);
    r->FinishRun();
    // The rows in m3/s, summed back to mm over the outlet's area.
    std::istringstream rows(read_file(dir / "al2.txt"));
    std::string line;
    double sum = 0;
    int count = 0;
    for (int n = 1; std::getline(rows, line); ++n) {
        if (n <= 3) continue;
        std::istringstream f(line);
        double y, m, d, h, q;
        ASSERT_TRUE(f >> y >> m >> d >> h >> q) << line;
        sum += q * 0.06 * 60 / (100 / 0.8);
        ++count;
    }
    EXPECT_EQ(count, 500);
    EXPECT_NEAR(sum, a.taken_mm, 1e-5 * a.taken_mm);  // %lg keeps six digits
    r->release();
}

TEST_F(abstraction_test, ConnectionsOfInternalInflows) {
    const std::string ol2 = "\nOL 1 " + channel(2, 8000, 40), ol3 = "\nOL 2 " + channel(3, 15000, 65);
    const std::string zl = "\nZL 1 =intern " + channel(1, 2000, 65);
    struct connection_case {
        const char* name;
        std::string net;
        int code;
        std::string message;
    };
    const std::vector<connection_case> cases = {
        {"two abstractions for one inflow",
         "TG 2 (AE=65, AErel=1.0)" + ol2 + "\nAL 1 (m=intern 0 1 1 mm)\nAL 1 (m=intern 0 1 1 mm)\nTG 3 (AE=100, AErel=1.0)" +
             ol3 + zl + "\nend\n",
         300, "Inflow 1 is already connected to an internal abstraction."},
        {"both at one subbasin", "TG 2 (AE=65, AErel=1.0)" + ol2 + zl + "\nAL 1 (m=intern 0 1 1 mm)\nend\n", 301,
         "are both defined for the same routing-subbasin TG 2."},
        {"the inflow routed first",
         "TG 2 (AE=65, AErel=1.0)" + ol2 + zl + "\nTG 3 (AE=100, AErel=1.0)" + ol3 + "\nAL 1 (m=intern 0 1 1 mm)\nend\n",
         302, "Internal Inflow ZL 1 is routed before its abstraction"},
        {"an abstraction without inflow",
         "TG 2 (AE=65, AErel=1.0)" + ol2 + "\nZL 1 =constant 1 " + channel(1, 2000, 65) +
             "\nAL 1 (m=intern 0 1 1 mm)\nend\n",
         303, "Internal abstraction AL 1 is not connected to any internal inflow."},
    };
    for (const connection_case& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        std::unique_ptr<abflussmodellklasse> r;
        int code = build(r, c.net);
        if (code == 0)
            code = thrown_code([&] {
                r->BindSubbasinRunoff(runoff.rows());
                r->InitialiseRouting();
            });
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(logged(c.message)) << console.str();
        if (r) r->release();
    }
}

TEST_F(abstraction_test, AResultFileOnAnInputIsRefused) {
    dir.write("obs.txt", "2001 1 1 0 5\n");
    observed_line = (dir / "obs.txt").string() + " observed\n";
    std::unique_ptr<abflussmodellklasse> r;
    const std::string net = "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\nAL 1 (m=extern " +
                            (dir / "obs.txt").string() + " 0 1 1 mm)\nend\n";
    EXPECT_EQ(build(r, net), 37);
    EXPECT_TRUE(logged("writing it would destroy the input")) << console.str();
    EXPECT_EQ(read_file(dir / "obs.txt"), "2001 1 1 0 5\n");
    // A rule mode without its section.
    const std::string ruled = "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\nAL 4 (m=extern_with_rule r.txt)\nend\n";
    EXPECT_EQ(build(r, ruled), 34);
    EXPECT_TRUE(logged("FATAL: section [abstraction_rule_abstraction_4] not found in control file")) << console.str();
}

}  // namespace
}  // namespace vandra::test
