/*
 * Checks the soil model against values worked out by hand: its start state, the refusal of bad
 * input, the water balance, the statistics files and the independence from the thread count. A
 * test fills named grids, finish_pool enters them in the pool, build writes the control text and
 * constructs the model, and ComputeStep advances it. The model works on the pool's own arrays and
 * converts some in place, so input has to be set before build, and a grid read afterwards may hold
 * the model's values instead of the input. Means over a subbasin are weighted by "RelCellArea".
 */
#include "vertical/bodenmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "tests/vertical/soil_fixture.h"

namespace vandra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds the model under test on top of the grids and control text of soil_test. Subbasin and cell
// indices start at 1, so arrays here carry an unused entry 0.
class SoilModel : public soil_test {
protected:
    // As a member of the derived class it is destroyed before the grids and the pool of the base
    // class, whose arrays the model uses. Tests that call reset_grids have to reset it first for
    // the same reason.
    std::unique_ptr<infiltrationsmodellklasse> model;

    // Only the default 3 by 2 grids are made here and none is in the pool yet, so a test can still
    // change cells or add grids before finish_pool. A test that changes ncols or nrows has to drop
    // these grids and make them again.
    void SetUp() override { make_default_grids(); }

    // Checks input - runoff + saturation reset - change of storage = 0 for every subbasin.
    static void expect_balance(const bodenmodellklasse& m, const std::vector<double>& start) {
        const std::vector<double> now = m.subbasin_storage();
        for (int j = 1; j <= m.zone_count; ++j) {
            SCOPED_TRACE(j);
            const soil_balance& b = m.balance[static_cast<std::size_t>(j)];
            // The sums in balance run on from the first step, so start has to be the storage right
            // after build and not that of the step before.
            const double residual =
                b.input - b.runoff + b.saturation_reset - (now[static_cast<std::size_t>(j)] - start[static_cast<std::size_t>(j)]);
            // The tolerance grows with the largest term, since rounding does too: an input of 2000
            // allows 2e-6. The 1.0 keeps it at 1e-9 or more when the terms are close to 0.
            const double scale = std::max({std::abs(b.input), std::abs(b.runoff), std::abs(now[static_cast<std::size_t>(j)]),
                                           std::abs(start[static_cast<std::size_t>(j)]), 1.0});
            EXPECT_LE(std::abs(residual), 1e-9 * scale) << "residual " << residual;
        }
    }
};

