/*
 * Wraps POSIX and std::filesystem calls so that file errors come back as false, an empty optional
 * or message text. Both clock texts pass through one local-time conversion and the printf-style
 * formatter. An atomic_file fixes its temporary name on construction, the caller fills that file,
 * and commit() and the destructor settle what stays on disk. The replaceable sleep function is
 * shared state behind a mutex.
 */
#include "app/platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

#include "app/text_format.h"

namespace vandra {

namespace {

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    // Fills the caller's own struct, where localtime() would share one static buffer between
    // threads.
    localtime_r(&t, &tm);
    return tm;
}

std::mutex sleep_mutex;
sleep_function current_sleep;

}  // namespace

std::string local_time_stamp() { return local_time_stamp(std::time(nullptr)); }

std::string local_time_stamp(std::time_t t) {
    const std::tm tm = local_tm(t);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024-01.
    return printed("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min, tm.tm_sec);
}

std::string file_failure_text(const std::filesystem::path& p, int error_number) {
    std::error_code ec;
    // An empty path stays empty: with error number 0 the text is " ()".
    std::filesystem::path full = p.empty() ? p : std::filesystem::absolute(p, ec);
    if (ec) full = p;
    std::string text = " (" + full.lexically_normal().string();
    if (error_number != 0) text += ": " + std::generic_category().message(error_number);
    return text + ")";
}

std::string ctime_text() { return ctime_text(std::time(nullptr)); }

std::string ctime_text(std::time_t t) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = local_tm(t);
    // The day is padded to three places, so the 5th gives "Jan  5".
    return printed("%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[tm.tm_wday % 7], months[tm.tm_mon % 12], tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

std::optional<std::uintmax_t> regular_file_size(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec) return std::nullopt;
    return size;
}

atomic_file::atomic_file(std::filesystem::path target) : target_(std::move(target)) {
    // Process id and a counter keep two writers of one name apart.
    static std::atomic<unsigned> counter{0};
    temp_ = target_;
    // += adds no separator: "out/a" becomes "out/a.tmp4711.0", still in "out".
    temp_ += printed(".tmp%ld.%u", static_cast<long>(getpid()), counter.fetch_add(1));
}

atomic_file::~atomic_file() {
    if (!committed_) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

bool atomic_file::commit() noexcept {
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    committed_ = !ec;
    return committed_;
}

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other errors, such as EEXIST, are final; only a missing renameat2 or flag leads to the link.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link fails when the name exists.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    return unlink(from.c_str()) == 0;
}

bool remove_file(const std::filesystem::path& p) noexcept {
    std::error_code ec;
    // A missing file gives false with ec clear.
    return std::filesystem::remove(p, ec) && !ec;
}

void sleep_for(std::chrono::milliseconds d) {
    sleep_function f;
    {
        // Copied under the lock but called after it, so a long wait blocks no other caller and the
        // function may itself call set_sleep_function.
        std::lock_guard<std::mutex> lock(sleep_mutex);
        f = current_sleep;
    }
    if (f) {
        f(d);
    } else {
        std::this_thread::sleep_for(d);
    }
}

sleep_function set_sleep_function(sleep_function f) {
    std::lock_guard<std::mutex> lock(sleep_mutex);
    return std::exchange(current_sleep, std::move(f));
}

}  // namespace vandra
