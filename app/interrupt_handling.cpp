/*
 * Turns SIGINT and SIGTERM into values that ordinary code polls. on_interrupt changes the
 * registered target from 0 to 1 or, with no target, notes SIGINT in termination, where
 * on_terminate notes SIGTERM. stop_if_signalled later turns a noted signal into a log entry and a
 * thrown exit code. on_interrupt leaves SIGINT ignored, so another Ctrl-C counts only after
 * arm_interrupt_handler.
 */
#include "app/interrupt_handling.h"

#include <cerrno>
#include <pthread.h>

#include "app/diagnostics_log.h"
#include <unistd.h>

namespace vandra {

namespace {

// Read by the handlers, so they must be lock-free.
std::atomic<std::atomic<int>*> target{nullptr};
std::atomic<int> termination{0};
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char interrupt_message[] = "\nCntr-C pressed! please wait...\n\n";

void set_handler(int signal, void (*handler)(int)) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restart interrupted reads and writes, so a signal never shows up as an I/O error.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void note_termination(int signal) noexcept {
    int none = 0;
    // Succeeds only from 0, so a SIGTERM that follows a noted SIGINT changes nothing.
    termination.compare_exchange_strong(none, signal);
}

// Only async-signal-safe calls here: no stream, no log.
void tell_user() noexcept {
    ssize_t written = write(STDOUT_FILENO, interrupt_message, sizeof interrupt_message - 1);
    (void)written;
}

}  // namespace

void set_interrupt_target(std::atomic<int>* ctrl_c_state) noexcept { target.store(ctrl_c_state); }

std::atomic<int>* interrupt_target() noexcept { return target.load(); }

extern "C" void on_interrupt(int) {
    // write and sigaction may change errno, and the interrupted code may be about to test its own
    // value.
    const int saved_errno = errno;
    set_handler(SIGINT, SIG_IGN);
    if (std::atomic<int>* state = target.load()) {
        int idle = 0;
        // A nonzero state, such as a cancel already chosen, is neither overwritten nor announced
        // again.
        if (state->compare_exchange_strong(idle, 1)) tell_user();
    } else {
        // No simulation is running yet: there is no menu to ask in.
        if (termination.load() == 0) tell_user();
        note_termination(SIGINT);
    }
    errno = saved_errno;
}

extern "C" void on_terminate(int) {
    const int saved_errno = errno;
    note_termination(SIGTERM);
    errno = saved_errno;
}

void install_signal_handlers() noexcept {
    set_handler(SIGTERM, on_terminate);
    set_handler(SIGINT, on_interrupt);
}

void arm_interrupt_handler() noexcept { set_handler(SIGINT, on_interrupt); }

void reset_interrupt_handler() noexcept { set_handler(SIGINT, SIG_DFL); }

int termination_signal() noexcept { return termination.load(); }

void clear_termination_signal() noexcept { termination.store(0); }

void stop_if_signalled(diagnostics_log& log) {
    const int signal = termination_signal();
    if (signal == 0) return;
    log << "FATAL: the run was stopped by " << (signal == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM")
        << "[end-entry]";
    // SIGTERM, 15 on Linux, is thrown as 143.
    throw termination_code(signal);
}

sigint_guard::sigint_guard() noexcept {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    // saved_ holds a mask only if this succeeded. An inner guard restores a mask that still blocks
    // both signals.
    have_saved_ = pthread_sigmask(SIG_BLOCK, &block, &saved_) == 0;
}

sigint_guard::~sigint_guard() {
    if (have_saved_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace vandra
