/*
 * Raises real SIGINT and SIGTERM in the test process and checks what the handlers leave behind:
 * the disposition, the interrupt target's value, the noted termination and the text on standard
 * output. Signal state belongs to the whole process, so the fixture saves it before a test and
 * puts it back afterwards. Each scenario sets the target first, then installs the handlers, then
 * raises. The guard tests raise while the signals are blocked and look again once the guard's
 * scope has ended.
 */
#include "app/interrupt_handling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "app/diagnostics_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using test::validates_against_pi_diag;

using handler_t = void (*)(int);

// A null new action makes sigaction a pure query, so reading the disposition does not disturb it.
handler_t sigint_disposition() {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
}

// With a null set the SIG_BLOCK argument has no effect and the call just copies out the thread's
// present mask.
bool blocked(int signal) {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, signal) == 1;
}

// True between raising a blocked signal and its delivery, which is how the guard test sees that a
// signal is held back.
bool pending(int signal) {
    sigset_t now;
    sigpending(&now);
    return sigismember(&now, signal) == 1;
}

// Sends standard output to a file for its lifetime, so the handler's write(2)
// can be read back.
class stdout_capture {
public:
    // The first flush sends text already buffered to the real output, not into the file.
    // Descriptor 1 has to be duplicated before dup2 replaces it. The file's own descriptor can
    // then be closed, since descriptor 1 keeps the file open.
    explicit stdout_capture(const std::filesystem::path& file) : file_(file) {
        std::fflush(stdout);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        saved_ = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~stdout_capture() { release(); }
    // Ends the capture before reading, so nothing printed after this call is caught; call it after
    // the last raise.
    std::string text() {
        release();
        return test::read_file(file_);
    }

private:
    // Runs its body once: a negative saved_ turns the destructor's call after text() into a no-op.
    // The flush comes while descriptor 1 still leads to the file, so buffered text lands there.
    void release() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::filesystem::path file_;
    int saved_ = -1;
};

// Every test leaves SIGINT, SIGTERM, the signal mask, the noted termination
// and the target as it found them.
class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        sigaction(SIGINT, nullptr, &saved_int_);
        sigaction(SIGTERM, nullptr, &saved_term_);
        pthread_sigmask(SIG_BLOCK, nullptr, &saved_mask_);
        saved_target_ = interrupt_target();
        clear_termination_signal();
    }
    // The mask goes back first: a signal still pending is then delivered to the test's handler and
    // not to the restored, possibly default, action. Clearing the noted termination last also
    // wipes what such a late delivery noted. The target must be put back because ctrl_c_state dies
    // with the fixture.
    void TearDown() override {
        pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
        sigaction(SIGINT, &saved_int_, nullptr);
        sigaction(SIGTERM, &saved_term_, nullptr);
        set_interrupt_target(saved_target_);
        clear_termination_signal();
    }

    test::temp_dir dir;
    std::atomic<int> ctrl_c_state{0};

private:
    struct sigaction saved_int_ {};
    struct sigaction saved_term_ {};
    sigset_t saved_mask_{};
    std::atomic<int>* saved_target_ = nullptr;
};

const std::string message = "\nCntr-C pressed! please wait...\n\n";

TEST_F(InterruptTest, CtrlCNotesTheRequestOnlyWhenIdle) {
    struct state_case {
        int before, after;
        bool tells_user;
    };
    // An idle 0 becomes 1 and prints the message; 1, 99 and 3 stay as they are and print nothing.
    for (const state_case c : {state_case{0, 1, true}, state_case{1, 1, false}, state_case{99, 99, false},
                               state_case{3, 3, false}}) {
        SCOPED_TRACE(::testing::Message() << "ctrl_c_state " << c.before);
        ctrl_c_state = c.before;
        set_interrupt_target(&ctrl_c_state);
        // Needed in every round, because the signal of the round before left SIGINT ignored.
        arm_interrupt_handler();
        stdout_capture out(dir / "stdout.txt");
        // raise returns after the handler has run in this thread, so the checks below need no
        // waiting.
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_EQ(ctrl_c_state.load(), c.after);
        EXPECT_EQ(sigint_disposition(), SIG_IGN);
        EXPECT_EQ(out.text(), c.tells_user ? message : "");
        EXPECT_EQ(termination_signal(), 0) << "a running simulation asks in its menu";
    }
}

TEST_F(InterruptTest, SecondCtrlCChangesNothing) {
    set_interrupt_target(&ctrl_c_state);
    arm_interrupt_handler();
    stdout_capture out(dir / "stdout.txt");
    std::raise(SIGINT);
    std::raise(SIGINT);  // ignored: the handler set SIGINT ignored
    EXPECT_EQ(ctrl_c_state.load(), 1);
    arm_interrupt_handler();
    std::raise(SIGINT);  // handled, but the request is still pending
    EXPECT_EQ(ctrl_c_state.load(), 1);
    // Three signals, one message: the first moved 0 to 1, the second was ignored and the third
    // found 1.
    EXPECT_EQ(out.text(), message);
}

