#pragma once
// Square grids of size x size cells (rows and columns from 1) registered in
// a grid pool under their names, as a module's benchmark finds its inputs.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "app/grid_pool.h"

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

private:
    int size_;
    std::map<std::string, std::vector<double>> data_;
    std::map<std::string, std::vector<double*>> rows_;
    int next_ = 1;
};

}  // namespace vandra::bench
