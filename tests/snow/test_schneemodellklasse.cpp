#include "snow/schneemodellklasse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/result_grids.h"
#include "core/storage_file_writer.h"
#include "core/storage_section_reader.h"
#include "snow/snow_storage_section.h"
#include "tests/support/thrown_code.h"
#include "tests/vertical/module_grids_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// The section's lines; tests replace one by its key.
std::map<std::string, std::string> default_lines(int method, int step) {
    return {
        {"head", "1 flow control\n" + std::to_string(step) + " time interval"},
        {"method", std::to_string(method) + " method"},
        {"values", "1 transzone\n0 T0R\n0 T0\n0.1 CWH\n0.5 CRFR\n3 C0\n2 C1\n0.5 C2\n0.01 z0\n1 RMFMIN\n3 RMFMAX\n"
                   "0.4 ALBsnow_min\n0.9 ALBsnow_max"},
        {"grids", "rain.grd\n0\nrain.sta 0\nsnow.grd\n0\nsnow.sta 0\ndays.grd\n0\ndays.sta 0\nage.grd\n0\nage.sta 0\n"
                  "albedo.sta 0\noutflow.grd\n0\noutflow.sta 2001\nmelt.grd\n0\nmelt.sta 0\nsolid.grd\n0\n"
                  "liquid.grd\n0\nstorage.sta 2001\ntotal.grd\n0"},
        {"readgrid", "0 readgrid"},
        {"extra", ""},
    };
}

const std::string extra_lines =
    "snowtemp.grd snow pack temperature\n0\nsnowtemp.sta 0\nsurftemp.grd\n0\nsurftemp.sta 0\ninput.grd\n0\n"
    "input.sta 0\nmobile.grd\n0\nmobile.sta 0\ndeposition.grd\n0\ndeposition.sta 0\n";
const std::string extra_values = "30 maxDepositionSlope\n2 maxDepositionFactor\n20 minSlideSlope\n0.3 slideMassFrac\n"
                                 "1 LWINcorr\n1 LWOUTcorr\n1.5 EnBalScaling";

std::string section_text(const std::map<std::string, std::string>& l) {
    std::string s = "[snow_model]\n";
    for (const char* k : {"head", "method", "values", "grids", "readgrid"}) s += l.at(k) + "\n";
    if (!l.at("extra").empty()) s += l.at("extra") + "\n";
    return s;
}

class SnowModel : public test::module_grids_test {
protected:
    std::unique_ptr<schneemodellklasse> module;
    std::string more_sections;

    void SetUp() override { make_inputs(3, 4); }
    void make_inputs(int rows, int cols) {
        make_area(rows, cols, "snow_model");
        setup.default_output_directory = dir.path().string() + "/";
        setup.initial_state_directory = dir.path().string() + "/";
        add_grid("[elevation_model]", 400.0);
        add_grid("precipitation", 0.0);
        add_grid("temperature", -5.0);
        add_grid("temperature_night", -5.0);
        add_grid("wind_speed", 2.0);
        add_grid("albedo", 0.2);
        add_grid("landuse1", 1.0);
        add_grid("snow_evaporation", 0.0);
        add_grid("deposition_index", 0.0);  // methods 10 and 13
        g("zonegrid_soilmodel").at(1, 1) = -9999.0;  // outside the model area
    }
    int build(const std::map<std::string, std::string>& lines) {
        if (module) module->release();
        module.reset();
        write_control(section_text(lines) + more_sections);
        int error = 0;
        module = std::make_unique<schneemodellklasse>(error, *log, setup);
        if (error == 0) module->SetPrecipitationSource(false);
        return error;
    }
    // The weather of the energy balance, from the evapotranspiration and the interpolation.
    void add_energy_grids() {
        add_grid("cloudiness", 0.5);
        add_grid("air_humidity", 0.7);
        add_grid("AspectCorrectedGlobalRadiation", 3000.0);
    }
    // Slope and shares of the slides: steep in the west, every cell sends to the east.
    void add_slide_grids() {
        add_grid("slope_angle", 5.0);
        for (int i = 1; i <= nrows; ++i)
            for (int j = 1; j <= ncols / 2; ++j) g("slope_angle").at(i, j) = 40;
        add_grid("slidefraction1", 0.0);
        add_grid("slidefraction2", 0.0);
        add_grid("slidefraction3", 1.0);
        add_grid("slidefraction4", 0.0);
    }
    void weather(double p, double t) {
        for (int i = 1; i <= nrows; ++i) {
            for (int j = 1; j <= ncols; ++j) {
                g("precipitation").at(i, j) = p;
                g("temperature").at(i, j) = t;
                g("temperature_night").at(i, j) = t - 4;
            }
        }
    }
    void fill(const std::string& name, double v) {
        for (int i = 1; i <= nrows; ++i)
            for (int j = 1; j <= ncols; ++j) g(name).at(i, j) = v;
    }
    double cell(const std::string& name, int i = 2, int j = 2) { return pool_grid(name)[i][j]; }
};

TEST_F(SnowModel, WithoutItsSectionItIsOff) {
    write_control("[evapotranspiration]\n1\n1440\n");
    int error = 0;
    schneemodellklasse off(error, *log, setup);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(off.get_module_switch(), 0);
    EXPECT_EQ(off.GetSolidSnowStorage(), nullptr);
    EXPECT_EQ(off.GetSnowMethod(), 0);
    off.ComputeStep(24, 1, 1, 2001);
    EXPECT_EQ(off.day(), 1);
}

TEST_F(SnowModel, ReadsTheSectionAndOffersItsGrids) {
    ASSERT_EQ(build(default_lines(3, 1440)), 0) << console.str();
    EXPECT_EQ(module->GetSnowMethod(), 3);
    EXPECT_DOUBLE_EQ(module->melt.CWH, 0.1);
    EXPECT_DOUBLE_EQ(module->albedo_values.fresh_snow, 0.9);
    EXPECT_EQ(module->GetSolidSnowStorage(), pool_grid("snowstorage_solid"));
    for (const char* name : {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow", "snow_age",
                             "snow_fraction", "rain_fraction", "snowcover_outflow", "melt_from_snowcover"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(pool_grid(name), nullptr);
        EXPECT_EQ(cell(name, 1, 1), -9999.0);
        EXPECT_EQ(cell(name), 0.0);
    }
    // Consecutive entries in the order of the grid table.
    EXPECT_EQ(pool.find_grid("snowstorage_liquid", true), pool.find_grid("snowstorage_solid", true) + 1);
    EXPECT_EQ(pool.find_grid("melt_from_snowcover", true), pool.find_grid("snowstorage_solid", true) + 8);
    std::stringstream text;
    text << std::ifstream(dir / "outflow.sta").rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("snow_melt_(effective_outflow_from_snow_cover)___"));
}

