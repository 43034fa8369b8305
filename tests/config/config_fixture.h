#pragma once
// A configuration object over a control file, in a folder of its own, with
// its log going to a string and to a Diag file that must validate.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "config/defaultini.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {

class ConfigTest : public ::testing::Test {
protected:
    temp_dir dir;
    scoped_cwd cwd{dir.path()};
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    grid_pool pool;
    grid_pool* pool_ptr = &pool;
    output_file_table files;
    std::unique_ptr<defaultini> ini;

    void SetUp() override { log = std::make_unique<diagnostics_log>((dir / "diag.xml").string(), 4, console); }

    void TearDown() override {
        log->close();
        EXPECT_TRUE(validates_against_pi_diag(dir / "diag.xml"));
    }

    // A configuration object whose control file holds text ("run.ini").
    defaultini& make(const std::string& text) {
        const auto path = dir.write("run.ini", text);
        int error = -1;
        ini = std::make_unique<defaultini>(error, *log, path.string(), files, output_file_table::capacity, 1,
                                           pool_ptr);
        EXPECT_EQ(error, 0);
        return *ini;
    }

    // The same with the control file already open, as the initialisation keeps it.
    defaultini& make_open(const std::string& text) {
        defaultini& d = make(text);
        d.open_control_file();
        return d;
    }

    // The code f throws, or 0.
    template <class F>
    static int code_of(F&& f) {
        try {
            f();
        } catch (int code) {
            return code;
        }
        return 0;
    }

    std::string console_text() const { return console.str(); }
};

}  // namespace vandra::test
