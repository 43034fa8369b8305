#pragma once
// Square grids of size x size cells (rows and columns from 1) registered in
// a grid pool under their names, as a module's benchmark finds its inputs.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "core/teilmodellklasse.h"

namespace vandra::bench {

class pool_grids {
public:
    explicit pool_grids(int size) : size_(size) {}
    grid_pool pool;
    double** rows(const std::string& name) { return rows_[name].data(); }

    // Registers the grid `name` with value(row, col) in every cell.
    template <class F>
    void add(const std::string& name, F value) {
        auto& cells = data_[name];
        const auto n = static_cast<std::size_t>(size_ + 1);
        cells.assign(n * n, 0.0);
        auto& rows = rows_[name];
        for (int r = 0; r <= size_; ++r) rows.push_back(cells.data() + static_cast<std::size_t>(r) * n);
        for (int r = 1; r <= size_; ++r)
            for (int c = 1; c <= size_; ++c) rows[static_cast<std::size_t>(r)][c] = value(r, c);
        pool[next_].name = name;
        pool[next_].data = rows.data();
        ++next_;
    }

    // The set-up of a module on these grids at 47 N, 8 E (reference meridian
    // 15), cells of 25 m, from day/month of 2001, with the zone index and table
    // the caller keeps.
    module_setup setup(const std::string& control, std::vector<int>& zone_index, zone_records& zone_table,
                       int zones, int start_month, int start_day) {
        module_setup s;
        s.control_file_name = control;
        s.pool = &pool;
        s.zone_index = &zone_index;
        s.zone_table = &zone_table;
        s.zone_count = zones;
        s.max_zone_id = zones;
        s.nrows = s.ncols = size_;
        s.first_row = 1;
        s.last_row = size_;
        s.cellsize = 25;
        s.latitude = 47;
        s.longitude = 8;
        s.reference_meridian = 15;
        s.start_year = 2001;
        s.start_month = start_month;
        s.start_day = start_day;
        return s;
    }

private:
    int size_;
    std::map<std::string, std::vector<double>> data_;
    std::map<std::string, std::vector<double*>> rows_;
    int next_ = 1;
};

}  // namespace vandra::bench
