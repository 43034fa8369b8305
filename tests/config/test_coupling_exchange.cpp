/*
 * Runs the file exchange with an external model on a 2 x 3 grid: reading external grids once a
 * semaphore appears, summing step values, and writing grids, statistics and an informing
 * semaphore. A step sets the current values, accumulateCouplingGrids adds them to the open period,
 * and writeCouplingOutputs adds the last step itself, writes the files and closes the period.
 * These calls share the pool, the zone records of the elevation grid and the test folder. Coupling
 * parameters must be read and entities resolved before an exchange, which the fixture does in its
 * setup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/platform.h"
#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr double nd = -9999;
// Read once at static initialisation; each test builds its model from this text.
const std::string coupled_ini = test::read_file(VANDRA_TEST_DATA_DIR "/coupling/coupled.ini");

// Cell values of an ASCII grid file, row 1 first.
std::vector<double> grid_values(const fs::path& p) {
    std::istringstream in(test::read_file(p));
    std::string word;
    for (int i = 0; i < 12; ++i) in >> word;  // the six header lines
    std::vector<double> v;
    double x = 0;
    while (in >> x) v.push_back(x);
    // A word that is not a number also ends the loop, so a damaged file shows up as a vector that
    // is too short.
    return v;
}

// The header is fixed, so values must hold two rows of three numbers.
std::string ascii_grid(const std::string& values) {
    return "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n" + values;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // The order of a directory iteration is unspecified; sorting allows a comparison with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// A 2 x 3 model whose zone grid leaves cell (1,3) outside the domain, with
// the pool grids the fixture's coupling names and the elevation statistic.
class CouplingExchangeTest : public test::ConfigTest {
protected:
    std::vector<matrix_2d> grids;
    // set_sleep_function returns the function it replaces; a test that swaps it keeps the old one
    // here for TearDown to put back.
    sleep_function saved_sleep;

    void SetUp() override {
        ConfigTest::SetUp();
        defaultini& d = make(coupled_ini);
        d.nrows = 2;
        d.ncols = 3;
        d.nodata = nd;
        d.cellsize = 1;
        d.write_ascii_grids = true;
        // Rows count from 1, so two rows need three entries; each spans columns 1 to 3.
        d.row_extent.assign(3, {1, 3});
        // nrows and ncols have to be set before this call, because it creates the accumulation
        // grids.
        d.GetCouplingParameters();
        put(1, "[zone_grid]", {3, 7, nd, 3, 3, 7});
        d.zoneGrid = pool[1].data;
        d.zoneCount = 2;
        put(2, "elevation", {0, 0, 0, 0, 0, 0});
        put(3, "GWTableExtern", {0, 0, 0, 0, 0, 0});
        put(4, "recharge", {0, 0, 0, 0, 0, 0});
        put(5, "other", {0, 0, 0, 0, 0, 0});
        put(6, "q", {0, 0, 0, 0, 0, 0});
        standard_grid_settings& s = d.gridSettings[2];
        // Slot 0 is a filler; slots 1 and 2 carry the codes 3 and 7 that also start the lines of
        // the statistic files.
        s.statisticZones = {{0, 0, 0, 0, 0}, {0, 0, 3, 0, 0}, {0, 0, 7, 0, 0}};
        int ignored = 0;
        s.statistic = std::make_unique<zonalstatistic>(ignored, *log, nullptr, 0, nullptr, 0, 0, s.statisticZones, 0,
                                                       0, 0, "", "", 0, std::vector<int>{});
        // Entity names are matched against the pool here, so the grids and the statistic must be
        // in place by now.
        d.resolveCouplingEntities();
        fs::create_directories(dir / "out" / "run1");
    }

    void TearDown() override {
        set_sleep_function(saved_sleep);
        ConfigTest::TearDown();
    }

    void put(int k, const std::string& grid_name, const std::vector<double>& values) {
        grids.push_back(ini->matrix(1, 2, 1, 3));
        // Turns the running index into a 1-based row and column: c = 5 gives row 5 / 3 + 1 = 2 and
        // column 5 % 3 + 1 = 3.
        for (int c = 0; c < 6; ++c) grids.back()[c / 3 + 1][c % 3 + 1] = values[static_cast<std::size_t>(c)];
        pool[k].name = grid_name;
        pool[k].data = grids.back().rows();
    }

    // One step: every cell of "q" holds q_value; the elevation statistic's
    // zones 3 and 7 have the means z3 and z7 (as sums over two cells).
    void step(double q_value, double z3, double z7) {
        for (int i = 1; i <= 2; ++i) {
            for (int j = 1; j <= 3; ++j) pool[6].data[i][j] = q_value;
        }
        zone_records& z = ini->gridSettings[2].statisticZones;
        // The mean is cell_count divided by weight, so a z3 of 10 is stored as 20 with weight 2.
        z[1][zone_field::cell_count] = 2 * z3;
        z[1][zone_field::weight] = 2;
        z[2][zone_field::cell_count] = 2 * z7;
        z[2][zone_field::weight] = 2;
    }
};

TEST_F(CouplingExchangeTest, ExternalGridsAreReadOnceTheSemaphoreIsThereAndHandledByTheirRenameCodes) {
    dir.write("ext_a.asc", ascii_grid("1 2 3\n4 5 6\n"));
    dir.write("ext_b.asc", ascii_grid("10 20 30\n40 50 60\n"));
    dir.write("ext_c.asc", ascii_grid("7 7 7\n7 7 7\n"));
    // The external model writes its semaphore while the model waits.
    std::vector<std::chrono::milliseconds> waits;
    // Replacing the sleep avoids real waiting and records the scans. The semaphore is created
    // during the second wait, so the next look must find it; a third wait fails the test.
    saved_sleep = set_sleep_function([&](std::chrono::milliseconds d) {
        waits.push_back(d);
        if (waits.size() == 2) dir.write("extern.sem", "go");
        ASSERT_LT(waits.size(), 3u);
    });

    ini->readExternalGrids(24, 31, 12, 2000);
    EXPECT_THAT(waits, ElementsAre(std::chrono::milliseconds(250), std::chrono::milliseconds(250)));
    EXPECT_EQ(pool[3].data[2][3], 6);
    EXPECT_EQ(pool[4].data[1][2], 20);
    EXPECT_EQ(pool[5].data[1][1], 7);

    // 1: renamed with the date and a clock count; 0: deleted; 2: left; the semaphore is gone.
    const std::vector<std::string> left = names_in(dir.path());
    EXPECT_EQ(std::count(left.begin(), left.end(), "ext_a.asc"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "ext_b.asc"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "ext_c.asc"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "extern.sem"), 0);
    // The clock count at the end differs from run to run, so the fixed beginning is compared; hour
    // 24 is padded to 0024.
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.rfind("ext_a.asc_0024_31_12_2000_", 0) == 0; }),
              1);
}

TEST_F(CouplingExchangeTest, FailedReadsAndDeletionsAreReported) {
    // The reader's retries go through this function too, so an empty one lets them run without
    // delay.
    saved_sleep = set_sleep_function([](std::chrono::milliseconds) {});
    // A grid that is not there after the reader's retries.
    dir.write("extern.sem", "");
    // The semaphore is present, so the scan succeeds and the first grid of the list is what fails.
    EXPECT_EQ(test::thrown_code([&] { ini->readExternalGrids(1, 1, 1, 2000); }), 1001);
    EXPECT_THAT(console_text(), HasSubstr("error reading external grid ext_a.asc"));

    // A semaphore that cannot be deleted (a folder that is not empty).
    dir.write("ext_a.asc", ascii_grid("1 2 3\n4 5 6\n"));
    dir.write("ext_b.asc", ascii_grid("1 2 3\n4 5 6\n"));
    dir.write("ext_c.asc", ascii_grid("1 2 3\n4 5 6\n"));
    // A file left under this name would prevent the folder from being created.
    fs::remove(dir / "extern.sem");
    fs::create_directories(dir / "extern.sem" / "inside");
    // Both failures throw 1001, so the console message tells them apart. The three grids exist
    // this time, which leaves the semaphore as the cause.
    EXPECT_EQ(test::thrown_code([&] { ini->readExternalGrids(1, 1, 1, 2000); }), 1001);
    EXPECT_THAT(console_text(), HasSubstr("error deleting semaphore file extern.sem"));
}

TEST_F(CouplingExchangeTest, PeriodsOfSumMeanAndRunTotalsWithTheirFilesAndTheInformingSemaphoreLast) {
    step(1, 10, 100);
    ini->accumulateCouplingGrids();
    step(2, 20, 200);
    ini->accumulateCouplingGrids();
    step(6, 60, 600);
    // The third step is not accumulated beforehand, because this call adds the current values
    // itself: the sum is 1 + 2 + 6 = 9 and the mean 9 / 3 = 3. Accumulating it as well would count
    // it twice.
    ini->writeCouplingOutputs(31, 3, 2001, true, true, true);
    EXPECT_EQ(ini->coupling.stepCounter, 0);

    const std::vector<double> domain{1, 1, nd, 1, 1, 1};
    auto times = [&](double f) {
        std::vector<double> v = domain;
        // Nodata is passed through unscaled, since a multiple of it would no longer mark cell
        // (1,3) as outside the domain.
        for (double& x : v) x = x == nd ? nd : x * f;
        return v;
    };
    EXPECT_THAT(grid_values(dir / "sum.asc"), ElementsAreArray(times(9)));
    EXPECT_THAT(grid_values(dir / "mean.asc"), ElementsAreArray(times(3)));
    EXPECT_THAT(grid_values(dir / "out/run1/q.asc"), ElementsAreArray(times(9)));
    // The current grid goes out as it stands in the pool, so cell (1,3) shows 6 although it lies
    // outside the domain; the accumulated grids have nodata there.
    EXPECT_THAT(grid_values(dir / "current.asc"), ElementsAre(6, 6, 6, 6, 6, 6));
    // SumTotal_DM: its own file, a day and a month file, no year file; SumTotal_DMY all three.
    EXPECT_THAT(names_in(dir / "out/run1"), ElementsAre("SumTotal_EndOf_Day_2001_03_31_q.asc",
                                                        "SumTotal_EndOf_Month_2001_03_q.asc", "q.asc"));
    EXPECT_THAT(grid_values(dir / "out/run1/SumTotal_EndOf_Month_2001_03_q.asc"), ElementsAreArray(times(9)));
    for (const char* n : {"SumTotal_EndOf_Day_2001_03_31_totals.asc", "SumTotal_EndOf_Month_2001_03_totals.asc",
                          "SumTotal_EndOf_Year_2001_totals.asc"}) {
        EXPECT_THAT(grid_values(dir / n), ElementsAreArray(times(9))) << n;
    }
    // Statistics add up the zone means of the steps: zone 3 gives 10 + 20 + 60 = 90, hence a mean
    // of 30 and a current value of 60.
    EXPECT_EQ(test::read_file(dir / "stat_sum.txt"), "elevation; 2 zones\n3\t90\n7\t900\n");
    EXPECT_EQ(test::read_file(dir / "stat_mean.txt"), "elevation; 2 zones\n3\t30\n7\t300\n");
    EXPECT_EQ(test::read_file(dir / "stat_total.txt"), "elevation; 2 zones\n3\t90\n7\t900\n");
    EXPECT_EQ(test::read_file(dir / "stat_current.txt"), "elevation; 2 zones\n3\t60\n7\t600\n");
    EXPECT_EQ(test::read_file(dir / "vandra.sem"), "ready\n");
    // Everything was renamed into place: no temporary file is left.
    for (const std::string& n : names_in(dir.path())) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;

    // The next period starts from zero; the run totals go on.
    fs::remove(dir / "vandra.sem");
    // The period now sums to 0.5 + 1.5 = 2 with mean 1, and the run total goes from 9 to 11. Zone
    // 3 likewise gets 1 + 3 = 4 and a total of 90 + 4 = 94.
    step(0.5, 1, 2);
    ini->accumulateCouplingGrids();
    step(1.5, 3, 4);
    ini->writeCouplingOutputs(1, 4, 2001, false, false, false);
    EXPECT_THAT(grid_values(dir / "sum.asc"), ElementsAreArray(times(2)));
    EXPECT_THAT(grid_values(dir / "mean.asc"), ElementsAreArray(times(1)));
    EXPECT_THAT(grid_values(dir / "out/run1/q.asc"), ElementsAreArray(times(11)));
    EXPECT_EQ(test::read_file(dir / "stat_sum.txt"), "elevation; 2 zones\n3\t4\n7\t6\n");
    EXPECT_EQ(test::read_file(dir / "stat_mean.txt"), "elevation; 2 zones\n3\t2\n7\t3\n");
    EXPECT_EQ(test::read_file(dir / "stat_total.txt"), "elevation; 2 zones\n3\t94\n7\t906\n");
    // The file was removed after the first period, so finding it again proves that it was written
    // anew.
    EXPECT_EQ(test::read_file(dir / "vandra.sem"), "ready\n");
}

TEST_F(CouplingExchangeTest, StatisticFileNotWrittenStopsBeforeTheInformingSemaphore) {
    // The missing folder makes the second statistic fail after the first has been written, which
    // gives the half-finished state checked below.
    ini->coupling.statistics[1].fileName = "no_folder/stat_mean.txt";
    step(1, 1, 1);
    EXPECT_EQ(test::thrown_code([&] { ini->writeCouplingOutputs(1, 1, 2001, false, false, false); }), 15);
    EXPECT_THAT(console_text(), HasSubstr("error opening \nno_folder/stat_mean.txt"));
    EXPECT_TRUE(fs::exists(dir / "stat_sum.txt"));
    // The semaphore announces finished outputs, so it must stay absent when one of them could not
    // be written.
    EXPECT_FALSE(fs::exists(dir / "vandra.sem"));
}

TEST_F(CouplingExchangeTest, LongStatisticNamesAreCutAndTheOutputIsTheSameForAnyThreadCount) {
    // One character above the limit: 100 are kept and three dots follow.
    const std::string long_name(101, 'e');
    pool[2].name = long_name;
    for (auto& s : ini->coupling.statistics) s.entity = long_name;
    // The lookup is repeated with the new name, which has to be the same in the pool and in the
    // statistics list.
    ini->resolveCouplingEntities();
    std::vector<std::vector<double>> sums;
    for (int threads : {1, 4}) {
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        // The value grows with the thread count, so a sum left over from the first pass would
        // show. One accumulated step plus the one added while writing gives 2 x 4 = 8 with four
        // threads; divided by 4 that is 2, the same as with one thread.
        step(threads, 1, 2);
        ini->accumulateCouplingGrids();
        ini->writeCouplingOutputs(1, 1, 2001, false, false, false);
        // The OpenMP setting outlives the test, so the old count is put back.
        omp_set_num_threads(saved);
        sums.push_back(grid_values(dir / "sum.asc"));
        for (double& x : sums.back()) x = x == nd ? nd : x / threads;
    }
    EXPECT_EQ(sums[0], sums[1]);
    // A cut header line reads Gebiete where an uncut one reads zones.
    EXPECT_EQ(test::read_file(dir / "stat_current.txt"),
              std::string(100, 'e') + "...; 2 Gebiete\n3\t1\n7\t2\n");
}

}  // namespace
}  // namespace vandra
