#pragma once
// The few platform services the model uses: clock texts, file size, writing a
// file whole or not at all, renaming without replacing, removal, and a sleep
// that tests can replace.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vandra {

// Local time as "YYYY-MM-DDTHH:MM:SS" (the diagnostics file's stamps).
std::string local_time_stamp();
std::string local_time_stamp(std::time_t t);

// Local time in the 24-character form of ctime(), "Www Mmm dd hh:mm:ss yyyy",
// without its line end (the model log's stamps).  Day and month names are the
// English ones whatever the locale.
std::string ctime_text();
std::string ctime_text(std::time_t t);

// What messages about a file append to their own words: " (<full path>:
// <reason>)", the path made absolute against the working folder and the
// reason the system gave (strerror of error_number, taken from errno right at
// the failure).  error_number 0 (a fault in the content, not of the system):
// " (<full path>)".
std::string file_failure_text(const std::filesystem::path& p, int error_number);

// Size in bytes of a regular file; nothing when there is no such file.
std::optional<std::uintmax_t> regular_file_size(const std::filesystem::path& p);

// A file written whole or not at all: write to temp_path(), close the stream,
// then commit() renames it onto the target.  A file never committed is removed
// when the object goes, so a failed write leaves the old target untouched.
class atomic_file {
public:
    explicit atomic_file(std::filesystem::path target);
    ~atomic_file();
    atomic_file(const atomic_file&) = delete;
    atomic_file& operator=(const atomic_file&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // In the target's folder, so that the rename never crosses file systems.
    const std::filesystem::path& temp_path() const { return temp_; }

    // Replaces the target by the temporary file; false when the rename fails
    // (the temporary file is then still removed on destruction).
    bool commit() noexcept;
    bool committed() const { return committed_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

// Renames from to to, failing (false) when to already exists.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// Removes a file; false when it could not be removed or did not exist.
bool remove_file(const std::filesystem::path& p) noexcept;

// Waits; readers retrying an open use this.  Tests put in a function that
// only records the wait; an empty function gives back the real sleep.
using sleep_function = std::function<void(std::chrono::milliseconds)>;
void sleep_for(std::chrono::milliseconds d);
sleep_function set_sleep_function(sleep_function f);  // returns the previous one

}  // namespace vandra
