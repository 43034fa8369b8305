#pragma once
// The shared grid pool and the output-file table of a run.
//
// Every grid that more than one part of the model uses is found here by its
// name.  An entry is free while it has no name; a new grid takes the first free
// entry in 1..999.  Lookups scan all of 1..999 and skip free entries, so a
// released grid (or an entry named before its data exists) never hides the
// grids behind it.  Entry 0 is never used; entry 1000 exists but registration
// refuses it, which is how a full pool is reported.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/memory_handling.h"

namespace vandra {

class background_writes;
class modelobject;

struct grid_entry {
    // The grid itself; owned by the registering object, never freed here.
    double** data = nullptr;
    // A stack registered with the entry (per-layer grids, snow layers), or null;
    // owned by the registering object.
    matrix_3d* aux_data = nullptr;
    int aux_value = 1;  // levels of the stack in aux_data

    // Aggregates selected by the write code; owned by the entry.
    matrix_2d sum_data;        // tens digit
    matrix_2d aggregate_a;     // hundreds digit 1 or 3: minimum over the run
    matrix_2d aggregate_b;     // hundreds digit 2 or 3: maximum over the run
    matrix_2d thousands_data;  // thousands digit: vegetation period

    std::string name;  // empty: the entry is free
    std::string file_name;
    std::string sum_file_name, aggregate_a_file_name, aggregate_b_file_name, thousands_file_name;
    // The first file name ever given to the entry; the current grid keeps being
    // written under it when the entry is registered again.
    std::string first_file_name;
    bool first_file_name_owned = false;

    int write_code_units = 0;
    int write_code_tens = 0;
    bool write_code_hundreds_a = false;
    bool write_code_hundreds_b = false;
    int write_code_thousands = 0;

    double weight = 1.0;  // steps since the current output interval began
    std::int64_t first_row = 0, last_row = 0;

    // State of the result-grid output.
    bool minmax_started = false;
    int stack_copy_off = 1;
    int vegetation_write_pending = -1;
    int vegetation_reset_pending = -1;
    double** vegetation_start_grid = nullptr;
    double** vegetation_stop_grid = nullptr;
    double** vegetation_duration_grid = nullptr;
    std::int64_t stamp_counter = 0;
    std::int64_t stamp_year = 0, stamp_month = 0, stamp_day = 0, stamp_hour = 0;

    bool in_use() const { return !name.empty(); }
};

// Digits of a write code as the entry stores them.
struct write_code_digits {
    int units = 0;
    int tens = 0;
    int hundreds = 0;
    bool hundreds_a = false;  // hundreds digit 1 or 3
    bool hundreds_b = false;  // hundreds digit 2 or 3
    int thousands = 0;
};
write_code_digits split_write_code(int write_code);

class grid_pool {
public:
    static constexpr int entry_count = 1001;  // indices 0..1000
    static constexpr int last_usable = 999;
    static constexpr int no_free_entry = 1000;  // what free_entry() gives when the pool is full
    static constexpr int reported_capacity = 1000;  // the number printed in "(max. ...)"

    grid_pool();
    grid_pool(const grid_pool&) = delete;
    grid_pool& operator=(const grid_pool&) = delete;

    grid_entry& operator[](int index) { return entries_.at(static_cast<std::size_t>(index)); }
    const grid_entry& operator[](int index) const { return entries_.at(static_cast<std::size_t>(index)); }

    // First entry in 1..999 without a name, or no_free_entry.
    int free_entry() const;

    // Index of the first entry in 1..999 named exactly `name` (case matters),
    // or 0.  Without include_empty an entry whose data is still null is passed
    // over; later entries are still found.
    int find_grid(std::string_view name, bool include_empty) const;

    // As find_grid including empty entries, but a missing grid is FATAL 33 with
    // the requester's name in the message.
    int grid_index(const memory_handling& requester, std::string_view name) const;
    // The first of the names that exists wins, whatever the indices; none: FATAL 33.
    int grid_index_of_three(const memory_handling& requester, std::string_view name1,
                            std::string_view name2, std::string_view name3) const;
    int grid_index_of_four(const memory_handling& requester, std::string_view name1, std::string_view name2,
                           std::string_view name3, std::string_view name4) const;

    // Stores the grid under the index (1..999; anything else is FATAL 12) and
    // allocates the aggregates the write code asks for with the requester's
    // matrix() over rows first_row..last_row, columns 1..ncols (row capacity
    // nrows).  Aggregates of an earlier registration of the index are freed.
    // Does not call the result-grid output; modelobject::register_grid does.
    void register_grid(const memory_handling& requester, int index, const std::string& file_name,
                       double** data, matrix_3d* aux_data, int aux_value, const std::string& name,
                       int write_code, std::int64_t first_row, std::int64_t last_row, std::int64_t ncols,
                       std::int64_t nrows);

    // Frees the entry again (name and file names cleared, aggregates freed; the
    // data is not freed).  Indices outside 1..1000 and free entries are left alone.
    void release_grid(int index);

    // The result-grid output of a pool entry: installed by that output when it
    // is built; called for the entry by modelobject::write_result_grids and at
    // once by modelobject::register_grid for units digit 8.  Empty: nothing is written.
    using result_grid_writer =
        std::function<void(modelobject& owner, int index, int mode, bool no_aggregate_files)>;
    result_grid_writer write_result_grids;
    // While set, the grid writer hands the binary grid files it makes to this
    // writer instead of writing them itself (see core/background_writes.h).
    background_writes* background = nullptr;

private:
    std::vector<grid_entry> entries_;
};

// One registered statistic file.  The zonal statistic fills a free record when
// it writes its file header; the record then describes that file for the rest
// of the run.
struct output_file_record {
    bool in_use = false;  // free while false
    std::string file_name;
    std::string label;  // the "%s_submodel:%s" text of the header
    int mode = 0;
    int interval = 0;
    int precision = 0;
    std::int64_t zone_count = 0;
    int column_count = 0;
    std::vector<double> area_shares;   // per column
    std::vector<double> zone_numbers;  // per column
    // The statistic's column values of its last line; valid while the statistic exists.
    const double* current_values = nullptr;
};

class output_file_table {
public:
    static constexpr int capacity = 200;  // records 1..200; record 0 is never used

    output_file_table();

    output_file_record& operator[](int index) { return records_.at(static_cast<std::size_t>(index)); }
    const output_file_record& operator[](int index) const { return records_.at(static_cast<std::size_t>(index)); }

    // First free record in 1..capacity, or 0 when every record is taken.
    int first_free() const;
    // Stores the record in the first free slot and marks it in use; returns its
    // index, or 0 (nothing stored) when the table is full.
    int add(output_file_record record);

private:
    std::vector<output_file_record> records_;
};

}  // namespace vandra