TEST_F(SnowModel, SectionChecks) {
    struct {
        const char* label;
        int method;
        const char* key;
        std::string line;
        int code;
        const char* message;
    } const cases[] = {
        {"a missing value", 1, "readgrid", "", 17, "readgrid forr storage grids for "},
        {"extra lines missing", 10, "extra", "x", 404, "cannot read additional parameters for snow model methods 5"},
        {"deposition slope 0", 10, "extra", extra_lines + "0\n2\n20\n0.3\n1\n1\n1", 405, "maxDepositionSlope"},
        {"deposition slope 95", 10, "extra", extra_lines + "95\n2\n20\n0.3\n1\n1\n1", 405, "Here: 95"},
        {"deposition factor 0", 13, "extra", extra_lines + "30\n0\n20\n0.3\n1\n1\n1", 406, "maxDepositionFactor"},
        {"slide slope -1", 10, "extra", extra_lines + "30\n2\n-1\n0.3\n1\n1\n1", 407, "minSlideSlope"},
        {"slide fraction 0", 10, "extra", extra_lines + "30\n2\n0\n0\n1\n1\n1", 408, "slideMassFrac"},
        {"outgoing long-wave 3.5", 10, "extra", extra_lines + "30\n2\n0\n0.3\n1\n3.5\n1", 408,
         "outgoing long wave radiation correction factor LWOUTcorr"},
        {"energy balance without its weather", 5, "extra", extra_lines + extra_values, 33, "cloudiness"},
        {"slides without their shares", 8, "extra", extra_lines + extra_values, 33, "slidefraction1 not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        console.str("");
        std::map<std::string, std::string> lines = default_lines(c.method, 1440);
        lines[c.key] = c.line;
        EXPECT_EQ(build(lines), c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
    }
}

TEST_F(SnowModel, AcceptedSettings) {
    // A slide slope of 0 and a missing EnBalScaling (with its warning) pass for a deposition method.
    std::map<std::string, std::string> lines = default_lines(10, 1440);
    lines["extra"] = extra_lines + "30\n2\n0\n0.3\n1\n1";
    ASSERT_EQ(build(lines), 0) << console.str();
    EXPECT_THAT(console.str(), HasSubstr("for snow melt methods with energy baöance that will be used"));
    EXPECT_EQ(module->EnBalScaling, 1.0);
    // T0R below T0: the ERROR, and T0R becomes T0.
    lines = default_lines(15, 1440);
    lines["extra"] = extra_lines + extra_values;
    lines["values"] = "1\n-1\n0\n0.1\n0.5\n3\n2\n0.5\n0.01\n1\n3\n0.4\n0.9";
    console.str("");
    ASSERT_EQ(build(lines), 0) << console.str();
    EXPECT_THAT(console.str(), HasSubstr("T0R was set to T0!"));
    EXPECT_EQ(module->melt.T0R, 0);
    // Method 15 stores snow and never melts it.
    weather(10, 5);
    module->ComputeStep(24, 1, 1, 2001);
    EXPECT_EQ(cell("snowcover_outflow"), 10);  // the rain on no snow passes
    weather(10, -5);
    module->ComputeStep(24, 2, 1, 2001);
    weather(0, 15);
    module->ComputeStep(24, 3, 1, 2001);
    EXPECT_EQ(cell("snowstorage_solid"), 10);
    EXPECT_EQ(cell("snowcover_outflow"), 0);
}

// The pack and surface temperatures take the entries after the snow age,
// start as nodata and get values (K) where snow lies.
TEST_F(SnowModel, EnergyBalanceTemperatureGrids) {
    add_energy_grids();
    std::map<std::string, std::string> lines = default_lines(5, 1440);
    std::string extra = extra_lines;
    extra.replace(extra.find("snowtemp.sta 0"), 14, "snowtemp.sta 2001");
    lines["extra"] = extra + extra_values;
    ASSERT_EQ(build(lines), 0) << console.str();
    const int age = pool.find_grid("snow_age", true);
    EXPECT_EQ(pool.find_grid("snowtemp", true), age + 1);
    EXPECT_EQ(pool.find_grid("surftemp", true), age + 2);
    EXPECT_EQ(pool.find_grid("snow_fraction", true), age + 3);
    EXPECT_EQ(cell("snowtemp"), -9999.0);
    weather(10, -5);
    module->ComputeStep(24, 1, 1, 2001);
    EXPECT_GT(cell("snowtemp"), 250);
    EXPECT_LE(cell("snowtemp"), 273.16);
    EXPECT_LE(cell("surftemp"), 273.16);
    EXPECT_EQ(cell("snowtemp", 1, 1), -9999.0);
    module->WriteStatistics();
    std::stringstream text;
    text << std::ifstream(dir / "snowtemp.sta").rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("snowtemp____"));
}

// Snow slides from the steep west to the flat east within the zone: the
// zone's balance still closes, the slide grids follow the snow age's
// temperatures, and the largest deposition is made where the pool has none.
TEST_F(SnowModel, SlidesMoveSnowWithinTheZone) {
    add_energy_grids();
    add_slide_grids();
    std::map<std::string, std::string> lines = default_lines(6, 1440);
    std::string extra = extra_lines;
    extra.replace(extra.find("input.sta 0"), 11, "input.sta 2001");
    lines["extra"] = extra + extra_values;
    ASSERT_EQ(build(lines), 0) << console.str();
    const int temperature = pool.find_grid("surftemp", true);
    EXPECT_EQ(pool.find_grid("max_deposition", true), temperature + 1);
    EXPECT_EQ(pool.find_grid("elev_order_row", true), temperature + 2);
    EXPECT_EQ(pool.find_grid("deposition", true), temperature + 6);
    EXPECT_EQ(pool.find_grid("snow_fraction", true), temperature + 7);
    EXPECT_EQ(cell("max_deposition", 2, 1), 0);  // steeper than maxDepositionSlope
    EXPECT_DOUBLE_EQ(cell("max_deposition", 2, 4), 2 * (1 - 5.0 / 30));
    EXPECT_EQ(cell("elev_order_row", 1, 1), -9999.0);
    // One elevation everywhere: the k-th cell in row order holds the k-th from the last.
    std::vector<std::pair<int, int>> area;
    for (int i = 1; i <= nrows; ++i)
        for (int j = 1; j <= ncols; ++j)
            if (i != 1 || j != 1) area.emplace_back(i, j);
    for (std::size_t k = 0; k < area.size(); ++k) {
        const std::pair<int, int> highest = area[area.size() - 1 - k];
        EXPECT_EQ(cell("elev_order_row", area[k].first, area[k].second), highest.first) << k;
        EXPECT_EQ(cell("elev_order_col", area[k].first, area[k].second), highest.second) << k;
    }
    const std::vector<double> start = module->zone_storage();
    weather(20, -6);
    module->ComputeStep(24, 1, 1, 2001);
    weather(0, -6);
    module->ComputeStep(24, 2, 1, 2001);
    // The steep west has lost snow to the flat east.
    EXPECT_GT(cell("input_mass", 2, 1), 0);
    EXPECT_GT(cell("snow_storage_total", 2, 4), cell("snow_storage_total", 2, 1) + 10);
    EXPECT_DOUBLE_EQ(cell("snow_storage_total", 2, 4),
                     cell("snowstorage_solid", 2, 4) + cell("snowstorage_liquid", 2, 4));
    const snow_balance& b = module->balance[1];
    const double change = module->zone_storage()[1] - start[1];
    EXPECT_NEAR(b.input - b.outflow - b.evaporation - change, 0, 1e-9 * b.input);
    module->WriteStatistics();
    std::stringstream text;
    text << std::ifstream(dir / "input.sta").rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("input_mass____"));
}

// "[ice_firn]": the lines of the static methods, then those of the dynamic ones.
std::map<std::string, std::string> glacier_lines(int method) {
    return {
        {"method", std::to_string(method) + " Glacier-Method"},
        {"factors", "4 DDFice\n3 DDFfirn\n2 DDFsnow\n1 MF\n0.01 Aice_min\n0.03 Aice_max\n0.005 Asnow_min\n"
                    "0.015 Asnow_max"},
        {"storages", "1 kice_els\n2 kfirn_els\n0 ksnow_els\n0 Qice0\n0 Qfirn0\n0 Qsnow0"},
        {"files", "firn.grd\n0\nqfirn.sta 2001\nice.grd\n0\nqice.sta 2001\nqglac.txt 2001"},
        {"dynamic", "qsog.sta 2001\n0 read grids\n2 100 0.5\n30 9\n28.5 1.36 3 1\nfirn.stk\n0\nfirnwe.sta 2001\n"
                    "gmb.grd\n0\ngmbold.grd\n0\ngmb1.sta 2001\ngmb2.sta 2001\n1 debris scaling\nwithout.sta 2001\n"
                    "s.grd\n0\nl.grd\n0\nt.grd\n0\nm.grd\n0\nst.grd\n0\nsn.grd\n0\ne.grd\n0"},
        {"optional", "1000 0.25"},
    };
}

