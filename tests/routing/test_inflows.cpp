// Inflows (ZL): constant and external ones through channels of their own,
// the faults of their files, and internal ones without an abstraction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/routing/routing_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {
namespace {

// The tests share the order of work kept here: a description text is put together, the model built
// from it, the hours stepped, and the outlet read back from the result file.
class inflow_test : public routing_test {
protected:
    // Subbasin 3 takes an inflow; the runoff of every subbasin is 0.
    std::string into_three(const std::string& mode) const {
        // The mode is pasted straight after the equals sign, so it must bring its own arguments:
        // "constant 5.0", or "extern", the file, the start row and the column. Channel parameters
        // have to follow it on the same line.
        return "TG 3 (AE=100, AErel=1.0)\nOL 2 " + channel(3, 15000, 65) + "\nZL 1 =" + mode + " " +
               channel(1, 4000, 20) + "\nend\n";
    }
    // Steps are hours from 1.1.2001 0 h. The month stays 1, so a run may not exceed 744 steps; 300
    // steps end on 13 January at 11 h. FinishRun comes before the read because the values are
    // taken from the finished file, and at(2) is the third one, for subbasin 3.
    double outlet_after(abflussmodellklasse& r, int steps) {
        for (int t = 0; t < steps; ++t) r.ComputeStep(t % 24, 1 + t / 24, 1, 2001);
        r.FinishRun();
        return last_values(dir / "qstat.sta").at(2);
    }
};

// At a constant inflow the outlet carries it whole, in m3/s.
TEST_F(inflow_test, ConstantAndExternalInflowsReachTheOutlet) {
    unit = 1;
    // Without runoff the inflow is the only water, so the outlet must equal it.
    set_runoff(0, 0, 0);
    {
        auto r = started(into_three("constant 5.0"));
        ASSERT_TRUE(r);
        EXPECT_NEAR(outlet_after(*r, 300), 5.0, 1e-9);
        r->release();
    }
    // Two header lines, a two-digit year, a missing value at the start date
    // (taken as 0) and 3 m3/s from the second row on.
    std::string text = "inflow of the test\nYY MM DD HH a q\n101 1 1 0 7 -9999\n";
    // The rows run to hour 319, beyond the 300 steps routed below. The 7 in column 5 is a decoy:
    // reading the wrong column would give 7 instead of 3 at the outlet.
    for (int t = 1; t < 320; ++t) text += "2001 1 " + std::to_string(1 + t / 24) + " " + std::to_string(t % 24) + " 7 3\n";
    const std::string file = dir.write("in.txt", text).string();
    auto r = started(into_three("extern " + file + " 1 6"));
    ASSERT_TRUE(r);
    // The text has a single TG block, and its element is found at index 1.
    ASSERT_EQ(r->elements[1]->inflows.size(), 1u);
    EXPECT_EQ(r->elements[1]->inflows[0].value, 0.0);
    // With three subbasins, inflow 1 has its place at 3 + 1 = 4, behind their runoff.
    EXPECT_EQ(r->arrays.runoff[4], 0.0);  // n + code
    EXPECT_NEAR(outlet_after(*r, 300), 3.0, 1e-9);
    r->release();
    EXPECT_NE(read_file(dir / "wq_tabZL.001").find("waterlevel-discharge-table for the channel of inflow 1"),
              std::string::npos);
}

TEST_F(inflow_test, FaultsOfTheInflowFiles) {
    const std::string path = (dir / "in.txt").string();
    // The date fills columns 1 to 4, so 5 is the only data column: asking for 6 goes past the row,
    // and 4 is the hour.
    const std::string rows = "head\n2001 1 1 0 1.5\n2001 1 1 1 1.5\n2001 1 1 2 1.5\n";
    struct fault_case {
        const char* name;
        std::string text;  // empty: no file
        std::string mode;
        int steps;  // steps before the fault, -1: at set-up
        int code;
        std::string message;
    };
    const std::vector<fault_case> cases = {
        {"no file", "", "extern " + path + " 1 5", -1, 37, "FATAL: error opening " + path},
        {"start row beyond the data", rows, "extern " + path + " 9 5", -1, 38,
         "FATAL: error searching in " + path + " for row 9\nactual reached row: "},
        {"no start date", "head\n2001 1 2 0 1.5\n", "extern " + path + " 1 5", -1, 38,
         "FATAL: starting date 1.1.2001, 0. h in " + path + " not found (search started at row 1)"},
        {"too few columns", rows, "extern " + path + " 1 6", -1, 38,
         "FATAL: there is not the required number of columns in " + path + " for reading ZL[1]"},
        {"a date column", rows, "extern " + path + " 1 4", -1, 38, "FATAL: column 4 of inflow 1 in " + path},
        {"a gap in the dates", "head\n2001 1 1 0 1.5\n2001 1 1 2 1.5\n", "extern " + path + " 1 5", 1, 36,
         "FATAL: error comparing dates in " + path + ":\n     read: 2001.1.1, 2. h,\nshould be: 2001.1.1, 1. h.\n"},
        {"the end of the file", rows, "extern " + path + " 1 5", 3, 39,
         "FATAL: error reading from " + path + " (or from its buffer) for inflow 1\nreached end of file!"},
        {"an internal inflow without abstraction", rows, "intern", -1, 302,
         "Internal Inflow ZL 1 has no conenction to an internal abstraction."},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        // An emptied log keeps a message of an earlier case from satisfying this one.
        console.str("");
        std::filesystem::remove(dir / "in.txt");
        if (!c.text.empty()) dir.write("in.txt", c.text);
        std::unique_ptr<abflussmodellklasse> r;
        int code = build(r, into_three(c.mode));
        // A fault may already come back from build; only a model that was built goes on to set-up
        // and stepping, where the code is thrown instead.
        if (code == 0 && r) {
            code = thrown_code([&] {
                r->BindSubbasinRunoff(runoff.rows());
                r->InitialiseRouting();
                // With -1 the loop does not run at all. With 3 it reaches hour 3, one past the
                // rows for 0, 1 and 2 h.
                for (int t = 0; t <= c.steps; ++t) r->ComputeStep(t % 24, 1 + t / 24, 1, 2001);
            });
        }
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(logged(c.message)) << console.str();
        if (r) r->release();
    }
}

TEST_F(inflow_test, AnInflowCodeIsUsedOnce) {
    std::unique_ptr<abflussmodellklasse> r;
    const std::string twice = "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\nZL 1 =constant 1 " +
                              channel(1, 100, 10) + "\nTG 3 (AE=100, AErel=1.0)\nOL 2 " + channel(3, 15000, 65) +
                              "\nZL 1 =constant 2 " + channel(1, 100, 10) + "\nend\n";
    // The message counts descriptions in the order of the text, so TG 2 is number 1 and TG 3
    // number 2.
    EXPECT_EQ(build(r, twice), 42);
    EXPECT_TRUE(logged("FATAL: inflow 1 is defined twice (routing descriptions 1 and 2)")) << console.str();
}

}  // namespace
}  // namespace vandra::test
