// Reservoirs in the routing: the release by the rule table per date,
// weekday and volume, a full reservoir that spills, an empty one that gives
// no more than it holds; a year of switching release in which every
// reservoir step and the routing as a whole keep their water; the result
// file, written whole under its name; the volume in the storage section.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/routing/routing_fixture.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

std::string sp_entry(int code, double v0, const std::string& file) {
    std::ostringstream s;
    s << "SP " << code << " (file = " << file << " V0 = " << v0 << " C0 = 0 0 0 0 0 0 0 0 0 dTmin = 60)";
    return s.str();
}

// The hourly dates of a year (no leap day), from 1 January 0 h on.
std::vector<step_date> hours_of(std::int64_t year) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<step_date> dates;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= lengths[m - 1]; ++d)
            for (int h = 0; h < 24; ++h) dates.push_back({year, m, d, h});
    return dates;
}

double closure(const reservoir_step_result& r) {
    const double scale = std::max({1.0, r.inflow, r.outflow, std::fabs(r.change), r.abstraction, r.volume});
    return std::fabs(r.inflow + r.precipitation + r.groundwater - r.outflow - r.evaporation - r.abstraction -
                     r.irrigation - r.change) /
           scale;
}

class reservoir_test : public routing_test {
protected:
    void step(abflussmodellklasse& r, const step_date& d) { r.ComputeStep(d.hour, d.day, d.month, d.year); }
    SP_class& reservoir(abflussmodellklasse& r, std::size_t element = 1) { return *r.elements[element]->reservoirs[0]; }
    // The rows of a result file after its three header lines, split into numbers.
    std::vector<std::vector<double>> rows_of(const fs::path& file) const {
        std::istringstream in(read_file(file));
        std::vector<std::vector<double>> rows;
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (n <= 3) continue;
            std::istringstream fields(line);
            std::vector<double> v;
            for (double x = 0; fields >> x;) v.push_back(x);
            rows.push_back(v);
        }
        return rows;
    }
};

TEST_F(reservoir_test, ReleaseByVolumeDateAndWeekday) {
    // One subbasin of 40 km2 flows into its reservoir; 0.9 mm per hour is an
    // inflow of 10 m3/s.  The tables below run through the origin, so that in
    // 60 sub-steps of a minute the release of slope c from V0 is the mean of
    // c * V0 * (1 - 60 c)^k, k = 0..59.  1 January 2001 was a Monday.
    const std::string workdays = "3\n0 0\n1e5 2\n2e5 4\nWeekDays = 12345\nstart_hour = 8\nstop_hour = 17\n";
    const std::string sundays = "3\n0 0\n1e5 2\n2e5 4\nWeekDays = 7\nstart_hour = 0\nstop_hour = 23\n";
    const std::string seasons = "2 1 182\n0 0 0\n1e5 0 10\n";
    const std::string greedy = "2\n0 50\n1e9 50\n";  // 50 m3/s whatever is held
    struct release_case {
        const char* name;
        std::string table;
        double v0, runoff;
        step_date date;
        double release;  // m3/s
    };
    const std::vector<release_case> cases = {
        {"workday in the hours", workdays, 1.5e5, 0, {2001, 1, 1, 12}, 2.89622226841403},
        {"workday after the hours", workdays, 1.5e5, 0, {2001, 1, 1, 18}, 0},
        {"saturday", workdays, 1.5e5, 0, {2001, 1, 6, 12}, 0},
        {"hour 0 of a Monday belongs to Sunday", sundays, 1.5e5, 0, {2001, 1, 8, 0}, 2.89622226841403},
        {"hour 0 of a Sunday belongs to Saturday", sundays, 1.5e5, 0, {2001, 1, 7, 0}, 0},
        {"the first table on its day", seasons, 5e4, 0, {2001, 1, 1, 12}, 0},
        {"between the tables' days", seasons, 5e4, 0, {2001, 4, 1, 12}, 2.27947770659316},
        {"the second table on its day", seasons, 5e4, 0, {2001, 7, 1, 12}, 4.20944141580725},
        {"full: the inflow spills, on a Saturday too", workdays, 3e5, 0.9, {2001, 1, 6, 12}, 10},
        {"empty and nothing flowing in", greedy, 0, 0, {2001, 1, 3, 12}, 0},
        {"empty: what flows in goes on", greedy, 0, 0.9, {2001, 1, 3, 12}, 10},
        {"little held: only that", greedy, 9000, 0, {2001, 1, 3, 12}, 2.5},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        set_runoff(c.runoff, 0, 0);
        auto routing = started("TG 1 (AE=40, AErel=1.0)\n" + sp_entry(1, c.v0, "sp1.txt") +
                               "\nend\n[abstraction_rule_reservoir_1]\n" + c.table);
        ASSERT_TRUE(routing);
        SP_class& sp = reservoir(*routing);
        EXPECT_EQ(sp.volume(), c.v0);  // the initialisation keeps V0
        step(*routing, c.date);
        EXPECT_NEAR(sp.release(), c.release, 1e-9 * std::max(1.0, c.release));
        const double inflow = c.runoff * 40 * 1000;  // m3 in the hour
        EXPECT_NEAR(sp.last_step().inflow, inflow, 1e-9 * std::max(1.0, inflow));
        EXPECT_GE(sp.volume(), 0);
        EXPECT_NEAR(sp.volume(), c.v0 + inflow - c.release * 3600, 1e-6 * std::max(1.0, c.v0 + inflow));
        // The outlet discharge is the release, 40 km2 as mm per hour.
        EXPECT_NEAR(routing->arrays.runoff[1], sp.release() * 3600 / 40000, 1e-12);
        routing->FinishRun();
        routing->release();
    }
}