std::string glacier_section(const std::map<std::string, std::string>& l) {
    std::string s = "[ice_firn]\n";
    for (const char* k : {"method", "factors", "storages", "files"}) s += l.at(k) + "\n";
    const int method = std::stoi(l.at("method"));
    if (method > 10) s += l.at("dynamic") + "\n" + l.at("optional") + "\n";
    return s;
}

class GlacierModel : public SnowModel {
protected:
    // Subbasin 1 and, in the last column, subbasin 2; one glacier cell in each.
    void SetUp() override {
        SnowModel::SetUp();
        for (int i = 1; i <= nrows; ++i) g("zonegrid_soilmodel").at(i, 4) = 2;
        add_grid("global_radiation", 100.0);
    }
    void static_grid() {
        add_grid("ice_firn", -9999.0);
        g("ice_firn").at(2, 2) = 1;  // ice
        g("ice_firn").at(2, 4) = 2;  // firn
    }
    void dynamic_grids() {
        add_grid("GlacierizedCells", 0.0);
        add_grid("GlacierCodes", -9999.0);
        g("GlacierizedCells").at(2, 2) = 1;
        g("GlacierizedCells").at(2, 4) = 0.5;
        g("GlacierCodes").at(2, 2) = 1;
        g("GlacierCodes").at(2, 4) = 2;
    }
    int build_glacier(int snow_method, const std::map<std::string, std::string>& glacier) {
        more_sections = glacier_section(glacier);
        std::map<std::string, std::string> lines = default_lines(snow_method, 1440);
        if (snow_method > 4) lines["extra"] = extra_lines + extra_values;
        const int error = build(lines);
        if (error == 0) {
            runoff = test::test_grid(1, 3, -1.0);
            module->SetGlacierRunoffTarget(runoff.rows());
        }
        return error;
    }
    test::test_grid runoff{1, 3, -1.0};  // row 0 of the soil model's glacier-runoff array
};

TEST_F(GlacierModel, SectionChecks) {
    struct {
        const char* label;
        int method;
        const char* key;
        std::string line;
        int code;
        const char* message;
    } const cases[] = {
        {"method 3", 3, "method", "3", 80, "Method for glacier melt must be 1(resp 11"},
        {"a negative storage constant", 1, "storages", "1\n-2\n0\n0\n0\n0", 80, "kfirn_els of the glacier storages"},
        {"a missing value", 1, "files", "firn.grd\n0\nqfirn.sta 2001\nice.grd", 17, "write code for ice grid for "},
        {"firn line unreadable", 11, "dynamic", "qsog.sta 0\n0\n2 100 x\n30 9", 80,
         "Could not read the three parameters firn_levels (int),\nfirn_base"},
        {"no elevation band", 12, "dynamic",
         "qsog.sta 0\n0\n2 100 0.5\n30 9\n28.5 1.36 0 1\nfirn.stk\n0\nfirnwe.sta 0\ngmb.grd\n0\ngmbold.grd\n0\n"
         "gmb1.sta 0\ngmb2.sta 0\n1\nwithout.sta 0\ns\n0\nl\n0\nt\n0\nm\n0\nst\n0\nsn\n0\ne\n0",
         80, "numElevBands of the glaciers must be at least 1. Here: 0"},
        {"no volume-area exponent", 11, "dynamic",
         "qsog.sta 0\n0\n2 100 0.5\n30 9\n28.5 0 3 1\nfirn.stk\n0\nfirnwe.sta 0\ngmb.grd\n0\ngmbold.grd\n0\n"
         "gmb1.sta 0\ngmb2.sta 0\n1\nwithout.sta 0\ns\n0\nl\n0\nt\n0\nm\n0\nst\n0\nsn\n0\ne\n0",
         80, "VAscaling and VAexponent of the glaciers must be above 0"},
        {"a negative weight of the lowest band", 11, "dynamic",
         "qsog.sta 0\n0\n2 100 0.5\n30 9\n28.5 1.36 3 -1\nfirn.stk\n0\nfirnwe.sta 0\ngmb.grd\n0\ngmbold.grd\n0\n"
         "gmb1.sta 0\ngmb2.sta 0\n1\nwithout.sta 0\ns\n0\nl\n0\nt\n0\nm\n0\nst\n0\nsn\n0\ne\n0",
         80, "extraWeightFactorBand0 must not be negative"},
        {"a new glacier larger than its cell", 11, "optional", "1000 1.5", 80, "relSizeNewGlacier must lie in (0, 1]"},
        {"a negative snow threshold of new glaciers", 11, "optional", "-5 0.25", 80,
         "maxSnowPackToCreateGlacier must not be negative"},
    };
    static_grid();
    dynamic_grids();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        console.str("");
        std::map<std::string, std::string> lines = glacier_lines(c.method);
        lines[c.key] = c.line;
        EXPECT_EQ(build_glacier(1, lines), c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
    }
    // k = 0 passes the inflow on; without the optional line the defaults stay, with the warning.
    std::map<std::string, std::string> lines = glacier_lines(11);
    lines["storages"] = "0\n0\n0\n0\n0\n0";
    lines["optional"] = "";
    console.str("");
    ASSERT_EQ(build_glacier(1, lines), 0) << console.str();
    EXPECT_THAT(console.str(), HasSubstr("the amount > 1000 will be used to create a glacier"));
    EXPECT_EQ(module->relSizeNewGlacier, 0.25);
    EXPECT_EQ(module->maxSnowPackToCreateGlacier, 1000);
    // Without a grid of codes the dynamic methods cannot run.
    make_inputs(3, 4);
    add_grid("GlacierizedCells", 0.0);
    EXPECT_EQ(build_glacier(1, glacier_lines(13)), 33);
}

