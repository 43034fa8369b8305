#pragma once
// Binary grid files written by a thread of their own while the driving thread
// goes on.  The initialisation writes many large grids once (the filled
// copies of grids read, the derived grids); their conversion is shared among
// all threads, but writing the bytes out would leave all but one idle.
//
// While an object exists it is the pool's writer of binary grid files
// (grid_pool::background; when the system gives no thread, there is none and
// the grid writer writes them itself): the grid writer converts a grid as
// before and hands over its complete bytes.  A file is written under its temporary name
// and renamed onto its own when complete, one file after the other in the
// order given.  The writer thread holds off SIGINT and SIGTERM for its whole
// life, so a signal always reaches the driving thread.
//
// Failures are reported by the driving thread when it waits: wait() (and a
// write that would take the bytes handed over since the last wait beyond the
// limit) logs the FATAL entry of the first
// failed file in the order given and throws its code (26, 18, 27; see
// core/write_failure.h).  The files given after a failed one are dropped,
// as a direct write would never have reached them; no temporary file is left.
// The destructor writes what is still queued and logs a failure nobody has
// waited for, without throwing (the driving thread is then failing already).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/write_failure.h"

namespace vandra {

class atomic_file;
class diagnostics_log;
class grid_pool;

class background_writes {
public:
    // The bytes the files handed over may hold before a write waits for them
    // all to be written (a larger file waits for the ones before it only).
    static constexpr std::size_t default_byte_limit = std::size_t{256} << 20;

    // Installs itself as pool's writer of binary grid files; failures go to log.
    background_writes(grid_pool& pool, diagnostics_log& log, std::size_t byte_limit = default_byte_limit);
    ~background_writes();
    background_writes(const background_writes&) = delete;
    background_writes& operator=(const background_writes&) = delete;

    // Queues the file `name` (a full name) with the content bytes[0..size).
    void write(std::string name, std::unique_ptr<std::byte[]> bytes, std::size_t size);
    // Returns when every queued file is written; throws the code of a failure.
    void wait();

private:
    struct job {
        std::string name;
        std::unique_ptr<atomic_file> target;
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    void work();
    static write_failure write_file(const job& j);
    // With the lock held: until the queue is empty and the thread idle.
    void drain(std::unique_lock<std::mutex>& lock);

    grid_pool& pool_;
    diagnostics_log& log_;
    const std::size_t byte_limit_;
    std::size_t bytes_since_wait_ = 0;  // the driving thread's count

    std::mutex mutex_;
    std::condition_variable queued_;   // a job was queued, or the thread is to end
    std::condition_variable drained_;  // the queue has run empty
    std::deque<job> queue_;
    bool busy_ = false;  // the thread is writing a job taken from the queue
    bool ending_ = false;

    write_failure failure_;
    std::string failed_name_;
    bool failure_reported_ = false;

    std::thread thread_;
};

}  // namespace vandra
