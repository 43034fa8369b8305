#include "app/grid_pool.h"

#include <string>
#include <utility>

#include "app/diagnostics_log.h"

namespace vandra {

write_code_digits split_write_code(int write_code) {
    write_code_digits d;
    d.units = write_code % 10;
    d.tens = (write_code % 100) / 10;
    d.hundreds = (write_code % 1000) / 100;
    d.thousands = (write_code % 10000) / 1000;
    d.hundreds_a = d.hundreds == 1 || d.hundreds == 3;
    d.hundreds_b = d.hundreds == 2 || d.hundreds == 3;
    return d;
}

grid_pool::grid_pool() : entries_(entry_count) {}

int grid_pool::free_entry() const {
    for (int i = 1; i <= last_usable; ++i)
        if (!entries_[i].in_use()) return i;
    return no_free_entry;
}

int grid_pool::find_grid(std::string_view name, bool include_empty) const {
    for (int i = 1; i <= last_usable; ++i) {
        const grid_entry& e = entries_[i];
        if (!e.in_use()) continue;
        if (e.data == nullptr && !include_empty) continue;
        if (e.name == name) return i;
    }
    return 0;
}

namespace {

int first_named(const std::vector<grid_entry>& entries, std::string_view name) {
    for (int i = 1; i <= grid_pool::last_usable; ++i)
        if (entries[i].in_use() && entries[i].name == name) return i;
    return 0;
}

}  // namespace

int grid_pool::grid_index(const memory_handling& requester, std::string_view name) const {
    if (int i = first_named(entries_, name)) return i;
    const std::string n(name);
    requester.log() << "FATAL: \n---------------- !!! ERROR !!!  --------------------------\n" << n
                    << " not found in memory,\nThese data are needed within " << requester.object_name()
                    << " \nif they are interpolated data, please specify an interpolator for\n" << n
                    << " in the control file or read it in as a standardfile,\n"
                       "-----------------------------------------------------------\n"
                    << "[end-entry]";
    throw 33;
}

int grid_pool::grid_index_of_three(const memory_handling& requester, std::string_view name1,
                                   std::string_view name2, std::string_view name3) const {
    for (std::string_view n : {name1, name2, name3})
        if (int i = first_named(entries_, n)) return i;
    const std::string n1(name1), n2(name2), n3(name3);
    requester.log() << "FATAL: \n---------------- !!! ERROR !!!  ------------------------------------\n"
                    << "Wether " << n1 << ", " << n2 << " or " << n3 << " \nwhere found in memory,\n"
                    << "One of these data sets has to be present within " << requester.object_name() << " \n"
                    << "If the data are to be interpolated, please specify an interpolatior for\n"
                    << n1 << ", " << n2 << " or " << n3 << " in the control file,\n"
                    << "or read it as a standard grid \n"
                    << "-----------------------------------------------------------------------\n"
                    << "[end-entry]";
    throw 33;
}

int grid_pool::grid_index_of_four(const memory_handling& requester, std::string_view name1,
                                  std::string_view name2, std::string_view name3,
                                  std::string_view name4) const {
    for (std::string_view n : {name1, name2, name3, name4})
        if (int i = first_named(entries_, n)) return i;
    const std::string n1(name1), n2(name2), n3(name3), n4(name4);
    requester.log() << "FATAL: \n---------------- !!! ERROR !!!  ------------------------------------\n"
                    << "Wether " << n1 << ", " << n2 << ", " << n3 << " or " << n4
                    << " \nwhere found in memory,\n"
                    << "One of these data sets has to be present within " << requester.object_name() << " \n"
                    << "If the data are to be interpolated, please specify an interpolatior for\n"
                    << n1 << ", " << n2 << ", " << n3 << " or " << n4 << " in the control file,\n"
                    << "or read it as a standard grid \n"
                    << "-----------------------------------------------------------------------\n"
                    << "[end-entry]";
    throw 33;
}

namespace {

void free_aggregates(grid_entry& e) {
    e.sum_data.reset();
    e.aggregate_a.reset();
    e.aggregate_b.reset();
    e.thousands_data.reset();
    e.sum_file_name.clear();
    e.aggregate_a_file_name.clear();
    e.aggregate_b_file_name.clear();
    e.thousands_file_name.clear();
}

}  // namespace

void grid_pool::register_grid(const memory_handling& requester, int index, const std::string& file_name,
                              double** data, matrix_3d* aux_data, int aux_value, const std::string& name,
                              int write_code, std::int64_t first_row, std::int64_t last_row,
                              std::int64_t ncols, std::int64_t nrows) {
    // 1000 is what a full pool's free-entry search yields; anything else outside
    // the usable range would address memory that is no entry.
    if (index < 1 || index > last_usable) {
        requester.log() << "FATAL: no free grid in memory,(max. " << reported_capacity << ")!" << "[end-entry]";
        throw 12;
    }
    grid_entry& e = entries_[index];
    e.file_name = file_name;
    if (!e.first_file_name_owned) {
        e.first_file_name = e.file_name;
        e.first_file_name_owned = true;
    }
    e.name = name;
    e.data = data;
    e.aux_data = aux_data;
    e.aux_value = aux_value;
    e.weight = 0;
    const write_code_digits d = split_write_code(write_code);
    e.write_code_units = d.units;
    e.write_code_tens = d.tens;
    e.write_code_hundreds_a = d.hundreds_a;
    e.write_code_hundreds_b = d.hundreds_b;
    e.write_code_thousands = d.thousands;
    e.first_row = first_row;
    e.last_row = last_row;
    e.stack_copy_off = 0;
    // Fresh aggregates must be filled from the first value again.
    e.minmax_started = false;

    free_aggregates(e);
    auto make = [&](matrix_2d& m, std::string& copy) {
        m = requester.matrix(first_row, last_row, 1, ncols, nrows);
        copy = e.file_name;
    };
    if (d.tens != 0) make(e.sum_data, e.sum_file_name);
    if (d.hundreds_a) make(e.aggregate_a, e.aggregate_a_file_name);
    if (d.hundreds_b) make(e.aggregate_b, e.aggregate_b_file_name);
    if (d.thousands != 0) make(e.thousands_data, e.thousands_file_name);
}

void grid_pool::release_grid(int index) {
    if (index < 1 || index >= entry_count) return;
    grid_entry& e = entries_[index];
    e.file_name.clear();
    e.name.clear();
    e.write_code_units = 0;
    e.aux_value = 0;
    e.data = nullptr;
    e.aux_data = nullptr;
    e.weight = 0;
    free_aggregates(e);
    if (e.first_file_name_owned) {
        e.first_file_name.clear();
        e.first_file_name_owned = false;
    }
}

output_file_table::output_file_table() : records_(capacity + 1) {}

int output_file_table::first_free() const {
    for (int i = 1; i <= capacity; ++i)
        if (!records_[i].in_use) return i;
    return 0;
}

int output_file_table::add(output_file_record record) {
    const int i = first_free();
    if (i == 0) return 0;
    records_[i] = std::move(record);
    records_[i].in_use = true;
    return i;
}

}  // namespace vandra
