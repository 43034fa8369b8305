#include "vertical/infiltrationsmodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "app/grid_pool.h"
#include "tests/support/log_fixture.h"
#include "tests/vertical/soil_fixture.h"
#include "vertical/green_ampt.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class InfiltrationTest : public test::logged_test {
protected:
    grid_pool pool;
    std::vector<int> zone_index{0, 1};
    zone_records zone_table{{0, 0, 1, 1, 0}, {1, 1, 1, 1, 1}};
    module_setup setup;

    void SetUp() override {
        setup.module_name = "infiltration_model";
        setup.control_file_name = (dir / "run.ini").string();
        setup.pool = &pool;
        setup.zone_index = &zone_index;
        setup.zone_table = &zone_table;
        setup.zone_count = 1;
    }
};

// The soil model is built on its own section before the infiltration reads
// its own; each section's switch is refused or accepted on its own.
TEST_F(InfiltrationTest, SoilModelFirstThenTheInfiltrationSection) {
    const std::string soil_off = "[soil_model]\n0 flow control\n1440 time\n";
    struct {
        const char* label;
        std::string control;
        int code;
        const char* message;
    } cases[] = {
        {"both off", soil_off + "[infiltration_model]\n0 flow control\n", 0, "initialisieren infiltration_model"},
        {"no soil section: the soil model is off", "[infiltration_model]\n0 flow control\n", 0,
         "section [soil_model] not found in "},
        {"no infiltration section", soil_off, 17, "error in control file, [infiltration_model]; (EOF)not found!"},
        {"infiltration without the soil model", soil_off + "[infiltration_model]\n1 flow control\n", 47,
         "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\nauch das Bodenmodell ausgefuehrt wird."},
        {"unreadable infiltration switch", soil_off + "[infiltration_model]\nx flow control\n", 17,
         "error in control file, ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ; soil_modelnot found!"},
        {"switch 2 without the soil model: nothing more is read", soil_off + "[infiltration_model]\n2 flow control\n",
         0, "initialisieren infiltration_model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        console.str("");
        dir.write("run.ini", c.control);
        int error = -1;
        infiltrationsmodellklasse m(error, *log, setup);
        EXPECT_EQ(error, c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
        EXPECT_EQ(m.name(), "soil_model");
        EXPECT_EQ(m.infiltration_name, "infiltration_model");
        EXPECT_FALSE(m.control_file_is_open());
    }
}

// The infiltration on the soil model's small grid: cell (1, 1) has K = 3e-6
// m/s = 259.2 mm per day, SB 0.5, nFK 90 mm, roots of 0.3 m and the drainable
// porosity 0.13 of its soil type, whose suction is 100 mm; its drainage zone
// starts empty, so the fillable porosity is 0.13 + 0.5 * 90 * 0.001 / 0.3 = 0.28.
class Infiltration : public test::soil_test {
protected:
    std::unique_ptr<infiltrationsmodellklasse> model;
    static constexpr const char* section =
        "1 switch\n1440 Intervall fuer\ninfex.asc grid\n0 write code\ninfex.sta 2001 statistic\n"
        "sat.asc marker grid\n0 write code\n0.25 macropore share P\n";

    void SetUp() override {
        make_default_grids();
        make("fillable_porosity", [](int, int) { return 0.2; });
        infiltration_section = section;
    }
    void finish() {
        finish_pool();
        soil_table[1].suction = 100;
        soil_table[1].code = 1;
        soil_table[1].name = "loam";
    }
    double** grid_of(const char* name) const {
        const int k = pool.find_grid(name, false);
        return k != 0 ? pool[k].data : nullptr;
    }
};

// Everything that can be wrong with the section is refused at set-up.
TEST_F(Infiltration, SectionRefused) {
    struct case_t {
        const char* label;
        std::string from, to;
        int code;
        const char* message;
    };
    const case_t cases[] = {
        {"an interval other than the soil model's", "1440 Intervall", "60 Intervall", 47,
         "the time interval of infiltration_model (60 minutes) differs from the time interval of soil_model "
         "(1440 minutes)"},
        {"a section cut short", "0.25 macropore share P\n", "", 17,
         "error in control file, Durch Makroporen versickernder Anteil P fuer ; soil_modelnot found!"},
        {"an unreadable statistic line", "infex.sta 2001", "infex.sta", 17, "Name des INFEXstatfiles fuer "},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.label);
        reset_grids();
        SetUp();
        infiltration_section.replace(infiltration_section.find(c.from), c.from.size(), c.to);
        finish();
        console.str("");
        EXPECT_EQ(build(model), c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
        model.reset();
    }
    // Negative suction: a negative time to ponding.
    reset_grids();
    SetUp();
    finish();
    soil_table[1].suction = -5;
    console.str("");
    EXPECT_EQ(build(model), 47);
    EXPECT_THAT(console.str(), HasSubstr("the suction of soil type 1 (loam) in [soil_table] is -5 mm"));
    model.reset();
    // Without "fillable_porosity" the infiltration cannot run.
    reset_grids();
    make_default_grids();
    finish();
    console.str("");
    EXPECT_EQ(build(model), 33);
    EXPECT_THAT(console.str(), HasSubstr("fillable_porosity not found in memory"));
}

// Three steps on cell (1, 1): saturation within the step, saturated from the
// start, and rain below K, which resets the marker.
TEST_F(Infiltration, StepsOfOneCell) {
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    double** X = grid_of("infiltration_excess");
    double** M = grid_of("infiltration_saturation");
    double** phi = find("fillable_porosity");
    double** rain = find("precipitation");
    ASSERT_NE(X, nullptr);
    ASSERT_NE(M, nullptr);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            EXPECT_EQ(X[r][c], 0);
            EXPECT_EQ(M[r][c], 0);
        }
    ASSERT_GT(model->state[bodenmodellklasse::g_SD][1][1], 0);

    // ts = 28 / 400 / (400 / 259.2 - 1); F from the closed form.
    rain[1][1] = 400;
    model->ComputeStep(24, 1, 1, 2001);
    EXPECT_NEAR(phi[1][1], 0.28, 1e-15);
    const double F1 = 312.11470102853707;
    EXPECT_NEAR(X[1][1], (400 - F1) * 0.75, 1e-9);
    EXPECT_NEAR(rain[1][1], F1 + (400 - F1) * 0.25, 1e-9);
    EXPECT_EQ(M[1][1], 1);
    EXPECT_GE(model->state[bodenmodellklasse::g_QD][1][1], X[1][1]);  // the excess is direct runoff
    // Dry cells: no excess, no marker; their porosity is computed all the same.
    EXPECT_EQ(X[2][3], 0);
    EXPECT_EQ(M[2][3], 0);
    EXPECT_NE(phi[2][3], 0.2);
    // The statistic's line of the step: each subbasin's excess weighted by "RelCellArea".
    double** w = find("RelCellArea");
    double sum[3] = {0, 0, 0}, weight[3] = {0, 0, 0};
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            const int j = c <= 2 ? 1 : 2;
            sum[j] += w[r][c] * X[r][c];
            weight[j] += w[r][c];
        }
    ASSERT_GT(sum[1], 0);
    const std::string first_line = printed("2001\t 1\t 1\t24\t%.5f\t%.5f\t", sum[1] / weight[1], sum[2] / weight[2]);

    // Saturated from the start: F = 0.5 K + sqrt(2 psi K + K^2 / 4).
    const double K = 259.2;
    const double phi2 = fillable_porosity(model->state[bodenmodellklasse::g_SD][1][1],
                                          model->state[bodenmodellklasse::g_SUZ][1][1], 0.13,
                                          find("soil_storage")[1][1], 90, 0.3);
    ASSERT_GT(phi2, 0);
    rain[1][1] = 400;
    model->ComputeStep(24, 2, 1, 2001);
    const double F2 = 0.5 * K + std::sqrt(2 * phi2 * 100 * K + 0.25 * K * K);
    EXPECT_NEAR(phi[1][1], phi2, 1e-15);
    EXPECT_NEAR(X[1][1], (400 - F2) * 0.75, 1e-9);
    EXPECT_EQ(M[1][1], 1);

    rain[1][1] = 100;
    model->ComputeStep(24, 3, 1, 2001);
    EXPECT_EQ(X[1][1], 0);
    EXPECT_EQ(M[1][1], 0);
    EXPECT_EQ(rain[1][1], 100);

    // One statistic line per step, the weighted mean of the excess per subbasin.
    model->WriteStatistics();
    const std::string text = test::read_file(dir / "infex.sta");
    EXPECT_THAT(text, HasSubstr("Infiltrationueberschuss in mm je Zone  _submodel:infiltration_model"));
    EXPECT_THAT(text, HasSubstr(first_line));
    EXPECT_THAT(text, HasSubstr("2001\t 1\t 3\t24\t0.00000\t0.00000"));
    EXPECT_THAT(console.str(), HasSubstr("  infiltration_model 1.1.2001 24. h (time of meteo data)\n          soil_model 1.1.2001"));
}

