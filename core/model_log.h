#pragma once
// The model log "modell_<instance>.log" in the working folder.  Lines are
// gathered in memory and appended in large writes: a grid with thousands of
// filled holes writes a line for each, and a flush per line cost more than
// the filling.  What was gathered is written when the object goes, also when
// a failure unwinds past it, so nothing is lost on a FATAL.

#include <string>
#include <string_view>

#include "core/grid_file.h"

namespace vandra {

class model_log {
public:
    // Opens the file for appending; see is_open() and error().
    explicit model_log(int instance_number);
    ~model_log();  // writes what is gathered and closes
    model_log(const model_log&) = delete;
    model_log& operator=(const model_log&) = delete;

    bool is_open() const { return file_.is_open(); }
    int error() const { return file_.error(); }
    const std::string& name() const { return name_; }

    void line(std::string_view text);
    // Appends what is gathered; false when the write fails.
    bool flush();

private:
    std::string name_;
    std::string pending_;
    grid_file file_;
};

}  // namespace vandra
