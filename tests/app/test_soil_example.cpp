// The soil model on the example catchment, run in this process so that its
// own sums can be read after the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics_log.h"
#include "app/modell_application.h"
#include "tests/support/temp_dir.h"
#include "vertical/infiltrationsmodellklasse.h"

namespace vandra::test {
namespace {

namespace fs = std::filesystem;

// Over the whole period of the example, per subbasin: input water - runoff
// - change of the stored water = 0 (no evapotranspiration yet; no lake or
// glacier cells in the example, so nothing is reset to saturation).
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
    ASSERT_EQ(soil.get_module_switch(), 1);
    ASSERT_EQ(soil.zone_count, 3);
    const std::vector<double> start = soil.subbasin_storage();
    ASSERT_EQ(app.run(), 0) << console.str();
    const std::vector<double> end = soil.subbasin_storage();
    for (int j = 1; j <= soil.zone_count; ++j) {
        SCOPED_TRACE(j);
        const soil_balance& b = soil.balance[static_cast<std::size_t>(j)];
        EXPECT_GT(b.input, 10);  // it rained
        EXPECT_GT(b.runoff, 1);
        EXPECT_EQ(b.saturation_reset, 0);
        const double change = end[static_cast<std::size_t>(j)] - start[static_cast<std::size_t>(j)];
        const double scale = std::max({std::abs(b.input), std::abs(start[static_cast<std::size_t>(j)]),
                                       std::abs(end[static_cast<std::size_t>(j)])});
        EXPECT_LE(std::abs(b.input - b.runoff - change), 1e-9 * scale)
            << "input " << b.input << " runoff " << b.runoff << " change " << change;
    }
    app.ClearMemory();
}

}  // namespace
}  // namespace vandra::test