// The grids of glacier codes: a glacierized cell needs a code, the code 0 is
// none of the codes the glaciers use, and some cell must be a glacier.
TEST_F(GlacierModel, GlacierCodeChecks) {
    struct {
        const char* label;
        int row, col;
        double fraction, code;
        const char* message;
    } const cases[] = {
        {"a glacier cell without a code", 3, 3, 0.5, -9999, "having no valid value in \nGlacierCodes (must be an integer ID"},
        {"the code 0", 3, 3, 0.5, 0, "holds the code 0 at row 3 and col 3"},
        {"no glacierized cell", 3, 3, 0, 4, "There are no glacierized cells in GlacierizedCells-grid"},
        // The only code lies outside the subbasins.
        {"no code in the subbasins", 1, 1, 1, 4, "GlacierCodes grid (GlacierCodes.asc)contains nodata values only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        make_inputs(3, 4);
        add_grid("GlacierizedCells", 0.0).at(c.row, c.col) = c.fraction;
        add_grid("GlacierCodes", -9999.0).at(c.row, c.col) = c.code;
        pool[pool.find_grid("GlacierCodes", true)].file_name = "GlacierCodes.asc";
        console.str("");
        EXPECT_EQ(build_glacier(1, glacier_lines(11)), 80);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
    }
}

// Ice and firn of the static methods melt once the snow on them is gone; the
// snow melt of the step is taken off the potential.
TEST_F(GlacierModel, StaticMelt) {
    static_grid();
    add_grid("debris_on_glaciers", -9999.0);
    struct {
        const char* label;
        int method;
        double snow, debris;
        double ice, firn;  // at (2, 2) and (2, 4)
    } const cases[] = {
        {"temperature index", 1, 0, -9999, 5 * 4, 5 * 3},
        {"half the melt under debris, none on firn", 1, 0, 0.5, 5 * 4 * 0.5, 5 * 3},
        {"2 mm of snow melt first", 1, 2, -9999, 5 * 4 - 2, 5 * 3 - 2},
        {"20 mm of snow are not gone", 1, 20, -9999, 0, 0},
        {"radiation enhanced", 2, 0, -9999, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g("debris_on_glaciers").at(2, 2) = c.debris;
        ASSERT_EQ(build_glacier(1, glacier_lines(c.method)), 0) << console.str();
        pool_grid("snowstorage_solid")[2][2] = c.snow;
        pool_grid("snowstorage_solid")[2][4] = c.snow;
        weather(0, 5);
        module->ComputeStep(24, 20, 6, 2001);
        double ice = c.ice, firn = c.firn;
        if (c.method == 2) {
            ice = 5 * (1 + 100 * module->IceRadiationFactor(20, 6));
            firn = 5 * (100 * module->SnowRadiationFactor(20, 6) + 1);
        }
        EXPECT_DOUBLE_EQ(cell("melt_from_ice"), ice);
        EXPECT_DOUBLE_EQ(cell("melt_from_firn", 2, 4), firn);
        EXPECT_EQ(cell("melt_from_firn"), 0);
        EXPECT_EQ(cell("melt_from_ice", 2, 4), 0);
        EXPECT_EQ(cell("melt_from_ice", 2, 3), 0);
        EXPECT_EQ(cell("melt_from_ice", 1, 1), -9999);
        // The cell's snow melts by DDFsnow.
        EXPECT_DOUBLE_EQ(cell("snowstorage_solid"), std::max(0.0, c.snow - 10));
    }
    EXPECT_GT(module->IceRadiationFactor(20, 6), module->IceRadiationFactor(20, 12));
}

// The melt of a subbasin fills its storages as melt per glacierized area; the
// soil model's array gets q·(Qice + Qfirn + Qsnow), and the statistics their files.
TEST_F(GlacierModel, StoragesHandTheRunoffOn) {
    static_grid();
    ASSERT_EQ(build_glacier(1, glacier_lines(1)), 0) << console.str();
    weather(0, 5);
    module->ComputeStep(24, 20, 6, 2001);
    // Subbasin 1: 8 cells, the ice cell melts 20 mm; subbasin 2: 3 cells, the firn cell 15 mm.
    const double e_firn = std::exp(-0.5);
    EXPECT_DOUBLE_EQ(module->glacier_storages[1].ice, (1 - std::exp(-1.0)) * 20);
    EXPECT_DOUBLE_EQ(runoff.rows()[0][1], (1 - std::exp(-1.0)) * 20 / 8);
    EXPECT_DOUBLE_EQ(module->glacier_storages[2].firn, (1 - e_firn) * 15);
    EXPECT_DOUBLE_EQ(runoff.rows()[0][2], (1 - e_firn) * 15 / 3);
    // A cold step: nothing melts, the storages recede.
    weather(0, -5);
    module->ComputeStep(24, 21, 6, 2001);
    EXPECT_DOUBLE_EQ(module->glacier_storages[2].firn, (1 - e_firn) * 15 * e_firn);
    EXPECT_DOUBLE_EQ(module->glacier_balances[2].firn_melt, 5);
    EXPECT_DOUBLE_EQ(module->glacier_balances[2].runoff, (1 - e_firn) * 5 * (1 + e_firn));
    module->WriteStatistics();
    for (const char* name : {"qfirn.sta", "qice.sta", "qglac.txt", "qglac_qsgl_.txt"}) {
        SCOPED_TRACE(name);
        std::stringstream text;
        text << std::ifstream(dir / name).rdbuf();
        EXPECT_THAT(text.str(), HasSubstr("2001\t 6\t21\t24"));
    }
    std::stringstream total;
    total << std::ifstream(dir / "qglac.txt").rdbuf();
    EXPECT_THAT(total.str(), HasSubstr("glacier_melt_total(firn+ice)__"));
}

// The dynamic glaciers: firn in layers from the elevation, snow on both parts
// of a cell, the glacier melting once its snow is gone, the mass balance.
TEST_F(GlacierModel, DynamicMelt) {
    dynamic_grids();
    ASSERT_EQ(build_glacier(1, glacier_lines(11)), 0) << console.str();
    const int stack = pool.find_grid("firn_WE_stack", true);
    ASSERT_NE(stack, 0);
    EXPECT_EQ(pool.find_grid("melt_from_ice", true), pool.find_grid("melt_from_firn", true) + 1);
    EXPECT_EQ(stack, pool.find_grid("melt_from_ice", true) + 1);
    matrix_3d& firn = *pool[stack].aux_data;
    // Two layers of 0.5 (400 - 100) mm each.
    EXPECT_EQ(firn[1][2][2], 150);
    EXPECT_EQ(firn[0][2][2], 300);
    EXPECT_EQ(firn[1][2][3], -9999);
    weather(10, -5);
    module->ComputeStep(24, 10, 6, 2001);
    EXPECT_EQ(cell("SolidSnowStorage_onGlacier"), 10);
    EXPECT_EQ(cell("snowstorage_solid"), 10);
    // 10 mm of snow melt from the glacier part; the firn gives the rest of 5·3.
    weather(0, 5);
    module->ComputeStep(24, 11, 6, 2001);
    EXPECT_EQ(cell("SolidSnowStorage_onGlacier"), 0);
    EXPECT_DOUBLE_EQ(cell("SnowMelt_onGlacier"), 10);
    EXPECT_DOUBLE_EQ(cell("melt_from_firn"), 5);
    EXPECT_DOUBLE_EQ(firn[1][2][2], 145);
    EXPECT_DOUBLE_EQ(firn[0][2][2], 295);
    EXPECT_DOUBLE_EQ(cell("GlacierMassBalance"), 10 - 10 - 5);
    // Firn melt beyond the layers: they become 0 and the ice gives the rest.
    firn[1][2][4] = 4;
    firn[2][2][4] = -9999;
    module->ComputeStep(24, 12, 6, 2001);
    EXPECT_DOUBLE_EQ(cell("melt_from_firn", 2, 4), 4);
    EXPECT_DOUBLE_EQ(cell("melt_from_ice", 2, 4), 15 - 4);
    EXPECT_EQ(firn[0][2][4], 0);
    // The next step melts ice at DDFice.
    module->ComputeStep(24, 13, 6, 2001);
    EXPECT_DOUBLE_EQ(cell("melt_from_ice", 2, 4), 20);
    EXPECT_EQ(cell("GlacierizedCellsOld", 2, 4), 0.5);
}

// The days of 2001 as (day, month).
std::vector<std::pair<int, int>> days_of_2001() {
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<std::pair<int, int>> days;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= lengths[m - 1]; ++d) days.emplace_back(d, m);
    return days;
}

// A year of daily steps for each method, through the close of the glacier
// year on 30 September: per subbasin what melted from the ice, the firn and
// the snow on the glacier entered the storages, and what they hold is what
// came in less the runoff handed on.  With the dynamic glaciers the snow on
// the glacier parts and the firn change by what fell on them less what
// evaporated and melted, and by what the close of the year moved; the ice (and
// the firn of the static glaciers) is an unbounded store: its melt is water
// the glaciers give.
TEST_F(GlacierModel, WaterBalanceOverAYear) {
    static_grid();
    dynamic_grids();
    g("GlacierizedCells").at(3, 2) = 0.3;
    g("GlacierCodes").at(3, 2) = 1;
    for (int i = 1; i <= nrows; ++i)
        for (int j = 1; j <= ncols; ++j) g("[elevation_model]").at(i, j) = 120 + 5 * i + j;
    for (int method : {1, 2, 11, 12, 13}) {
        SCOPED_TRACE(method);
        std::map<std::string, std::string> lines = glacier_lines(method);
        lines["storages"] = "3 kice\n0 kfirn\n5.5 ksnow\n0 Qice0\n0 Qfirn0\n0 Qsnow0";
        ASSERT_EQ(build_glacier(method == 13 ? 2 : 1, lines), 0) << console.str();
        const bool dynamic = method > 10;
        const std::vector<double> stock_start = module->glacier_stock();
        int d = 0;
        for (const auto& [day, month] : days_of_2001()) {
            const double t = -4 + 12 * std::sin((d - 100) * 0.0172) + 3 * std::sin(d * 1.3);
            const double p = d % 4 == 0 ? 14.0 : (d % 7 == 1 ? 3.5 : 0.0);
            weather(p, t);
            module->ComputeStep(24, day, month, 2001);
            ++d;
        }
        const std::vector<double> volume = module->glacier_storage_volume();
        const std::vector<double> stock_end = module->glacier_stock();
        for (std::size_t k = 1; k < 3; ++k) {
            SCOPED_TRACE(k);
            const glacier_balance& b = module->glacier_balances[k];
            EXPECT_GT(b.ice_melt + b.firn_melt, 1);
            EXPECT_GT(b.runoff, 1);
            EXPECT_NEAR(b.ice_melt + b.firn_melt + b.snow_melt - b.runoff - volume[k], 0, 1e-9 * b.runoff);
            const double change = stock_end[k] - stock_start[k] + volume[k];
            const double unbounded = b.ice_melt + (dynamic ? 0.0 : b.firn_melt);
            EXPECT_NEAR(change - (b.input - b.evaporation + unbounded - b.runoff + b.annual), 0,
                        1e-9 * (b.input + b.runoff + std::abs(b.annual)));
            if (dynamic) {
                EXPECT_GT(b.snow_melt, 1);
                EXPECT_GT(b.input, 100);
                EXPECT_NE(b.annual, 0);
            } else {
                EXPECT_EQ(b.snow_melt + b.input + b.annual, 0);
            }
        }
    }
}

// The close of the glacier year: the snow left on a glacier part becomes the
// top firn layer (the deepest is dropped), a bare cell under deep snow
// becomes a new glacier whose melt is routed from the next step on, and the
// glacier grows or shrinks with the sign of its mass balance, its area that
// of its volume (V = c·A^γ).
TEST_F(GlacierModel, CloseOfTheGlacierYear) {
    for (double mass_balance : {2000.0, -2000.0}) {
        SCOPED_TRACE(mass_balance);
        make_inputs(5, 8);
        add_grid("GlacierizedCells", 0.0);
        add_grid("GlacierCodes", -9999.0);
        for (int i = 1; i <= nrows; ++i) {
            for (int j = 1; j <= ncols; ++j) {
                g("zonegrid_soilmodel").at(i, j) = j <= 4 ? 1 : (j <= 6 ? 2 : 3);
                g("[elevation_model]").at(i, j) = 400 + 50 * (5 - i) + j;
                if (i >= 2 && i <= 4 && j >= 2 && j <= 4) {
                    g("GlacierizedCells").at(i, j) = j == 4 || i == 4 ? 0.5 : 1.0;
                    g("GlacierCodes").at(i, j) = 1;
                }
            }
        }
        g("zonegrid_soilmodel").at(1, 1) = -9999;
        ASSERT_EQ(build_glacier(1, glacier_lines(11)), 0) << console.str();
        test::test_grid target(1, 3, 0.0);
        module->SetGlacierRunoffTarget(target.rows());
        ASSERT_EQ(module->GlacierList()->glaciers().size(), 1u);
        EXPECT_EQ(module->glaciated[3], 0);
        double fractions = 0;
        for (int i = 1; i <= nrows; ++i)
            for (int j = 1; j <= 4; ++j) fractions += std::max(0.0, g("GlacierizedCells").at(i, j));
        // Snow on the glacier part of a cell, deep snow on a bare cell of subbasin 3, the year's balance.
        weather(0, -5);
        module->ComputeStep(24, 29, 9, 2001);
        pool_grid("SolidSnowStorage_onGlacier")[3][3] = 50;
        pool_grid("TotalSnowStorage_onGlacier")[3][3] = 50;
        pool_grid("snowstorage_solid")[3][7] = 1500;
        pool_grid("snow_storage_total")[3][7] = 1500;
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) pool_grid("GlacierMassBalance")[i][j] = mass_balance;
        module->ComputeStep(24, 30, 9, 2001);
        matrix_3d& firn = *pool[pool.find_grid("firn_WE_stack", true)].aux_data;
        // Layers of 0.5 (z - 100) mm: the top one is the snow, the old top one is second.
        const double layer = 0.5 * (400 + 50 * 2 + 3 - 100);
        EXPECT_EQ(firn[1][3][3], 50);
        EXPECT_EQ(firn[2][3][3], layer);
        EXPECT_EQ(cell("SolidSnowStorage_onGlacier", 3, 3), 0);
        EXPECT_GT(module->glacier_balances[1].dropped_firn, 0);
        // The new glacier: a quarter of the cell and a code of its own; the snow above 1000 mm went onto it.
        EXPECT_GT(g("GlacierizedCells").at(3, 7), 0);
        EXPECT_EQ(g("GlacierCodes").at(3, 7), 2);
        EXPECT_EQ(cell("snowstorage_solid", 3, 7), 1000);
        EXPECT_EQ(firn[1][3][7], 1500 + 500 * 3);
        EXPECT_EQ(module->glaciated[3], 1);
        // Its firn melts on the first warm day and reaches subbasin 3's runoff.
        weather(0, 10);
        module->ComputeStep(24, 1, 10, 2001);
        EXPECT_GT(cell("melt_from_firn", 3, 7), 0);
        EXPECT_GT(target.rows()[0][3], 0);
        // The glacier grew with a gain and shrank with a loss; its area is that of its volume.
        double now = 0;
        for (int i = 1; i <= nrows; ++i)
            for (int j = 1; j <= 4; ++j) now += std::max(0.0, g("GlacierizedCells").at(i, j));
        if (mass_balance > 0) {
            EXPECT_GT(now, fractions + 0.5);
        } else {
            EXPECT_LT(now, fractions - 0.5);
        }
        const glacier_class& glacier = module->GlacierList()->glaciers()[0];
        EXPECT_NEAR(glacier.volume, 28.5 * std::pow(glacier.area, 1.36), 1e-12);
        EXPECT_NEAR(now * 0.01, glacier.area, 0.005);
    }
}