TEST_F(reservoir_test, AYearOfSwitchingReleaseKeepsTheWater) {
    // 1 -> 2 -> 3.  At the outlet of 2 a reservoir releases by two tables:
    // up to day 150 on workdays from 8 to 17 h, from day 151 at every hour.  An
    // extern abstraction takes a share of its volume out of the model, and on
    // weekends an abstraction draws on it by its rule into an internal
    // inflow of 3.
    const std::string descriptions =
        "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\n" + sp_entry(1, 4e6, "sp1.txt") +
        "\nAL 1 (mode=intern_with_rule_from_reservoir)\nAL 2 (mode=extern al2.txt 0 0.02 0.05 mm)\n"
        "TG 3 (AE=100, AErel=0.8)\nOL 2 " + channel(3, 15000, 65) + "\nZL 1 =intern " + channel(2, 6000, 20) +
        "\nend\n"
        "[abstraction_rule_reservoir_1]\n3 150 151\n0 0 0\n2e6 20 10\n1e7 60 40\nWeekDays = 12345 -1\n"
        "start_hour = 8 0\nstop_hour = 17 23\n\n"
        "[abstraction_rule_abstraction_1]\n2\n0 0\n1e7 5\nWeekDays = 67\nstart_hour = 0\nstop_hour = 23\n"
        "TargetCap = 100\n";
    set_runoff(0.5, 0.5, 0.5);
    auto routing = started(descriptions);
    ASSERT_TRUE(routing);
    SP_class& sp = reservoir(*routing);
    const double start = routing->stored_water();
    double in = 0, out = 0, drawn = 0, extern_taken = 0;
    bool winter_weekend_release = false, winter_workday_release = false, summer_night_release = false;
    int step_count = 0;
    for (const step_date& d : hours_of(2001)) {
        const double t = static_cast<double>(step_count++);
        // Storms of up to 6 mm per hour on a seasonal base flow.
        const double storm = std::fmod(t, 173) < 20 ? 6 * std::sin(3.14159 * std::fmod(t, 173) / 20) : 0.0;
        const double base = 0.3 + 0.25 * std::sin(t * 2 * 3.141592653589793 / 8760);
        set_runoff(base + storm, base + 0.5 * storm, base);
        step(*routing, d);
        const reservoir_step_result& r = sp.last_step();
        ASSERT_LE(closure(r), 1e-9) << date_text(d);
        ASSERT_GE(r.volume, 0);
        in += routing->step_input();
        out += routing->step_outflow();
        drawn += r.rule_flows.empty() ? 0 : r.rule_flows[0] * 3600;
        extern_taken += routing->elements[1]->step_abstracted;
        const int weekday = weekday_of(d);
        // Above the table's top the inflow passes whatever the hour.
        const bool below_top = r.volume + r.outflow + r.abstraction < 1e7 * (1 - 1e-12);
        if (d.month <= 2 && below_top) {
            if (weekday >= 6) winter_weekend_release |= r.release > 0;
            if (weekday <= 5 && d.hour == 12) winter_workday_release |= r.release > 0;
        }
        if (d.month == 7 && d.hour == 2 && r.release > 0) summer_night_release = true;
    }
    EXPECT_FALSE(winter_weekend_release);
    EXPECT_TRUE(winter_workday_release);
    EXPECT_TRUE(summer_night_release);
    EXPECT_GT(drawn, 1e5);
    EXPECT_GT(extern_taken, 10);
    // The routing as a whole: what came in is what left plus what it holds more.
    const double stored = routing->stored_water();
    EXPECT_GT(in, 1e5);
    EXPECT_NEAR(in - out, stored - start, 1e-9 * in);
    // The reservoir's own sums over the year.
    const reservoir_sums& s = sp.sums();
    EXPECT_EQ(s.steps, 8760);
    EXPECT_NEAR(s.inflow - s.outflow - s.abstraction - s.change, 0, 1e-9 * s.inflow);
    EXPECT_NEAR(s.change, sp.volume() - 4e6, 1e-6 * s.inflow);
    EXPECT_NEAR(s.abstraction, drawn + extern_taken * 1000, 1e-9 * s.abstraction);

    // The result file: a row per step whose columns keep the same balance
    // within their six digits.
    routing->FinishRun();
    const auto rows = rows_of(dir / "sp1.txt");
    ASSERT_EQ(rows.size(), 8760u);
    double previous = 4e6, outflow = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 34u);
        EXPECT_EQ(row[4], 0);  // no lake: no level,
        EXPECT_EQ(row[5], 0);  // no area
        const double V = row[6], qin = row[7], qout = row[10], irrig = row[13], gw = row[16], et = row[19],
                     prec = row[22], dv = row[25], abstr = row[28];
        const double scale = std::max({1.0, qin, qout, abstr, V});
        ASSERT_NEAR(qin + prec + gw - qout - et - abstr - irrig - dv, 0, 1e-5 * scale);
        ASSERT_NEAR(V - previous, dv, 1e-5 * std::max(V, previous));
        ASSERT_NEAR(row[12], qout / 3600, 1e-5 * std::max(1.0, row[12]));
        previous = V;
        outflow += qout;
    }
    EXPECT_NEAR(outflow, s.outflow, 1e-5 * s.outflow);
    routing->release();
}