// The initial state on a grid whose "RelCellArea" is not 1: weighted means of
// the topographic factor and of the deficit, the deficit of each cell around
// its subbasin's mean, the conductivity per step and the first runoff.
TEST_F(SoilModel, InitialState) {
    double** lambda = find("topographic_faktor");
    double** w = find("RelCellArea");
    double** nfk = find("available_soil_moisture");
    double** k = find("hydraulic_conductivity");
    // The build overwrites "topographic_faktor" with scaled deviations from the mean, so the input
    // is copied first. The sizes 3 and 4 leave room for indices 1 to 2 and 1 to 3.
    const std::vector<std::vector<double>> lambda0 = [&] {
        std::vector<std::vector<double>> v(3, std::vector<double>(4));
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c) v[r][c] = lambda[r][c];
        return v;
    }();
    finish_pool();
    ASSERT_EQ(build(model), 0) << console.str();
    const bodenmodellklasse& m = *model;
    ASSERT_EQ(m.zone_count, 2);

    // Expected values of the default table after conversion: 0.02 becomes 20, and the 10 and 5
    // hours of interflow recession become 600 and 300 minutes.
    const double m_mm[3] = {0, 20, 30}, sd_ini[3] = {0, 0.3, 0.5}, sif_ini[3] = {0, 2, 1};
    const double tkorr[3] = {0, 1e-6, 2e-6}, k_qi[3] = {0, 600, 300};
    for (int j = 1; j <= 2; ++j) {
        SCOPED_TRACE(j);
        // Subbasin 1 covers columns 1 and 2, subbasin 2 only column 3, as make_default_grids lays
        // them out.
        const int c0 = j == 1 ? 1 : 3, c1 = j == 1 ? 2 : 3;
        double sw = 0, sl = 0, ssd = 0, sif = 0;
        for (int r = 1; r <= 2; ++r)
            for (int c = c0; c <= c1; ++c) {
                sw += w[r][c];
                sl += w[r][c] * lambda0[r][c];
                // The start deficit is a share of the cell's available soil moisture: 0.3 * 90 =
                // 27 in column 1 and 0.3 * 100 = 30 in column 2. With weights of 1.25 and 1.5 for
                // the two columns the mean is 78.75 / 2.75 = 28.64.
                ssd += w[r][c] * sd_ini[j] * nfk[r][c];
                // The part of the interflow storage that drains in one step of 1440 minutes: for
                // subbasin 1 it is 1 - exp(-2.4) = 0.909 of 2, about 1.82.
                sif += w[r][c] * (1 - std::exp(-1440 / k_qi[j])) * sif_ini[j];
            }
        const double mean_lambda = sl / sw, sd_mean = ssd / sw;
        EXPECT_NEAR(m.subbasins[j].mean_lambda, mean_lambda, 1e-12);
        EXPECT_NEAR(m.flows[j].SDmean, sd_mean, 1e-12);
        const double qb0 = 6e7 * 1440 * tkorr[j] * std::exp(-mean_lambda);
        EXPECT_NEAR(m.subbasins[j].QB0, qb0, 1e-9 * qb0);
        const double qb = qb0 * std::exp(-sd_mean / m_mm[j]);
        // The first runoff consists of interflow and baseflow alone. Baseflow falls exponentially
        // with the mean deficit, for subbasin 2 by exp(-55 / 30).
        EXPECT_NEAR(m.subbasin_runoff[0][j], sif / sw + qb, 1e-9);
        double** sd = m.state[bodenmodellklasse::g_SD].rows();
        for (int r = 1; r <= 2; ++r)
            for (int c = c0; c <= c1; ++c) {
                EXPECT_NEAR(lambda[r][c], m_mm[j] * (lambda0[r][c] - mean_lambda), 1e-12);
                // A cell with a topographic factor above the mean is wetter than its subbasin. In
                // row 1, column 1 the factor 9.4 lies below the mean 9.5545, so the deficit is
                // 28.64 + 20 * 0.1545 = 31.73.
                EXPECT_NEAR(sd[r][c], sd_mean - m_mm[j] * (lambda0[r][c] - mean_lambda), 1e-12);
                EXPECT_NEAR(k[r][c], 1e-6 * (1 + r + c) * 1440 * 60000, 1e-9);
            }
    }
    // The weighted cell deficits average to the subbasin mean.
    double sw = 0, ssd = 0;
    double** sd = m.state[bodenmodellklasse::g_SD].rows();
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            sw += w[r][c];
            ssd += w[r][c] * sd[r][c];
        }
    // The deviations from the mean factor cancel only under the weights that formed this mean, so
    // a mean taken without weights would show up here.
    EXPECT_NEAR(ssd / sw, m.flows[1].SDmean, 1e-12);
    // The state grids are in the pool under their names.
    for (const char* name : {"saturation_deficite", "unsaturated_zone_storage", "interflow_storage",
                             "inaktive_soil_moisture", "inaktive_field_capacity", "saturated_soil_partition",
                             "soil_storage_old", "directflow", "interflow", "peakflow"})
        EXPECT_NE(pool.find_grid(name, false), 0) << name;
    // The default grids have no "flow_times", which leads to this line in the log and to the
    // console message below.
    EXPECT_THAT(read_file(dir / "modell.log"),
                HasSubstr("Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n"));
    EXPECT_THAT(console.str(), HasSubstr("There was no flow travel time grid for surface runoff read in"));
}

