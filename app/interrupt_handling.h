#pragma once
// Ctrl-C handling.  The handler only notes the request in the running driver's
// ctrl_c_state (an atomic it may write from a signal handler) and tells the
// user to wait; the time loop shows the menu at the start of the next step.

#include <atomic>
#include <csignal>

namespace vandra {

// The ctrl_c_state of the driver being run, or null between runs.
void set_interrupt_target(std::atomic<int>* ctrl_c_state) noexcept;
std::atomic<int>* interrupt_target() noexcept;

extern "C" void on_interrupt(int);

void arm_interrupt_handler() noexcept;    // SIGINT -> on_interrupt
void reset_interrupt_handler() noexcept;  // SIGINT -> default action

// Ignores SIGINT for its lifetime and gives back the disposition it found on
// every exit path.  Grid, stack and statistic readers and writers hold one
// while they work, so Ctrl-C stays with the program's handler.
class sigint_guard {
public:
    sigint_guard() noexcept;
    ~sigint_guard();
    sigint_guard(const sigint_guard&) = delete;
    sigint_guard& operator=(const sigint_guard&) = delete;

private:
    struct sigaction saved_{};
    bool have_saved_ = false;
};

}  // namespace vandra
