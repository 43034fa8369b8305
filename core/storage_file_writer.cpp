/*
 * Keeps each section's text in a slot numbered by its enum value until write sends the filled
 * slots, in slot order, to a temporary file and commits it.
 */
#include "core/storage_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "app/diagnostics_log.h"
#include "app/interrupt_handling.h"
#include "app/platform.h"

namespace vandra {

storage_file_writer::storage_file_writer(std::filesystem::path target) : target_(std::move(target)) {}

void storage_file_writer::hand_in(section s, std::string text) {
    text_[index(s)] = std::move(text);
    present_[index(s)] = true;
}

bool storage_file_writer::empty() const {
    for (bool p : present_)
        if (p) return false;
    return true;
}

void storage_file_writer::write(diagnostics_log& log) {
    if (empty()) return;
    const sigint_guard hold_off_ctrl_c;
    atomic_file file(target_);
    const auto fail = [&](int err) {
        log << "FATAL: error writing storage content file " << target_.string() << file_failure_text(target_, err)
            << "[end-entry]";
        throw 18;
    };
    errno = 0;
    std::FILE* out = std::fopen(file.temp_path().c_str(), "wb");
    if (out == nullptr) fail(errno);
    bool ok = true;
    for (std::size_t k = 0; k < text_.size(); ++k) {
        // A section handed in as an empty string still counts for empty(), so on its own it
        // produces a file of zero bytes.
        if (!present_[k] || text_[k].empty()) continue;
        if (std::fwrite(text_[k].data(), 1, text_[k].size(), out) != text_[k].size()) ok = false;
    }
    // Taken before fclose, which may change errno.
    int err = ok ? 0 : errno;
    // Buffered data may reach the disk only here, so a full disk can first show as a failed close.
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) fail(err);
    if (!file.commit()) fail(errno);
    // Reached only after the commit; when fail throws, the sections are still held.
    for (std::size_t k = 0; k < text_.size(); ++k) {
        text_[k].clear();
        present_[k] = false;
    }
    log << "INFO: storage content file " << target_.string() << " written" << "[end-entry]";
}

}  // namespace vandra