// Reads the parameter table for three subbasins of which only some codes are listed. A subbasin
// that is not listed takes the values of the next smaller listed code, so the smallest code must
// be listed.
TEST_F(SoilModel, ParameterTable) {
    finish_pool();
    // Three subbasins 1, 2, 3 (column codes).
    double** zones = find("zonegrid_soilmodel");
    // Writing after finish_pool still reaches the model, because the pool holds a pointer to this
    // same array. It has to happen before build.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) zones[r][c] = c;
    struct row {
        const char* label;
        std::string codes;
        std::vector<std::string> table;
        int code;
        const char* message;
    };
    // Each line holds one value per listed code, so the second column belongs to code 3. Its
    // recession times of 0.0005, 0 and 0.0001 h lie below the limit of 0.001 h.
    const std::vector<std::string> two = {"0.02 0.03", "1e-6 2e-6", "1 1", "10 0.0005", "5 5", "10 0", "50 0.0001",
                                          "0.01 0.02", "0 0", "2 1", "0.3 0.5", "5 5", "0.5 0.5", "0.5 0.5"};
    std::vector<std::string> short_line = two;
    short_line[1] = "1e-6";
    std::vector<std::string> m_zero = two;
    m_zero[0] = "0.02 0";
    const row rows[] = {
        {"first and last listed", "1 3", two, 0, ""},
        {"a code line that ends below the largest code reads on", "1\n3", two, 0, ""},
        {"below the smallest code", "2 3", two, 10, "error! there is no code 2 ("},
        {"a code without a subbasin", "1 4", two, 10, "error! there is no code 4 ("},
        {"codes not ascending", "1 1 3", two, 10, "the codes have to be given in ascending order"},
        {"a value missing", "1 3", short_line, 10, "error reading Tkorr[3] for soil_model\npossible error by using"},
        {"m of 0 is negative", "1 3", m_zero, 1, "recession parameter m for subbasin 3 is negative! (0)"},
        {"no codes at all", "x", two, 10, "error reading code[4] for soil_model"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.label);
        // Cleared so that a message of an earlier case cannot satisfy this one. The successful
        // cases expect the empty string, which matches any output.
        console.str("");
        codes = c.codes;
        table = c.table;
        model.reset();
        EXPECT_EQ(build(model), c.code) << console.str();
        EXPECT_THAT(console.str(), HasSubstr(c.message));
        // A refused case has no parameters to check and leaves the grids as they are for the next
        // one. The cases that succeed come first and make new grids below.
        if (c.code != 0) continue;
        const auto& s = model->subbasins;
        EXPECT_EQ(s[1].cell.m, 20);
        EXPECT_EQ(s[2].cell.m, 20);  // subbasin 2 takes the parameters of subbasin 1
        EXPECT_EQ(s[3].cell.m, 30);
        EXPECT_EQ(s[2].code, 2);
        EXPECT_EQ(s[1].k_ELS_QD, 600);
        EXPECT_EQ(s[3].k_ELS_QD, 60);  // below 0.001 h counts as one hour
        // Recession per step is exp(-step / k), both in minutes: exp(-2.4) = 0.091 for 600
        // minutes, and practically 0 for the 60 minutes of subbasin 3.
        EXPECT_DOUBLE_EQ(s[1].cell.interflow_factor, std::exp(-1440.0 / 600));
        EXPECT_DOUBLE_EQ(s[3].cell.interflow_factor, std::exp(-1440.0 / 60));
        EXPECT_EQ(s[3].k_ELS_QBB, 60);
        // Scaled from one hour to the step of 1440 / 60 = 24 hours: alpha linearly to 0.24, Pgrenz
        // with the power 0.6 to about 33.66.
        EXPECT_DOUBLE_EQ(s[1].cell.alpha, 0.01 * 24);
        EXPECT_DOUBLE_EQ(s[1].cell.Pgrenz, 5 * std::pow(24.0, 0.6));
        EXPECT_EQ(s[3].SDini, 0.5);
        // Set up once: the in-place conversions must not run twice.
        model.reset();
        reset_grids();
        make_default_grids();
        finish_pool();
        // reset_grids freed the array the old pointer led to, so the new grid has to be looked up.
        zones = find("zonegrid_soilmodel");
        for (int r = 1; r <= nrows; ++r)
            for (int cc = 1; cc <= ncols; ++cc) zones[r][cc] = cc;
    }
}

