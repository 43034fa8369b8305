#pragma once
// A small model area for the radiation and evapotranspiration modules: a pool
// whose entry 1 is the zone grid, the grids the modules look up registered
// directly, and a control file written into the test's folder.

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "core/teilmodellklasse.h"
#include "tests/support/log_fixture.h"

namespace vandra::test {

// A 1-based grid of rows × cols owned by the test.
class test_grid {
public:
    test_grid(int rows, int cols, double value) : cells_(static_cast<std::size_t>(rows + 1)) {
        for (auto& r : cells_) r.assign(static_cast<std::size_t>(cols + 1), value);
        for (auto& r : cells_) rows_.push_back(r.data());
    }
    double** rows() { return rows_.data(); }
    double& at(int r, int c) { return cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }

private:
    std::vector<std::vector<double>> cells_;
    std::vector<double*> rows_;
};

class module_grids_test : public logged_test {
protected:
    int nrows = 4, ncols = 5;
    grid_pool pool;
    std::vector<int> zone_index{0, 1};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    std::map<std::string, std::unique_ptr<test_grid>> grids;
    module_setup setup;
    int next_entry = 1;

    // Sets the geometry and the zone grid (all cells zone 1).
    void make_area(int rows, int cols, const std::string& module) {
        for (int k = 1; k < next_entry; ++k) pool.release_grid(k);
        grids.clear();
        next_entry = 1;
        nrows = rows;
        ncols = cols;
        setup = module_setup{};
        setup.module_name = module;
        setup.control_file_name = (dir / "run.ini").string();
        setup.pool = &pool;
        setup.zone_index = &zone_index;
        setup.zone_table = &zone_table;
        setup.zone_count = 1;
        setup.max_zone_id = 1;
        setup.nrows = rows;
        setup.ncols = cols;
        setup.first_row = 1;
        setup.last_row = rows;
        setup.cellsize = 100;
        setup.nodata = -9999;
        setup.latitude = 47;
        setup.longitude = 8;
        setup.reference_meridian = 15;
        setup.start_year = 2001;
        setup.start_month = 6;
        setup.start_day = 1;
        add_grid("zonegrid_soilmodel", 1.0);
    }
    test_grid& add_grid(const std::string& name, double value) {
        auto g = std::make_unique<test_grid>(nrows, ncols, value);
        const int k = next_entry++;
        pool[k].name = name;
        pool[k].data = g->rows();
        test_grid& ref = *g;
        grids[name] = std::move(g);
        return ref;
    }
    test_grid& g(const std::string& name) { return *grids.at(name); }
    double** pool_grid(const std::string& name) {
        const int k = pool.find_grid(name, true);
        return k == 0 ? nullptr : pool[k].data;
    }
    void write_control(const std::string& text) { std::ofstream(dir / "run.ini") << text; }
};

}  // namespace vandra::test
