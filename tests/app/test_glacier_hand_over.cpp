// The snow model hands the glacier runoff of a subbasin to the soil model,
// which adds it to the runoff its own cells form: a subbasin of glacier and
// soil cells keeps both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "snow/schneemodellklasse.h"
#include "tests/vertical/soil_fixture.h"

namespace vandra::test {
namespace {

class GlacierHandOver : public soil_test {
protected:
    std::unique_ptr<infiltrationsmodellklasse> soil;
    std::unique_ptr<schneemodellklasse> snow;

    static std::string snow_sections(int method) {
        std::string t = "[snow_model]\n1\n1440\n1 method\n1\n0\n0\n0.1\n0.5\n3\n2\n0.5\n0.01\n1\n3\n0.4\n0.9\n";
        for (const char* g : {"rain", "snow", "days", "age"}) t += std::string(g) + ".grd\n0\n" + g + ".sta 0\n";
        t += "albedo.sta 0\noutflow.grd\n0\noutflow.sta 0\nmelt.grd\n0\nmelt.sta 0\nsolid.grd\n0\nliquid.grd\n0\n"
             "storage.sta 0\ntotal.grd\n0\n0 readgrid\n";
        t += "[ice_firn]\n" + std::to_string(method) +
             "\n4\n3\n2\n1\n0.01\n0.03\n0.005\n0.015\n1\n2\n0.5\n0\n0\n0\nfirn.grd\n0\nqfirn.sta 0\nice.grd\n0\n"
             "qice.sta 0\nqglac.sta 0\n";
        if (method > 10)
            t += "qsog.sta 0\n0\n2 100 0.5\n30 9\n28.5 1.36 3 1\nfirn.stk\n0\nfirnwe.sta 0\ngmb.grd\n0\ngmbold.grd\n0\n"
                 "gmb1.sta 0\ngmb2.sta 0\n1\nwithout.sta 0\ns\n0\nl\n0\nt\n0\nm\n0\nst\n0\nsn\n0\ne\n0\n1000 0.25\n";
        return t;
    }
};

// One glacier cell in subbasin 1 beside its three soil cells, for each family of glacier methods.
TEST_F(GlacierHandOver, MixedSubbasinKeepsBothRunoffs) {
    for (int method : {1, 2, 11, 12, 13}) {
        SCOPED_TRACE(method);
        soil.reset();
        snow.reset();
        reset_grids();
        make_default_grids();
        for (const char* name : {"[elevation_model]", "temperature", "temperature_night", "wind_speed", "albedo",
                                 "landuse1", "global_radiation"})
            make(name, [](int, int) { return 400.0; });
        if (method > 10) {
            make("GlacierizedCells", [](int r, int c) { return r == 1 && c == 1 ? 1.0 : 0.0; });
            make("GlacierCodes", [](int r, int c) { return r == 1 && c == 1 ? 1.0 : -9999.0; });
        } else {
            make("ice_firn", [](int r, int c) { return r == 1 && c == 1 ? 1.0 : -9999.0; });
        }
        finish_pool();
        dir.write("run.cntrl", control() + snow_sections(method));
        module_setup snow_setup = setup;
        snow_setup.module_name = "snow_model";
        int error = 0;
        snow = std::make_unique<schneemodellklasse>(error, *log, snow_setup);
        ASSERT_EQ(error, 0) << console.str();
        snow->SetPrecipitationSource(false);
        ASSERT_EQ(build(soil, control() + snow_sections(method)), 0) << console.str();
        snow->SetGlacierRunoffTarget(soil->GetGlacierRunoff());

        double** t = find("temperature");
        double** rain = find("precipitation");
        for (int day = 1; day <= 6; ++day) {
            SCOPED_TRACE(day);
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c) {
                    t[r][c] = 6;
                    find("temperature_night")[r][c] = 2;
                    rain[r][c] = day % 2 == 0 ? 12 : 0;
                }
            snow->ComputeStep(24, day, 7, 2001);
            soil->ComputeStep(24, day, 7, 2001);
            const double* glacier = soil->GetGlacierRunoff()[0];
            for (int j = 1; j <= 2; ++j) {
                const soil_subbasin_flows& f = soil->flows[static_cast<std::size_t>(j)];
                EXPECT_DOUBLE_EQ(soil->GetSubbasinRunoff()[0][j], f.QD + f.QI + f.QB + f.QBB + glacier[j]);
            }
            // Subbasin 1: the glacier's runoff and that of its soil cells.
            EXPECT_GT(glacier[1], 0);
            EXPECT_GT(soil->flows[1].QB + soil->flows[1].QI, 0);
            EXPECT_EQ(glacier[2], 0);
        }
        // The rain on the soil cells reached the soil; the glacier cell is kept
        // saturated, which its sums name.
        EXPECT_GT(soil->balance[1].input, 0);
        EXPECT_NE(soil->balance[1].saturation_reset, 0);
        snow->release();
        soil->release();
    }
}

}  // namespace
}  // namespace vandra::test
