#pragma once
// The Diag file of a test's diagnostics log, read back or checked against the
// PI diag schema once the log is closed (its closing lines written).

#include <string>

#include "app/diagnostics_log.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {

// Closes the log and returns the text of its Diag file.
inline std::string closed_diag_text(diagnostics_log& log) {
    log.close();
    return read_file(log.file_name());
}

// Closes the log; true when its Diag file validates against the PI diag schema.
inline bool closed_diag_validates(diagnostics_log& log) {
    log.close();
    return validates_against_pi_diag(log.file_name());
}

}  // namespace vandra::test