// The storages go into the storage section and come back exactly.
TEST_F(GlacierModel, StoragesContinueThroughTheStorageSection) {
    static_grid();
    std::map<std::string, std::string> lines = glacier_lines(1);
    lines["storages"] = "3.3 kice\n2 kfirn\n1 ksnow\n0.125 Qice0\n0 Qfirn0\n0 Qsnow0";
    ASSERT_EQ(build_glacier(1, lines), 0) << console.str();
    EXPECT_EQ(module->glacier_storages[2].ice, 0.125);
    {
        storage_file_writer writer(dir / "storage.txt");
        module->SetStorageWriter(&writer);
        module->ReadSnowStorage("storage.txt", 0);
        for (int d = 1; d <= 3; ++d) {
            weather(0, 2.0 + d / 3.0);
            module->ComputeStep(24, d, 7, 2001);
        }
        const std::vector<glacier_storage> kept = module->glacier_storages;
        module->release();
        module.reset();
        writer.write(*log);
        ASSERT_EQ(build_glacier(1, lines), 0) << console.str();
        module->ReadSnowStorage("storage.txt", 1);
        for (std::size_t k = 1; k < 3; ++k) {
            EXPECT_EQ(module->glacier_storages[k].ice, kept[k].ice);
            EXPECT_EQ(module->glacier_storages[k].firn, kept[k].firn);
        }
        EXPECT_GT(kept[1].ice, 0.125);
    }
}

