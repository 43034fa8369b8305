#include "core/background_writes.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "app/grid_pool.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"
#include "core/grid_file.h"

namespace vandra {

background_writes::background_writes(grid_pool& pool, diagnostics_log& log, std::size_t byte_limit)
    : pool_(pool), log_(log), byte_limit_(byte_limit) {
    try {
        // The thread starts with the signals blocked, so not even its first
        // instructions can take one.
        const sigint_guard blocked_from_the_start;
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        return;  // no thread to be had: the grid writer writes the files itself
    }
    pool_.background = this;
}

background_writes::~background_writes() {
    if (pool_.background == this) pool_.background = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        drain(lock);
        ending_ = true;
    }
    queued_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (failure_ && !failure_reported_) {
        failure_reported_ = true;
        try {
            report_write_failure(log_, failed_name_, false, failure_);
        } catch (...) {
            // The entry is written; the code is not thrown from here.
        }
    }
}

void background_writes::write(std::string name, std::unique_ptr<std::byte[]> bytes, std::size_t size) {
    // The bytes handed over since the last wait bound those still held.
    // Counting them, not the files the thread has finished, makes the
    // moments of the waits, and so of the reports, the same in every run.
    if (bytes_since_wait_ > 0 && bytes_since_wait_ + size > byte_limit_) wait();
    bytes_since_wait_ += size;
    std::unique_lock<std::mutex> lock(mutex_);
    // After a failure nothing more is written: the queue ends there.
    if (failure_) return;
    job j;
    j.target = std::make_unique<atomic_file>(name);
    j.name = std::move(name);
    j.bytes = std::move(bytes);
    j.size = size;
    queue_.push_back(std::move(j));
    lock.unlock();
    queued_.notify_one();
}

void background_writes::wait() {
    bytes_since_wait_ = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    drain(lock);
    if (!failure_ || failure_reported_) return;
    failure_reported_ = true;
    const write_failure f = failure_;
    const std::string name = failed_name_;
    lock.unlock();
    report_write_failure(log_, name, false, f);
}

void background_writes::drain(std::unique_lock<std::mutex>& lock) {
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void background_writes::work() {
    const sigint_guard for_the_whole_thread;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job j = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        const bool dropped = static_cast<bool>(failure_);
        lock.unlock();
        const write_failure f = dropped ? write_failure{} : write_file(j);
        std::string name = std::move(j.name);
        j = job{};  // the bytes freed and an uncommitted temporary file removed
        lock.lock();
        busy_ = false;
        if (f && !failure_) {
            failure_ = f;
            failed_name_ = std::move(name);
        }
        if (queue_.empty()) drained_.notify_all();
    }
}

write_failure background_writes::write_file(const job& j) {
    grid_file file;
    if (!file.open(j.target->temp_path(), "wb")) return {write_failure::cannot_create, file.error()};
    if (!file.write(j.bytes.get(), 1, j.size)) return {write_failure::cannot_write, file.error()};
    errno = 0;
    if (!file.close() || !j.target->commit()) {
        const int err = file.error() != 0 ? file.error() : errno;
        return {write_failure::cannot_close, err};
    }
    return {};
}

}  // namespace vandra