// Before a simulation runs (the program's start, its initialisation, between
// runs) there is no menu: Ctrl-C, like SIGTERM at any time, is to end the run.
TEST_F(InterruptTest, SignalsOutsideTheMenuAreNotedAsTheEndOfTheRun) {
    struct signal_case {
        const char* what;
        std::vector<int> raised;
        bool running;
        int noted;
        std::string told;
    };
    const signal_case cases[] = {
        {"Ctrl-C before the run", {SIGINT}, false, SIGINT, message},
        {"twice", {SIGINT, SIGINT}, false, SIGINT, message},
        {"SIGTERM before the run", {SIGTERM}, false, SIGTERM, ""},
        {"SIGTERM while running", {SIGTERM}, true, SIGTERM, ""},
        {"the first one counts", {SIGTERM, SIGINT}, false, SIGTERM, ""},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_termination_signal();
        ctrl_c_state = 0;
        // A null target stands for "no simulation running"; SIGINT is then noted as a termination
        // and the counter stays 0.
        set_interrupt_target(c.running ? &ctrl_c_state : nullptr);
        install_signal_handlers();
        EXPECT_EQ(sigint_disposition(), &on_interrupt);
        stdout_capture out(dir / "stdout.txt");
        for (int s : c.raised) ASSERT_EQ(std::raise(s), 0);
        EXPECT_EQ(termination_signal(), c.noted);
        EXPECT_EQ(ctrl_c_state.load(), 0);
        EXPECT_EQ(out.text(), c.told);
    }
}

TEST_F(InterruptTest, ANotedSignalEndsTheRunWithAFatalEntryAndItsCode) {
    std::ostringstream console;
    diagnostics_log log((dir / "diag.xml").string(), 4, console);
    stop_if_signalled(log);  // nothing noted: nothing happens
    EXPECT_EQ(console.str().find("stopped"), std::string::npos);
    install_signal_handlers();
    // The codes are 128 plus the signal number: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for
    // SIGTERM.
    for (const auto& [signal, code, name] :
         {std::tuple{SIGINT, 130, "Ctrl-C (SIGINT)"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
        // The first noted signal wins, so without this SIGTERM would be hidden behind the SIGINT
        // of the first round.
        clear_termination_signal();
        stdout_capture out(dir / "stdout.txt");
        std::raise(signal);
        EXPECT_EQ(test::thrown_code([&] { stop_if_signalled(log); }), code);
        EXPECT_NE(console.str().find(std::string("the run was stopped by ") + name + "\n"), std::string::npos)
            << console.str();
    }
    log.close();
    EXPECT_TRUE(validates_against_pi_diag(dir / "diag.xml"));
}

TEST_F(InterruptTest, ArmAndResetSetTheDisposition) {
    arm_interrupt_handler();
    EXPECT_EQ(sigint_disposition(), &on_interrupt);
    reset_interrupt_handler();
    EXPECT_EQ(sigint_disposition(), SIG_DFL);
}

// A signal that comes while a file is read or written waits for the guard to
// go and then reaches its handler: never lost, never cutting the file short.
TEST_F(InterruptTest, GuardDefersSignalsUntilItGoes) {
    struct guard_case {
        const char* what;
        int signal;
        bool running;
    };
    for (const guard_case c : {guard_case{"Ctrl-C in a run", SIGINT, true},
                               guard_case{"Ctrl-C in the initialisation", SIGINT, false},
                               guard_case{"SIGTERM", SIGTERM, true}}) {
        SCOPED_TRACE(c.what);
        clear_termination_signal();
        ctrl_c_state = 0;
        set_interrupt_target(c.running ? &ctrl_c_state : nullptr);
        install_signal_handlers();
        stdout_capture out(dir / "stdout.txt");
        {
            sigint_guard guard;
            EXPECT_EQ(sigint_disposition(), &on_interrupt) << "the handler stays";
            // The guard has the signal blocked, so raise returns with it merely pending and no
            // handler run.
            std::raise(c.signal);
            EXPECT_TRUE(pending(c.signal));
            EXPECT_EQ(ctrl_c_state.load(), 0);
            EXPECT_EQ(termination_signal(), 0);
        }
        // Unblocking delivers a pending signal before the mask call returns, so its effects can be
        // checked at once.
        EXPECT_FALSE(pending(c.signal));
        if (c.signal == SIGINT && c.running) {
            EXPECT_EQ(ctrl_c_state.load(), 1);
            EXPECT_EQ(out.text(), message);
        } else {
            EXPECT_EQ(termination_signal(), c.signal);
        }
    }
}

TEST_F(InterruptTest, GuardRestoresTheSignalMaskItFoundOnEveryExitPath) {
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "SIGINT blocked before" : "SIGINT open before");
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        // Both starting states are tried, since a guard that simply unblocked SIGINT at its end
        // would pass with false and fail with true.
        pthread_sigmask(before ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
        {
            sigint_guard guard;
            EXPECT_TRUE(blocked(SIGINT));
            EXPECT_TRUE(blocked(SIGTERM));
        }
        EXPECT_EQ(blocked(SIGINT), before) << "normal exit";
        EXPECT_FALSE(blocked(SIGTERM)) << "normal exit";

        try {
            sigint_guard guard;
            // Unwinding destroys the guard before the catch block is entered, so the mask is
            // already back when it is checked.
            throw 21;
        } catch (int) {
        }
        EXPECT_EQ(blocked(SIGINT), before) << "exception";

        {
            sigint_guard outer;
            {
                sigint_guard inner;
            }
            // The inner guard found SIGINT blocked by the outer one and must leave it so; opening
            // it here would end the outer protection early.
            EXPECT_TRUE(blocked(SIGINT)) << "inner guard gave back the outer one's state";
        }
        EXPECT_EQ(blocked(SIGINT), before) << "nested";
    }
}

}  // namespace
}  // namespace vandra