// Eight days at once, or four and four more from the glacier state grids
// written as doubles (the firn as a stack) and the storage section: the
// glacier state at the end is the same bytes.
TEST_F(GlacierModel, WarmStartContinuesTheGlaciersExactly) {
    install_result_grid_output(pool);
    setup.write_double_grids = true;
    dynamic_grids();
    std::map<std::string, std::string> glacier = glacier_lines(11);
    glacier["dynamic"] = "qsog.sta 0\n@READ@ read grids\n2 100 0.5\n30 9\n28.5 1.36 3 1\nfirn.stk\n1\nfirnwe.sta 0\n"
                         "gmb.grd\n1\ngmbold.grd\n1\ngmb1.sta 0\ngmb2.sta 0\n1 debris scaling\nwithout.sta 0\n"
                         "s.grd\n1\nl.grd\n1\nt.grd\n1\nm.grd\n0\nst.grd\n0\nsn.grd\n0\ne.grd\n0";
    std::map<std::string, std::string> lines = default_lines(1, 1440);
    lines["grids"] = "rain.grd\n0\nrain.sta 0\nsnow.grd\n0\nsnow.sta 0\ndays.grd\n1\ndays.sta 0\nage.grd\n1\nage.sta 0\n"
                     "albedo.sta 0\noutflow.grd\n0\noutflow.sta 0\nmelt.grd\n0\nmelt.sta 0\nsolid.grd\n1\n"
                     "liquid.grd\n1\nstorage.sta 0\ntotal.grd\n1";
    auto build_run = [&](bool warm) {
        std::map<std::string, std::string> g = glacier;
        g["dynamic"].replace(g["dynamic"].find("@READ@"), 6, warm ? "1" : "0");
        more_sections = glacier_section(g);
        std::map<std::string, std::string> l = lines;
        if (warm) l["readgrid"] = "1 readgrid";
        ASSERT_EQ(build(l), 0) << console.str();
        runoff = test::test_grid(1, 3, 0.0);
        module->SetGlacierRunoffTarget(runoff.rows());
    };
    const double p[] = {10, 5, 0, 12, 0, 3, 0, 8};
    const double t[] = {-6, -2, 4.5, 1, 7, -1, 6, 3};
    auto run = [&](int from, int to) {
        for (int d = from; d < to; ++d) {
            weather(p[d] * 1.0137, t[d] + 0.1234567);
            module->ComputeStep(24, d + 1, 7, 2001);
        }
    };
    auto state = [&] {
        std::vector<double> v;
        for (const char* name : {"firn_WE_stack", "GlacierMassBalance", "SolidSnowStorage_onGlacier",
                                 "LiquidSnowStorage_onGlacier", "snowstorage_solid"})
            for (int i = 1; i <= nrows; ++i) v.insert(v.end(), pool_grid(name)[i] + 1, pool_grid(name)[i] + ncols + 1);
        const matrix_3d& firn = *pool[pool.find_grid("firn_WE_stack", true)].aux_data;
        for (int i = 1; i <= nrows; ++i) v.insert(v.end(), firn[2][i] + 1, firn[2][i] + ncols + 1);
        for (std::size_t k = 1; k < 3; ++k)
            v.insert(v.end(), {module->glacier_storages[k].ice, module->glacier_storages[k].firn,
                               module->glacier_storages[k].snow});
        return v;
    };
    build_run(false);
    run(0, 8);
    const std::vector<double> whole = state();
    EXPECT_GT(cell("melt_from_firn"), 0);
    build_run(false);
    {
        storage_file_writer writer(dir / "storage.txt");
        module->SetStorageWriter(&writer);
        module->ReadSnowStorage("storage.txt", 0);
        run(0, 4);
        module->release();
        module.reset();
        writer.write(*log);
    }
    build_run(true);
    module->ReadSnowStorage("storage.txt", 1);
    run(4, 8);
    const std::vector<double> continued = state();
    ASSERT_EQ(whole.size(), continued.size());
    EXPECT_EQ(std::memcmp(whole.data(), continued.data(), whole.size() * sizeof(double)), 0);
}

// Glaciers in a grid big enough for the parallel region, through the close of
// the glacier year: the same bytes for one thread and four.
TEST_F(GlacierModel, SameBytesForOneAndFourThreads) {
    make_inputs(150, 120);
    add_grid("global_radiation", 0.0);
    add_grid("GlacierizedCells", 0.0);
    add_grid("GlacierCodes", -9999.0);
    // The close of the year changes the glaciers: each run starts from the same ones.
    auto set_glaciers = [&] {
        for (int i = 1; i <= nrows; ++i) {
            for (int j = 1; j <= ncols; ++j) {
                g("zonegrid_soilmodel").at(i, j) = 1 + (i / 30) + 5 * (j / 40);
                g("[elevation_model]").at(i, j) = 100 + 3 * i + j;
                g("global_radiation").at(i, j) = 50 + (i + 2 * j) % 90;
                const bool glacier = (i + j) % 3 != 0;
                g("GlacierizedCells").at(i, j) = glacier ? 0.1 * ((i * 7 + j) % 11) : 0.0;
                g("GlacierCodes").at(i, j) = glacier ? 1 + (i / 30) + 5 * (j / 40) : -9999.0;
            }
        }
        g("zonegrid_soilmodel").at(1, 1) = -9999.0;
    };
    for (int method : {12, 13}) {
        SCOPED_TRACE(method);
        std::map<std::string, std::vector<double>> result[2];
        std::vector<double> runoffs[2];
        const int threads[] = {1, 4};
        const int saved = omp_get_max_threads();
        for (int run = 0; run < 2; ++run) {
            omp_set_num_threads(threads[run]);
            set_glaciers();
            ASSERT_EQ(build_glacier(2, glacier_lines(method)), 0) << console.str();
            test::test_grid target(1, 30, 0.0);
            module->SetGlacierRunoffTarget(target.rows());
            const double p[] = {10, 5, 0, 12, 0, 0};
            const double t[] = {-6, -3, 6.5, -1, 8, 9};
            for (int d = 0; d < 6; ++d) {
                for (int i = 1; i <= nrows; ++i) {
                    for (int j = 1; j <= ncols; ++j) {
                        g("precipitation").at(i, j) = p[d] * (1 + 0.01 * (i % 13));
                        g("temperature").at(i, j) = t[d] - 0.01 * j;
                        g("temperature_night").at(i, j) = t[d] - 3;
                    }
                }
                // Through the close of the glacier year on 30 September.
                module->ComputeStep(24, d < 4 ? 27 + d : d - 3, d < 4 ? 9 : 10, 2001);
                runoffs[run].insert(runoffs[run].end(), target.rows()[0], target.rows()[0] + 31);
            }
            for (const char* name : {"snowstorage_solid", "melt_from_ice", "melt_from_firn", "firn_WE_stack",
                                     "GlacierMassBalance", "SolidSnowStorage_onGlacier", "SnowMelt_onGlacier",
                                     "GlacierizedCells"}) {
                std::vector<double>& v = result[run][name];
                for (int i = 1; i <= nrows; ++i)
                    v.insert(v.end(), pool_grid(name)[i] + 1, pool_grid(name)[i] + ncols + 1);
            }
            module->release();
            module.reset();
        }
        omp_set_num_threads(saved);
        EXPECT_THAT(console.str(), HasSubstr("glaciers changed, updating glaicerlist now..."));
        EXPECT_GT(*std::max_element(runoffs[0].begin(), runoffs[0].end()), 0);
        EXPECT_EQ(std::memcmp(runoffs[0].data(), runoffs[1].data(), runoffs[0].size() * sizeof(double)), 0);
        for (const auto& [name, values] : result[0]) {
            SCOPED_TRACE(name);
            const std::vector<double>& other = result[1].at(name);
            ASSERT_EQ(values.size(), other.size());
            EXPECT_EQ(std::memcmp(values.data(), other.data(), values.size() * sizeof(double)), 0);
        }
    }
}

