#pragma once
// A configuration object over a control file, in a folder of its own, with
// its log going to a string and to a Diag file that must validate.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "app/diagnostics_log.h"
#include "app/grid_pool.h"
#include "config/defaultini.h"
#include "tests/support/diag_log.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_code.h"

namespace vandra::test {

class ConfigTest : public logged_test {
protected:
    grid_pool pool;
    grid_pool* pool_ptr = &pool;
    output_file_table files;
    std::unique_ptr<defaultini> ini;

    void TearDown() override {
        EXPECT_TRUE(test::closed_diag_validates(*log));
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

    std::string console_text() const { return console.str(); }
};

}  // namespace vandra::test
