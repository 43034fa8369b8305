// Lakes in the routing: with "[lake_model]" switched on the reservoir of
// subbasin 3 is the lake of its two cells; its water stays in their ponding,
// its balance closes over the steps, and a lake without cells stops the run.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "routing/abstraction_rules.h"
#include "routing/sp_class.h"
#include "tests/routing/routing_fixture.h"

namespace vandra::test {
namespace {

// Cells (2,2) and (2,3) of subbasin 3 (25 km2 each) hold lake 7: beds 98
// and 98.5 m, maximum ponding 2000 and 1500 mm, so both reach 100 m.
class lake_routing_test : public routing_test {
protected:
    matrix_2d dem = memory->matrix(1, 2, 1, 3, 2), codes = memory->matrix(1, 2, 1, 3, 2),
              maxpond = memory->matrix(1, 2, 1, 3, 2), pond = memory->matrix(1, 2, 1, 3, 2),
              et = memory->matrix(1, 2, 1, 3, 2), rain = memory->matrix(1, 2, 1, 3, 2),
              exchange = memory->matrix(1, 2, 1, 3, 2), baseflow = memory->matrix(1, 2, 1, 3, 2);
    std::string lake_section = "[lake_model]\n1 flow control parameter\n1 initialization method\n0.05 albedo\n"
                               "0.001 z0\n0 readgrids\n";
    std::string rules = "[abstraction_rule_reservoir_7]\n2\n0 0\n1e9 100\n\n";
    static constexpr double cell_area = 2.5e7;

    lake_routing_test() {
        pool[2].name = "elevation";
        pool[2].data = dem.rows();
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c) {
                dem[r][c] = 120;
                codes[r][c] = -9999;
            }
        codes[2][2] = codes[2][3] = 7;
        dem[2][2] = 98;
        dem[2][3] = 98.5;
        maxpond[2][2] = 2000;
        maxpond[2][3] = 1500;
        const char* names[] = {"zonegrid_soilmodel", "lake_codes", "max_ponding_storage", "ponding_storage_top",
                               "real_transpiration0", "precipitation", "q_downext", "baseflow"};
        double** data[] = {zones.rows(), codes.rows(), maxpond.rows(), pond.rows(),
                           et.rows(),    rain.rows(),  exchange.rows(), baseflow.rows()};
        for (int k = 0; k < 8; ++k) {
            const int e = pool.free_entry();
            pool[e].name = names[k];
            pool[e].data = data[k];
        }
    }
    std::string lake_chain(const std::string& reservoir = "SP 7 (file = sp7.txt V0 = 3e7 C0 = 0 0 0 0 0 0 0 0 0)") const {
        return "TG 2 (AE=65, AErel=1.0)\nOL 1 " + channel(2, 8000, 40) + "\nTG 3 (AE=100, AErel=0.8)\nOL 2 " +
               channel(3, 15000, 65) + "\n" + reservoir + "\nend of the descriptions\n";
    }
    int build_lake(std::unique_ptr<abflussmodellklasse>& routing, const std::string& descriptions) {
        dir.write("run.cntrl", control(descriptions) + rules + lake_section);
        int error = 0;
        try {
            routing = std::make_unique<abflussmodellklasse>(error, *log, setup, soil);
        } catch (int code) {
            return code;
        }
        return error;
    }
    double held() const { return (std::max(pond[2][2], 0.0) + std::max(pond[2][3], 0.0)) / 1000 * cell_area; }
    // The lake's cells after the vertical water balance of a step: the wet
    // cells lose e mm to evaporation (their "real_transpiration0"); rain of
    // p mm falls everywhere.
    void vertical_step(double e, double p) {
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c) {
                rain[r][c] = p;
                et[r][c] = 0.3;  // a dry cell's evaporation comes from its soil
                if (codes[r][c] == 7 && pond[r][c] > 0) {
                    et[r][c] = std::min(e, pond[r][c]);
                    pond[r][c] -= et[r][c];
                }
            }
    }

