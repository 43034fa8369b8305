/*
 * Checks how make_nFK_kWert_and_Na derives moisture, conductivity and porosity grids from a soil
 * type grid, a root depth grid and the soil table. A test sets up the zone grid, fills the table,
 * registers its input grids in the pool and then makes the call; results are looked up by grid
 * name or through the configuration object. Covered are the values cell by cell, a grid that is
 * already given, two failures, and equal results with one and four threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/result_grids.h"
#include "tests/config/derived_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::grid_rows;

constexpr double nd = -9999;

class SoilDerivedGrids : public test::DerivedGridTest {
protected:
    // Soil table: positions 1 and 2.
    void two_soils() {
        // Entry 0 carries the number of soils, here 2, so three elements are needed for positions
        // 1 and 2.
        ini->soilTable.assign(3, soil_entry{});
        ini->soilTable[0].code = 2;
        soil_entry& a = ini->soilTable[1];
        a.code = 11;
        a.FCap = 20;
        a.mSB = 30;
        a.ksat_strovel = 1e-5;
        soil_entry& b = ini->soilTable[2];
        b.code = 12;
        b.FCap = 25;
        b.mSB = 45;
        b.ksat_strovel = 3e-6;
    }
};

const grid_rows zones = {{nd, 1, 1}, {1, 1, nd}};

// Cells of the soil grid hold table positions, not the codes 11 and 12. Row 1, column 2 has
// position 2, so its moisture is 25 * 0.5 * 10 = 125.
TEST_F(SoilDerivedGrids, ThreeGridsFromTheSoilEntryOfEachCell) {
    defaultini& d = with_zones(zones);
    install_result_grid_output(pool);
    d.write_ascii_grids = true;
    two_soils();
    add(2, "soil_types", "soils.asc", {{1, 2, 1}, {2, 1, 2}});
    add(3, "root_depth1", "rd.asc", {{0.5, 0.5, 2}, {1, nd, 1}});
    d.make_nFK_kWert_and_Na();
    double** fk = data("available_soil_moisture");
    double** k = data("hydraulic_conductivity");
    double** na = data("fillable_porosity");
    ASSERT_TRUE(fk && k && na);
    EXPECT_EQ(fk[1][1], nd);                    // outside the domain
    EXPECT_DOUBLE_EQ(fk[1][2], 25 * 0.5 * 10);  // FCap * root depth * 10
    EXPECT_DOUBLE_EQ(fk[1][3], 20 * 2 * 10.0);
    EXPECT_EQ(fk[2][2], nd);                    // no root depth there
    EXPECT_EQ(k[1][2], 3e-6);
    // Conductivity needs no root depth: this cell has a value although its moisture is nodata.
    EXPECT_EQ(k[2][2], 1e-5);
    // mSB is a percentage and the grid holds a fraction, so 45 becomes 0.45.
    EXPECT_DOUBLE_EQ(na[1][2], 0.45);
    EXPECT_DOUBLE_EQ(na[2][1], 0.45);
    EXPECT_EQ(na[2][3], nd);
    // The output names are built from the soil grid's file name with the extension replaced.
    for (const char* f : {"soils.$fk", "soils.$k", "soils.$na"}) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
}

TEST_F(SoilDerivedGrids, AGivenGridIsUsedUnchangedAndNotWritten) {
    defaultini& d = with_zones(zones);
    install_result_grid_output(pool);
    d.write_ascii_grids = true;
    two_soils();
    add(2, "soil_types", "soils.asc", {{1, 2, 1}, {2, 1, 2}});
    add(3, "root_depth1", "rd.asc", filled(1));
    double** given = add(4, "hydraulic_conductivity", "kgiven.asc", filled(0.25));
    d.make_nFK_kWert_and_Na();
    // The pointer is the same, so the registered grid itself stays in use and no second one takes
    // its place.
    EXPECT_EQ(data("hydraulic_conductivity"), given);
    EXPECT_EQ(given[1][2], 0.25);
    EXPECT_FALSE(std::filesystem::exists(dir / "kgiven.asc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "soils.$k"));
    EXPECT_TRUE(d.hydraulicConductivity.given);
}

TEST_F(SoilDerivedGrids, FailuresAndTheGridThatIsNotThere) {
    {
        defaultini& d = with_zones(zones);
        two_soils();
        d.make_nFK_kWert_and_Na();  // no soil grid: nothing
        EXPECT_EQ(data("available_soil_moisture"), nullptr);
    }
    {
        reset_pool();
        defaultini& d = with_zones(zones);
        two_soils();
        add(2, "soil_types", "soils.asc", filled(1));
        EXPECT_EQ(test::thrown_code([&] { d.make_nFK_kWert_and_Na(); }), 33);  // no root depth of layer 1
    }
    {
        reset_pool();
        defaultini& d = with_zones(zones);
        two_soils();
        // A position past the table cannot be looked up.
        add(2, "soil_types", "soils.asc", {{1, 2, 3}, {2, 1, 2}});
        add(3, "root_depth1", "rd.asc", filled(1));
        // Root depth is present in this block, so code 32 can only come from position 3 in row 1,
        // column 3.
        EXPECT_EQ(test::thrown_code([&] { d.make_nFK_kWert_and_Na(); }), 32);
        EXPECT_THAT(console_text(), HasSubstr("soil type 3 in grid soils.asc (soil_types)\nis not present"));
    }
}

TEST_F(SoilDerivedGrids, ResultsDoNotDependOnTheThreadCount) {
    grid_rows z(30, std::vector<double>(29, 1)), s(30, std::vector<double>(29, 1)), r(30, std::vector<double>(29));
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 29; ++j) {
            if ((i + 2 * j) % 11 == 0) z[i][j] = nd;
            s[i][j] = 1 + (i * j) % 2;
            r[i][j] = 0.1 + 0.01 * ((i * 31 + j * 17) % 50);
        }
    }
    defaultini& d = with_zones(z);
    two_soils();
    add(2, "soil_types", "soils.asc", s);
    add(3, "root_depth1", "rd.asc", r);
    with_threads(1, [&] { d.make_nFK_kWert_and_Na(); });
    const auto fk1 = cells(d.availableSoilMoisture.data);
    const auto na1 = cells(d.fillablePorosity.data);
    // Releasing the first results makes the run with four threads build its grids anew.
    d.releaseDerivedGrids();
    with_threads(4, [&] { d.make_nFK_kWert_and_Na(); });
    EXPECT_EQ(cells(d.availableSoilMoisture.data), fk1);
    EXPECT_EQ(cells(d.fillablePorosity.data), na1);
}

}  // namespace
}  // namespace vandra
