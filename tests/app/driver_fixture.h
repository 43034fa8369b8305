#pragma once
// A driver with doubles in a temporary folder, its console captured.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "tests/app/driver_doubles.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {

class DriverTest : public ::testing::Test {
protected:
    DriverTest() : cwd_(dir_.path()) {
        script.control_file = dir_.write("run.cntrl", "# a control file without module sections\n").string();
        log = std::make_unique<diagnostics_log>("Vandra_Diag.xml", 4, console);
    }

    driver_double& make_driver() {
        driver = std::make_unique<driver_double>(*log, script, rec);
        return *driver;
    }

    // init with the control file "run.cntrl" as the only argument.
    void init(driver_double& d) {
        std::string program = "vandravcz64", file = "run.cntrl";
        char* argv[] = {program.data(), file.data(), nullptr};
        d.init(*log, 2, argv, 1);
    }

    // The events from the first one that equals `from` on.
    std::vector<std::string> events_from(const std::string& from) const {
        std::vector<std::string> out;
        bool on = false;
        for (const auto& e : rec.events) {
            on = on || e == from;
            if (on) out.push_back(e);
        }
        return out;
    }

    std::string console_text() const { return console.str(); }

    temp_dir dir_;
    scoped_cwd cwd_;
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    driver_script script;
    recorder rec;
    std::unique_ptr<driver_double> driver;
};

}  // namespace vandra::test
