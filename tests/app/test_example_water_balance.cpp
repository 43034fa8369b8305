// The water balance of the whole model on the example catchment, run in this
// process so that the modules' own double sums can be read after the run
// (the statistic files print a few digits and cannot close a balance).
//
// Over the whole period, per subbasin (mm over the subbasin):
//   precipitation + what the model makes on purpose (wind deposition, the
//   soil's reset of lake and glacier cells to saturation, the melt of the
//   unbounded ice store, the change of the covers when a glacier year closes)
//   - real evapotranspiration (from the soil and the ponds, soil, snow and
//     interception evaporation, snow evaporation on glaciers)
//   - what the model drops on purpose (interception water under a glacier)
//   - the runoff of the soil and the glaciers - change of the snow, glacier,
//     interception and soil storages = 0,
// and for the catchment (mm over it) with the routing: the same terms summed
// over the subbasins, the runoff replaced by the inflows from outside and
// the reservoirs' gains - the extern abstractions - the outflow at the
// outlet - the reservoirs' losses - the change of the channels' and
// reservoirs' storage.  Each term is a row of one table, so that a store
// joins as a row of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/modell_application.h"
#include "routing/abflussmodellklasse.h"
#include "snow/schneemodellklasse.h"
#include "tests/support/temp_dir.h"
#include "vertical/expokorrklasse.h"
#include "vertical/infiltrationsmodellklasse.h"
#include "vertical/interzeptionsmodellklasse.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

// How a term enters the balance: water in, water out, or a store whose
// change over the run counts as water out.
enum class term_kind { in, out, stored };

// One row of the balance: per subbasin 1..n in mm over the subbasin (index 0
// unused), or for the catchment only (mm over it).  `on_purpose`: water the
// model makes or drops by design, which the report names and sizes.
struct balance_term {
    std::string name;
    term_kind kind;
    bool on_purpose;
    std::vector<double> subbasin;  // empty: a term of the catchment only
    double catchment = 0;
};

double signed_value(const balance_term& t, double v) { return t.kind == term_kind::in ? v : -v; }

// The per-subbasin storages of every module that holds water, mm over the
// subbasin, at one moment.
struct storages {
    std::vector<double> snow, interception, soil;
    std::vector<double> glacier_stock, glacier_storages;  // snow and firn on the glaciers; their three storages
    double channels = 0;  // mm * km2, the reservoirs' volume included
};

// The value at k, 0 where the vector (of a module that is off) has none.
double at(const std::vector<double>& v, std::size_t k) { return k < v.size() ? v[k] : 0.0; }

storages storages_now(const ModellApplication& app) {
    storages s;
    const std::vector<double>& w = app.soil->subbasin_weight;
    s.soil = app.soil->subbasin_storage();
    const std::vector<double> snow = app.snow->zone_storage(), interception = app.interception->zone_storage();
    s.glacier_stock = app.snow->glacier_stock();
    s.glacier_storages = app.snow->glacier_storage_volume();
    s.snow.assign(w.size(), 0.0);
    s.interception.assign(w.size(), 0.0);
    for (std::size_t j = 1; j < w.size(); ++j) {
        s.snow[j] = at(snow, j) / w[j];
        s.interception[j] = at(interception, j) / w[j];
    }
    s.channels = app.routing->stored_water();
    return s;
}

struct example_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    bool interception_first;
    // Grids of the catchment's shape with one value in every cell (file name, value).
    std::vector<std::pair<std::string, double>> grids = {};
    const char* example = "catchment";  // the folder under examples/ and its control file
};

// The zone grid's header and shape with `value` in every cell of the catchment.
std::string grid_of_catchment(const std::string& zones, double value) {
    std::istringstream in(zones);
    std::ostringstream out;
    std::string line;
    for (int i = 0; i < 6 && std::getline(in, line); ++i) out << line << "\n";
    std::string v;
    int column = 0;
    while (in >> v) out << (column++ == 0 ? "" : " ") << (v == "-9999" ? v : std::to_string(value));
    out << "\n";
    return out.str();
}

