#include "core/result_grids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/grid_pool.h"
#include "app/memory_handling.h"
#include "app/text_format.h"
#include "core/grid_names.h"
#include "core/grid_writer.h"
#include "core/modelobject.h"
#include "core/parallel_rows.h"
#include "core/stack_io.h"

namespace vandra {

namespace {

// ---- calendar and time tests ----------------------------------------------

struct interval_ends {
    bool day = false;
    bool month = false;
    bool year = false;
    bool run = false;
};

interval_ends ends_of_step(const modelobject& o) {
    interval_ends e;
    e.day = static_cast<double>(o.hour()) + std::trunc(o.get_time_shift()) == 24.0;
    e.month = e.day && o.day() == modelobject::days_in_month(o.year(), o.month());
    e.year = e.day && o.month() == 12 && o.day() == 31;
    e.run = o.date_key() >= o.end_date_key();
    return e;
}

// ---- names ------------------------------------------------------------------

// v in decimal, zero-padded to at least `width` digits ("%0*ld").
std::string padded(std::int64_t v, int width) { return printed("%0*lld", width, static_cast<long long>(v)); }

// The folder part of a file name (up to and including its last "/") and the
// stem of its base name: the base name up to its first dot, cut after at most
// max_stem characters.
struct name_parts {
    std::string directory;
    std::string stem;
};

name_parts split_name(const std::string& file_name, std::size_t max_stem = std::string::npos) {
    const std::size_t slash = file_name.rfind('/');
    const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
    name_parts p;
    p.directory = file_name.substr(0, base_start);
    const std::string base = file_name.substr(base_start);
    p.stem = base.substr(0, std::min(base.find('.'), max_stem));
    return p;
}

std::string aggregate_name(const std::string& file_name_copy, const std::string& suffix) {
    const name_parts p = split_name(file_name_copy);
    return p.directory + p.stem + suffix;
}

// Suffix of the interval file of a tens digit, for the step's date.
std::string interval_suffix(int tens, const modelobject& o) {
    const bool mean = tens >= 5;
    const std::string yy = padded(o.year() % 100, 2);
    switch (tens) {
        case 1:
        case 5:
            return mean ? ".mit" : ".sum";
        case 2:
        case 6:
            return "_" + yy + "00" + (mean ? ".mit" : ".sum");
        case 3:
        case 7:
            return "_" + yy + padded(o.month(), 2) + (mean ? ".mit" : ".sum");
        default:
            return "_" + yy + padded(o.month(), 2) + "." + padded(o.day(), 2) + (mean ? "m" : "s");
    }
}

// Whether the interval of a tens digit ends with this step (9 never ends).
bool interval_ends_now(int tens, const interval_ends& ends) {
    switch (tens) {
        case 1:
        case 5:
            return ends.run;
        case 2:
        case 6:
            return ends.year;
        case 3:
        case 7:
            return ends.month;
        case 4:
        case 8:
            return ends.day;
        default:
            return false;
    }
}

// "<folder><stem>_YYYYMMDD.HHH" for the step's date, with "_NNN" appended for
// a further name of the same date and hour; the entry keeps the date.
std::string date_stamped_name(grid_entry& e, const modelobject& o, std::size_t max_stem) {
    const name_parts p = split_name(e.first_file_name, max_stem);
    std::string name = p.directory + p.stem + "_" + padded(o.year(), 4) + padded(o.month(), 2) + padded(o.day(), 2) +
                       "." + padded(o.hour(), 3);
    if (e.stamp_year == o.year() && e.stamp_month == o.month() && e.stamp_day == o.day() &&
        e.stamp_hour == o.hour()) {
        ++e.stamp_counter;
        name += "_" + padded(e.stamp_counter, 3);
    } else {
        e.stamp_counter = 0;
    }
    e.stamp_year = o.year();
    e.stamp_month = o.month();
    e.stamp_day = o.day();
    e.stamp_hour = o.hour();
    return name;
}

// ---- cells ------------------------------------------------------------------

// The rows and columns an entry's output visits and which of its cells count.
class cell_area {
public:
    cell_area(modelobject& o, const grid_entry& e, int mode)
        : o_(o), reference_(o.pool()[1].data), regions_(mode != 0 ? partition_regions(o) : nullptr) {
        first_row_ = std::max<std::int64_t>(e.first_row, 1);
        last_row_ = std::min<std::int64_t>(e.last_row, o.nrows);
    }

