// The soil model's storage section (written, read, refused when damaged) and
// its lake option.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/grid_writer.h"
#include "core/storage_file_writer.h"
#include "tests/support/thrown_code.h"
#include "tests/vertical/soil_fixture.h"

namespace vandra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A soil model of method 2 with flow times of up to three steps (zones 1 to 3
// in subbasin 1, 1 and 2 in subbasin 2) and the
// infiltration on, so that every part of the state is in use.
class SoilStorage : public soil_test {
protected:
    std::unique_ptr<infiltrationsmodellklasse> model;

    void SetUp() override { make_grids(); }
    void make_grids() {
        make_default_grids();
        make("fillable_porosity", [](int, int) { return 0.2; });
        // K of 2.6 to 4.3 mm per day: rain saturates the surface long before it fills the soil.
        double** K = find("hydraulic_conductivity");
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) K[r][c] = 1e-8 * (1 + r + c);
        make("flow_times", [](int r, int c) { return r == 1 ? 5.0 : 86400.0 * (c == 3 ? 1 : c) + 5; });
        method = 2;
        infiltration_section =
            "1 switch\n1440 interval\ninfex.asc grid\n0 write code\ninfex.sta 1001 statistic\nsat.asc grid\n"
            "0 write code\n0.1 P\n";
    }
    void finish() {
        finish_pool();
        soil_table[1].suction = 100;
    }
    std::string control_reading(int flag) const {
        std::string text = control();
        const std::string plain = "0 read grids\n";
        text.replace(text.find(plain), plain.size(), std::to_string(flag) + " read grids\n");
        return text;
    }
    // Rain that saturates some cells and not others.
    void rain_of_step(int step) {
        double** rain = find("precipitation");
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                rain[r][c] = step % 3 == 0 || (r == 1 && c == 1) ? 0.5 : 3.0 * (1 + r + c) + step;
    }
    // Steps, each followed by a withdrawal from the soil storage as the real
    // evapotranspiration makes it, so that the old soil storage differs.
    void steps(int from, int to) {
        for (int step = from; step <= to; ++step) {
            rain_of_step(step);
            model->ComputeStep(24, step, 1, 2001);
            double** SB = find("soil_storage");
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c) SB[r][c] *= 0.97;
        }
    }
    // The section as the model hands it to the writer, written to "storage.txt".
    std::string write_section() {
        storage_file_writer writer(dir / "storage.txt");
        model->SetStorageWriter(&writer);
        model->WriteSoilStorage();
        writer.write(*log);
        model->SetStorageWriter(nullptr);
        return read_file(dir / "storage.txt");
    }
    // The state a step carries to the next, as bytes.
    std::vector<double> carried_state() const {
        std::vector<double> out;
        const bodenmodellklasse& m = *model;
        for (int j = 1; j <= m.zone_count; ++j) {
            const soil_subbasin_flows& f = m.flows[static_cast<std::size_t>(j)];
            out.insert(out.end(), {f.SDmean, f.QD, f.QBB, f.QBB_inflow, m.subbasin_runoff[0][j]});
            for (int t = 1; t <= m.flow_zones.zones(j); ++t) {
                const flow_time_record& z = m.flow_zones.record(j, t);
                out.insert(out.end(), {z.n, z.sx, z.zonenwert, z.rel, z.RelCellSum});
            }
        }
        for (int k = 0; k < bodenmodellklasse::grid_kinds; ++k) {
            double** g = m.state[static_cast<std::size_t>(k)].rows();
            for (int r = 1; r <= nrows; ++r) out.insert(out.end(), g[r] + 1, g[r] + ncols + 1);
        }
        for (double** g : {model->marker.rows(), model->excess.rows()})
            for (int r = 1; r <= nrows; ++r) out.insert(out.end(), g[r] + 1, g[r] + ncols + 1);
        return out;
    }
};

