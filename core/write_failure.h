#pragma once
// How the writing of a grid file failed, and its report: a FATAL entry with
// the full name and the system's reason, then the thrown code.
//
//   26  the file cannot be created
//   18  a write failed
//   27  the file cannot be closed or renamed onto its name

#include <string>
#include <string_view>

namespace vandra {

class diagnostics_log;

struct write_failure {
    static constexpr int cannot_create = 26;
    static constexpr int cannot_write = 18;
    static constexpr int cannot_close = 27;

    int code = 0;          // 0: no failure
    int error_number = 0;  // errno right at the failure

    explicit operator bool() const { return code != 0; }
};

// The entry of the failure (text_mode: the file was opened as text) and its code thrown.
[[noreturn]] void report_write_failure(diagnostics_log& log, const std::string& name, bool text_mode,
                                       const write_failure& f);

// "FATAL: write error <text> ! (<n>)" with the failure text of the file named
// text, then 18.
[[noreturn]] void report_write_error(diagnostics_log& log, std::string_view text, int n, int error_number);

}  // namespace vandra