// The example in a folder of its own, its control file changed by the
// case's edits (each text replaced once), initialised in this process.
struct example_run {
    explicit example_run(const example_case& c) : cwd(dir.path()) {
        for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / c.example))
            fs::copy_file(f.path(), dir / f.path().filename().string());
        control_file = std::string(c.example) + ".cntrl";
        for (const auto& g : c.grids) dir.write(g.first, grid_of_catchment(read_file(dir / "zones.asc"), g.second));
        const auto& edits = c.edits;
        std::string control = read_file(dir / control_file);
        for (const auto& e : edits) {
            const std::size_t at = control.find(e.first);
            EXPECT_NE(at, std::string::npos) << e.first;
            if (at != std::string::npos) control.replace(at, e.first.size(), e.second);
        }
        dir.write(control_file, control);
        log = std::make_unique<diagnostics_log>((dir / "Vandra_Diag.xml").string(), 4, console);
        app = std::make_unique<ModellApplication>(*log);
        std::string program = "vandravcz64", file = control_file;
        char* argv[] = {program.data(), file.data(), nullptr};
        app->init(*log, 2, argv, 1);
    }
    ~example_run() { app->ClearMemory(); }

    temp_dir dir;
    scoped_cwd cwd;
    std::string control_file;
    std::ostringstream console;
    std::unique_ptr<diagnostics_log> log;
    std::unique_ptr<ModellApplication> app;
};

void check_balance(const example_case& c);

// The example as it is; with the interception before the snow model, which
// changes what each of them takes in and hands on; with snow sliding off the
// steep flanks, a quarter to each neighbour of the same subbasin; and the
// glacier example through its year.
TEST(ExampleWaterBalance, ClosesPerSubbasinAndForTheCatchment) {
    std::string slide_grids = "[standard_grids]\n12\n";
    std::vector<std::pair<std::string, double>> slide_files;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "slidefraction" + std::to_string(k);
        slide_grids += name + ".asc  " + name + "  fillcode = 0 readcode = 1 writecode = 0\n";
        slide_files.emplace_back(name + ".asc", 0.25);
    }
    const std::vector<example_case> cases = {
        {"as it is", {}, false},
        {"interception before snow",
         {{"2     method: the storage evaporates at the potential interception evaporation; snow before interception",
           "12    method: interception first"}},
         true},
        {"snow slides",
         {{"11    method: energy balance of the snow surface, with wind deposition", "7     method: with slides"},
          {"[standard_grids]\n8\n", slide_grids}},
         false,
         slide_files},
        {"glacier example", {}, false, {}, "glacier"},
    };
    for (const example_case& c : cases) {
        SCOPED_TRACE(c.name);
        check_balance(c);
    }
}

