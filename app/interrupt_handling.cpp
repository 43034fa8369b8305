#include "app/interrupt_handling.h"

#include <cerrno>
#include <unistd.h>

namespace vandra {

namespace {

// Read by the handler, so it must be lock-free.
std::atomic<std::atomic<int>*> target{nullptr};
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char interrupt_message[] = "\nCntr-C pressed! please wait...\n\n";

void set_sigint(void (*handler)(int), struct sigaction* saved) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restart interrupted reads and writes, so a Ctrl-C never shows up as an I/O error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, saved);
}

}  // namespace

void set_interrupt_target(std::atomic<int>* ctrl_c_state) noexcept { target.store(ctrl_c_state); }

std::atomic<int>* interrupt_target() noexcept { return target.load(); }

extern "C" void on_interrupt(int) {
    const int saved_errno = errno;
    set_sigint(SIG_IGN, nullptr);
    if (std::atomic<int>* state = target.load()) {
        int idle = 0;
        if (state->compare_exchange_strong(idle, 1)) {
            // Only async-signal-safe calls here: no stream, no log.
            ssize_t written = write(STDOUT_FILENO, interrupt_message, sizeof interrupt_message - 1);
            (void)written;
        }
    }
    errno = saved_errno;
}

void arm_interrupt_handler() noexcept { set_sigint(on_interrupt, nullptr); }

void reset_interrupt_handler() noexcept { set_sigint(SIG_DFL, nullptr); }

sigint_guard::sigint_guard() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    have_saved_ = sigaction(SIGINT, &ignore, &saved_) == 0;
}

sigint_guard::~sigint_guard() {
    if (have_saved_) sigaction(SIGINT, &saved_, nullptr);
}

}  // namespace vandra
