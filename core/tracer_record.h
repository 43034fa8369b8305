#pragma once
// One substance (tracer) carried with the water, as the substance-transport
// settings describe it.  The settings hand a table of these to the modules,
// whose tracer grids use the name, the decay and the output fields.

#include <string>
#include <vector>

namespace vandra {

struct tracer_record {
    std::string name;          // first three characters of the given name, lower case
    int radioactive = 0;       // 1: decays with half_time
    double half_time = -9999;  // days; -9999 when not radioactive
    int evaporating = 0;       // 1: stays behind when water evaporates
    double min_conc = 0;       // lower concentration limit
    double max_conc = 0;       // upper concentration limit, in the unit given
    double soilini = 0;        // initial concentration in the soil
    double gwini = 0;          // initial concentration in the groundwater
    int statcode = 0;          // statistic code of the concentration statistic
    int gridcode = 0;          // write code of the storage grid
    std::string path;          // folder of the initial values and outputs
    std::string statext;       // extension of the statistic file
    std::string gridext;       // extension of the storage grid file
};

// Records 1..count; record 0 carries nothing.
using tracer_table = std::vector<tracer_record>;

}  // namespace vandra