void check_balance(const example_case& c) {
    example_run run(c);
    ModellApplication& app = *run.app;
    ASSERT_NE(app.soil, nullptr) << run.console.str();
    ASSERT_NE(app.routing, nullptr);
    const infiltrationsmodellklasse& soil = *app.soil;
    const interzeptionsmodellklasse& interception = *app.interception;
    const verdunstungsmodellklasse& et = *app.evapotranspiration;
    const schneemodellklasse& snow = *app.snow;
    const abflussmodellklasse& routing = *app.routing;
    ASSERT_EQ(soil.get_module_switch(), 1);
    ASSERT_EQ(snow.get_module_switch(), 1);
    ASSERT_EQ(routing.get_module_switch(), 1);
    ASSERT_EQ(interception.GetInterceptionMethod() >= 11, c.interception_first);
    const int n = soil.zone_count;
    ASSERT_GE(n, 1);
    const bool with_interception = interception.get_module_switch() > 0, with_et = et.get_module_switch() > 0;
    if (with_interception) {
        ASSERT_EQ(interception.zone_count, n);
    }
    if (with_et) {
        ASSERT_EQ(et.zone_count, n);
    }
    ASSERT_EQ(snow.zone_count, n);
    // Zeros for what a module that is off does not sum.
    const auto snow_of = [&](std::size_t k) { return k < snow.balance.size() ? snow.balance[k] : snow_balance{}; };
    const auto glacier_of = [&](std::size_t k) {
        return k < snow.glacier_balances.size() ? snow.glacier_balances[k] : glacier_balance{};
    };
    const auto interception_of = [&](std::size_t k) {
        return with_interception && k < interception.balance.size() ? interception.balance[k] : interception_balance{};
    };
    const auto et_of = [&](std::size_t k) {
        return with_et && k < et.balance.size() ? et.balance[k] : real_et_balance{};
    };

    const storages start = storages_now(app);
    ASSERT_EQ(app.run(), 0) << run.console.str();
    const storages end = storages_now(app);

    const auto k_of = [](int j) { return static_cast<std::size_t>(j); };
    const std::vector<double>& w = soil.subbasin_weight;
    double W = 0;
    for (int j = 1; j <= n; ++j) W += w[k_of(j)];
    const double area = routing.arrays.area_share[0];  // km2 of the catchment
    ASSERT_GT(area, 0);

    // A term per subbasin from a sum in mm times the cells' weights (snow,
    // interception, evapotranspiration) or in mm over the subbasin (soil,
    // glaciers).
    std::vector<balance_term> terms;
    const auto per_subbasin = [&](const std::string& name, term_kind kind, bool on_purpose,
                                  const std::function<double(std::size_t)>& mm) {
        balance_term t{name, kind, on_purpose, std::vector<double>(k_of(n) + 1, 0.0), 0};
        for (int j = 1; j <= n; ++j) {
            t.subbasin[k_of(j)] = mm(k_of(j));
            t.catchment += w[k_of(j)] * t.subbasin[k_of(j)] / W;
        }
        terms.push_back(t);
    };
    const auto catchment_only = [&](const std::string& name, term_kind kind, bool on_purpose, double mm_km2) {
        terms.push_back(balance_term{name, kind, on_purpose, {}, mm_km2 / area});
    };
    // Rows that move water from the vertical balance into the routing: out
    // per subbasin, internal to the catchment.
    std::vector<std::size_t> to_routing;
    using K = term_kind;
    // --- water in ---
    // The precipitation falls on the first of snow and interception.  On a
    // glacierized cell both parts, the cover outside the glacier (counted for
    // the whole cell) and the glacier part, take the cell's precipitation.
    per_subbasin("precipitation", K::in, false, [&](std::size_t k) {
        return (c.interception_first ? interception_of(k).input : snow_of(k).input - snow_of(k).deposited) / w[k];
    });
    per_subbasin("precipitation on the glacier parts once more", K::in, true,
                 [&](std::size_t k) { return glacier_of(k).input; });
    per_subbasin("wind deposition", K::in, true, [&](std::size_t k) { return snow_of(k).deposited / w[k]; });
    per_subbasin("saturation reset of lake and glacier cells", K::in, true,
                 [&](std::size_t k) { return soil.balance[k].saturation_reset; });
    per_subbasin("ice melt (an unbounded store)", K::in, true,
                 [&](std::size_t k) { return glacier_of(k).ice_melt; });
    // Static glaciers keep no firn: their firn melts from an unbounded store too.
    const bool static_glaciers = snow.glacier_method > 0 && snow.glacier_method < 11;
    per_subbasin("firn melt of static glaciers (unbounded)", K::in, true,
                 [&](std::size_t k) { return static_glaciers ? glacier_of(k).firn_melt : 0.0; });
    // The close of a glacier year turns snow into firn and changes the
    // glacier shares; what it changes of the covers is the firn dropped with
    // the deepest layer.
    per_subbasin("glacier snow and firn changed by the year's close", K::in, true,
                 [&](std::size_t k) { return glacier_of(k).annual; });
    per_subbasin("snow covers changed by the glacier year's close", K::in, true,
                 [&](std::size_t k) { return snow_of(k).annual / w[k]; });
    catchment_only("inflows", K::in, false, routing.balance.inflow);
    catchment_only("precipitation on reservoirs", K::in, false, routing.balance.reservoir_precipitation);
    catchment_only("groundwater into reservoirs", K::in, false, routing.balance.reservoir_groundwater);
    // --- water out ---
    per_subbasin("transpiration from the soil", K::out, false, [&](std::size_t k) { return et_of(k).from_soil / w[k]; });
    per_subbasin("transpiration from ponds", K::out, false, [&](std::size_t k) { return et_of(k).from_pond / w[k]; });
    per_subbasin("soil evaporation", K::out, false, [&](std::size_t k) { return et_of(k).soil_evaporation / w[k]; });
    per_subbasin("interception evaporation", K::out, false,
                 [&](std::size_t k) { return et_of(k).interception / w[k]; });
    per_subbasin("snow evaporation", K::out, false, [&](std::size_t k) { return et_of(k).snow_evaporation / w[k]; });
    per_subbasin("snow evaporation on glaciers", K::out, false,
                 [&](std::size_t k) { return glacier_of(k).evaporation; });
    per_subbasin("interception water dropped under glaciers", K::out, true,
                 [&](std::size_t k) { return interception_of(k).glacier_dropped / w[k]; });
    to_routing.push_back(terms.size());
    per_subbasin("runoff of the soil", K::out, false, [&](std::size_t k) { return soil.balance[k].runoff; });
    to_routing.push_back(terms.size());
    per_subbasin("glacier runoff", K::out, false, [&](std::size_t k) { return glacier_of(k).runoff; });
    catchment_only("extern abstractions", K::out, false, routing.balance.abstracted);
    catchment_only("outflow at the outlet", K::out, false, routing.balance.outflow);
    catchment_only("evaporation from reservoirs", K::out, false, routing.balance.reservoir_evaporation);
    catchment_only("irrigation from reservoirs", K::out, false, routing.balance.reservoir_irrigation);
    // --- change of the stores ---
    per_subbasin("snow storage", K::stored, false, [&](std::size_t k) { return end.snow[k] - start.snow[k]; });
    per_subbasin("snow and firn on glaciers", K::stored, false,
                 [&](std::size_t k) { return at(end.glacier_stock, k) - at(start.glacier_stock, k); });
    per_subbasin("glacier storages", K::stored, false,
                 [&](std::size_t k) { return at(end.glacier_storages, k) - at(start.glacier_storages, k); });
    per_subbasin("interception storage", K::stored, false,
                 [&](std::size_t k) { return end.interception[k] - start.interception[k]; });
    per_subbasin("soil storage (runoff in transit included)", K::stored, false,
                 [&](std::size_t k) { return end.soil[k] - start.soil[k]; });
    catchment_only("channel and reservoir storage", K::stored, false, end.channels - start.channels);
    // The ponding storage of lake cells (the lakes' water) joins here as a
    // row of its own.

    // The report: every term per subbasin and for the catchment.
    std::ostringstream report;
    report << "water balance of the example (" << c.name << ") over the run, mm\n";
    char line[200];
    for (const balance_term& t : terms) {
        std::snprintf(line, sizeof line, "  %-60s", (t.name + (t.on_purpose ? " (on purpose)" : "")).c_str());
        report << line;
        for (int j = 1; j <= n; ++j) {
            std::snprintf(line, sizeof line, " %12.6f", t.subbasin.empty() ? 0.0 : t.subbasin[k_of(j)]);
            report << (t.subbasin.empty() ? std::string(13, ' ') : std::string(line));
        }
        std::snprintf(line, sizeof line, " %12.6f\n", t.catchment);
        report << line;
    }

    // Per subbasin: the vertical balance down to the runoff.  The bound:
    // 1e-9 of the precipitation or of the largest store, the larger.
    const auto largest_store = [&](std::size_t k) {
        return std::max({std::abs(start.soil[k]), std::abs(end.soil[k]), at(start.glacier_stock, k),
                         at(end.glacier_stock, k)});
    };
    report << "  residual (vertical balance, catchment with routing)          ";
    for (int j = 1; j <= n; ++j) {
        SCOPED_TRACE(j);
        const std::size_t k = k_of(j);
        double residual = 0;
        for (const balance_term& t : terms) {
            if (t.subbasin.empty()) continue;
            residual += signed_value(t, t.subbasin[k]);
        }
        std::snprintf(line, sizeof line, " %12.3e", residual);
        report << line;
        const double size = std::max(terms[0].subbasin[k], largest_store(k));
        EXPECT_LE(std::abs(residual), 1e-9 * size) << report.str();
    }
    // The catchment: the runoff goes to the routing, which gives it back at
    // the outlet and to the abstractions.
    double residual = 0;
    for (std::size_t i = 0; i < terms.size(); ++i)
        if (std::find(to_routing.begin(), to_routing.end(), i) == to_routing.end())
            residual += signed_value(terms[i], terms[i].catchment);
    std::snprintf(line, sizeof line, " %12.3e\n", residual);
    report << line;
    double dropped = 0;
    for (int j = 1; j <= n; ++j) dropped += w[k_of(j)] * glacier_of(k_of(j)).dropped_firn / W;
    std::snprintf(line, sizeof line, "  of the glacier years' change, firn dropped with the deepest layer %.6f mm\n",
                  dropped);
    report << line;
    std::printf("%s", report.str().c_str());
    double size = terms[0].catchment;
    for (int j = 1; j <= n; ++j) size = std::max(size, largest_store(k_of(j)));
    EXPECT_LE(std::abs(residual), 1e-9 * size) << report.str();

    // The links between the modules: what the first of snow and
    // interception hands on is the other's input (the wind deposit aside),
    // what the second hands on the soil's input water, the snow model's
    // vapour exchange the evapotranspiration's snow evaporation, and the
    // routing takes exactly the runoff of the soil and the glaciers.
    for (int j = 1; j <= n; ++j) {
        SCOPED_TRACE(j);
        const std::size_t k = k_of(j);
        const double p = snow_of(k).input + w[k] * glacier_of(k).input;
        if (!with_interception) {
            EXPECT_NEAR(soil.balance[k].input, snow_of(k).outflow / w[k], 1e-9 * p / w[k]);
        } else if (c.interception_first) {
            EXPECT_NEAR(snow_of(k).input - snow_of(k).deposited, interception_of(k).throughfall, 1e-9 * p);
            EXPECT_NEAR(soil.balance[k].input, snow_of(k).outflow / w[k], 1e-9 * p / w[k]);
        } else {
            EXPECT_NEAR(interception_of(k).input, snow_of(k).outflow, 1e-9 * p);
            EXPECT_NEAR(soil.balance[k].input, interception_of(k).throughfall / w[k], 1e-9 * p / w[k]);
        }
        if (!with_et) continue;
        const real_et_balance e = et_of(k);
        EXPECT_NEAR(snow_of(k).evaporation, e.snow_evaporation, 1e-9 * p);
        EXPECT_NEAR(e.glacier_snow_evaporation / w[k], glacier_of(k).evaporation, 1e-9 * p / w[k]);
        EXPECT_NEAR(e.interception, interception_of(k).evaporation, 1e-9 * p);
        EXPECT_NEAR(e.total,
                    e.from_soil + e.from_pond + e.soil_evaporation + e.interception + e.snow_evaporation +
                        e.glacier_snow_evaporation,
                    1e-9 * p);
    }
    double to_routing_sum = 0;
    for (std::size_t i : to_routing) to_routing_sum += terms[i].catchment;
    EXPECT_NEAR(routing.balance.runoff / area, to_routing_sum, 1e-9 * terms[0].catchment);
    if (std::string(c.example) != "catchment") return;

    // The main example runs every module of the vertical balance.
    EXPECT_TRUE(with_interception && with_et);
    EXPECT_EQ(soil.infiltration_switch, 1);
    EXPECT_EQ(app.radiation_correction->get_module_switch(), 1);
    // What the example is made to show: it rained and snowed on every
    // subbasin, a snow cover is left, the infiltration excess ran off, the
    // tunnel brought water, the supply took some, and the wind deposited
    // snow; it has no lake or glacier cells to reset or drop water on.
    double excess = 0;
    for (int j = 1; j <= n; ++j) {
        const std::size_t k = k_of(j);
        EXPECT_GT(terms[0].subbasin[k], 10) << j;
        EXPECT_GT(end.snow[k] - start.snow[k], 1) << j;
        EXPECT_GE(soil.balance[k].infiltration_excess, 0) << j;
        excess += w[k] * soil.balance[k].infiltration_excess / W;
    }
    EXPECT_GT(excess, 1e-3);
    std::printf("  of the soil's runoff, infiltration excess %.6f mm over the catchment\n", excess);
    for (const balance_term& t : terms) {
        if (!t.on_purpose) continue;
        if (t.name == "wind deposition") {
            EXPECT_GT(t.catchment, 0.1);
        } else {
            EXPECT_EQ(t.catchment, 0) << t.name;
        }
    }
    EXPECT_GT(routing.balance.inflow, 0);
    EXPECT_GT(routing.balance.abstracted, 0);
    EXPECT_GT(routing.balance.outflow, 0);
}

}  // namespace
}  // namespace vandra::test
