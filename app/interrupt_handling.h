#pragma once
// Signal handling.  From the program's start a signal ends the run cleanly:
// the handlers only note it, and the driver stops with a FATAL entry and a
// closed diagnostics file at its next check.  Once a simulation is running
// (its ctrl_c_state is the interrupt target) Ctrl-C is a request instead:
// the handler notes it in ctrl_c_state (an atomic it may write from a signal
// handler) and tells the user to wait; the time loop shows the menu at the
// start of the next step.  SIGTERM always ends the run.

#include <atomic>
#include <csignal>

namespace vandra {

class diagnostics_log;

// The ctrl_c_state of the driver being run, or null while none runs (before
// and during its initialisation, and between runs).
void set_interrupt_target(std::atomic<int>* ctrl_c_state) noexcept;
std::atomic<int>* interrupt_target() noexcept;

extern "C" void on_interrupt(int);  // SIGINT
extern "C" void on_terminate(int);  // SIGTERM

// SIGINT -> on_interrupt and SIGTERM -> on_terminate; the entry calls it first.
void install_signal_handlers() noexcept;
void arm_interrupt_handler() noexcept;    // SIGINT -> on_interrupt
void reset_interrupt_handler() noexcept;  // SIGINT -> default action

// The signal that is to end the run (SIGINT while no simulation runs, or
// SIGTERM), 0 while there is none.  The first one counts.
int termination_signal() noexcept;
void clear_termination_signal() noexcept;
// Exit code of a run ended by a signal: 128 + its number, as shells report it.
constexpr int termination_code(int signal) noexcept { return 128 + signal; }
// When a signal is to end the run: "FATAL: the run was stopped by <signal>"
// and its termination code thrown.  Nothing otherwise.
void stop_if_signalled(diagnostics_log& log);

// Blocks SIGINT and SIGTERM in the calling thread for its lifetime and gives
// back the signal mask it found on every exit path.  Grid, stack and
// statistic readers and writers hold one while they work, so that a file is
// never cut short; a signal that comes meanwhile stays pending and reaches
// its handler when the guard goes.
class sigint_guard {
public:
    sigint_guard() noexcept;
    ~sigint_guard();
    sigint_guard(const sigint_guard&) = delete;
    sigint_guard& operator=(const sigint_guard&) = delete;

private:
    sigset_t saved_{};
    bool have_saved_ = false;
};

}  // namespace vandra