// The section holds the stored parameters, the zones, QD and the run state
// in round-trip precision, and a warm start from it and from the state grids
// continues the run exactly.
TEST_F(SoilStorage, WarmStartContinuesExactly) {
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    steps(1, 4);
    double saturated = 0;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) saturated += model->marker[r][c];
    ASSERT_GT(saturated, 0);
    ASSERT_LT(saturated, nrows * ncols);
    const std::string text = write_section();
    EXPECT_EQ(text.rfind("[soil_model]\n2 (number of subasins)\n1\t2\t(code)\n", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr("\t(m:\trecession constant)\n"));
    EXPECT_THAT(text, HasSubstr("1 3 (zone 1 and maxzeit)\n"));
    EXPECT_THAT(text, HasSubstr(" (QD[2])\nrun state:\t"));
    EXPECT_THAT(text, HasSubstr("2 3 (rows and columns of the cell values)\n"));
    EXPECT_THAT(text, HasSubstr("2 (rows of infiltration_saturation)\n"));
    EXPECT_EQ(text.substr(text.size() - 3), ")\n\n");
    // The six state grids of the end of the run, exactly.
    const char* files[] = {"sd.asc", "suz.asc", "sif.asc", "sbia.asc", "nfkia.asc", "ssp.asc"};
    for (int k = 0; k <= bodenmodellklasse::g_SSP; ++k)
        write_grid(*model, files[k], model->state[static_cast<std::size_t>(k)].rows(), false, true);
    std::vector<std::vector<double>> soil_storage(static_cast<std::size_t>(nrows) + 1);
    for (int r = 1; r <= nrows; ++r) soil_storage[static_cast<std::size_t>(r)].assign(find("soil_storage")[r], find("soil_storage")[r] + ncols + 1);

    steps(5, 8);
    const std::vector<double> straight = carried_state();

    model.reset();
    reset_grids();
    make_grids();
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) find("soil_storage")[r][c] = soil_storage[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    finish();
    ASSERT_EQ(build(model, control_reading(1)), 0) << console.str();
    steps(5, 8);
    const std::vector<double> continued = carried_state();
    ASSERT_EQ(straight.size(), continued.size());
    EXPECT_EQ(std::memcmp(straight.data(), continued.data(), straight.size() * sizeof(double)), 0);
}