// A winter of daily steps: the evapotranspiration takes snow evaporation
// from the solid store between steps, as it does before the snow step.
// The energy balance (5, and 11 with wind deposition) evaporates the snow
// itself and writes what it took into "snow_evaporation".
TEST_F(SnowModel, WaterBalanceAndWindDepositionAsASource) {
    add_energy_grids();
    for (int method : {1, 2, 3, 13, 5, 11}) {
        SCOPED_TRACE(method);
        const bool deposition = method == 13 || method == 11;
        const bool energy = method == 5 || method == 11;
        std::map<std::string, std::string> lines = default_lines(method, 1440);
        if (method > 4) lines["extra"] = extra_lines + extra_values;
        fill("deposition_index", deposition ? 0.3 : 0.0);
        ASSERT_EQ(build(lines), 0) << console.str();
        const std::vector<double> start = module->zone_storage();
        const double p[] = {10, 5, 0, 12, 0, 3, 0, 8};
        const double t[] = {-6, -2, 0.5, 1, 4, -1, 6, 3};
        for (int d = 0; d < 8; ++d) {
            weather(p[d], t[d]);
            double** solid = module->GetSolidSnowStorage();
            test::test_grid before(nrows, ncols, 0.0);
            for (int i = 1; i <= nrows; ++i) {
                for (int j = 1; j <= ncols; ++j) {
                    before.at(i, j) = solid[i][j] + cell("snowstorage_liquid", i, j);
                    const double e = solid[i][j] > 0 && !energy ? std::min(solid[i][j], 0.4) : 0.0;
                    if (solid[i][j] > -9999) solid[i][j] -= e;
                    g("snow_evaporation").at(i, j) = e;
                }
            }
            module->ComputeStep(24, d + 1, 1, 2001);
            // Per cell and step: what came in (the deposit included) = outflow + evaporation + change.
            for (int i = 1; i <= nrows; ++i) {
                for (int j = 1; j <= ncols; ++j) {
                    if (i == 1 && j == 1) continue;
                    const double in = g("precipitation").at(i, j), out = cell("snowcover_outflow", i, j);
                    const double change = solid[i][j] + cell("snowstorage_liquid", i, j) - before.at(i, j);
                    EXPECT_NEAR(in - out - g("snow_evaporation").at(i, j) - change, 0, 1e-12) << i << " " << j;
                }
            }
        }
        const snow_balance& b = module->balance[1];
        const double change = module->zone_storage()[1] - start[1];
        EXPECT_GT(b.outflow, 10);
        if (energy) {
            EXPECT_NE(b.evaporation, 0);
            EXPECT_GT(cell("snowtemp"), 200);
        } else {
            EXPECT_GT(b.evaporation, 1);
        }
        EXPECT_NEAR(b.input - b.outflow - b.evaporation - change, 0, 1e-9 * b.input);
        if (deposition) {
            EXPECT_GT(b.deposited, 1);
            EXPECT_NEAR(b.input - b.deposited, 11 * 38.0, 1e-9);  // 11 cells, 38 mm fell
        } else {
            EXPECT_EQ(b.deposited, 0);
            EXPECT_NEAR(b.input, 11 * 38.0, 1e-9);
        }
    }
}

TEST_F(SnowModel, AlbedoIsThatOfTheSnowWhileItLies) {
    ASSERT_EQ(build(default_lines(1, 1440)), 0) << console.str();
    weather(20, -5);
    module->ComputeStep(24, 1, 1, 2001);
    EXPECT_DOUBLE_EQ(cell("albedo"), 0.9);  // fresh snow
    weather(0, -5);
    module->ComputeStep(24, 2, 1, 2001);
    EXPECT_DOUBLE_EQ(cell("albedo"), 0.4 + 0.5 * std::exp(-0.12));
    EXPECT_DOUBLE_EQ(cell("days_snow"), 1);
    EXPECT_DOUBLE_EQ(cell("snow_age"), 1);
}

TEST_F(SnowModel, PondedLakeCellsGetRain) {
    add_grid("lake_codes", 0.0).at(2, 2) = 3;
    add_grid("ponding_storage", 0.0).at(2, 2) = 1;
    more_sections = "[lake_model]\n1 flow control parameter\n1 initialization method\n";
    ASSERT_EQ(build(default_lines(1, 1440)), 0) << console.str();
    module->ConnectLakes("[lake_model]");
    weather(10, -5);
    module->ComputeStep(24, 1, 1, 2001);
    EXPECT_EQ(cell("rain_fraction"), 10);
    EXPECT_EQ(cell("snowcover_outflow"), 10);
    EXPECT_EQ(cell("snow_fraction", 2, 3), 10);
}

TEST_F(SnowModel, LakeGridWithoutPondGridIsRefused) {
    add_grid("lake_codes", 0.0);
    more_sections = "[lake_model]\n1 flow control parameter\n";
    ASSERT_EQ(build(default_lines(1, 1440)), 0) << console.str();
    EXPECT_EQ(test::thrown_code([&] { module->ConnectLakes("[lake_model]"); }), 28);
    EXPECT_THAT(console.str(), HasSubstr("LAKE-grid was found, but no POND-Grid"));
}

// Hourly steps through a thaw season; the land use sets its root depth only
// once a day, as the configuration's update does.
TEST_F(SnowModel, ThawDepthLimitsTheRootDepthAndLetsItComeBack) {
    add_grid("ThawCoeffPermaFrost", 0.1);
    add_grid("PermafrostThawDepth", 0.0);
    add_grid("root_depth1", 0.8);
    more_sections = "[permafrost]\n1 method\n2 Min_Snow_Age_Refreeze\n1 Max_SWE_SnowFree\nthaw.sta 2001\n1e-6\n";
    ASSERT_EQ(build(default_lines(1, 60)), 0) << console.str();
    auto day = [&](int d, double p, double t) {
        for (int h = 1; h <= 24; ++h) {
            if (h == 24) g("root_depth1").at(2, 2) = 0.8;  // the land use's daily value
            weather(p / 24, t);
            module->ComputeStep(h, d, 6, 2001);
        }
    };
    day(1, 0, 10);
    EXPECT_NEAR(cell("PermafrostThawDepth"), 0.1, 1e-9);
    EXPECT_NEAR(cell("root_depth1"), 0.1, 1e-9);
    day(2, 0, 10);
    day(3, 0, 10);
    day(4, 0, 10);
    EXPECT_NEAR(cell("PermafrostThawDepth"), 0.2, 1e-9);
    EXPECT_NEAR(cell("root_depth1"), 0.2, 1e-9);
    // Two days of snow freeze the ground again.
    day(5, 48, -10);
    day(6, 0, -10);
    EXPECT_EQ(cell("PermafrostThawDepth"), 0);
    EXPECT_EQ(cell("root_depth1"), 0);
    // Warm days melt the snow; the ground thaws again and the root depth follows
    // it down from the land use's value, hour by hour.
    for (int d = 7; d <= 20; ++d) day(d, 0, 15);
    EXPECT_EQ(cell("snow_storage_total"), 0);
    const double depth = cell("PermafrostThawDepth");
    EXPECT_GT(depth, 0.1);
    EXPECT_NEAR(cell("root_depth1"), depth, 1e-12);
    for (int h = 1; h <= 5; ++h) module->ComputeStep(h, 21, 6, 2001);
    EXPECT_GT(cell("root_depth1"), depth);
    EXPECT_NEAR(cell("root_depth1"), cell("PermafrostThawDepth"), 1e-12);
    // The thaw-depth statistic is written.
    module->WriteStatistics();
    EXPECT_TRUE(std::filesystem::exists(dir / "thaw.sta"));
}

