/*
 * Runs interzeptionsmodellklasse on small grids and compares its output grids, balance sums and
 * statistic files with intercept_layer or with amounts worked out by hand. The fixture puts the
 * inputs into the pool, build writes the control file and constructs the module, and ComputeStep
 * then reads and changes grids that the tests look up by name. Layers count from 1 at the top
 * downwards, while layer 0 stands for the whole cell. A step lowers the potential transpiration in
 * place, so tests that need the same start again refill it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/configuration_settings.h"
#include "tests/vertical/module_grids_fixture.h"
#include "vertical/interception_step.h"
#include "vertical/interzeptionsmodellklasse.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// Writes the section in the order throughfall, evaporation, storage, each with a grid file, a
// write code and a statistic file. After them come h = 0.5 and the read flag, which one test
// switches on by searching for its text.
std::string section(int method, const std::string& tf = "tf.grd", const std::string& tf_stat = "tf.stat") {
    return "[interception_model]\n1 flow control\n1440 time interval\n" + std::to_string(method) +
           " method\n" + tf + "\n0 write\n" + tf_stat + " 2001\nei.grd\n0\nei.stat 2001\nsi.grd\n0\nsi.stat 2001\n"
           "0.5 h\n0 readgrid\n";
}

// The set-up holds the addresses of settings and table, so both must stay in place while a module
// uses them; make_inputs refills the table instead of replacing it.
class InterceptionModule : public test::module_grids_test {
protected:
    // Stays empty until the first build, which is why build tests it before the release.
    std::unique_ptr<interzeptionsmodellklasse> module;
    configuration_settings settings;
    std::vector<landuse_entry> table;

    // Land uses 1 (IntercepCap 0.2 per unit of leaf area), 2 (none: h), 3 (0: no storage).
    void make_inputs(int rows, int cols, int layers) {
        // Tests call this again after SetUp for more layers or a larger area; it has to come
        // before build, which looks for these grids.
        make_area(rows, cols, "interception_model");
        // The land use code is the index into the table. With a leaf area index of 5 the
        // capacities are 0.2 * 5 = 1 mm for code 1, 0.5 * 5 = 2.5 mm for code 2 by way of h, and 0
        // for code 3.
        table.assign(4, landuse_entry{});
        table[1].IntercepCap = 0.2;
        table[3].IntercepCap = 0;
        settings.landuseTable = &table;
        settings.landuseLayerCount = layers;
        setup.configuration = &settings;
        add_grid("[elevation_model]", 400.0);
        add_grid("precipitation", 4.0);
        for (int l = 1; l <= layers; ++l) {
            add_grid("landuse" + std::to_string(l), 1.0);
            add_grid("leaf_area_index" + std::to_string(l), 5.0);
            add_grid("vegetation_coverage_degree" + std::to_string(l), 0.8);
        }
        // These quantities also have a layer 0 for the whole cell, so the loop starts at 0; land
        // use, leaf area and coverage exist per layer only.
        for (int l = 0; l <= layers; ++l) {
            add_grid("pot_transpiration" + std::to_string(l), 0.5);
            add_grid("potential_InterceptionEvap" + std::to_string(l), 0.3);
            add_grid("real_transpiration" + std::to_string(l), 0.0);
        }
        // The small grid of 3 by 4 is left with 11 cells, the number behind the zone sums and the
        // area mean further down.
        g("zonegrid_soilmodel").at(1, 1) = -9999.0;  // outside the model area
    }
    void SetUp() override { make_inputs(3, 4, 1); }
    // Returns the module's error code. The module is kept even after a refusal, so a caller must
    // check the code before stepping. An earlier module is released and destroyed first, because
    // the new one works on the same pool and the same grid names.
    int build(const std::string& text) {
        if (module) module->release();
        module.reset();
        write_control(text);
        int error = 0;
        module = std::make_unique<interzeptionsmodellklasse>(error, *log, setup);
        return error;
    }
    double at(const std::string& name, int r, int c) { return pool_grid(name)[r][c]; }
    // The cell's balance over what the module holds: in - out - change of storage - dropped.
    void expect_balance(const std::vector<double>& before) {
        // The balance members add up from the build onwards, so before must be the storage after
        // the build and ahead of the first step, however many steps follow. The amounts are sums
        // over the cells of zone 1, not means.
        const std::vector<double> now = module->zone_storage();
        const interception_balance& b = module->balance[1];
        const double residual = b.input - b.evaporation - b.throughfall - (now[1] - before[1]) - b.glacier_dropped;
        // The tolerance grows with the input, as rounding does, but does not shrink below 1e-12
        // when little or no water came in.
        EXPECT_NEAR(residual, 0.0, 1e-12 * std::max(1.0, b.input)) << "input " << b.input;
    }
};

// Layer 0 keeps the file name as given. Other layers get their suffix before the extension,
// si_Layer_1.grd, or at the end if there is none, tf_Layer_2; the dot in run.d must not be taken
// for the start of an extension.
TEST_F(InterceptionModule, SectionGridsAndLayerFileNames) {
    // Two layers; a folder with a dot keeps its name in the layer files.
    make_inputs(3, 4, 2);
    // The folder has to be there before the build, since the statistic files are expected on disk
    // as soon as the module is constructed.
    std::filesystem::create_directory(dir / "run.d");
    ASSERT_EQ(build(section(2, "run.d/tf", "run.d/tf.stat")), 0) << console.str();
    EXPECT_EQ(module->method, 2);
    EXPECT_EQ(module->layers, 2);
    EXPECT_EQ(module->GetInterceptionMethod(), 2);
    EXPECT_DOUBLE_EQ(module->h, 0.5);
    for (int l = 0; l <= 2; ++l) {
        for (const char* base : {"interception_storage", "interception_evaporation", "throughfall"}) {
            const std::string name = base + std::to_string(l);
            SCOPED_TRACE(name);
            ASSERT_NE(pool_grid(name), nullptr);
            EXPECT_EQ(at(name, 1, 1), -9999.0);
            EXPECT_EQ(at(name, 2, 2), 0.0);
        }
    }
    EXPECT_EQ(pool[pool.find_grid("throughfall0", true)].file_name, "run.d/tf");
    EXPECT_EQ(pool[pool.find_grid("throughfall2", true)].file_name, "run.d/tf_Layer_2");
    EXPECT_EQ(pool[pool.find_grid("interception_storage1", true)].file_name, "si_Layer_1.grd");
    EXPECT_TRUE(std::filesystem::exists(dir / "run.d" / "tf_Layer_1.stat"));
    EXPECT_THAT(test::read_file(dir / "ei_Layer_2.stat"),
                HasSubstr("interception_evaporation_in_mm_layer_2__submodel:interception_model"));
    EXPECT_THAT(test::read_file(dir / "si.stat"), HasSubstr("interception_storage_in_mm_layer_0_"));
}

// With the read flag the storage starts from its grid files; a hole in the
// model area is an empty storage.
TEST_F(InterceptionModule, StorageReadFromItsFiles) {
    // Cell (1, 1) lies outside the area and (2, 2) is the hole inside it. The two files hold
    // different values, 1 and 0.7, so that the sum at the end shows which layer was counted.
    const std::string head = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n";
    dir.write("si.grd", head + "-9999 1 1 1\n1 -9999 1 1\n1 1 1 1\n");
    dir.write("si_Layer_1.grd", head + "-9999 0.7 0.7 0.7\n0.7 -9999 0.7 0.7\n0.7 0.7 0.7 0.7\n");
    std::string text = section(1);
    text.replace(text.find("0 readgrid"), 1, "1");
    ASSERT_EQ(build(text), 0) << console.str();
    EXPECT_EQ(at("interception_storage1", 3, 3), 0.7);
    EXPECT_EQ(at("interception_storage1", 2, 2), 0.0);
    EXPECT_EQ(at("interception_storage0", 3, 3), 1.0);
    // 11 cells less the hole leave 10 with 0.7 mm each. Counting layer 0 as well would add the
    // same water a second time.
    EXPECT_NEAR(module->zone_storage()[1], 10 * 0.7, 1e-12);  // the layers' storage, not layer 0
}

TEST_F(InterceptionModule, RefusedSetUps) {
    // These numbers lie directly beside the accepted ones, 1, 2, 11 and 12.
    for (int m : {0, 3, 10, 13}) {
        console.str("");
        EXPECT_EQ(build(section(m)), 10) << m;
        EXPECT_THAT(console.str(), HasSubstr("the interception method " + std::to_string(m)));
    }
    // Renaming a grid hides it from the module's search by name without removing it from the pool;
    // the old name is put back before the next case.
    pool[pool.find_grid("potential_InterceptionEvap1", true)].name = "x";
    EXPECT_EQ(build(section(1)), 33);
    pool[pool.find_grid("x", true)].name = "potential_InterceptionEvap1";
    // Methods below 11 take the snow cover's outflow or the precipitation: neither is missing here.
    pool[pool.find_grid("precipitation", true)].name = "y";
    EXPECT_EQ(build(section(2)), 33);
    // The same grid now serves as the snow cover's outflow: method 2 builds with it, while method
    // 12 is still refused because no grid is called precipitation.
    pool[pool.find_grid("y", true)].name = "snowcover_outflow";
    EXPECT_EQ(build(section(2)), 0);
    EXPECT_EQ(build(section(12)), 33);  // interception first: precipitation only
}

// One layer, each method, against the layer step; the evaporation lowers the
// potential transpiration and layer 0 repeats layer 1.
TEST_F(InterceptionModule, OneLayerMethods) {
    for (int m : {1, 2, 11, 12}) {
        SCOPED_TRACE(m);
        make_inputs(3, 4, 1);
        g("landuse1").at(2, 3) = 2;  // no IntercepCap: h
        g("landuse1").at(3, 3) = 3;  // IntercepCap 0
        g("vegetation_coverage_degree1").at(3, 2) = 0;
        ASSERT_EQ(build(section(m)), 0) << console.str();
        interception_evaporation kind{};
        ASSERT_TRUE(interception_kind(m, kind));
        // A second store, carried along by the test from step to step, so that an error in the
        // module's own storage cannot feed into the expected values.
        double storage[4][5] = {};
        const std::vector<double> before = module->zone_storage();
        for (int step = 1; step <= 3; ++step) {
            for (int r = 1; r <= 3; ++r) {
                for (int c = 1; c <= 4; ++c) {
                    // Step 1 brings 3 to 5 mm depending on the row, step 2 is dry and step 3
                    // brings 7 to 9 mm. The dry step shows evaporation from what the first one
                    // left behind.
                    g("precipitation").at(r, c) = step == 2 ? 0.0 : 2.0 * step + r;
                    // The previous step lowered this grid, so it is set back to the 0.5 that the
                    // expected values start from.
                    g("pot_transpiration1").at(r, c) = 0.5;
                }
            }
            module->ComputeStep(24, step, 6, 2001);
            for (int r = 1; r <= 3; ++r) {
                for (int c = 1; c <= 4; ++c) {
                    if (r == 1 && c == 1) continue;
                    SCOPED_TRACE(testing::Message() << "step " << step << " cell " << r << "," << c);
                    const double lai = 5;
                    // The capacities of the three land uses: 2.5 mm at (2, 3), 0 at (3, 3) and 1
                    // mm elsewhere.
                    const double cap = c == 3 && r == 2 ? 0.5 * lai : (c == 3 && r == 3 ? 0 : 0.2 * lai);
                    interception_layer_inputs in{g("precipitation").at(r, c), cap,
                                                 g("vegetation_coverage_degree1").at(r, c), 0.5, 0.3};
                    const interception_layer_result x = intercept_layer(storage[r][c], in, kind);
                    storage[r][c] = x.storage;
                    EXPECT_DOUBLE_EQ(at("interception_storage1", r, c), x.storage);
                    EXPECT_DOUBLE_EQ(at("interception_evaporation1", r, c), x.evaporation);
                    EXPECT_DOUBLE_EQ(at("throughfall1", r, c), x.throughfall);
                    EXPECT_DOUBLE_EQ(at("pot_transpiration1", r, c), 0.5 - x.transpiration_taken);
                    // Layer 0 is not reset between the steps, so the two agree only if the module
                    // copies layer 1 rather than lowering layer 0 by itself.
                    EXPECT_EQ(at("pot_transpiration0", r, c), at("pot_transpiration1", r, c));
                    for (const char* base : {"interception_storage", "interception_evaporation", "throughfall"})
                        EXPECT_EQ(at(base + std::string("0"), r, c), at(base + std::string("1"), r, c)) << base;
                }
            }
            expect_balance(before);
        }
        EXPECT_EQ(at("throughfall1", 1, 1), -9999.0);
    }
}

// Several layers from the top down: each takes the throughfall of the one
// above; a layer without land use holds nothing and passes all on; layer 0
// sums evaporation and storage and gives the lowest layer's throughfall.
TEST_F(InterceptionModule, SeveralLayers) {
    make_inputs(3, 4, 3);
    g("landuse2").at(2, 2) = -9999;
    // Each layer gets its own value, 0.1, 0.2 and 0.3, so that a mix-up of layers shows. Layer 0
    // gets 2 instead of their sum, which shows that the amount taken is subtracted from its own
    // value.
    for (int l = 1; l <= 3; ++l) g("pot_transpiration" + std::to_string(l)).at(2, 2) = 0.1 * l;
    g("pot_transpiration0").at(2, 2) = 2;
    ASSERT_EQ(build(section(1)), 0) << console.str();
    const std::vector<double> before = module->zone_storage();
    module->ComputeStep(24, 1, 6, 2001);
    // Layer 1 gets 4 mm: 0.8 fall through, 3.2 meet a store of 1, 2.2 overflow and 0.1 evaporates,
    // which leaves 0.9 stored and 3.0 passed on. Layer 3 passes on 2.0, evaporates 0.3 and keeps
    // 0.7. Together 0.4 + 1.6 + 2.0 = 4.
    double water = 4, evaporation = 0, storage = 0, taken = 0;
    for (int l = 1; l <= 3; ++l) {
        SCOPED_TRACE(l);
        const std::string n = std::to_string(l);
        if (l == 2) {
            EXPECT_EQ(at("interception_storage2", 2, 2), 0);
            EXPECT_EQ(at("interception_evaporation2", 2, 2), 0);
            EXPECT_EQ(at("throughfall2", 2, 2), water);
            // Skipping the rest leaves water unchanged, so layer 3 is fed with the throughfall of
            // layer 1.
            continue;
        }
        const interception_layer_result x =
            intercept_layer(0, {water, 1.0, 0.8, 0.1 * l, 0.3}, interception_evaporation::from_transpiration);
        EXPECT_DOUBLE_EQ(at("interception_storage" + n, 2, 2), x.storage);
        EXPECT_DOUBLE_EQ(at("throughfall" + n, 2, 2), x.throughfall);
        EXPECT_DOUBLE_EQ(at("pot_transpiration" + n, 2, 2), 0.1 * l - x.evaporation);
        water = x.throughfall;
        evaporation += x.evaporation;
        storage += x.storage;
        taken += x.transpiration_taken;
    }
    EXPECT_DOUBLE_EQ(at("interception_evaporation0", 2, 2), evaporation);
    EXPECT_DOUBLE_EQ(at("interception_storage0", 2, 2), storage);
    EXPECT_DOUBLE_EQ(at("throughfall0", 2, 2), water);
    EXPECT_DOUBLE_EQ(at("pot_transpiration0", 2, 2), 2 - taken);
    EXPECT_NEAR(4, evaporation + storage + water, 1e-12);
    expect_balance(before);
    // The layer whose land use goes away gives up what it held.
    g("landuse3").at(2, 3) = -9999;
    // Read before the step, which empties this store; with nothing held the check of the
    // throughfall below would prove nothing.
    const double held = at("interception_storage3", 2, 3);
    ASSERT_GT(held, 0);
    module->ComputeStep(24, 2, 6, 2001);
    EXPECT_EQ(at("interception_storage3", 2, 3), 0);
    EXPECT_DOUBLE_EQ(at("throughfall3", 2, 3), at("throughfall2", 2, 3) + held);
    EXPECT_EQ(at("throughfall0", 2, 3), at("throughfall3", 2, 3));
    // The storage from before the first step still serves, because the balance covers both steps.
    expect_balance(before);
}

// Glacier shares: a part share weighs the statistics; from 0.99999 the cell's
// evaporation, storage and throughfall are cleared, and the balance names the
// water dropped there.
TEST_F(InterceptionModule, Glaciers) {
    add_grid("GlacierizedCells", 0.0);
    g("GlacierizedCells").at(2, 2) = 0.5;
    // Just above the limit of 0.99999, so this cell is cleared like the fully covered one beside
    // it.
    g("GlacierizedCells").at(2, 3) = 0.999995;
    g("GlacierizedCells").at(2, 4) = 1.0;
    ASSERT_EQ(build(section(1)), 0) << console.str();
    const std::vector<double> before = module->zone_storage();
    module->ComputeStep(24, 1, 6, 2001);
    // 4 mm: 0.8 through, 3.2 on a store of 1: 2.2 overflow, 0.5 evaporate.
    for (int c : {1, 2}) {
        // A share of 0.5 leaves the cell's own values as they are without ice; it counts only as a
        // weight in the statistics.
        EXPECT_DOUBLE_EQ(at("interception_storage1", 2, c), 0.5);
        EXPECT_DOUBLE_EQ(at("interception_evaporation0", 2, c), 0.5);
        EXPECT_DOUBLE_EQ(at("throughfall0", 2, c), 3.0);
    }
    for (int c : {3, 4}) {
        SCOPED_TRACE(c);
        for (const char* name : {"interception_storage1", "interception_storage0", "interception_evaporation1",
                                 "interception_evaporation0", "throughfall0"})
            EXPECT_EQ(at(name, 2, c), 0) << name;
    }
    EXPECT_DOUBLE_EQ(at("throughfall1", 2, 3), 3.0);  // the computed layer keeps its throughfall
    // Two cleared cells, each with 0.5 mm evaporation, 0.5 mm storage and 3 mm throughfall: 2 * 4
    // = 8.
    EXPECT_DOUBLE_EQ(module->balance[1].glacier_dropped, 8.0);
    expect_balance(before);
    // The statistic of the whole area: 11 cells, 8 without glacier; the half-glacier cell
    // counts half its 0.5 mm, the nearly covered one its share of 0.00001 before the clearing.
    module->WriteStatistics();
    const std::string text = test::read_file(dir / "ei.stat");
    // The area mean is the last field of the line, after the last tab. Here it is about 4.25 / 11
    // = 0.38636, and the tolerance leaves room for the rounding of the printed number.
    const std::string last = text.substr(text.rfind('\t') + 1);
    EXPECT_NEAR(std::stod(last), (8 * 0.5 + 0.5 * 0.5 + 0.000005 * 0.5) / 11, 1e-5);
}

TEST_F(InterceptionModule, SameBytesForOneAndEightThreads) {
    make_inputs(150, 120, 2);
    // Uneven rain, leaf area, coverage and gaps in the land use make the cells differ, so that a
    // cell computed from another's values or a changed order of summation can show up.
    for (int r = 1; r <= 150; ++r) {
        for (int c = 1; c <= 120; ++c) {
            g("precipitation").at(r, c) = (r * 7 + c * 3) % 11 * 0.7;
            g("leaf_area_index1").at(r, c) = 1 + (r + c) % 6;
            g("vegetation_coverage_degree2").at(r, c) = 0.1 * ((r * c) % 10);
            if ((r + 2 * c) % 13 == 0) g("landuse1").at(r, c) = -9999;
        }
    }
    std::vector<std::vector<double>> results;
    std::vector<std::string> statistics;
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        // The first run lowered these grids; without the refill the second would start from other
        // inputs and differ whatever the number of threads.
        for (int l = 0; l <= 2; ++l) {
            for (int r = 1; r <= 150; ++r) {
                for (int c = 1; c <= 120; ++c) g("pot_transpiration" + std::to_string(l)).at(r, c) = 0.5 + 0.001 * r;
            }
        }
        ASSERT_EQ(build(section(2)), 0) << console.str();
        std::vector<double> out;
        for (int day = 1; day <= 3; ++day) {
            module->ComputeStep(24, day, 6, 2001);
            // Rows and columns count from 1, so the copied range + 1 to + 121 holds columns 1 to
            // 120.
            for (const char* name : {"interception_storage0", "interception_evaporation1", "throughfall0",
                                     "throughfall2", "pot_transpiration0", "pot_transpiration2"})
                for (int r = 1; r <= 150; ++r) out.insert(out.end(), pool_grid(name)[r] + 1, pool_grid(name)[r] + 121);
        }
        const interception_balance& b = module->balance[1];
        // Sums over cells are the sensitive part: adding floating-point numbers in another order
        // can change the last bits, so the order must not depend on how the threads share the
        // rows.
        out.insert(out.end(), {b.input, b.evaporation, b.throughfall});
        module->WriteStatistics();
        statistics.push_back(test::read_file(dir / "ei_Layer_1.stat") + test::read_file(dir / "tf.stat"));
        results.push_back(out);
    }
    // The number of threads outlasts the test, so it is set to a fixed value for whatever runs
    // next.
    omp_set_num_threads(2);
    // The sizes must agree first, or the comparison of bytes could read past the end of the
    // shorter result.
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0);
    EXPECT_EQ(statistics[0], statistics[1]);
}

}  // namespace
}  // namespace vandra
