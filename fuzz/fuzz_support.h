#pragma once
// What every fuzz target shares: a folder of the process's own under the
// system temp folder (the working folder while the target runs, removed at
// exit), the input written there as a file because the readers take file
// names, and a diagnostics log whose console text is dropped.
//
// The readers report a bad input with a FATAL entry and a thrown int code;
// that is the expected way out, so run_reader swallows int codes.  Anything
// else (another exception, a crash, a sanitizer report) is a finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/diagnostics_log.h"

namespace vandra::fuzz {

// The process's folder; made on first use and entered as the working folder.
const std::filesystem::path& work_dir();

// Writes the bytes to name inside work_dir() and returns the full path.
std::filesystem::path write_input(const std::string& name, std::string_view bytes);

// A fresh log on "diag.xml" in work_dir(); its console text is dropped unless
// VANDRA_FUZZ_ECHO is set in the environment (then it goes to standard error).
std::unique_ptr<diagnostics_log> make_log();

std::string_view as_text(const std::uint8_t* data, std::size_t size);

// Under VANDRA_FUZZ_ECHO: "refused with code <code>" on standard error.
void report_refusal(int code);

// Runs f; the int code of a refused input ends it quietly.
template <class F>
void run_reader(F&& f) {
    try {
        f();
    } catch (int code) {
        report_refusal(code);
    }
}

}  // namespace vandra::fuzz