// A section that does not fit the control file or is damaged is refused
// with 71 (64 without a file), and nothing of it is taken.
TEST_F(SoilStorage, DamagedSectionsAreRefusedWhole) {
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    steps(1, 4);
    const std::string good = write_section();
    const std::vector<double> before = carried_state();
    model->storage_file_name = "storage.txt";

    const auto cut_after = [&](const std::string& marker) { return good.substr(0, good.find(marker) + marker.size()); };
    const auto cut_before_line_of = [&](const std::string& label) {
        return good.substr(0, good.rfind('\n', good.find(label)) + 1);
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The first value of the line that the label closes becomes `token`.
    const auto first_value_of_line = [&](const std::string& label, const std::string& token) {
        std::string t = good;
        const std::size_t start = t.rfind('\n', t.find(label)) + 1;
        t.replace(start, t.find_first_of("\t ", start) - start, token);
        return t;
    };
    // The value just before the label ("... v (label") is dropped.
    const auto without_value_before = [&](const std::string& label) {
        std::string t = good;
        const std::size_t at = t.find(label);
        const std::size_t start = t.find_last_of(" \t", at - 2) + 1;
        t.erase(start, at - start);
        return t;
    };
    struct case_t {
        const char* label;
        std::string text;
        int code;
        const char* message;
    };
    const case_t cases[] = {
        {"only the header", "[soil_model]\n", 71, "error in storage file content reading number of subbasins"},
        {"cut in a parameter line", cut_after("(Kkorr:\ttransmissivity scaling for unsaturated zone)\n") + "1e-3", 71,
         "error in storage file content reading k_ELS_QD:\nthe section [soil_model] of "},
        {"cut in the zones", cut_after("1 3 (zone 1 and maxzeit)\n"), 71,
         "error in storage file content reading number of fields for zonal statistics QD"},
        {"cut before a QD", cut_before_line_of(" (QD[2])"), 71, "error in storage file content reading QD[2]"},
        {"cut in the run-state label", cut_after(" (QD[2])\nrun st"), 71,
         "error in storage file content reading run state:\nthe section [soil_model] of "},
        {"cut in the run state", cut_after("(SDmean/QBBinflow/QBB[1])\n"), 71,
         "error in storage file content reading SDmean/QBBinflow/QBB[2]"},
        {"cut in the cell rows", cut_after("(soil_storage_old row 1)\n"), 71,
         "error in storage file content reading soil_storage_old row 2"},
        {"cut in the marker rows", cut_after("(infiltration_saturation row 1)\n"), 71,
         "error in storage file content reading infiltration_saturation row 2"},
        {"a header that is not exactly the section's", replaced("[soil_model]\n", "[soil_model_2]\n"), 71,
         "error locking for the section soil_model in "},
        {"number of subbasins", replaced("2 (number of subasins)", "3 (number of subasins)"), 71,
         "error in storage file content reading number of subbasins:\nvalue in actual control is:   2\nbut value "
         "in storage file is: 3\nVandra throws..."},
        {"subbasin code", replaced("1\t2\t(code)", "1\t4\t(code)"), 71, "reading subbasin code:"},
        {"maxzeit", replaced("1 3 (zone 1 and maxzeit)", "1 4 (zone 1 and maxzeit)"), 71,
         "reading maxzeit of actual subbasin:"},
        {"zone number", replaced("1 3 (zone 1 and maxzeit)", "2 3 (zone 1 and maxzeit)"), 71, "reading actual zone:"},
        {"a zone line of four fields", without_value_before("(zoneFZT.n"), 71,
         "number of fields for zonal statistics QD:\nvalue in actual control is:   5\nbut value in storage file is: 4"},
        {"a changed parameter", replaced("\t(Pgrenz:", "e3\t(Pgrenz:"), 71, "reading Pgrenz:"},
        {"rows of the cell values", replaced("2 3 (rows and columns", "3 3 (rows and columns"), 71,
         "reading rows of the cell values:"},
        {"rows of the marker", replaced("2 (rows of infiltration_saturation)", "1 (rows of infiltration_saturation)"),
         71, "reading rows of infiltration_saturation:"},
        {"a value that is no number", first_value_of_line("(soil_storage_old row 1)", "x"), 71,
         "reading soil_storage_old row 1"},
        {"a value that is not finite", first_value_of_line("(soil_storage_old row 2)", "nan"), 71,
         "reading soil_storage_old row 2"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.label);
        dir.write("storage.txt", c.text);
        console.str("");
        EXPECT_EQ(thrown_code([&] { model->ReadSoilStorage(); }), c.code);
        EXPECT_THAT(console.str(), HasSubstr(c.message));
        const std::vector<double> after = carried_state();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(double)), 0);
    }
    std::filesystem::remove(dir / "storage.txt");
    console.str("");
    EXPECT_EQ(thrown_code([&] { model->ReadSoilStorage(); }), 64);
    EXPECT_THAT(console.str(), HasSubstr("error opening storage content file storage.txt ("));
    // A folder in the file's place is not readable either.
    std::filesystem::create_directory(dir / "storage.txt");
    console.str("");
    EXPECT_EQ(thrown_code([&] { model->ReadSoilStorage(); }), 64);
    EXPECT_THAT(console.str(), HasSubstr("error opening storage content file storage.txt ("));
    std::filesystem::remove(dir / "storage.txt");

    // A parameter within the tolerance is the same parameter, and the sound
    // section is taken: here with a QD that differs.
    std::string sound = good;
    const std::size_t qd = sound.find(" (QD[1])");
    const std::size_t start = sound.rfind('\n', qd) + 1;
    sound.replace(start, qd - start, "0.125");
    const std::size_t m = sound.find("\t(m:");
    sound.insert(m, ".0001");  // 30 becomes 30.0001
    dir.write("storage.txt", sound);
    EXPECT_EQ(thrown_code([&] { model->ReadSoilStorage(); }), 0) << console.str();
    EXPECT_EQ(model->flows[1].QD, 0.125);
}

// A stored value matches within a relative 1e-5 of itself; a stored 0 only 0.
TEST_F(SoilStorage, CheckedValues) {
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    struct case_t {
        double current, stored;
        bool matches;
    };
    const case_t cases[] = {
        {0, 0, true},         {1e-300, 0, false},     {0, 1e-300, false},  {100, 100.0009, true},
        {100, 100.0011, false}, {-2, -2.00001, true}, {-2, -2.0001, false}, {5, -5, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.stored);
        EXPECT_EQ(thrown_code([&] { model->ReadCheckedValue(c.current, c.stored, "x"); }), c.matches ? 0 : 71);
    }
}

