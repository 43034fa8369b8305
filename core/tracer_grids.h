#pragma once
// The tracer grids of a module that stores water: for every tracer a grid of
// the concentration in the storage, a grid of the concentration of the
// outflow, and a zonal statistic of the concentration.
//
// The module base owns one tracer_grids and forwards its setup_tracers and
// release_tracers to it.  The grids are registered in the grid pool as
// "concstor_tracer_<j>_<module>" (written with the tracer's gridcode under
// <path><3 chars of the tracer><5 chars of the module>.<3 chars of gridext>)
// and "concflux_tracer_<j>_<module>" (never written); each takes the first
// free pool entry at the time it is registered.  The statistic file is
// <path><tracer><module>.<3 chars of statext>.

#include <memory>
#include <string>
#include <vector>

#include "app/memory_handling.h"
#include "core/tracer_record.h"
#include "core/zone_record.h"

namespace vandra {

class output_file_table;
class teilmodellklasse;
class zonalstatistic;

// One tracer of the module.
struct tracer_entry {
    tracer_entry();
    ~tracer_entry();

    // The statistic accumulates here: zone number and area share of the
    // module's zones, the sums zeroed.
    zone_records zone_table;
    std::unique_ptr<zonalstatistic> statistic;  // destroyed before zone_table
    std::string statistic_file_name;
    std::string storage_file_name;
    int storage_index = 0;  // pool entries; 0 until registered
    int flux_index = 0;
    matrix_2d storage_grid;  // rows 1..nrows
    matrix_2d flux_grid;
    // Share of the tracer left after one module time step (1 when it does not decay).
    double decay_factor = 1.0;
};

class tracer_grids {
public:
    // Mean life of a decaying substance per day of half-life (1 / ln 2).
    static constexpr double mean_life_per_half_life = 1.442695041111;

    tracer_grids();
    ~tracer_grids();
    tracer_grids(const tracer_grids&) = delete;
    tracer_grids& operator=(const tracer_grids&) = delete;

    // Sets up tracers 1..tracer_count of table (records 1..count; the table
    // must outlive the set-up) for module.  error: 0 on success, else the
    // code after its FATAL entry (12 no free pool entry, 1 statistic or
    // allocation, the grid reader's codes when read_initial_state is 1), 103
    // for anything unexpected.  What was set up before a failure is freed by
    // release.  A tracer_count below 1 sets up nothing.
    void setup(int& error, teilmodellklasse& module, int tracer_count, const tracer_table& table,
               output_file_table* files, int file_count);

    // Frees the grids and their pool entries and writes what the statistics
    // still buffer; the grids themselves are not written.
    void release(teilmodellklasse& module);

    int count() const { return count_; }
    const tracer_table* table() const { return table_; }
    // Tracers 1..count() that were set up.
    tracer_entry& operator[](int tracer) { return *entries_.at(static_cast<std::size_t>(tracer)); }
    std::size_t entries() const { return entries_.empty() ? 0 : entries_.size() - 1; }

    // The module's read-grid control value: 1 reads the storage grids from
    // their files, anything else starts them at 0 inside the model area.
    int read_initial_state = 0;

private:
    void setup_tracer(teilmodellklasse& module, int j, const tracer_record& tracer, output_file_table* files,
                      int file_count);

    int count_ = 0;
    const tracer_table* table_ = nullptr;
    std::vector<std::unique_ptr<tracer_entry>> entries_;  // element 0 unused
};

}  // namespace vandra