TEST_F(SnowModel, StorageSectionByStorageMode) {
    for (int mode : {0, 1, 2, 4}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(build(default_lines(1, 1440)), 0) << console.str();
        storage_file_writer writer(dir / "storage.txt");
        module->SetStorageWriter(&writer);
        module->SetGlacierRunoffTarget(nullptr);
        module->ReadSnowStorage("storage.txt", mode);
        module->release();
        module.reset();
        EXPECT_EQ(writer.has(storage_file_writer::section::snow), mode == 0 || mode == 1);
    }
    // One subbasin: three value lines of 0.
    EXPECT_EQ(snow_storage_section_text(std::vector<glacier_storage>(2)),
              "[snow_model]\n1 (number of subasins)\n1\t0(TG code and Qice_slr value)\n"
              "1\t0(TG code and Qfirn_slr value)\n1\t0(TG code and Qsnow_slr value)\n\n");
}

TEST(SnowStorageSection, RoundTripAndDamage) {
    test::temp_dir dir;
    std::vector<glacier_storage> s(4);
    s[1] = {0.1, 1.0 / 3.0, 2e-17};
    s[3] = {5, 6, 7.25};
    const std::string text = snow_storage_section_text(s);
    auto read = [&](const std::string& t, int n) {
        std::ofstream(dir / "s.txt") << "[routing_model]\n1 2 3\n" << t;
        storage_section_reader in;
        EXPECT_TRUE(in.open(dir / "s.txt"));
        EXPECT_TRUE(in.find_header(snow_section_header));
        return read_snow_storage_section(in, n);
    };
    const snow_storage_reading ok = read(text, 3);
    ASSERT_EQ(ok.result, snow_storage_reading::ok);
    EXPECT_EQ(ok.storages[1].firn, 1.0 / 3.0);  // exactly
    EXPECT_EQ(ok.storages[1].snow, 2e-17);
    EXPECT_EQ(ok.storages[3].snow, 7.25);
    const snow_storage_reading more = read(text, 4);
    EXPECT_EQ(more.result, snow_storage_reading::mismatch);
    EXPECT_EQ(more.what, "number of subbasins");
    EXPECT_EQ(more.expected, 4);
    EXPECT_EQ(more.found, 3);
    // Cut after the fourth value line, or a value made unreadable: damaged, nothing taken.
    std::string cut = text.substr(0, text.find("2\t0(TG code and Qfirn"));
    const snow_storage_reading short_section = read(cut, 3);
    EXPECT_EQ(short_section.result, snow_storage_reading::damaged);
    EXPECT_TRUE(short_section.storages.empty());
    std::string bad = text;
    bad.replace(bad.find("\t5(TG"), 2, "\tx");
    EXPECT_EQ(read(bad, 3).result, snow_storage_reading::damaged);
    std::string code = text;
    code.replace(code.find("2\t0(TG code and Qice"), 1, "7");
    const snow_storage_reading wrong_code = read(code, 3);
    EXPECT_EQ(wrong_code.result, snow_storage_reading::mismatch);
    EXPECT_EQ(wrong_code.what, "subbasin code");
}

// Big enough for the parallel region: the grids after a few steps are the
// same bytes for one thread and for four.
TEST_F(SnowModel, SameBytesForOneAndFourThreads) {
    make_inputs(150, 120);
    add_energy_grids();
    for (int i = 1; i <= nrows; ++i) {
        for (int j = 1; j <= ncols; ++j) {
            g("deposition_index").at(i, j) = 0.001 * ((i * 7 + j * 3) % 100);
            g("AspectCorrectedGlobalRadiation").at(i, j) = 1000 + 10 * ((i + 2 * j) % 200);
        }
    }
    add_slide_grids();
    for (int method : {13, 11, 7}) {
        SCOPED_TRACE(method);
        std::map<std::string, std::vector<double>> result[2];
        const int threads[] = {1, 4};
        const int saved = omp_get_max_threads();
        for (int run = 0; run < 2; ++run) {
            omp_set_num_threads(threads[run]);
            std::map<std::string, std::string> lines = default_lines(method, 1440);
            lines["extra"] = extra_lines + extra_values;
            ASSERT_EQ(build(lines), 0) << console.str();
            const double p[] = {10, 5, 0, 12};
            const double t[] = {-6, -0.3, 2.5, 1};
            for (int d = 0; d < 4; ++d) {
                for (int i = 1; i <= nrows; ++i) {
                    for (int j = 1; j <= ncols; ++j) {
                        g("precipitation").at(i, j) = p[d] * (1 + 0.01 * (i % 13));
                        g("temperature").at(i, j) = t[d] - 0.01 * j;
                        g("temperature_night").at(i, j) = t[d] - 3;
                    }
                }
                module->ComputeStep(24, d + 1, 2, 2001);
            }
            std::vector<const char*> names = {"snowstorage_solid", "snowstorage_liquid", "snow_age",
                                              "snowcover_outflow", "albedo",             "precipitation"};
            if (method != 13) names.insert(names.end(), {"snowtemp", "surftemp", "snow_evaporation"});
            if (method == 7)
                names.insert(names.end(), {"input_mass", "mobile_mass", "deposition", "max_deposition",
                                           "elev_order_row", "elev_order_col"});
            for (const char* name : names) {
                std::vector<double>& v = result[run][name];
                for (int i = 1; i <= nrows; ++i)
                    v.insert(v.end(), pool_grid(name)[i] + 1, pool_grid(name)[i] + ncols + 1);
            }
            module->release();
            module.reset();
        }
        omp_set_num_threads(saved);
        for (const auto& [name, values] : result[0]) {
            SCOPED_TRACE(name);
            const std::vector<double>& other = result[1].at(name);
            ASSERT_EQ(values.size(), other.size());
            EXPECT_EQ(std::memcmp(values.data(), other.data(), values.size() * sizeof(double)), 0);
        }
    }
}

// Eight days at once, or four, the state grids written as doubles, and four
// more from them: the state at the end is the same bytes.
TEST_F(SnowModel, WarmStartContinuesTheRunExactly) {
    install_result_grid_output(pool);
    setup.write_double_grids = true;
    const double p[] = {10, 5, 0, 12, 0, 3, 0, 8};
    const double t[] = {-6, -2, 0.5, 1, 4, -1, 6, 3};
    auto run = [&](int from, int to) {
        for (int d = from; d < to; ++d) {
            weather(p[d] * 1.0137, t[d] + 0.1234567);
            module->ComputeStep(24, d + 1, 3, 2001);
        }
    };
    auto state = [&] {
        std::vector<double> v;
        for (const char* name : {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow",
                                 "snow_age"})
            for (int i = 1; i <= nrows; ++i) v.insert(v.end(), pool_grid(name)[i] + 1, pool_grid(name)[i] + ncols + 1);
        return v;
    };
    std::map<std::string, std::string> lines = default_lines(3, 1440);
    // Written at every step under the plain name: after the last one they hold the state.
    lines["grids"] = "rain.grd\n0\nrain.sta 0\nsnow.grd\n0\nsnow.sta 0\ndays.grd\n1\ndays.sta 0\nage.grd\n1\nage.sta 0\n"
                     "albedo.sta 0\noutflow.grd\n0\noutflow.sta 0\nmelt.grd\n0\nmelt.sta 0\nsolid.grd\n1\n"
                     "liquid.grd\n1\nstorage.sta 0\ntotal.grd\n1";
    ASSERT_EQ(build(lines), 0) << console.str();
    run(0, 8);
    const std::vector<double> whole = state();
    ASSERT_EQ(build(lines), 0) << console.str();
    run(0, 4);
    module->release();
    module.reset();
    lines["readgrid"] = "1 readgrid";
    ASSERT_EQ(build(lines), 0) << console.str();
    run(4, 8);
    const std::vector<double> continued = state();
    ASSERT_EQ(whole.size(), continued.size());
    EXPECT_EQ(std::memcmp(whole.data(), continued.data(), whole.size() * sizeof(double)), 0);
    EXPECT_GT(cell("snowstorage_solid"), 0);
}

}  // namespace
}  // namespace vandra