    struct run_result {
        std::string file;
        std::vector<double> ponds;
        double worst = 0;        // largest relative balance error of a step
        double worst_cells = 0;  // largest relative difference of the cells' water and the lake's volume
        double worst_module = 0; // largest relative balance error of the routing as a whole
        bool released_off_hours = false, released_in_hours = false;
        double highest = 0;  // m3
        double groundwater = 0, evaporation = 0;  // m3 of the last step
    };
    // A year of hourly steps; the lake releases by its table on workdays
    // from 8 to 17 h only.
    run_result route_lake_year(int threads) {
        omp_set_num_threads(threads);
        run_result out;
        // Every run starts from the same runoff and cells.
        set_runoff(1, 0.5, 2);
        vertical_step(0, 0);
        // The ground below gives water to one cell and, without an exchange,
        // takes the other's base flow (m/s).
        exchange[2][2] = 3e-9;
        exchange[2][3] = 0;
        baseflow[2][3] = 1e-9;
        rules = "[abstraction_rule_reservoir_7]\n2\n0 0\n2e8 800\nWeekDays = 12345\nstart_hour = 8\nstop_hour = 17\n\n";
        std::unique_ptr<abflussmodellklasse> routing;
        EXPECT_EQ(build_lake(routing, lake_chain()), 0) << console.str();
        if (!routing) return out;
        routing->BindSubbasinRunoff(runoff.rows());
        routing->LinkLakeGrids(false);
        routing->InitialiseRouting();
        SP_class& lake = *routing->elements[2]->reservoirs[0];
        EXPECT_TRUE(lake.is_lake());
        const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int t = 0;
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= days[month - 1]; ++day)
                for (int hour = 0; hour < 24; ++hour, ++t) {
                    set_runoff(1 + t % 5, 0.5, 2 + (t % 7) * 0.5);
                    vertical_step(t % 3 == 0 ? 0.4 : 0.1, t % 4 == 0 ? 6 : 0);
                    const double before = lake.volume(), stored = routing->stored_water();
                    routing->ComputeStep(hour, day, month, 2001);
                    const reservoir_step_result& r = lake.last_step();
                    const double change = lake.volume() - before;
                    const double scale = std::max({1.0, before, r.inflow, r.outflow});
                    const double error = r.inflow + r.precipitation + r.groundwater - r.outflow - r.evaporation -
                                         r.abstraction - r.irrigation - change;
                    out.worst = std::max(out.worst, std::fabs(error) / scale);
                    out.worst_cells = std::max(out.worst_cells, std::fabs(held() - lake.volume()) / scale);
                    const double module = routing->step_input() - routing->step_outflow() -
                                          (routing->stored_water() - stored);
                    out.worst_module = std::max(out.worst_module, std::fabs(module) / (scale / 1000));
                    const int weekday = weekday_of(step_date{2001, month, day, hour});
                    const bool in_hours = weekday <= 5 && hour >= 8 && hour <= 17;
                    // Above the table's top (2e8 m3) the lake releases whatever the hour.
                    if (before + r.inflow + r.precipitation < 2e8)
                        (in_hours ? out.released_in_hours : out.released_off_hours) |= r.release > 0;
                    out.highest = std::max(out.highest, lake.volume());
                    out.groundwater = r.groundwater;
                    out.evaporation = r.evaporation;
                }
        routing->FinishRun();
        routing->release();
        out.file = read_file(dir / "sp7.txt");
        out.ponds = {pond[2][2], pond[2][3]};
        omp_set_num_threads(2);
        return out;
    }
};

