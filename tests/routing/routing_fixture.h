#pragma once
// A routing module over three subbasins (codes 1, 2, 3 of 40, 25 and 35
// km2) on a small grid; the control file "run.cntrl" holds "[routing_model]"
// with the descriptions of the test and "[output_interval]"; the soil
// model's runoff table is filled by the test.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/grid_pool.h"
#include "routing/abflussmodellklasse.h"
#include "tests/support/log_fixture.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {

// The values of the last line of a statistic file (after the date columns).
inline std::vector<double> last_values(const std::filesystem::path& file) {
    std::istringstream in(read_file(file));
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    std::istringstream fields(last);
    std::vector<double> values;
    double v = 0;
    for (int k = 0; k < 4 && fields >> v; ++k) {
    }
    while (fields >> v) values.push_back(v);
    return values;
}

// One channel line's values after its code.
inline std::string channel_values(double k_mean, double length, double area) {
    return "(kh=" + std::to_string(k_mean) + ", kv=8, Bm=5, Bf=60, Tm=1.0, Mm=30, Mf=8, I=0.002, L=" +
           std::to_string(length) + ", AE=" + std::to_string(area) + ")";
}

class routing_test : public logged_test {
protected:
    std::unique_ptr<memory_handling> memory = std::make_unique<memory_handling>(*log, "test");
    grid_pool pool;
    output_file_table files;
    matrix_2d zones = memory->matrix(1, 2, 1, 3, 2);
    matrix_2d runoff = memory->matrix(0, 1, 0, 3, 2);
    // Soil model's zone table: share [3], record 0 the total area in km2.
    zone_records soil_zones{{0, 0, 1, 100, 0}, {4, 4, 1, 0.40, 4}, {2, 2, 2, 0.25, 2}, {2, 2, 3, 0.35, 2}};
    std::vector<int> soil_index{0, 1, 2, 3};
    row_extent_table extent{{0, 0}, {1, 3}, {1, 3}};
    module_setup setup;
    soil_model_values soil;

    // Section values.
    std::string head = "1 switch\n60 time step\n1 1000 20 2 table limits and sub-intervals\n";
    std::string statistic_line = "qstat.sta 2001 routed discharge\n";
    std::string observed_line = "no_such_observed_file.txt observed discharge\n";
    std::string descriptors = "0 column descriptors\n0 time offset\n";
    int unit = 0;

    static std::string channel(double k_mean, double length, double area) { return channel_values(k_mean, length, area); }
    // An inflow file of the test folder with hourly rows from 1.1.2001 0 h on; its full name.
    std::string inflow_file(int steps) const;
    // 1 -> 2 -> 3, the outlet of 3 with a relative area of 0.8.
    std::string chain() const {
        return "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\nTG 3 (AE=100, AErel=0.8)\nOL 2 " +
               channel(3, 15000, 65) + "\nend of the descriptions\n";
    }

    routing_test() {
        // Zone grid: subbasin 1 on the first row, 2 and 3 on the second.
        const double codes[2][3] = {{1, 1, 1}, {2, 3, 3}};
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c) zones[r][c] = codes[r - 1][c - 1];
        pool[1].name = "zones";
        pool[1].data = zones.rows();
        setup.module_name = "routing_model";
        setup.control_file_name = (dir / "run.cntrl").string();
        setup.pool = &pool;
        setup.zone_index = &soil_index;
        setup.zone_table = &soil_zones;
        setup.zone_count = 3;
        setup.max_zone_id = 3;
        setup.ncols = 3;
        setup.nrows = 2;
        setup.first_row = 1;
        setup.last_row = 2;
        setup.cellsize = 5000;
        setup.nodata = -9999;
        setup.row_extent = &extent;
        setup.output_files = &files;
        setup.output_file_count = output_file_table::capacity;
        setup.default_output_directory = dir.path().string() + "/";
        setup.start_year = 2001;
        setup.start_month = 1;
        setup.start_day = 1;
        soil.zone_table = &soil_zones;
        soil.zone_index = &soil_index;
        soil.subbasin_count = 3;
        soil.max_subbasin_code = 3;
        soil.storage_flag = 0;
    }

    std::string control(const std::string& descriptions) const {
        return "[routing_model]\n" + head + statistic_line + observed_line + descriptors + descriptions +
               "[output_interval]\n1 progress\n1 warnings\n" + std::to_string(unit) + " unit of the routing\n";
    }

    // Builds the module; the error code, or the code thrown by the base.
    int build(std::unique_ptr<abflussmodellklasse>& routing, const std::string& descriptions) {
        dir.write("run.cntrl", control(descriptions));
        int error = 0;
        try {
            routing = std::make_unique<abflussmodellklasse>(error, *log, setup, soil);
        } catch (int code) {
            return code;
        }
        return error;
    }
    // Builds, binds the runoff table and initialises; fails the test on an error.
    std::unique_ptr<abflussmodellklasse> started(const std::string& descriptions) {
        std::unique_ptr<abflussmodellklasse> routing;
        const int error = build(routing, descriptions);
        EXPECT_EQ(error, 0) << console.str();
        if (error != 0) return nullptr;
        routing->BindSubbasinRunoff(runoff.rows());
        routing->InitialiseRouting();
        return routing;
    }
    // Whether the log holds the message (the console shows it without its level prefix).
    bool logged(std::string message) const {
        for (const char* prefix : {"FATAL: ", "ERROR: ", "WARNING: ", "INFO: ", "DEBUG: "}) {
            const std::string p = prefix;
            if (message.compare(0, p.size(), p) == 0) message.erase(0, p.size());
        }
        return console.str().find(message) != std::string::npos;
    }
    void set_runoff(double r1, double r2, double r3) {
        runoff[0][1] = r1;
        runoff[0][2] = r2;
        runoff[0][3] = r3;
    }
};

// Hourly inflows of 0 to 20 m3/s from 1.1.2001 0 h on.
inline std::string inflow_file_text(int steps) {
    std::ostringstream text;
    text << "inflow\nYY MM DD HH q\n";
    for (int t = 0; t < steps; ++t)
        text << "2001 1 " << 1 + t / 24 << " " << t % 24 << " " << ((t % 50) < 10 ? 20.0 * (t % 50) / 10 : 0.3) << "\n";
    return text.str();
}

inline std::string routing_test::inflow_file(int steps) const {
    return dir.write("inflow.txt", inflow_file_text(steps)).string();
}

}  // namespace vandra::test
