#pragma once
// A control file in a folder of its own, a diagnostics log that records the
// console text, and a model object reading the control file.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/diagnostics_log.h"
#include "core/modelobject.h"
#include "tests/support/diag_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {

class TableFixture : public ::testing::Test {
protected:
    temp_dir dir;
    scoped_cwd cwd{dir.path()};
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    std::unique_ptr<modelobject> mo;

    void SetUp() override { log = std::make_unique<diagnostics_log>((dir / "diag.xml").string(), 4, console); }

    modelobject& control_file(const std::string& text) {
        const auto path = dir.write("run.ini", text);
        mo = std::make_unique<modelobject>(*log, path.string(), false, false, "", "", nullptr, nullptr, nullptr,
                                           nullptr);
        mo->set_name("defaults");
        mo->open_control_file();
        return *mo;
    }

    std::string messages() const { return console.str(); }

    // Closes the log and checks its file against the PI diag schema.
    bool diagnostics_valid() {
        return closed_diag_validates(*log);
    }
};

}  // namespace vandra::test