// Over steps of heavy rain the soil model's sums count the excess as input
// and as runoff: input - runoff - change of storage = 0 per subbasin.
TEST_F(Infiltration, WaterBalance) {
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    const std::vector<double> start = model->subbasin_storage();
    double** rain = find("precipitation");
    double** w = find("RelCellArea");
    std::vector<double> input(3, 0);
    for (int step = 1; step <= 12; ++step) {
        double sum[3] = {0, 0, 0}, weight[3] = {0, 0, 0};
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                rain[r][c] = step % 3 == 0 ? 30.0 : 300.0 + 40 * r + 20 * c;
                const int j = c <= 2 ? 1 : 2;
                sum[j] += w[r][c] * rain[r][c];
                weight[j] += w[r][c];
            }
        for (int j = 1; j <= 2; ++j) input[static_cast<std::size_t>(j)] += sum[j] / weight[j];
        model->ComputeStep(24, step, 1, 2001);
    }
    const std::vector<double> end = model->subbasin_storage();
    for (int j = 1; j <= 2; ++j) {
        SCOPED_TRACE(j);
        const soil_balance& b = model->balance[static_cast<std::size_t>(j)];
        EXPECT_NEAR(b.input, input[static_cast<std::size_t>(j)], 1e-9 * input[static_cast<std::size_t>(j)]);
        const double change = end[static_cast<std::size_t>(j)] - start[static_cast<std::size_t>(j)];
        EXPECT_LE(std::abs(b.input - b.runoff - change), 1e-9 * b.input);
    }
}

