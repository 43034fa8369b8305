#pragma once
// A soil model on a small grid: the pool holds the zone grid, "RelCellArea",
// "zonegrid_soilmodel", the soil model's standard grids, "root_depth1",
// "soil_types" and "precipitation"; the control file "run.cntrl" holds
// "[soil_model]" and "[infiltration_model]" (off unless the fields below say
// otherwise).

#include <memory>
#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "app/text_format.h"
#include "config/configuration_settings.h"
#include "tests/support/log_fixture.h"
#include "vertical/infiltrationsmodellklasse.h"

namespace vandra::test {

class soil_test : public logged_test {
protected:
    int ncols = 3, nrows = 2;
    const double nodata = -9999;
    std::unique_ptr<memory_handling> memory = std::make_unique<memory_handling>(*log, "test");
    grid_pool pool;
    output_file_table files;
    std::vector<soil_entry> soil_table;
    configuration_settings settings;
    zone_records base_zones{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    std::vector<int> base_index{0, 1};
    module_setup setup;

    // Grids of the pool, by name; filled on every cell by make_grids.
    struct named_grid {
        std::string name;
        matrix_2d data;
    };
    std::vector<named_grid> grids;

    // The section's values.
    int method = 1;
    std::string codes = "1 2";
    std::vector<std::string> table = {"0.02 0.03", "1e-6 2e-6", "1 1",    "10 20",    "5 5",
                                      "10 5",      "50 50",    "0.01 0.02", "0 0",    "2 1",
                                      "0.3 0.5",   "5 5",      "0.5 0.5", "0.5 0.5"};
    int statistic_code = 1001;  // off
    // The lines of "[infiltration_model]" after its header.
    std::string infiltration_section = "0 switch\n";

    // A grid of the pool: every cell of the model area gets value(r, c), the rest nodata.
    double** make(const std::string& name, double (*value)(int, int)) {
        grids.push_back({name, memory->matrix(1, nrows, 1, ncols, nrows)});
        double** g = grids.back().data.rows();
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) g[r][c] = value(r, c);
        return g;
    }
    // Empties the pool and drops the grids (the model that used them first).
    void reset_grids() {
        for (int k = 1; k <= grid_pool::last_usable; ++k) pool.release_grid(k);
        for (int k = 1; k <= grid_pool::last_usable; ++k) pool[k].data = nullptr;
        grids.clear();
    }
    double** find(const std::string& name) {
        for (auto& g : grids)
            if (g.name == name) return g.data.rows();
        return nullptr;
    }

    // Two subbasins: codes 1 (columns left of the middle) and 2; weights not 1.
    void make_default_grids() {
        make("zones", [](int, int) { return 1.0; });
        make("RelCellArea", [](int r, int c) { return 0.5 + 0.25 * ((r + 2 * c) % 3); });
        make("zonegrid_soilmodel", [](int, int c) { return c <= 2 ? 1.0 : 2.0; });
        make("hydraulic_conductivity", [](int r, int c) { return 1e-6 * (1 + r + c); });
        make("topographic_faktor", [](int r, int c) { return 9.0 + 0.7 * r - 0.3 * c; });
        make("soil_storage", [](int r, int) { return 0.4 + 0.1 * r; });
        make("available_soil_moisture", [](int, int c) { return 80.0 + 10 * c; });
        make("root_depth1", [](int r, int) { return 0.3 * r; });
        make("soil_types", [](int, int) { return 1.0; });
        make("precipitation", [](int, int) { return 0.0; });
    }

    void finish_pool() {
        int k = 1;
        for (auto& g : grids) {
            pool[k].name = g.name;
            pool[k].data = g.data.rows();
            pool[k].file_name = g.name + ".asc";
            ++k;
        }
        soil_table.assign(2, soil_entry{});
        soil_table[1].capacityDifference = 0.13;
        settings.soilTable = &soil_table;
        settings.landuseLayerCount = 1;
        setup.module_name = "infiltration_model";
        setup.control_file_name = (dir / "run.cntrl").string();
        setup.pool = &pool;
        setup.zone_index = &base_index;
        setup.zone_table = &base_zones;
        setup.zone_count = 1;
        setup.max_zone_id = 1;
        setup.ncols = ncols;
        setup.nrows = nrows;
        setup.first_row = 1;
        setup.last_row = nrows;
        setup.cellsize = 100;
        setup.nodata = nodata;
        extent.assign(static_cast<std::size_t>(nrows) + 1, {1, ncols});
        setup.row_extent = &extent;
        setup.configuration = &settings;
        setup.output_files = &files;
        setup.output_file_count = output_file_table::capacity;
        setup.default_output_directory = dir.path().string() + "/";
        setup.start_year = 2001;
        setup.start_month = 1;
        setup.start_day = 1;
    }

    std::string control() const {
        std::string t = "[soil_model]\n1 switch\n1440 time step\n" + std::to_string(method) + " method\n";
        const char* names[] = {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"};
        for (const char* n : names) t += std::string(n) + ".asc grid\n0 write code\n";
        t += "peak.asc peak flow grid\n";
        const char* stats[] = {"qd", "qi", "qb", "qbb", "qg", "sb", "suz", "sif", "sd"};
        for (const char* s : stats) t += std::string(s) + ".sta " + std::to_string(statistic_code) + " statistic\n";
        t += codes + "\n";
        for (const auto& l : table) t += l + "\n";
        t += "0 read grids\nstorage.txt storage file\n[infiltration_model]\n" + infiltration_section;
        return t;
    }

    // Builds the model from the control text; the error code, or the thrown one.
    int build(std::unique_ptr<infiltrationsmodellklasse>& model) { return build(model, control()); }
    int build(std::unique_ptr<infiltrationsmodellklasse>& model, const std::string& text) {
        dir.write("run.cntrl", text);
        int error = 0;
        try {
            model = std::make_unique<infiltrationsmodellklasse>(error, *log, setup);
        } catch (int code) {
            return code;
        }
        if (error == 0) model->SetWaterInputSource(false);
        return error;
    }

    row_extent_table extent;
};

}  // namespace vandra::test
