// The routing state in the storage file: written with round-trip precision,
// read back into a new module it continues the routing bit for bit; a state
// that does not fit the descriptions is refused whole.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/routing/routing_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {
namespace {

// Routes a three-subbasin network, takes its state as text and checks what a newly started module
// does with it. network() gives the descriptions, step() sets the runoff and date of an hour, and
// warm() enters the storage settings, starts a module and lets it read "state.ftz", which a test
// has to write beforehand. The tests compare a continued run with an uninterrupted one, try the
// storage flags, and feed in text that does not fit, after which the module's own state must be
// unchanged.
class routing_state_test : public routing_test {
protected:
    // 1 -> 2 -> 3, and a constant inflow into 3: its channel keeps its state too.
    std::string network() const {
        return "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\nTG 3 (AE=100, AErel=0.8)\nOL 2 " +
               channel(3, 15000, 65) + "\nZL 1 =constant 2.5 " + channel(2, 6000, 20) + "\nend\n";
    }

    // Runoff and date depend on t alone, so two modules stepped with the same t get the same
    // input. The factors repeat after 7, 3 and 5 steps, together only after 105, longer than the
    // 60 steps used here. Hours roll over into days: t = 30 is 6 h on 2 January.
    void step(abflussmodellklasse& r, int t) {
        set_runoff(1 + (t % 7) * 0.37, 0.5 + (t % 3) * 0.91, 0.2 + (t % 5) * 0.13);
        r.ComputeStep(t % 24, 1 + t / 24, 1, 2001);
    }
    // The settings in soil and setup come before started(), so the module is already set up with
    // the flag when it starts; the read follows as a separate call. A failed start gives back a
    // null pointer, which the caller has to check.
    std::unique_ptr<abflussmodellklasse> warm(int flag) {
        soil.storage_flag = flag;
        soil.storage_file_name = "state.ftz";
        setup.initial_state_directory = dir.path().string() + "/";
        set_runoff(3, 3, 3);  // another initial runoff: the read state must replace it
        auto r = started(network());
        if (r) r->ReadStorageSection("state.ftz", flag);
        return r;
    }
    // Stricter than ==: 0.0 and -0.0 count as different, and a NaN matches a NaN of the same bits.
    static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(routing_state_test, AWarmStartContinuesBitForBit) {
    set_runoff(1, 1, 1);
    auto whole = started(network());
    ASSERT_TRUE(whole);
    for (int t = 0; t < 30; ++t) step(*whole, t);
    // A foreign section stands in front, so the reader has to search for its own heading.
    dir.write("state.ftz", "[soil_model]\nsomething else\n" + whole->storage_section_text());

    // Drops the messages of the first start, so that the check below sees those of the warm start
    // only.
    console.str("");
    auto continued = warm(1);
    ASSERT_TRUE(continued);
    EXPECT_TRUE(continued->state_read);
    EXPECT_FALSE(logged("routing the initialization discharges")) << console.str();
    // Compared before any step: a digit lost in writing or reading shows here and not only in
    // later discharges.
    EXPECT_EQ(continued->storage_section_text(), whole->storage_section_text());
    for (int t = 30; t < 60; ++t) {
        step(*whole, t);
        step(*continued, t);
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(same_bits(whole->arrays.runoff[static_cast<std::size_t>(i)],
                                  continued->arrays.runoff[static_cast<std::size_t>(i)]))
                << "step " << t << ", subbasin " << i;
    }
    EXPECT_EQ(continued->storage_section_text(), whole->storage_section_text());
    const std::string text = whole->storage_section_text();
    // rfind with position 0 tests for a prefix. The section begins with subbasin 2, because
    // subbasin 1 has no tributary.
    EXPECT_EQ(text.rfind("[routing_model]\n2 (routing subbasin with tributaries 1\n0 1 (tracer/flow index and "
                         "tributary subbasin)\n", 0),
              0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find(" (wqtab[local tributary 1].Qaus[subchannel 1][1..2])\n"), std::string::npos);
    EXPECT_NE(text.find("0 (number of reservoirs)\n\n\n"), std::string::npos);
    // The constant inflow is listed under 4, one above the last subbasin, and is the second local
    // tributary of subbasin 3.
    EXPECT_NE(text.find("\n0 4 (tracer/flow index and external inflow)\n"), std::string::npos);
    EXPECT_NE(text.find(" (wqtab[local tributary 2].Qaus[subchannel 1][1..2])\n"), std::string::npos);
    whole->release();
    continued->release();
}

TEST_F(routing_state_test, TheInitialPassesAreSkippedOnlyWhenTheStateIsRead) {
    set_runoff(1, 1, 1);
    auto first = started(network());
    ASSERT_TRUE(first);
    dir.write("state.ftz", first->storage_section_text());
    first->release();
    // The file is there for every flag, so the flag alone decides: 1 and 3 read it, 0, 2 and 4
    // leave it and run the initial passes.
    for (int flag : {0, 2, 4, 1, 3}) {
        SCOPED_TRACE(flag);
        console.str("");
        auto r = warm(flag);
        ASSERT_TRUE(r);
        const bool read = flag == 1 || flag == 3;
        EXPECT_EQ(r->state_read, read);
        EXPECT_EQ(logged("routing the initialization discharges"), !read) << console.str();
        r->release();
    }
    // A flag that asks for the state without a name: nothing to read, the passes run.
    console.str("");
    // storage_flag is still 3 from the last pass of the loop, so this start also runs under a flag
    // that asks for the state.
    soil.storage_file_name = "";
    auto r = started(network());
    ASSERT_TRUE(r);
    r->ReadStorageSection("", 1);
    EXPECT_FALSE(r->state_read);
    EXPECT_TRUE(logged("routing the initialization discharges"));
    r->release();
}

TEST_F(routing_state_test, StatesThatDoNotFitAreRefusedWhole) {
    set_runoff(1, 1, 1);
    auto first = started(network());
    ASSERT_TRUE(first);
    for (int t = 0; t < 5; ++t) step(*first, t);
    const std::string good = first->storage_section_text();
    first->release();
    const std::string path = dir.path().string() + "/state.ftz";
    // Changes the first occurrence only; a pattern that is not found is reported by its text.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    // The second element's part begins after the first one's empty lines.
    const std::size_t second = good.find("\n\n\n") + 3;
    // The same in the second element's part: the first one's must not be taken either.
    const auto in_second = [&](const std::string& from, const std::string& to) {
        // The part before the second element is put back unchanged, so the reader gets through the
        // first element before it meets the fault.
        std::string rest = good.substr(second);
        const std::size_t at = rest.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) rest.replace(at, from.size(), to);
        return good.substr(0, second) + rest;
    };
    struct bad_case {
        const char* name;
        std::string text;
        int code;
        std::string message;
    };
    // Code 64 stands for a file that cannot be opened, 71 for text that is there but does not fit.
    // Position 1 is the first line after the heading, position 2 the next, for its tracer index as
    // well as its tributary.
    const std::vector<bad_case> cases = {
        {"no file", "", 64, "FATAL: error opening storage content file " + path},
        {"no section", "[soil_model]\n1 2 3\n", 71, "FATAL: error looking for the section routing_model in " + path},
        {"another subbasin", replaced("[routing_model]\n2 (routing", "[routing_model]\n4 (routing"), 71,
         "FATAL: error reading subbasin code in file " + path + " (position 1)"},
        {"a tracer", replaced("0 1 (tracer", "1 1 (tracer"), 71,
         "FATAL: error reading tracer code in file " + path + " (position 2)"},
        {"another tributary", replaced("0 1 (tracer", "0 3 (tracer"), 71,
         "FATAL: error reading tributary index in file " + path + " (position 2)"},
        {"reservoirs", in_second("0 (number of reservoirs)", "1 (number of reservoirs)"), 71,
         "FATAL: error reading reservoir code in file " + path + " (position "},
        {"cut short", good.substr(0, second + 60), 71, "FATAL: error reading a value of the routing state"},
        {"a word for a number", in_second(" (wqtab[local tributary 1].qvzuq", "x (wqtab"), 71,
         "FATAL: error reading a value of the routing state"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the file of the case before would remain, and "no file" would depend on its
        // place in the list.
        std::filesystem::remove(dir / "state.ftz");
        // name is a const char*; without the std::string the comparison would be one of pointers.
        if (std::string(c.name) != "no file") dir.write("state.ftz", c.text);
        console.str("");
        soil.storage_flag = 1;
        soil.storage_file_name = "state.ftz";
        setup.initial_state_directory = dir.path().string() + "/";
        // Started by hand and not through warm(), which would read at once and throw before the
        // state could be noted for comparison.
        auto r = started(network());
        ASSERT_TRUE(r);
        const std::string before = r->storage_section_text();
        EXPECT_EQ(thrown_code([&] { r->ReadStorageSection("state.ftz", 1); }), c.code);
        EXPECT_TRUE(logged(c.message)) << console.str();
        // For the faults in the second element this shows that values already read for the first
        // one were not kept.
        EXPECT_EQ(r->storage_section_text(), before);  // nothing taken
        EXPECT_FALSE(r->state_read);
        r->release();
    }
}

}  // namespace
}  // namespace vandra::test
