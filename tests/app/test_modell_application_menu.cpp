/*
 * Runs the model's step loop with a Ctrl-C noted beforehand and checks what each answer to the
 * cancel menu leads to. run_with prepares a fresh driver, puts the answer on its menu input and
 * runs it; the checks then read the recorded events, the console text and the returned state. The
 * interpolator's four hourly dates give a full run four steps, so the step count shows where a run
 * ended. The last two tests raise real SIGINTs inside a step, with the interrupt target and
 * handler set before the run and taken back after it.
 */
#include "app/modell_application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "app/interrupt_handling.h"
#include "tests/app/driver_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {
namespace {

using strings = std::vector<std::string>;

const char* const menu_head = "Ctrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval";

class MenuTest : public DriverTest {
protected:
    MenuTest() {
        script.interpolators = {
            {"precipitation", 1, {{2001, 1, 1, 1}, {2001, 1, 1, 2}, {2001, 1, 1, 3}, {2001, 1, 1, 4}}}};
    }
    // Runs with the answer on the menu's input and a Ctrl-C noted before the first step.
    int run_with(const std::string& answer) {
        auto& d = make_driver();
        init(d);
        // init records events too, so they are cleared after it; the checks on the first nine
        // events then start with what run itself causes.
        rec.events.clear();
        input.str(answer);
        d.menu_input = &input;
        d.ctrl_c_state = 1;
        return d.run();
    }
    std::size_t steps() const { return rec.starting_with("routing ComputeStep").size(); }
    std::size_t menus() const {
        std::size_t n = 0;
        for (auto p = console_text().find(menu_head); p != std::string::npos;
             p = console_text().find(menu_head, p + 1))
            ++n;
        return n;
    }
    std::istringstream input;
};

TEST_F(MenuTest, AnythingButOneToThreeGoesOn) {
    // None of these is a plain 1, 2 or 3. The row of nines exceeds a signed 64-bit integer, and
    // the 400 ones are followed by a separate 1 that must not be taken as option one. All four
    // steps run and the menu is not shown again.
    for (const std::string& answer : std::vector<std::string>{"0\n", "7\n", "-1\n", "x\n", "  +0  \n", "4", "99999999999999999999\n",
                                     std::string(400, '1') + " 1\n"}) {
        SCOPED_TRACE(answer.substr(0, 20));
        rec.events.clear();
        console.str("");
        EXPECT_EQ(run_with(answer), 0);
        EXPECT_EQ(steps(), 4u);
        EXPECT_EQ(menus(), 1u);
        EXPECT_TRUE(rec.starting_with("radiation end").empty());
        EXPECT_TRUE(rec.starting_with("routing FinishRun").empty());
    }
}

TEST_F(MenuTest, OptionOneCancelsWithTheNextInterval) {
    EXPECT_EQ(run_with("1\n"), ModellApplication::cancelled_state);
    const std::string date = "2001-1-1 1";
    const strings head(rec.events.begin(), rec.events.begin() + 9);
    EXPECT_EQ(head, (strings{"precipitation EndAtCurrentDate", "radiation end " + date, "superposition end " + date,
                             "et end " + date, "snow end " + date, "interception end " + date, "soil end " + date,
                             "routing end " + date, "special end " + date}));
    // The menu comes before the first step, so the end date becomes the first hour, the same date
    // the modules' end calls carry.
    EXPECT_EQ(driver->configuration->end_date_key(), modelobject::date_key_of(2001, 1, 1, 1));
    EXPECT_EQ(steps(), 1u);  // the step after the menu runs, then the data end
}

TEST_F(MenuTest, EndOfInputCountsAsOptionOneWithAWarning) {
    EXPECT_EQ(run_with(""), ModellApplication::cancelled_state);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(rec.count("precipitation EndAtCurrentDate"), 1u);
    EXPECT_NE(console_text().find("no answer to the Ctrl-C menu (end of input)"), std::string::npos);
}

TEST_F(MenuTest, OptionTwoStopsAtOnceWith98) {
    EXPECT_EQ(test::thrown_code([&] { run_with("2\n"); }), ModellApplication::killed_code);
    EXPECT_EQ(steps(), 0u);
    EXPECT_TRUE(rec.starting_with("routing FinishRun").empty());
    EXPECT_NE(console_text().find("program manually killed by pressing Ctrl-C and selecting 2!"),
              std::string::npos);
    EXPECT_NE(console_text().find("Exception in Modellapplication::run() caught!"), std::string::npos);
}

TEST_F(MenuTest, OptionThreeFlushesAndGoesOn) {
    EXPECT_EQ(run_with("3\n"), 0);
    const strings head(rec.events.begin(), rec.events.begin() + 9);
    // A flush is told apart from an end by its calls: routing gets FinishRun, and special gets
    // -9999 in place of a date.
    EXPECT_EQ(head, (strings{"precipitation FlushStatistic", "superposition FlushEntityStatistics",
                             "et FlushStatistics", "snow WriteStatistics", "interception WriteStatistics",
                             "soil WriteStatistics", "routing FinishRun",
                             "special end -9999--9999--9999 -9999", "configuration flush"}));
    EXPECT_EQ(steps(), 4u);
    EXPECT_TRUE(rec.starting_with("routing release").empty());  // no storage section by a flush
}

TEST_F(MenuTest, WithoutInterpolatorsOptionOneKeepsTheDate) {
    script.interpolators.clear();
    EXPECT_EQ(run_with("1\n"), ModellApplication::cancelled_state);
    // With no interpolator to supply a date, the end call carries -9999 in every field, yet the
    // run still stops after one step as cancelled.
    EXPECT_EQ(rec.count("routing end -9999--9999--9999 -9999"), 1u);
    EXPECT_EQ(steps(), 1u);
}

// A Ctrl-C during step 2, pressed twice: step 2 finishes, one menu comes
// before step 3, and "cancel with next interval" lets step 3 end the run.
TEST_F(MenuTest, InterruptDuringAStepIsAnsweredBeforeTheNext) {
    auto& d = make_driver();
    init(d);
    rec.events.clear();
    input.str("1\n");
    d.menu_input = &input;
    auto* routing = static_cast<routing_double*>(d.routing.get());
    int calls = 0;
    routing->on_step = [&] {
        if (++calls == 2) {
            // raise returns only after the handler has run, so both presses are noted while step 2
            // is still under way.
            std::raise(SIGINT);
            std::raise(SIGINT);
        }
    };
    set_interrupt_target(&d.ctrl_c_state);
    arm_interrupt_handler();
    const int result = d.run();
    set_interrupt_target(nullptr);
    reset_interrupt_handler();
    EXPECT_EQ(result, ModellApplication::cancelled_state);
    EXPECT_EQ(steps(), 3u);
    EXPECT_EQ(menus(), 1u);
    // Steps 1 and 2 run, the menu takes the answer 1, the end date becomes hour 3, and step 3 is
    // the last.
    EXPECT_EQ(rec.count("routing end 2001-1-1 3"), 1u);
}

TEST_F(MenuTest, InterruptDuringTheLastStepEndsTheRunNormally) {
    auto& d = make_driver();
    init(d);
    auto* routing = static_cast<routing_double*>(d.routing.get());
    int calls = 0;
    routing->on_step = [&] {
        // The fourth date is the last one, so no further step follows before which the menu could
        // be shown. The run returns 0 and needs no answer on its input.
        if (++calls == 4) std::raise(SIGINT);
    };
    set_interrupt_target(&d.ctrl_c_state);
    arm_interrupt_handler();
    const int result = d.run();
    set_interrupt_target(nullptr);
    reset_interrupt_handler();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(steps(), 4u);
    EXPECT_EQ(menus(), 0u);
}

}  // namespace
}  // namespace vandra::test