    std::int64_t first_row() const { return first_row_; }
    std::int64_t last_row() const { return last_row_; }

    // Columns of the row's extent within 1..ncols; a row without an extent
    // entry has the whole row.  last < first: no column.
    std::pair<int, int> columns(std::int64_t r) const {
        if (static_cast<std::size_t>(r) >= o_.row_extent.size()) return {1, o_.ncols};
        const auto [first, last] = o_.row_extent[static_cast<std::size_t>(r)];
        return {std::max(first, 1), std::min(last, o_.ncols)};
    }

    bool valid(std::int64_t r, int c) const {
        if (reference_ != nullptr && (reference_[r] == nullptr || !(reference_[r][c] > o_.nodata))) return false;
        if (regions_ != nullptr &&
            (regions_[r] == nullptr || regions_[r][c] != static_cast<double>(o_.instance_number)))
            return false;
        return true;
    }

    // Calls f(value, r, c, valid) for every cell of the rows and extents;
    // rows the entry's data does not hold are passed over.  The rows are
    // shared out among threads: f may write cell (r, c) of any grid, and
    // nothing else, and must not throw.
    template <class F>
    void for_each(double* const* data, F&& f) const {
        const row_range rows{static_cast<int>(first_row_), static_cast<int>(last_row_), o_.ncols};
        for_each_row(nullptr, rows, [&](int row) {
            const std::int64_t r = row;
            const double* values = data[r];
            if (values == nullptr) return;
            const auto [first, last] = columns(r);
            for (int c = first; c <= last; ++c) f(values[c], r, c, valid(r, c));
        });
    }

private:

    // "MPIRegions", looked up once and kept in the object.  While the pool
    // does not hold it yet (a grid written as read before the partition grids
    // exist) every cell of the reference grid belongs to this single instance,
    // so the region test is left out.
    static double** partition_regions(modelobject& o) {
        if (o.partition_regions == nullptr) {
            if (const int i = o.find_grid(grid_names::mpi_regions, true); i != 0) o.partition_regions = o.pool()[i].data;
        }
        return o.partition_regions;
    }