// A section as written without the run state: read,
// and the run state starts as at a cold start.
TEST_F(SoilStorage, SectionWithoutRunState) {
    finish();
    ASSERT_EQ(build(model), 0) << console.str();
    const double cold_sd = model->flows[1].SDmean;
    steps(1, 4);
    std::string text = write_section();
    const double qd = model->flows[2].QD;
    text = text.substr(0, text.find("run state:")) + "\n[snow_model]\n1 2 3\n";
    dir.write("storage.txt", text);
    model.reset();
    reset_grids();
    make_grids();
    finish();
    ASSERT_EQ(build(model, control_reading(2)), 0) << console.str();
    EXPECT_EQ(model->flows[2].QD, qd);
    EXPECT_EQ(model->flows[1].SDmean, cold_sd);
    EXPECT_EQ(model->marker[1][3], 0);
}

// With "lake_codes": switch 0 leaves every cell a soil cell; method 1 makes
// the lake cells saturated and the maximum ponding storage mm on the cells
// of the zone grid only; method 2 lowers the elevation model under the
// lakes; other methods are refused.
TEST_F(SoilStorage, Lakes) {
    infiltration_section = "0 switch\n";
    const auto with_lakes = [&](const std::string& lake_section) {
        model.reset();
        reset_grids();
        make_default_grids();
        infiltration_section = "0 switch\n";
        // The elevation model is pool entry 2.
        grids.insert(grids.begin() + 1, named_grid{"[elevation_model]", memory->matrix(1, nrows, 1, ncols, nrows)});
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) grids[1].data[r][c] = 500;
        make("lake_codes", [](int r, int c) { return r == 1 && c == 2 ? 3.0 : -9999.0; });
        make("ponding_storage_top", [](int, int) { return 0.0; });
        make("max_ponding_storage", [](int, int) { return 1.5; });
        // A cell outside the model area, inside its row's columns.
        find("zones")[2][3] = nodata;
        find("zonegrid_soilmodel")[2][3] = nodata;
        finish_pool();
        console.str("");
        return build(model, control() + lake_section);
    };
    ASSERT_EQ(with_lakes("[lake_model]\n0 lake switch\n"), 0) << console.str();
    EXPECT_EQ(model->lake_switch, 0);
    EXPECT_FALSE(model->control_file_is_open());
    find("precipitation")[1][2] = 30;
    model->ComputeStep(24, 1, 1, 2001);
    EXPECT_LT(find("soil_storage")[1][2], 1);

    ASSERT_EQ(with_lakes("[lake_model]\n1 lake switch\n1 method\n"), 0) << console.str();
    EXPECT_FALSE(model->control_file_is_open());
    double** pond = find("max_ponding_storage");
    EXPECT_EQ(pond[1][1], 1500);
    EXPECT_EQ(pond[2][3], 1.5);  // no zone: not converted
    EXPECT_EQ(find("[elevation_model]")[1][2], 500);
    find("precipitation")[1][2] = 30;
    model->ComputeStep(24, 1, 1, 2001);
    EXPECT_EQ(find("soil_storage")[1][2], 1);
    EXPECT_EQ(model->state[bodenmodellklasse::g_SD][1][2], 0);
    EXPECT_EQ(model->state[bodenmodellklasse::g_QD][1][2], 0);
    EXPECT_LT(find("soil_storage")[1][1], 1);

    ASSERT_EQ(with_lakes("[lake_model]\n1 lake switch\n2 method\n"), 0) << console.str();
    EXPECT_EQ(find("[elevation_model]")[1][2], 500 - 1.5);
    EXPECT_EQ(find("[elevation_model]")[1][1], 500);  // no lake

    EXPECT_EQ(with_lakes("[lake_model]\n1 lake switch\n3 method\n"), 211);
    EXPECT_THAT(console.str(), HasSubstr("Error in initialization method for [lake_model].\nAllowed values are 1 (no "
                                         "change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"));
    EXPECT_EQ(with_lakes(""), 17);
    EXPECT_THAT(console.str(), HasSubstr("error in control file, [lake_model]; (EOF)not found!"));
    EXPECT_EQ(with_lakes("[lake_model]\n1 lake switch\n"), 17);
    EXPECT_THAT(console.str(), HasSubstr("initialization method for "));
}

}  // namespace
}  // namespace vandra::test