TEST_F(lake_routing_test, ALakeRoutedOverStepsClosesItsBalance) {
    std::unique_ptr<abflussmodellklasse> routing;
    ASSERT_EQ(build_lake(routing, lake_chain()), 0) << console.str();
    routing->BindSubbasinRunoff(runoff.rows());
    routing->LinkLakeGrids(false);
    // The table is written at set-up; V0 = 3e7 m3 fills the cells to one level:
    // 2.5e7 * (2W - 196.5) = 3e7 gives W = 98.85 m.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "W_V_Table_07.dat"));
    EXPECT_NEAR(pond[2][2], 850, 1e-6);
    EXPECT_NEAR(pond[2][3], 350, 1e-6);
    routing->InitialiseRouting();
    SP_class& lake = *routing->elements[2]->reservoirs[0];
    EXPECT_NEAR(lake.volume(), 3e7, 1e-3);  // the passes without a date move no lake water

    set_runoff(2, 0.5, 3);
    vertical_step(0.4, 6);
    const double before = lake.volume();
    routing->ComputeStep(1, 1, 1, 2001);
    const reservoir_step_result& r = lake.last_step();
    // Evaporation: "real_transpiration0" of the two wet cells; rain on them.
    EXPECT_NEAR(r.evaporation, 2 * 0.4 / 1000 * cell_area, 1e-6);
    EXPECT_NEAR(r.precipitation, 2 * 6.0 / 1000 * cell_area, 1e-6);
    EXPECT_EQ(r.groundwater, 0);
    EXPECT_GT(r.inflow, 0);
    EXPECT_GT(r.outflow, 0);
    const double closing = r.inflow + r.precipitation - r.outflow - r.evaporation - (lake.volume() - before);
    EXPECT_LT(std::fabs(closing) / before, 1e-9);
    // The cells hold the lake's volume at one flat level.
    EXPECT_LT(std::fabs(held() - lake.volume()) / before, 1e-12);
    EXPECT_NEAR(pond[2][2] / 1000 + 98, pond[2][3] / 1000 + 98.5, 1e-9);
    EXPECT_NEAR(lake.level(), pond[2][2] / 1000 + 98, 1e-9);
    EXPECT_DOUBLE_EQ(lake.area(), 2 * cell_area);
    const double level = lake.level();
    routing->FinishRun();
    routing->release();
    // The result row shows the level and the wet area.
    const std::vector<double> row = last_values(dir / "sp7.txt");
    ASSERT_GE(row.size(), 3u);
    EXPECT_NEAR(row[0], level, 1e-4);
    EXPECT_DOUBLE_EQ(row[1], 2 * cell_area);
}

TEST_F(lake_routing_test, AYearOfSwitchingReleaseTheSameForOneAndFourThreads) {
    const run_result one = route_lake_year(1);
    EXPECT_LT(one.worst, 1e-9);
    EXPECT_LT(one.worst_cells, 1e-12);
    EXPECT_LT(one.worst_module, 1e-9);
    EXPECT_TRUE(one.released_in_hours);
    EXPECT_FALSE(one.released_off_hours);
    EXPECT_LT(one.highest, 2e8);  // the table holds the lake all year
    EXPECT_FALSE(one.file.empty());
    // The last row's QGW and ETR columns (m3) hold the last step's terms.
    EXPECT_NEAR(one.groundwater, (3e-9 - 1e-9) * cell_area * 3600, 1e-6);
    EXPECT_GT(one.evaporation, 0);
    dir.write("last.txt", one.file);
    const std::vector<double> row = last_values(dir / "last.txt");
    ASSERT_GE(row.size(), 16u);
    EXPECT_NEAR(row[12], one.groundwater, 1e-3);
    EXPECT_NEAR(row[15], one.evaporation, 1e-6 * one.evaporation);
    const run_result four = route_lake_year(4);
    EXPECT_TRUE(one.file == four.file);
    EXPECT_EQ(one.ponds, four.ponds);
}

