#pragma once
// The substance-transport settings: the tracers the water carries, read from
// the section "[substance_transport]" of the control file.
//
// The section holds the number of tracers (at most max_tracers) and then one
// line per tracer: its name, then key words and "key = value" items in any
// order:
//   radioactive half_time = 30 d | non_radioactive
//   evaporating | non_evaporating
//   min_conc = 0  max_conc = 5 mg/l   (unit mg/l, g/l, kg/kg or Kg/Kg; none means kg/kg)
//   soilini = 0.1  gwini = 0.2  statcode = 2001  gridcode = 1
//   path = out/  statext = sta  gridext = asc
// Every item is required (half_time only for a radioactive tracer).  A key
// counts where "=" follows it (blanks allowed between); its value is the
// number or word after the "=".  A control file without the section has no
// tracers.

#include <string>

#include "core/modelobject.h"
#include "core/tracer_record.h"

namespace vandra {

class tracer_ini_class : public modelobject {
public:
    static constexpr int max_tracers = 9;
    static constexpr std::size_t max_text_length = 299;  // path and extensions

    // Reads the section at once.  error: 0 on success, else the code of the
    // failure after its FATAL entry (28 control file not opened, 17 count not
    // readable, 58 too many tracers, 59 two names alike, 56 a tracer line
    // wrong, 11 control file not closed), 103 for anything unexpected.
    // tracer_count and table receive the tracers (records 1..count); on a
    // failure no tracers.
    tracer_ini_class(int& error, diagnostics_log& log, std::string control_file_name, bool write_ascii_grids,
                     bool write_double_grids, std::string initial_state_directory,
                     std::string default_output_directory, grid_pool* pool, double** partition_regions,
                     double** partition_helper, double** partition_halo, int& tracer_count, tracer_table& table);

private:
    void read_settings(int& tracer_count, tracer_table& table);
};

}  // namespace vandra