// Spoils the single cell in row 2, column 3 and expects the build to stop with a message that
// names the grid. A missing subbasin gives code 7, a bad flow time code 6.
TEST_F(SoilModel, CellsAndFlowTimesRefused) {
    struct row {
        const char* label;
        double zone, flow_time;
        int code;
        const char* message;
    };
    // Each case spoils one value and keeps the other valid, so the cause is certain. The last one
    // gives 1e15 / 86400, about 1.2e10 steps, more than a 32-bit int can hold.
    const row rows[] = {
        {"a cell without subbasin", -9999, 100, 7,
         "the cell in row 2, column 3 lies in the model area but has no subbasin in zonegrid_soilmodel.asc"},
        {"a negative flow time", 2, -1, 6, "has no flow time of at least 0 s in row 2, column 3 (-1)"},
        {"a flow time of nodata", 2, -9999, 6, "flow_times.asc (flow_times) has no flow time of at least 0 s"},
        {"a flow time of more steps than a zone number holds", 2, 1e15, 6,
         "flow_times.asc (flow_times) has a flow time of more steps than can be counted in row 2, column 3"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.label);
        model.reset();
        reset_grids();
        console.str("");
        make_default_grids();
        // Has to be made before finish_pool, which enters only the grids that exist by then.
        make("flow_times", [](int, int) { return 100.0; });
        find("zonegrid_soilmodel")[2][3] = c.zone;
        find("flow_times")[2][3] = c.flow_time;
        finish_pool();
        model.reset();
        EXPECT_EQ(build(model), c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
    }
}

// On a grid large enough for the threads to share the rows, the first bad
// flow time in row order is the one reported, whatever the thread count.
TEST_F(SoilModel, FirstBadFlowTimeInRowOrder) {
#ifdef _OPENMP
    ncols = 200;
    nrows = 120;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        model.reset();
        reset_grids();
        console.str("");
        make_default_grids();
        // Two cells are bad in different ways: row 40 has too many steps, row 100 a negative time.
        // A thread that starts further down can meet row 100 first, so the message tells which of
        // them won.
        make("flow_times", [](int r, int c) { return r == 100 && c == 5 ? -1.0 : (r == 40 && c == 150 ? 1e15 : 60.0); });
        finish_pool();
        EXPECT_EQ(build(model), 6);
        EXPECT_THAT(console.str(), HasSubstr("more steps than can be counted in row 40, column 150"));
        EXPECT_THAT(console.str(), Not(HasSubstr("row 100")));
    }
    // The thread count outlasts the test, so it is set back for those that follow.
    omp_set_num_threads(2);
#else
    GTEST_SKIP() << "built without OpenMP";
#endif
}

// Flow times of 0 s and one step land in zone 1, one second more in zone 2;
// the distribution goes to "modell.log", appended to what is there.
TEST_F(SoilModel, FlowTimeZones) {
    make("flow_times", [](int r, int c) { return r == 2 && c == 1 ? 86401.0 : (c == 2 ? 0.0 : 86400.0); });
    finish_pool();
    dir.write("modell.log", "earlier run\n");
    ASSERT_EQ(build(model), 0) << console.str();
    // The build replaced the seconds in this grid by zone numbers, counted from 1.
    double** ft = find("flow_times");
    EXPECT_EQ(ft[1][2], 1);
    EXPECT_EQ(ft[1][1], 1);
    EXPECT_EQ(ft[2][1], 2);
    EXPECT_EQ(model->flow_zones.zones(1), 2);
    EXPECT_EQ(model->flow_zones.zones(2), 1);
    double** w = find("RelCellArea");
    // Shares are weighted by area and not by cells: zone 2 of subbasin 1 is one cell of weight
    // 0.75 out of 2.75, so the line shows 0.727 and 0.273.
    const double total = w[1][1] + w[1][2] + w[2][1] + w[2][2];
    const std::string expected = "earlier run\nFliesszeitverteilung:\nTG\t   1\t(  2\tZonen):" +
                                 printed("\t%5.3f\t%5.3f", 1 - w[2][1] / total, w[2][1] / total) +
                                 "\nTG\t   2\t(  1\tZonen):\t1.000\n";
    EXPECT_EQ(read_file(dir / "modell.log"), expected);
    EXPECT_THAT(console.str(), HasSubstr("looking for longest flow travel time"));
}

// Steps of rain on a grid with "RelCellArea" not 1, a glacier cell, flow times
// of up to three steps, method 2 and a snow-covered cell: per subbasin the
// module's own sums balance after every step.
TEST_F(SoilModel, WaterBalance) {
    ncols = 6;
    nrows = 5;
    // Clearing the list is enough here, since finish_pool has not yet given the pool any pointer
    // to these grids.
    grids.clear();
    make_default_grids();
    // The 5 s push each time just past a full step, so 5, 86405 and 172805 s fall into zones 1, 2
    // and 3.
    make("flow_times", [](int r, int c) { return 86400.0 * ((r + c) % 3) + 5; });
    make("ice_firn", [](int r, int c) { return r == 3 && c == 5 ? 0.4 : (r == 1 ? 0.0 : -9999.0); });
    make("snowstorage_solid", [](int r, int c) { return r == 4 && c <= 2 ? 50.0 : 0.0; });
    find("available_soil_moisture")[5][1] = 0;  // a cell without capacity
    method = 2;
    finish_pool();
    ASSERT_EQ(build(model), 0) << console.str();
    const std::vector<double> start = model->subbasin_storage();
    double** rain = find("precipitation");
    for (int step = 1; step <= 40; ++step) {
        SCOPED_TRACE(step);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) rain[r][c] = step % 7 == 0 ? 60.0 + r : (step % 3 == 0 ? 4.0 + c : 0);
        model->ComputeStep(24, step, 1, 2001);
        expect_balance(*model, start);
    }
    // The glacier cell was reset, and that is named in the sums.
    EXPECT_NE(model->balance[2].saturation_reset, 0);
    EXPECT_GT(model->balance[1].runoff, 0);
    EXPECT_GT(model->flows[1].QBB, 0);
}

