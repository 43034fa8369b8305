#include "app/interrupt_handling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace vandra {
namespace {

using handler_t = void (*)(int);

handler_t sigint_disposition() {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
}

void set_disposition(handler_t h) {
    struct sigaction a {};
    a.sa_handler = h;
    sigemptyset(&a.sa_mask);
    sigaction(SIGINT, &a, nullptr);
}

// Sends standard output to a file for its lifetime, so the handler's write(2)
// can be read back.
class stdout_capture {
public:
    explicit stdout_capture(const std::filesystem::path& file) : file_(file) {
        std::fflush(stdout);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        saved_ = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~stdout_capture() { release(); }
    std::string text() {
        release();
        return test::read_file(file_);
    }

private:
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

// Every test leaves SIGINT and the target as it found them.
class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        sigaction(SIGINT, nullptr, &saved_);
        saved_target_ = interrupt_target();
    }
    void TearDown() override {
        sigaction(SIGINT, &saved_, nullptr);
        set_interrupt_target(saved_target_);
    }

    test::temp_dir dir;
    std::atomic<int> ctrl_c_state{0};

private:
    struct sigaction saved_ {};
    std::atomic<int>* saved_target_ = nullptr;
};

const std::string message = "\nCntr-C pressed! please wait...\n\n";

TEST_F(InterruptTest, CtrlCNotesTheRequestOnlyWhenIdle) {
    struct state_case {
        int before, after;
        bool tells_user;
    };
    for (const state_case c : {state_case{0, 1, true}, state_case{1, 1, false}, state_case{99, 99, false},
                               state_case{3, 3, false}}) {
        SCOPED_TRACE(::testing::Message() << "ctrl_c_state " << c.before);
        ctrl_c_state = c.before;
        set_interrupt_target(&ctrl_c_state);
        arm_interrupt_handler();
        stdout_capture out(dir / "stdout.txt");
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_EQ(ctrl_c_state.load(), c.after);
        EXPECT_EQ(sigint_disposition(), SIG_IGN);
        EXPECT_EQ(out.text(), c.tells_user ? message : "");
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
    EXPECT_EQ(out.text(), message);
}

TEST_F(InterruptTest, CtrlCBetweenRunsOnlyIgnoresFurtherOnes) {
    set_interrupt_target(nullptr);
    arm_interrupt_handler();
    stdout_capture out(dir / "stdout.txt");
    std::raise(SIGINT);
    EXPECT_EQ(sigint_disposition(), SIG_IGN);
    EXPECT_EQ(out.text(), "");
}

TEST_F(InterruptTest, ArmAndResetSetTheDisposition) {
    arm_interrupt_handler();
    EXPECT_EQ(sigint_disposition(), &on_interrupt);
    reset_interrupt_handler();
    EXPECT_EQ(sigint_disposition(), SIG_DFL);
}

TEST_F(InterruptTest, GuardIgnoresCtrlCWhileHeldAndKeepsTheHandlerArmed) {
    set_interrupt_target(&ctrl_c_state);
    arm_interrupt_handler();
    {
        sigint_guard guard;
        EXPECT_EQ(sigint_disposition(), SIG_IGN);
        std::raise(SIGINT);
        EXPECT_EQ(ctrl_c_state.load(), 0);
    }
    EXPECT_EQ(sigint_disposition(), &on_interrupt);
    stdout_capture out(dir / "stdout.txt");
    std::raise(SIGINT);  // a Ctrl-C after a reader still reaches the program
    EXPECT_EQ(ctrl_c_state.load(), 1);
    EXPECT_EQ(out.text(), message);
}

TEST_F(InterruptTest, GuardRestoresWhatItFoundOnEveryExitPath) {
    for (handler_t before : std::vector<handler_t>{&on_interrupt, SIG_DFL, SIG_IGN}) {
        set_disposition(before);
        {
            sigint_guard guard;
            EXPECT_EQ(sigint_disposition(), SIG_IGN);
        }
        EXPECT_EQ(sigint_disposition(), before) << "normal exit";

        try {
            sigint_guard guard;
            throw 21;
        } catch (int) {
        }
        EXPECT_EQ(sigint_disposition(), before) << "exception";

        {
            sigint_guard outer;
            {
                sigint_guard inner;
            }
            EXPECT_EQ(sigint_disposition(), SIG_IGN) << "inner guard gave back the outer one's state";
        }
        EXPECT_EQ(sigint_disposition(), before) << "nested";
    }
}

}  // namespace
}  // namespace vandra
