/*
 * Turns a failed grid write into a FATAL log entry followed by a thrown int code.
 * report_write_failure picks the text by the failure's code and hands write errors to
 * report_write_error.
 */
#include "core/write_failure.h"

#include "app/diagnostics_log.h"
#include "app/platform.h"

namespace vandra {

void report_write_failure(diagnostics_log& log, const std::string& name, bool text_mode, const write_failure& f) {
    switch (f.code) {
        case write_failure::cannot_create:
            log << "FATAL: error creating " << name
                << (text_mode ? " for writing in text mode." : " for writing in binary mode.")
                << file_failure_text(name, f.error_number) << "[end-entry]";
            throw write_failure::cannot_create;
        case write_failure::cannot_write:
            // Does not return, so control never falls into the default case. The entry shows 18 in
            // its parentheses.
            report_write_error(log, name, write_failure::cannot_write, f.error_number);
        default:
            log << "FATAL: error closing " << name << file_failure_text(name, f.error_number) << "[end-entry]";
            throw write_failure::cannot_close;
    }
}

void report_write_error(diagnostics_log& log, std::string_view text, int n, int error_number) {
    // text serves both as message and as the file name whose failure is looked up.
    log << "FATAL: write error " << std::string(text) << " ! (" << n << ")"
        << file_failure_text(std::string(text), error_number) << "[end-entry]";
    throw 18;
}

}  // namespace vandra