// A subbasin whose cells all weigh 0 forms no runoff, least of all an
// infinite baseflow from a mean topographic factor it does not have.
TEST_F(SoilModel, SubbasinWithoutWeight) {
    double** w = find("RelCellArea");
    // Column 3 is all of subbasin 2, so its weights sum to 0 and a weighted mean would be 0 / 0.
    // Even a mean factor of 0 in its place would give exp(0) = 1 and a QB0 of 6e7 * 1440 * 2e-6 =
    // 172800.
    for (int r = 1; r <= nrows; ++r) w[r][3] = 0;
    finish_pool();
    ASSERT_EQ(build(model), 0) << console.str();
    EXPECT_EQ(model->subbasin_runoff[0][2], 0);
    double** rain = find("precipitation");
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) rain[r][c] = 20;
    model->ComputeStep(24, 1, 1, 2001);
    EXPECT_EQ(model->subbasin_runoff[0][2], 0);
    EXPECT_TRUE(std::isfinite(model->flows[2].SDmean));
    EXPECT_GT(model->subbasin_runoff[0][1], 0);
}

// The glacier runoff the snow model writes is added to the subbasin's runoff;
// glaciated subbasins get QD, QI, QB and QBB like any other.
TEST_F(SoilModel, GlacierRunoffIsAdded) {
    make("ice_firn", [](int, int c) { return c == 3 ? 1.0 : -9999.0; });
    finish_pool();
    ASSERT_EQ(build(model), 0) << console.str();
    double** glacier = model->GetGlacierRunoff();
    ASSERT_NE(glacier, nullptr);
    // Row 0 and the subbasin number as column, the same layout as the runoff array. The value has
    // to be there before ComputeStep, which adds it to the sum.
    glacier[0][2] = 7.5;
    model->ComputeStep(24, 1, 1, 2001);
    const soil_subbasin_flows& f = model->flows[2];
    EXPECT_GT(f.QB, 0);
    EXPECT_DOUBLE_EQ(model->GetSubbasinRunoff()[0][2], f.QD + f.QI + f.QB + f.QBB + 7.5);
}

// With the statistics on, every file gets its header and a line per step;
// method 2 writes the second baseflow too.
TEST_F(SoilModel, StatisticFiles) {
    statistic_code = 2001;
    method = 2;
    finish_pool();
    ASSERT_EQ(build(model), 0) << console.str();
    model->ComputeStep(24, 1, 1, 2001);
    model->ComputeStep(24, 2, 1, 2001);
    model->WriteStatistics();
    for (const char* name : {"qd", "qi", "qb", "qbb", "qg", "sb", "suz", "sif", "sd"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(dir / (std::string(name) + ".sta"));
        EXPECT_THAT(text, HasSubstr("YY\tMM\tDD\tHH\t\"1\"\t\"2\"\ttot_average\n"));
        EXPECT_THAT(text, HasSubstr("2001\t 1\t 2\t24\t"));
    }
    EXPECT_THAT(read_file(dir / "qbb.sta"), HasSubstr("gebildeter verzoegerter Basisabfluss in mm je Zone (QBB)"));
    std::string sd = read_file(dir / "sd.sta");
    const double mean2 = model->flows[2].SDmean;
    // The model keeps only the mean of the latest step, so this is the value written for step 2.
    EXPECT_THAT(sd, HasSubstr(printed("\t%.5f", mean2)));
    // The statistics of grids: each subbasin's mean of its cells' values of the
    // step, weighted by "RelCellArea".
    double** w = find("RelCellArea");
    // This array hides the fixture's member of the same name, while find still searches the
    // member. The grids hold the state after step 2, so only that step's line can be worked out
    // again.
    const struct {
        const char* name;
        double** grid;
    } grids[] = {{"sb", find("soil_storage")},
                 {"suz", model->state[bodenmodellklasse::g_SUZ].rows()},
                 {"sif", model->state[bodenmodellklasse::g_SIF].rows()}};
    for (const auto& g : grids) {
        SCOPED_TRACE(g.name);
        double sum[3] = {0, 0, 0}, weight[3] = {0, 0, 0};
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                const int j = c <= 2 ? 1 : 2;
                sum[j] += w[r][c] * g.grid[r][c];
                weight[j] += w[r][c];
            }
        // The closing tab makes sure the second value ends there. The overall average after it is
        // not compared.
        EXPECT_THAT(read_file(dir / (std::string(g.name) + ".sta")),
                    HasSubstr(printed("2001\t 1\t 2\t24\t%.5f\t%.5f\t", sum[1] / weight[1], sum[2] / weight[2])));
    }
}