TEST_F(reservoir_test, TheResultFileIsWholeUnderItsName) {
    set_runoff(0.9, 0, 0);
    auto routing = started("TG 1 (AE=40, AErel=1.0)\n" + sp_entry(7, 1e5, "sp7.txt") +
                           "\nend\n[abstraction_rule_reservoir_7]\n2\n0 0\n1e6 10\n");
    ASSERT_TRUE(routing);
    for (int h = 1; h <= 5; ++h) step(*routing, {2001, 1, 1, h});
    // Until the rows are put out, the name holds nothing.
    EXPECT_FALSE(fs::exists(dir / "sp7.txt"));
    routing->FinishRun();
    const std::string text = read_file(dir / "sp7.txt");
    const std::string header =
        "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout[m3s]\tIrrig[m3]\t"
        "Irrig[mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\t"
        "PREC[m3s]\tdV[m3]\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";
    EXPECT_EQ(text.rfind(header + "\nreservoir_7\n" + header + "\n2001\t 1\t 1\t 1\t0\t0\t", 0), 0u) << text;
    EXPECT_EQ(rows_of(dir / "sp7.txt").size(), 5u);
    // More steps and another flush: the file grows by them.
    step(*routing, {2001, 1, 1, 6});
    routing->FinishRun();
    EXPECT_EQ(rows_of(dir / "sp7.txt").size(), 6u);
    routing->release();
    // No temporary file is left.
    for (const auto& f : fs::directory_iterator(dir.path()))
        EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
}

