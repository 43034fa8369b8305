/*
 * Tests how the coupling block of a control file becomes settings of a defaultini object and how
 * the names in it are tied to grids and statistics. GetCouplingParameters reads the single
 * settings and the lists of read grids, write grids and statistics; resolveCouplingEntities then
 * looks up the listed names in the pool. The refusal cases change one text in a valid control file
 * and compare the thrown code and the console message. The grid size must be set before reading,
 * because the accumulation grids are created from it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// Read once at static initialisation and left unchanged, as the valid starting point for the
// tests.
const std::string coupled_ini = test::read_file(VANDRA_TEST_DATA_DIR "/coupling/coupled.ini");

// The fixture's control file with one text replaced.
std::string with(const std::string& from, const std::string& to) {
    // Works on a copy, so the shared text stays intact for the next case; the first occurrence is
    // the one replaced.
    std::string text = coupled_ini;
    const std::size_t at = text.find(from);
    // Without a match the valid file comes back unchanged and a refusal case would fail for no
    // visible reason; this check names the text that was not found.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class CouplingSettingsTest : public test::ConfigTest {
protected:
    // Sets the size between make and GetCouplingParameters, because accumulation grids of nrows by
    // ncols cells are created during the reading. The coupling block itself is not read yet.
    defaultini& make_sized(const std::string& text) {
        defaultini& d = make(text);
        d.nrows = 2;
        d.ncols = 3;
        d.nodata = -9999;
        return d;
    }
};

TEST_F(CouplingSettingsTest, ReadsEverySettingAndTheThreeLists) {
    defaultini& d = make_sized(coupled_ini);
    d.GetCouplingParameters();
    EXPECT_TRUE(d.control_file_is_open());
    EXPECT_TRUE(d.isCoupled());
    EXPECT_EQ(d.getSemaphoreFileName(), "extern.sem");
    EXPECT_EQ(d.getScanWaitInterval(), 250);
    EXPECT_EQ(d.getExchangeModeLetter(), 'D');
    EXPECT_EQ(d.getExternalTimeStep(), 60.0);
    EXPECT_EQ(d.getInformSemaphoreName(), "vandra.sem");
    EXPECT_EQ(d.getInformSemaphoreContent(), "ready");
    EXPECT_TRUE(d.usesExternalGroundwaterTable());

    const auto& r = d.coupling.readGrids;
    // A list of the wrong length ends the test here, since indexing past the end of a vector below
    // would be undefined.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].fileName, "ext_b.asc");
    EXPECT_EQ(r[1].internalName, "recharge");
    EXPECT_EQ(r[1].fillCode, 1);
    EXPECT_EQ(r[1].renameCode, 0);
    EXPECT_EQ(r[2].renameCode, 2);

    // Sum, Mean and every SumTotal code get an accumulation grid of zeros; Max gets none.
    const auto& w = d.coupling.writeGrids;
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[2].fileName, "out/run1/q.asc");
    EXPECT_EQ(w[2].writeCode, "SumTotal_DM");
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(w[static_cast<std::size_t>(i)].accumulation) << i;
        // Counted from 1, this is the last cell of the 2 x 3 grid.
        EXPECT_EQ(w[static_cast<std::size_t>(i)].accumulation[2][3], 0.0);
    }
    EXPECT_FALSE(w[4].accumulation);

    ASSERT_EQ(d.coupling.statistics.size(), 4u);
    EXPECT_EQ(d.coupling.statistics[3].fileName, "stat_current.txt");
    EXPECT_EQ(d.coupling.statistics[3].entity, "elevation");
    EXPECT_EQ(d.coupling.statistics[3].writeCode, "Max");
}

TEST_F(CouplingSettingsTest, WithoutTheSectionOrWithModeZeroNothingMoreIsRead) {
    for (const std::string& text : {std::string("[model_time]\n1\n"),
                                    with("1          Coupling mode", "0 Coupling mode\n[broken")}) {
        defaultini& d = make_sized(text);
        d.GetCouplingParameters();
        EXPECT_FALSE(d.isCoupled());
        EXPECT_EQ(d.getScanWaitInterval(), 100);
        EXPECT_EQ(d.getExchangeModeLetter(), 'I');
        EXPECT_TRUE(d.getSemaphoreFileName().empty());
        EXPECT_TRUE(d.coupling.readGrids.empty());
        EXPECT_FALSE(d.usesExternalGroundwaterTable());
    }
}

TEST_F(CouplingSettingsTest, UnreadableSettingsAreRefusedWithTheirMessage) {
    // Ending shared by the messages that come with code 10; it follows the name of the control
    // file.
    const std::string reason = "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block";
    // One case: from is replaced by to in the valid file, and reading must then throw code and
    // print message.
    struct refusal {
        std::string from, to;
        std::string message;
        int code;
    };
    // A value that parses can still be refused: -1 is a number but not a valid count, and W is a
    // letter but none of the five modes. The ext_b.asc line holds four words, so three and five
    // are both refused, as is 1.5 where a whole fill code is expected.
    const std::vector<refusal> cases = {
        {"1          Coupling mode", "one Coupling mode", "error reading coupling mode for ", 10},
        {"D          Coupling mode for", "W Coupling mode for",
         "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid", 10},
        {"60         the external", "sixty the external",
         "error reading time step of the external model (should be given in minutes after coupling mode) ", 10},
        {"3          number external grids (to read)", "-1 number external grids (to read)",
         "error reading number of external grids to read in ", 10},
        // A list line must hold exactly its words: neither fewer nor more.
        {"ext_b.asc  recharge      1 0", "ext_b.asc recharge 1",
         "error reading external (read) grid name/entity/fill code/rename code ", 10},
        {"ext_b.asc  recharge      1 0", "ext_b.asc recharge 1 0 5",
         "error reading external (read) grid name/entity/fill code/rename code ", 10},
        {"ext_b.asc  recharge      1 0", "ext_b.asc recharge 1.5 0",
         "error reading external (read) grid name/entity/fill code/rename code ", 10},
        {"5          number external grids (to write)", "x number external grids (to write)",
         "error reading number of external grids to write in ", 10},
        {"mean.asc         q Mean", "mean.asc q", "error reading external (write) grid name/entity/Writecode", 10},
        {"stat_mean.txt    elevation Mean", "stat_mean.txt elevation Mean extra",
         "error reading external (write) Statfile name/entity/writecode", 10},
        {"ready      semaphore Content", "\n\n[ semaphore Content",
         "error reading semaphore Content for file to be written by vandra ", 10},
        // Settings without a message of their own are reported as missing keys.
        {"extern.sem name of the semaphore file", "[x]", "name of the semaphore file ; defaultsnot found!", 17},
        {"4          number external Stats", "many number external Stats",
         "number external Stats (to write); defaultsnot found!", 17},
    };
    for (const refusal& c : cases) {
        // The cases share one loop body, so the trace shows which replacement a failed check
        // belongs to.
        SCOPED_TRACE(c.to);
        // Clearing the console keeps a message of an earlier case from satisfying this one; the
        // three ext_b.asc cases expect the same text.
        console.str("");
        defaultini& d = make_sized(with(c.from, c.to));
        EXPECT_EQ(test::thrown_code([&] { d.GetCouplingParameters(); }), c.code);
        // Messages with code 10 are compared as one block of banner, message, file name and
        // reason, which also pins their order; those with code 17 are searched for their own text.
        if (c.code == 10) {
            EXPECT_THAT(console_text(), HasSubstr("-----------------error------------\n" + c.message +
                                                  d.control_file_name() + reason));
        } else {
            EXPECT_THAT(console_text(), HasSubstr(c.message));
        }
    }
}

TEST_F(CouplingSettingsTest, AMissingControlFileAndAParallelRunAreRefused) {
    defaultini& d = make_sized(coupled_ini);
    // The folder does not exist, so opening the file fails whatever the text given to make
    // contains.
    d.set_control_file_name((dir / "no_folder" / "run.ini").string());
    EXPECT_EQ(test::thrown_code([&] { d.GetCouplingParameters(); }), 14);
    EXPECT_THAT(console_text(), HasSubstr("error opening " + d.control_file_name()));

    defaultini& p = make_sized(coupled_ini);
    // The control file is valid again, which leaves the instance count as the one reason for the
    // refusal.
    p.instance_count = 2;
    EXPECT_EQ(test::thrown_code([&] { p.GetCouplingParameters(); }), 1009);
    EXPECT_THAT(console_text(), HasSubstr("external coupling does not work when running in MPI mode"));
}

TEST_F(CouplingSettingsTest, EntitiesAreFoundByTheirExactNames) {
    defaultini& d = make_sized(coupled_ini);
    d.GetCouplingParameters();
    // Owns the matrices whose row pointers the pool entries hold during the lookups.
    std::vector<matrix_2d> grids;
    auto put = [&](int k, const std::string& grid_name) {
        grids.push_back(d.matrix(1, d.nrows, 1, d.ncols));
        pool[k].name = grid_name;
        pool[k].data = grids.back().rows();
    };
    put(1, "[zone_grid]");
    put(2, "[elevation_model]");
    put(3, "GWTableExtern");
    put(4, "recharge");
    put(5, "other");
    put(6, "q");
    d.standardGridCount = 0;

    // The grid names are compared with their case.
    pool[6].name = "Q";
    // Two names fail to match at this point: Q instead of q, and no grid is called elevation yet.
    // The error about sum.asc, the first write grid, shows that write grids are looked up before
    // statistics.
    EXPECT_EQ(test::thrown_code([&] { d.resolveCouplingEntities(); }), 10);
    EXPECT_THAT(console_text(), HasSubstr("error looking for internal grid to write to sum.asc with internal name "
                                          "\"q\"\npossible reason: internal name of the grid is wrong (case "
                                          "sensitive!)"));
    pool[6].name = "q";

    // The statistic is that of the grid of the entity's name.
    EXPECT_EQ(test::thrown_code([&] { d.resolveCouplingEntities(); }), 10);
    // With q restored, the lookup gets past the write grids and stops at the statistic, because
    // pool[2] still has its old name.
    EXPECT_THAT(console_text(), HasSubstr("error looking for zonal statistic with internal name \"elevation\""
                                          "\npossible reason: name of the statistic entity is wrong (case "
                                          "sensitive!)"));
    pool[2].name = "elevation";
    // Slot 2 belongs to the grid just renamed in pool[2]; the shared index leads from the entity
    // name to this statistic.
    standard_grid_settings& s = d.gridSettings[2];
    // Three records stand for the filler slot 0 and two zones.
    s.statisticZones.assign(3, zone_record{});
    int ignored = 0;
    s.statistic = std::make_unique<zonalstatistic>(ignored, *log, nullptr, 0, nullptr, 0, 0, s.statisticZones, 0, 0,
                                                   0, "", "", 0, std::vector<int>{});
    d.resolveCouplingEntities();
    // The coupling lists count from 0 and the pool from 1: the first read grid is GWTableExtern,
    // which sits in pool[3].
    EXPECT_EQ(d.coupling.readGrids[0].poolIndex, 3);
    EXPECT_EQ(d.coupling.readGrids[2].poolIndex, 5);
    EXPECT_EQ(d.coupling.writeGrids[4].poolIndex, 6);
    // The accumulated values take their size from the zone records of the statistic, filler slot
    // included, so two zones give 3.
    EXPECT_EQ(d.coupling.statistics[1].slotCount(), 3);
    EXPECT_EQ(d.coupling.statistics[1].accumulated.size(), 3u);
}

}  // namespace
}  // namespace vandra