    const modelobject& o_;
    double** reference_;
    double** regions_;
    std::int64_t first_row_ = 1, last_row_ = 0;
};

// Sets every cell of the extents to `valid_value` where it counts and to
// nodata elsewhere.
void fill_aggregate(const cell_area& area, double nodata, matrix_2d& m, double* const* data, double valid_value) {
    area.for_each(data, [&](double, std::int64_t r, int c, bool valid) { m[r][c] = valid ? valid_value : nodata; });
}

// ---- vegetation period ------------------------------------------------------

// Finds (once) the vegetation grids of the entry's layer: "_Layer_<n>." in
// the first file name selects layer n, any other name layer 1.  False while a
// grid found has no data yet.
bool keep_vegetation_grids(modelobject& o, grid_entry& e) {
    if (e.vegetation_start_grid != nullptr && e.vegetation_stop_grid != nullptr &&
        e.vegetation_duration_grid != nullptr)
        return true;
    std::string layer = "1";
    static constexpr std::string_view marker = "_Layer_";
    if (const std::size_t at = e.first_file_name.find(marker); at != std::string::npos) {
        const std::size_t from = at + marker.size();
        layer = e.first_file_name.substr(from, e.first_file_name.find('.', from) - from);
    }
    grid_pool& pool = o.pool();
    double** start = pool[o.grid_index(std::string(grid_names::vegetation_start) + layer)].data;
    double** stop = pool[o.grid_index(std::string(grid_names::vegetation_stop) + layer)].data;
    double** duration = pool[o.grid_index(std::string(grid_names::vegetation_duration) + layer)].data;
    if (start == nullptr || stop == nullptr || duration == nullptr) return false;
    e.vegetation_start_grid = start;
    e.vegetation_stop_grid = stop;
    e.vegetation_duration_grid = duration;
    return true;
}

void vegetation_period(modelobject& o, grid_entry& e, const cell_area& area) {
    if (!e.thousands_data || !keep_vegetation_grids(o, e)) return;
    matrix_2d& veg = e.thousands_data;
    double** start = e.vegetation_start_grid;
    double** stop = e.vegetation_stop_grid;
    area.for_each(e.data, [&](double v, std::int64_t r, int c, bool valid) {
        if (!valid) {
            veg[r][c] = o.nodata;
        } else if (start[r] != nullptr && stop[r] != nullptr && start[r][c] >= 0 && stop[r][c] <= 0 &&
                   v != o.nodata) {
            veg[r][c] += v;
        }
    });
    if (e.vegetation_write_pending == 1) {
        e.vegetation_write_pending = 0;
        const bool mean = e.write_code_thousands == 2;
        if (mean) {
            double** duration = e.vegetation_duration_grid;
            area.for_each(e.data, [&](double, std::int64_t r, int c, bool valid) {
                if (!valid) return;
                const double d = duration[r] != nullptr ? duration[r][c] : 0.0;
                veg[r][c] = d > 0 ? veg[r][c] / d : o.nodata;
            });
        }
        if (o.instance_number == 0)
            write_grid_masked(o,
                              aggregate_name(e.thousands_file_name, "_" + padded(o.year() % 100, 4) +
                                                                        (mean ? "_vegper.mit" : "_vegper.sum")),
                              veg.rows(), o.write_ascii_grids, o.write_double_grids);
    }
    if (e.vegetation_reset_pending == 1) {
        fill_aggregate(area, o.nodata, veg, e.data, 0.0);
        e.vegetation_reset_pending = 0;
    }
}

// ---- the current grid -------------------------------------------------------

enum class grid_name { none, plain, filled, stamped };

// Which name the units digit writes the current grid under in this step.
grid_name current_grid_due(int units, const interval_ends& ends) {
    switch (units) {
        case 1:
            return grid_name::plain;
        case 2:
            return grid_name::stamped;
        case 3:
            return ends.run ? grid_name::plain : grid_name::none;
        case 4:
            return ends.day ? grid_name::plain : grid_name::none;
        case 5:
            return ends.day ? grid_name::stamped : grid_name::none;
        case 6:
            return ends.month ? grid_name::stamped : grid_name::none;
        case 7:
            return ends.year ? grid_name::stamped : grid_name::none;
        case 8:
            return grid_name::filled;
        default:
            return grid_name::none;
    }
}

void write_current_grid(modelobject& o, grid_entry& e, const interval_ends& ends) {
    const grid_name kind = current_grid_due(e.write_code_units, ends);
    if (kind == grid_name::none) return;
    std::string name;
    switch (kind) {
        case grid_name::plain:
            name = e.first_file_name;
            break;
        case grid_name::filled:
            name = e.first_file_name + ".filled";
            break;
        default:
            name = date_stamped_name(e, o, std::string::npos);
            break;
    }
    if (o.instance_number != 0) return;
    write_grid(o, name, e.data, o.write_ascii_grids, o.write_double_grids);
    if (kind != grid_name::plain && ends.run)
        write_grid(o, e.first_file_name, e.data, o.write_ascii_grids, o.write_double_grids);
}

}  // namespace

void write_result_grids(modelobject& o, int index, int mode, bool no_aggregate_files) {
    if (index < 1 || index >= grid_pool::entry_count) return;
    grid_entry& e = o.pool()[index];
    if (e.data == nullptr) return;
    const bool min_kept = e.write_code_hundreds_a && e.aggregate_a;
    const bool max_kept = e.write_code_hundreds_b && e.aggregate_b;
    if (e.write_code_units == 0 && e.write_code_tens == 0 && !e.write_code_hundreds_a && !e.write_code_hundreds_b &&
        e.write_code_thousands == 0)
        return;

    const cell_area area(o, e, mode);
    const interval_ends ends = ends_of_step(o);
    const double nodata = o.nodata;

    e.weight += 1;

    // A grid that stands for a stack follows its first level.
    const matrix_3d* stack = e.aux_data;
    if (stack != nullptr && e.stack_copy_off == 0 &&
        (e.write_code_tens > 0 || e.write_code_hundreds_a || e.write_code_hundreds_b) && !stack->empty() &&
        stack->first_level() <= 1 && 1 <= stack->last_level()) {
        double** level = (*stack)[1];
        area.for_each(e.data, [&](double, std::int64_t r, int c, bool valid) {
            if (valid && r >= stack->first_row() && r <= stack->last_row() && c <= stack->last_col())
                e.data[r][c] = level[r][c];
        });
    }

    if (e.write_code_tens != 0 && e.sum_data) {
        matrix_2d& sum = e.sum_data;
        area.for_each(e.data, [&](double v, std::int64_t r, int c, bool valid) {
            if (valid) {
                sum[r][c] += v;
            } else {
                sum[r][c] = nodata;
            }
        });
    }

    if (!e.minmax_started) {
        if (min_kept)
            area.for_each(e.data, [&](double v, std::int64_t r, int c, bool valid) {
                e.aggregate_a[r][c] = valid ? v : nodata;
            });
        if (max_kept)
            area.for_each(e.data, [&](double v, std::int64_t r, int c, bool valid) {
                e.aggregate_b[r][c] = valid ? v : nodata;
            });
        e.minmax_started = true;
    } else if (min_kept || max_kept) {
        area.for_each(e.data, [&](double v, std::int64_t r, int c, bool valid) {
            if (!valid) return;
            if (min_kept && v < e.aggregate_a[r][c]) e.aggregate_a[r][c] = v;
            if (max_kept && v > e.aggregate_b[r][c]) e.aggregate_b[r][c] = v;
        });
    }

    if (e.write_code_thousands != 0) vegetation_period(o, e, area);

    write_current_grid(o, e, ends);

    const bool writes = o.instance_number == 0;
    if (!no_aggregate_files && ends.run && writes) {
        if (min_kept)
            write_grid_masked(o, aggregate_name(e.aggregate_a_file_name, ".min"), e.aggregate_a.rows(),
                              o.write_ascii_grids, o.write_double_grids);
        if (max_kept)
            write_grid_masked(o, aggregate_name(e.aggregate_b_file_name, ".max"), e.aggregate_b.rows(),
                              o.write_ascii_grids, o.write_double_grids);
    }

    if (!no_aggregate_files && e.sum_data && interval_ends_now(e.write_code_tens, ends)) {
        matrix_2d& sum = e.sum_data;
        if (e.write_code_tens >= 5) {
            // weight counts the calls of the interval, this one included.
            const double weight = e.weight;
            area.for_each(e.data, [&](double, std::int64_t r, int c, bool valid) {
                if (valid) sum[r][c] = weight > 0 ? sum[r][c] / weight : nodata;
            });
        }
        if (writes)
            write_grid_masked(o, aggregate_name(e.sum_file_name, interval_suffix(e.write_code_tens, o)), sum.rows(),
                              o.write_ascii_grids, o.write_double_grids);
        e.weight = 0;
        area.for_each(e.data, [&](double, std::int64_t r, int c, bool valid) {
            if (valid) sum[r][c] = 0;
        });
    }
}

void write_result_stack(modelobject& o, int index) {
    if (index < 1 || index >= grid_pool::entry_count) return;
    grid_entry& e = o.pool()[index];
    if (e.aux_data == nullptr || e.aux_data->empty()) return;
    const interval_ends ends = ends_of_step(o);
    bool due = false;
    bool stamped = false;
    switch (e.write_code_units) {
        case 1:
            due = true;
            break;
        case 2:
            due = stamped = true;
            break;
        case 3:
            due = ends.run;
            break;
        case 4:
            due = ends.day;
            break;
        case 5:
            due = stamped = ends.day;
            break;
        default:
            break;
    }
    if (!due) return;
    const std::string name = stamped ? date_stamped_name(e, o, 4) : e.first_file_name;
    if (o.instance_number != 0) return;
    write_stack(o, name, *e.aux_data, e.aux_value, o.write_ascii_grids, o.write_double_grids);
    if (stamped && ends.run)
        write_stack(o, e.first_file_name, *e.aux_data, e.aux_value, o.write_ascii_grids, o.write_double_grids);
}

void install_result_grid_output(grid_pool& pool) { pool.write_result_grids = &write_result_grids; }

}  // namespace vandra
