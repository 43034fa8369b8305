#pragma once
// An inflow ("ZL") of a routing element: a constant discharge, a series
// from a file ("extern": year, month, day, hour and value columns, one row
// per step from the start date on) or what an abstraction elsewhere takes
// off ("intern").  Values are in m3/s; the element routes them through the
// inflow's own channel.

#include <memory>
#include <string>

#include "core/series_file.h"
#include "routing/routing_description.h"
#include "routing/step_date.h"

namespace vandra {

class diagnostics_log;

struct inflow_entry {
    int code = 0;
    inflow_mode mode = inflow_mode::constant;
    double value = 0;  // m3/s: the constant, the file's value at the start date, or 0
    std::string file;
    int column = 0;    // counting the four date columns: 5 is the first value column
    std::unique_ptr<series_file> reader;
    bool ended = false;  // the reader has given its last row
};

// Sets the inflow up; for "extern" opens the file and finds the row of the
// start date from the start row on.  Faults: their FATAL entry, then 37
// (file), 38 (start row, start date, columns).  k: the inflow's place in its
// element, as the messages name it.
inflow_entry set_up_inflow(diagnostics_log& log, const channel_description& d, int k, const step_date& start);

// The value of an "extern" inflow for the step (m3/s, a missing value as 0),
// moving its reader on.  Faults: 39 at the end of the file, 36 for a row of
// another date.
double next_inflow_value(diagnostics_log& log, inflow_entry& e, const step_date& date);

}  // namespace vandra
