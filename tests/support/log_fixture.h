#pragma once
// The base of the test fixtures that log: a folder of their own, the working
// folder while the test runs, with a diagnostics log on its "diag.xml" whose
// console text is kept.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "app/diagnostics_log.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {

class logged_test : public ::testing::Test {
protected:
    temp_dir dir;
    scoped_cwd cwd{dir.path()};
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log =
        std::make_unique<diagnostics_log>((dir / "diag.xml").string(), 4, console);
};

}  // namespace vandra::test