TEST_F(lake_routing_test, ALakeWithoutDepthPassesWhatItGets) {
    // Flat cells without ponding: the table has no depth.
    maxpond[2][2] = maxpond[2][3] = 0;
    dem[2][2] = dem[2][3] = 100;
    std::unique_ptr<abflussmodellklasse> routing;
    ASSERT_EQ(build_lake(routing, lake_chain()), 0) << console.str();
    routing->BindSubbasinRunoff(runoff.rows());
    routing->LinkLakeGrids(false);
    routing->InitialiseRouting();
    SP_class& lake = *routing->elements[2]->reservoirs[0];
    for (int t = 0; t < 3; ++t) {
        set_runoff(2, 0.5, 3);
        vertical_step(0.2, 4);
        const double before = lake.volume();
        routing->ComputeStep(t, 1, 1, 2001);
        const reservoir_step_result& r = lake.last_step();
        EXPECT_TRUE(std::isfinite(lake.level()));
        EXPECT_EQ(lake.volume(), 0);
        EXPECT_NEAR(r.outflow, before + r.inflow + r.precipitation - r.evaporation, 1e-6 * std::max(1.0, r.outflow));
    }
    EXPECT_EQ(pond[2][2], 0);
    routing->release();
}

TEST_F(lake_routing_test, SetUpFaults) {
    struct fault_case {
        const char* name;
        std::string section;
        int lake_code;  // the code of the lake cells
        int code;
        const char* message;
        std::string missing = "";  // a grid taken out of the pool
    };
    const std::string fine = lake_section;
    const std::vector<fault_case> cases = {
        {"no lake cell holds the reservoir's code", fine, 8, 226, "FATAL: reservoir 7 is a lake"},
        {"the read-grids line missing", "[lake_model]\n1 flow control parameter\n1 init\n0.05 albedo\n", 7, 17,
         "readgrids for "},
        {"the switch missing", "[lake_model]\n", 7, 17, "flow control parameter for "},
        {"no maximum ponding", fine, 7, 33, "max_ponding_storage not found in memory", "max_ponding_storage"},
        {"no evaporation of the lake", fine, 7, 33, "real_transpiration0 not found in memory", "real_transpiration0"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        console.str("");
        lake_section = c.section;
        codes[2][2] = codes[2][3] = c.lake_code;
        const int taken = c.missing.empty() ? 0 : pool.find_grid(c.missing, false);
        if (taken != 0) pool[taken].name = "set aside";
        std::unique_ptr<abflussmodellklasse> routing;
        EXPECT_EQ(build_lake(routing, lake_chain()), c.code);
        EXPECT_TRUE(logged(c.message)) << console.str();
        if (routing) routing->release();
        if (taken != 0) pool[taken].name = c.missing;
    }
}

TEST_F(lake_routing_test, TheSwitchAndTheReadGridsFlag) {
    // Switched off: the reservoir is no lake, whatever "lake_codes" holds.
    lake_section = "[lake_model]\n0 flow control parameter\n";
    std::unique_ptr<abflussmodellklasse> routing;
    ASSERT_EQ(build_lake(routing, lake_chain()), 0) << console.str();
    EXPECT_FALSE(routing->elements[2]->reservoirs[0]->is_lake());
    EXPECT_FALSE(std::filesystem::exists(dir / "W_V_Table_07.dat"));
    routing->release();
    routing.reset();
    // Read-grids on: the lake starts from what its cells hold, not from V0.
    lake_section = "[lake_model]\n1 flow control parameter\n1 init\n0.05 albedo\n0.001 z0\n1 readgrids\n";
    pond[2][2] = 400;  // 1e7 m3 below the other cell's bed
    ASSERT_EQ(build_lake(routing, lake_chain()), 0) << console.str();
    SP_class& lake = *routing->elements[2]->reservoirs[0];
    EXPECT_TRUE(lake.is_lake());
    EXPECT_NEAR(lake.volume(), 1e7, 1e-6);
    EXPECT_NEAR(lake.level(), 98.4, 1e-9);
    routing->release();
}

}  // namespace
}  // namespace vandra::test