// The cell loop, the subbasins' sums and the statistics give the same bytes
// with one, two and four threads, with fewer subbasins than threads and with more.
TEST_F(SoilModel, ThreadsGiveTheSameBytes) {
#ifdef _OPENMP
    ncols = 200;
    nrows = 120;
    statistic_code = 2001;
    std::string statistics;  // of the last run
    // Builds and runs a fresh model and returns its results as one row of numbers. The thread
    // count is set before the build, so the constructor's own loops are covered as well.
    auto run = [&](int threads, int subbasins) {
        omp_set_num_threads(threads);
        reset_grids();
        make_default_grids();
        make("flow_times", [](int r, int c) { return 3600.0 * ((r * 7 + c) % 90); });
        double** zones = find("zonegrid_soilmodel");
        // The subbasin changes about every three columns and shifts every ten rows, so a row falls
        // into many pieces and each subbasin is spread over the whole grid.
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) zones[r][c] = 1 + (c / 3 + r / 10) % subbasins;
        // A hole in the model area cuts no run.
        find("zones")[7][40] = nodata;
        // Only the first and the last code are listed, which fits the two columns of the table.
        // With 12 subbasins, those from 2 to 11 take the parameters of subbasin 1.
        codes = "1 " + std::to_string(subbasins);
        finish_pool();
        std::unique_ptr<infiltrationsmodellklasse> m;
        // An ASSERT would return without a value, which a lambda that returns a vector does not
        // allow.
        EXPECT_EQ(build(m), 0);
        double** rain = find("precipitation");
        std::vector<double> out;
        for (int step = 1; step <= 5; ++step) {
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c) rain[r][c] = (r * c + step) % 17;
            m->ComputeStep(24, step, 1, 2001);
            for (int j = 1; j <= m->zone_count; ++j) {
                const auto i = static_cast<std::size_t>(j);
                out.push_back(m->subbasin_runoff[0][j]);
                out.push_back(m->flows[i].SDmean);
                out.push_back(m->flows[i].QD);
                out.push_back(m->balance[i].input);
                out.push_back(m->balance[i].saturation_reset);
            }
            for (double v : m->subbasin_storage()) out.push_back(v);
        }
        // Rows are copied from column 1 to ncols, without the unused entry 0.
        for (double** g : {m->state[bodenmodellklasse::g_SD].rows(), m->state[bodenmodellklasse::g_SUZ].rows(),
                           m->state[bodenmodellklasse::g_QD].rows(), find("soil_storage")})
            for (int r = 1; r <= nrows; ++r) out.insert(out.end(), g[r] + 1, g[r] + ncols + 1);
        m->WriteStatistics();
        statistics.clear();
        for (const char* name : {"sb", "suz", "sif"}) statistics += read_file(dir / (std::string(name) + ".sta"));
        return out;
    };
    for (int subbasins : {2, 12}) {
        SCOPED_TRACE(subbasins);
        const std::vector<double> one = run(1, subbasins);
        const std::string one_statistics = statistics;
        for (int threads : {2, 4}) {
            const std::vector<double> more = run(threads, subbasins);
            // The sizes have to agree first, or memcmp could read past the shorter vector.
            // Comparing bytes is stricter than comparing values, as it also tells 0.0 from -0.0.
            ASSERT_EQ(one.size(), more.size());
            EXPECT_EQ(std::memcmp(one.data(), more.data(), one.size() * sizeof(double)), 0) << threads;
            EXPECT_EQ(statistics, one_statistics) << threads;
        }
    }
#else
    GTEST_SKIP() << "built without OpenMP";
#endif
}

}  // namespace
}  // namespace vandra::test
