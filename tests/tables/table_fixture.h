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
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {

class TableFixture : public logged_test {
protected:
    std::unique_ptr<modelobject> mo;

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