// Glacier cells neither saturate nor give excess; switch 2 keeps the grids
// at 0 and writes no statistic lines.
TEST_F(Infiltration, GlacierCellsAndSwitchTwo) {
    make("ice_firn", [](int r, int c) { return r == 1 && c == 1 ? 0.5 : -9999.0; });
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    double** rain = find("precipitation");
    rain[1][1] = rain[1][2] = 400;
    model->ComputeStep(24, 1, 1, 2001);
    EXPECT_EQ(grid_of("infiltration_excess")[1][1], 0);
    EXPECT_EQ(grid_of("infiltration_saturation")[1][1], 0);
    EXPECT_EQ(find("fillable_porosity")[1][1], 0.2);
    EXPECT_GT(grid_of("infiltration_excess")[1][2], 0);
    model.reset();

    reset_grids();
    SetUp();
    infiltration_section.replace(0, 1, "2");
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    rain = find("precipitation");
    rain[1][1] = 400;
    model->ComputeStep(24, 1, 1, 2001);
    EXPECT_EQ(grid_of("infiltration_excess")[1][1], 0);
    EXPECT_EQ(grid_of("infiltration_saturation")[1][1], 0);
    EXPECT_EQ(find("fillable_porosity")[1][1], 0.2);
    model->WriteStatistics();
    const std::string text = test::read_file(dir / "infex.sta");
    EXPECT_THAT(text, HasSubstr("tot_average\n"));
    EXPECT_THAT(text, Not(HasSubstr("2001\t")));
    model->release();
    EXPECT_EQ(pool.find_grid("infiltration_excess", false), 0);
    EXPECT_EQ(pool.find_grid("infiltration_saturation", false), 0);
}

// The cell loop and the subbasins' balance sums give the same bytes with
// one, two and four threads.
TEST_F(Infiltration, ThreadsGiveTheSameBytes) {
#ifdef _OPENMP
    ncols = 150;
    nrows = 100;
    std::string statistic;  // the statistic file of the last run
    auto run = [&](int threads) {
        omp_set_num_threads(threads);
        reset_grids();
        SetUp();
        double** zones = find("zonegrid_soilmodel");
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) zones[r][c] = 1 + (c / 4 + r / 9) % 12;
        codes = "1 12";
        finish();
        std::unique_ptr<infiltrationsmodellklasse> m;
        EXPECT_EQ(build(m), 0);
        double** rain = find("precipitation");
        std::vector<double> out;
        for (int step = 1; step <= 4; ++step) {
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c) rain[r][c] = 60.0 * ((r * c + step) % 13);
            m->ComputeStep(24, step, 1, 2001);
            for (double** g : {m->excess.rows(), m->marker.rows(), find("fillable_porosity"), rain})
                for (int r = 1; r <= nrows; ++r) out.insert(out.end(), g[r] + 1, g[r] + ncols + 1);
            for (const soil_balance& b : m->balance) out.push_back(b.infiltration_excess);
        }
        m->WriteStatistics();
        statistic = test::read_file(dir / "infex.sta");
        return out;
    };
    const std::vector<double> one = run(1);
    const std::string one_statistic = statistic;
    for (int threads : {2, 4}) {
        const std::vector<double> more = run(threads);
        ASSERT_EQ(one.size(), more.size());
        EXPECT_EQ(std::memcmp(one.data(), more.data(), one.size() * sizeof(double)), 0) << threads;
        EXPECT_EQ(statistic, one_statistic) << threads;
    }
#else
    GTEST_SKIP() << "built without OpenMP";
#endif
}

}  // namespace
}  // namespace vandra