TEST_F(reservoir_test, BadReservoirsAreRefused) {
    struct bad_case {
        const char* name;
        std::string descriptions;
        int code;
        const char* message;
    };
    const std::string tg = "TG 1 (AE=40, AErel=1.0)\n";
    const std::string rules = "[abstraction_rule_reservoir_1]\n2\n0 0\n1e6 10\n";
    const std::vector<bad_case> cases = {
        {"no rule section", tg + sp_entry(1, 0, "sp1.txt") + "\nend\n", 34,
         "FATAL: section [abstraction_rule_reservoir_1] not found in control file"},
        {"days that do not ascend", tg + sp_entry(1, 0, "sp1.txt") + "\nend\n[abstraction_rule_reservoir_1]\n2 200 100\n0 0 0\n1e6 1 1\n",
         34, "FATAL: days of the tables that do not ascend strictly"},
        {"a sub-step too short to end the step", tg + "SP 1 (file = sp1.txt V0 = 0 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 1e-12)\nend\n" + rules,
         35, "FATAL: for reservoir 1: dTmin = 1e-12 s gives more than 1e+07 release sub-steps"},
        {"a folder that does not exist", tg + sp_entry(1, 0, "no/such/folder/sp1.txt") + "\nend\n" + rules, 37,
         "FATAL: error opening "},
        {"the control file as result", tg + sp_entry(1, 0, "run.cntrl") + "\nend\n" + rules, 37,
         "is the input file"},
        {"two reservoirs on one file", "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\n" +
                                           sp_entry(1, 0, "sp.txt") + "\n" + sp_entry(2, 0, "sp.txt") + "\nend\n" +
                                           rules + "\n[abstraction_rule_reservoir_2]\n2\n0 0\n1e6 10\n",
         37, "is that of another abstraction or reservoir"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        std::unique_ptr<abflussmodellklasse> routing;
        EXPECT_EQ(build(routing, c.descriptions), c.code);
        EXPECT_TRUE(logged(c.message)) << console.str();
        if (routing) routing->release();
    }
}

TEST_F(reservoir_test, AWarmStartContinuesTheReservoirBitForBit) {
    const std::string network = "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\n" +
                                sp_entry(1, 2.5e5, "sp1.txt") + "\nTG 3 (AE=100, AErel=0.8)\nOL 2 " +
                                channel(3, 15000, 65) + "\nend\n[abstraction_rule_reservoir_1]\n3\n0 0\n1e5 3\n1e6 40\n";
    const auto runoff_at = [&](int t) { set_runoff(1 + (t % 7) * 0.37, 0.5 + (t % 3) * 0.91, 0.2 + (t % 5) * 0.13); };
    const auto same_bits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    set_runoff(1, 1, 1);
    auto whole = started(network);
    ASSERT_TRUE(whole);
    const std::vector<step_date> dates = hours_of(2001);
    for (int t = 0; t < 30; ++t) {
        runoff_at(t);
        step(*whole, dates[static_cast<std::size_t>(t)]);
    }
    const std::string text = whole->storage_section_text();
    EXPECT_NE(text.find("\n1 (number of reservoirs)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" (reservoir 1)\n\n\n"), std::string::npos) << text;
    dir.write("state.ftz", text);
    whole->FinishRun();
    whole->release();

    // The same network from the state: its own V0 is replaced.
    soil.storage_flag = 1;
    soil.storage_file_name = "state.ftz";
    setup.initial_state_directory = dir.path().string() + "/";
    set_runoff(3, 3, 3);
    auto continued = started(network);
    ASSERT_TRUE(continued);
    continued->ReadStorageSection("state.ftz", 1);
    ASSERT_TRUE(continued->state_read);
    EXPECT_EQ(continued->storage_section_text(), text);
    soil.storage_flag = 0;
    set_runoff(1, 1, 1);
    auto again = started(network);  // the first run once more, all through
    ASSERT_TRUE(again);
    for (int t = 0; t < 60; ++t) {
        runoff_at(t);
        step(*again, dates[static_cast<std::size_t>(t)]);
        if (t < 30) continue;
        step(*continued, dates[static_cast<std::size_t>(t)]);
        ASSERT_TRUE(same_bits(reservoir(*again).volume(), reservoir(*continued).volume())) << t;
        ASSERT_TRUE(same_bits(again->arrays.runoff[3], continued->arrays.runoff[3])) << t;
    }
    EXPECT_EQ(continued->storage_section_text(), again->storage_section_text());
    continued->release();
    again->release();

    // A state with another number of reservoirs does not fit.
    std::string other = text;
    other.replace(other.find("\n1 (number of reservoirs)\n"), 26, "\n2 (number of reservoirs)\n");
    dir.write("state.ftz", other);
    soil.storage_flag = 1;
    auto refused = started(network);
    ASSERT_TRUE(refused);
    try {
        refused->ReadStorageSection("state.ftz", 1);
        ADD_FAILURE();
    } catch (int code) {
        EXPECT_EQ(code, 71);
    }
    EXPECT_TRUE(logged("FATAL: error reading reservoir code in file ")) << console.str();
    refused->release();
}

}  // namespace
}  // namespace vandra::test
