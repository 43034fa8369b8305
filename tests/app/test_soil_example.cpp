// The water balance of the example catchment, run in this process so that
// the modules' own sums can be read after the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/modell_application.h"
#include "snow/schneemodellklasse.h"
#include "tests/support/temp_dir.h"
#include "vertical/infiltrationsmodellklasse.h"
#include "vertical/interzeptionsmodellklasse.h"
#include "vertical/verdunstungsmodellklasse.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

// Over the whole period of the example, per subbasin and for the catchment,
// in mm over the area: precipitation - real evapotranspiration (the snow
// evaporation included) - runoff - change of the snow, interception and soil
// storages = 0.  The precipitation falls on the snow model, whose outflow is
// the interception's input.  The example has no lake, glacier or wind
// deposition: no water is reset to saturation, dropped under a glacier,
// taken from ponds or made by the wind, which the test checks too.  The subbasins of
// the soil model are the zones of the other modules (one grid).
TEST(SoilExample, WaterBalanceOverThePeriod) {
    temp_dir dir;
    for (const auto& f : fs::directory_iterator(fs::path(VANDRA_SOURCE_DIR) / "examples" / "catchment"))
        fs::copy_file(f.path(), dir / f.path().filename().string());
    scoped_cwd cwd(dir.path());
    std::ostringstream console;
    diagnostics_log log((dir / "Vandra_Diag.xml").string(), 4, console);
    ModellApplication app(log);
    std::string program = "vandravcz64", control = "catchment.cntrl";
    char* argv[] = {program.data(), control.data(), nullptr};
    app.init(log, 2, argv, 1);
    ASSERT_NE(app.soil, nullptr);
    const bodenmodellklasse& soil = *app.soil;
    const interzeptionsmodellklasse& interception = *app.interception;
    const verdunstungsmodellklasse& et = *app.evapotranspiration;
    const schneemodellklasse& snow = *app.snow;
    ASSERT_EQ(snow.get_module_switch(), 1);
    ASSERT_EQ(soil.get_module_switch(), 1);
    ASSERT_EQ(interception.get_module_switch(), 1);
    ASSERT_EQ(et.get_module_switch(), 1);
    ASSERT_EQ(soil.zone_count, 3);
    ASSERT_EQ(interception.zone_count, 3);
    const std::vector<double> soil_start = soil.subbasin_storage();
    const std::vector<double> interception_start = interception.zone_storage();
    const std::vector<double> snow_start = snow.zone_storage();
    ASSERT_EQ(app.run(), 0) << console.str();
    const std::vector<double> soil_end = soil.subbasin_storage();
    const std::vector<double> interception_end = interception.zone_storage();
    const std::vector<double> snow_end = snow.zone_storage();

    double area = 0, precipitation = 0, evapotranspiration = 0, runoff = 0, stored = 0, scale = 0;
    for (int j = 1; j <= soil.zone_count; ++j) {
        SCOPED_TRACE(j);
        const auto k = static_cast<std::size_t>(j);
        const double w = soil.subbasin_weight[k];
        const soil_balance& s = soil.balance[k];
        const interception_balance& i = interception.balance[k];
        const real_et_balance& e = et.balance[k];
        EXPECT_EQ(s.saturation_reset, 0);
        EXPECT_EQ(i.glacier_dropped, 0);
        const snow_balance& n = snow.balance[k];
        EXPECT_EQ(e.from_pond + e.glacier_snow_evaporation + n.deposited, 0);
        EXPECT_GT(n.input / w, 10);  // it rained and snowed
        // The energy balance's vapour exchange with the cover: in this humid
        // month more vapour deposits on the cold snow than leaves it.
        EXPECT_LT(e.snow_evaporation / w, -0.01);
        EXPECT_GT((snow_end[k] - snow_start[k]) / w, 1);  // a snow cover is left
        // The snow cover's outflow is the interception's input, its vapour exchange part of the
        // evapotranspiration.
        EXPECT_NEAR(i.input, n.outflow, 1e-9 * n.input);
        EXPECT_NEAR(n.evaporation, e.snow_evaporation, 1e-9 * n.input);
        // Where snow lies the potentials vanish, so the interception may evaporate nothing.
        EXPECT_GT(e.from_soil / w, 1);
        EXPECT_GT(s.runoff, 1);
        // The throughfall is the soil's input water, and the total is made of its parts.
        EXPECT_NEAR(s.input, i.throughfall / w, 1e-9 * s.input);
        EXPECT_NEAR(e.total, e.from_soil + e.soil_evaporation + e.interception + e.snow_evaporation, 1e-9 * std::abs(e.total));
        EXPECT_NEAR(e.interception, i.evaporation, 1e-9 * std::abs(e.total));

        const double p = n.input / w, et_total = e.total / w;
        const double change = soil_end[k] - soil_start[k] + (interception_end[k] - interception_start[k]) / w +
                              (snow_end[k] - snow_start[k]) / w;
        const double residual = p - et_total - s.runoff - change;
        const double size = std::max({std::abs(p), std::abs(soil_start[k]), std::abs(soil_end[k])});
        EXPECT_LE(std::abs(residual), 1e-9 * size)
            << "precipitation " << p << " evapotranspiration " << et_total << " runoff " << s.runoff << " change "
            << change;
        area += w;
        precipitation += w * p;
        evapotranspiration += w * et_total;
        runoff += w * s.runoff;
        stored += w * change;
        scale = std::max(scale, w * size);
    }
    EXPECT_LE(std::abs(precipitation - evapotranspiration - runoff - stored), 1e-9 * scale)
        << "over " << area << " cells: precipitation " << precipitation / area << " evapotranspiration "
        << evapotranspiration / area << " runoff " << runoff / area << " change " << stored / area;
    app.ClearMemory();
}

}  // namespace
}  // namespace vandra::test
