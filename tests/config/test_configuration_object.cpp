/*
 * Checks a defaultini object at three points: the defaults it holds after construction, the zonal
 * statistics it drives through one step, and the settings it hands to a configuration_settings.
 * For the statistics, a recording subclass replaces the real one and appends its calls as text to
 * a list shared by the recorders, so a single comparison covers the calls, their order and their
 * sums. Grids and statistics sit in pool and gridSettings under the same index, and the zone grid
 * must be ranked before the cells of a step are gathered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/config/config_fixture.h"

namespace vandra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Cells of the zone grid with this value belong to no zone.
constexpr double nd = -9999;

int ignored_error = 0;

// What the per-step services ask of a statistic, one text per call.
class recording_statistic : public zonalstatistic {
public:
    // The recorder keeps a reference to calls, so the list must exist for as long as calls are
    // recorded; k becomes the prefix that tells the recorders apart in it.
    recording_statistic(diagnostics_log& log, zone_records& zones, int k, std::vector<std::string>& calls)
        : zonalstatistic(ignored_error, log, nullptr, 0, nullptr, 0, 0, zones, 2, 2001, 0, "", "", 0, {0}),
          k_(k),
          calls_(calls) {}
    void begin_step() override { calls_.push_back(tag() + "begin"); }
    // The zone sums of the cells a step gathered, zone by zone.
    void add_row_sums(const row_zone_sums& sums, int quantity) override {
        // Zone ranks start at 1, so three slots serve two zones and slot 0 stays out of the
        // record. The vector is fresh on each call, which keeps sums of earlier calls out of the
        // logged numbers.
        zone_records zones(3, zone_record{});
        sums.add_to(zones, quantity);
        for (int z = 1; z <= 2; ++z) {
            // The field named cell_count receives the sum of the grid values, while area receives
            // the cell area: two cells of size 1 give area 2.
            const zone_record& r = zones[static_cast<std::size_t>(z)];
            calls_.push_back(tag() + "zone " + std::to_string(z) + " area " +
                             std::to_string(static_cast<int>(r[zone_field::area])) + " sum " +
                             std::to_string(static_cast<int>(r[zone_field::cell_count])));
        }
    }
    // The year comes first here, while writeZonalStatistics takes hour, day, month and year, so
    // the logged date also checks that the arguments are passed on in the right order.
    void end_step(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) override {
        calls_.push_back(tag() + "end " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                         std::to_string(day) + " " + std::to_string(hour));
    }
    void write_rows() override { calls_.push_back(tag() + "flush"); }

private:
    std::string tag() const { return std::to_string(k_) + ": "; }
    int k_;
    std::vector<std::string>& calls_;
};

class ConfigurationObjectTest : public test::ConfigTest {
protected:
    std::vector<matrix_2d> grids;
    std::vector<std::string> calls;

    // Copies 0-based test rows into a 1-based matrix: values[0][2] lands in cell (1,3). The pool
    // entry holds row pointers into a matrix owned by grids, so that matrix must live as long as
    // the entry is used; nrows and ncols have to be set first.
    void put_data(int k, const char* grid_name, const std::vector<std::vector<double>>& values) {
        grids.push_back(ini->matrix(1, ini->nrows, 1, ini->ncols));
        for (int i = 1; i <= ini->nrows; ++i) {
            for (int j = 1; j <= ini->ncols; ++j) grids.back()[i][j] = values[i - 1][j - 1];
        }
        pool[k].name = grid_name;
        pool[k].data = grids.back().rows();
    }

    // The recorder goes into the settings slot with the same index as its grid, so the sums logged
    // under k are those of pool[k].
    void add_statistic(int k) {
        standard_grid_settings& s = ini->gridSettings[static_cast<std::size_t>(k)];
        s.statisticZones.assign(4, zone_record{});
        s.statistic = std::make_unique<recording_statistic>(*log, s.statisticZones, k, calls);
    }
};

TEST_F(ConfigurationObjectTest, ConstructionLogsTheBuildAndNamesTheObject) {
    defaultini& d = make("");
    EXPECT_EQ(d.name(), "defaults");
    EXPECT_THAT(console_text(), HasSubstr("file defltuzr, compiled at "));
    EXPECT_EQ(d.couplingScanWaitInterval, 100);
    EXPECT_EQ(d.couplingExchangeMode, 'I');
    EXPECT_EQ(d.soilModelVariant, 1);
    EXPECT_EQ(d.landuseLayerGrids.size(), 1u);
}

TEST_F(ConfigurationObjectTest, ZonalStatisticsOfTheStandardGridsFollowTheZonesOfTheDomain) {
    defaultini& d = make("");
    d.nrows = 2;
    d.ncols = 3;
    d.nodata = nd;
    d.cellsize = 1;
    put_data(1, "[zone_grid]", {{7, 3, nd}, {nd, 6.6, 3}});
    d.zoneGrid = pool[1].data;
    // Ranks follow the ascending codes and not the position in the grid: 7 stands in the first
    // cell but gets rank 2.
    d.rankZones(pool[1], nullptr, 3, 2, nd);  // 3 -> 1, 7 -> 2
    put_data(2, "[elevation_model]", {{10, 20, 30}, {40, 50, 60}});
    put_data(3, "landuse", {{1, 2, 3}, {4, 5, 6}});
    put_data(4, "soil", {{1, 1, 1}, {1, 1, 1}});
    // The expected calls show that a count of 2 reaches slot 4: the zone grid and the elevation in
    // slots 1 and 2 come on top of it.
    d.standardGridCount = 2;
    add_statistic(2);
    add_statistic(4);
    // A statistic behind the standard grids is not one of theirs.
    put_data(5, "other", {{0, 0, 0}, {0, 0, 0}});
    add_statistic(5);

    // Cells (1,3) and (2,1) have no zone, so their elevations 30 and 40 enter no sum: zone 1 gets
    // 20 + 60 = 80 and zone 2 gets 10 + 50 = 60.
    d.startZonalStatistics();
    d.accumulateZonalStatistics();
    d.writeZonalStatistics(24, 31, 12, 2000);
    d.flushZonalStatistics();
    // Zone 1 (code 3) holds the cells (1,2) and (2,3), zone 2 (7, and 6.6 rounded) (1,1) and (2,2).
    EXPECT_THAT(calls, ElementsAre("2: begin", "4: begin",  //
                                   "2: zone 1 area 2 sum 80", "2: zone 2 area 2 sum 60",  //
                                   "4: zone 1 area 2 sum 2", "4: zone 2 area 2 sum 2",    //
                                   "2: end 2000-12-31 24", "4: end 2000-12-31 24",        //
                                   "2: flush", "4: flush"));
}

TEST_F(ConfigurationObjectTest, HandOverPassesTheSettingsAndReleasesTheCopysName) {
    defaultini& d = make("");
    d.preprocessedControlFileName = "run.ini.$$$";
    d.outputControl = 3;
    d.outputSwitch1 = 1;
    d.outputSwitch2 = 1;
    d.min_to_int_end = 1440;
    d.meteoCount = 1;
    // Entries count from 1 with a filler at index 0, so a count of 1 goes with a list of two.
    d.meteoNames = {"", "temperature"};
    d.latitude = 47;
    d.longitude = 8;
    d.referenceMeridian = 15;
    d.timeShift = -1;
    d.outputListCount = 2;
    d.outputListCodes = {0, 4, 9};
    d.ncols = 5;
    d.nrows = 6;
    d.first_row = 1;
    d.last_row = 6;
    d.xllcorner = 100;
    d.yllcorner = 200;
    d.cellsize = 50;
    d.nodata = nd;
    // Row 0 is a filler whose range from 0 to -1 is empty; row 1 covers columns 1 to 5.
    d.row_extent = {{0, -1}, {1, 5}};
    d.zoneCount = 2;
    d.maxZoneCode = 9;
    d.standardGridCount = 4;
    d.write_ascii_grids = true;
    d.write_double_grids = true;
    d.initial_state_directory = "states/";
    d.default_output_directory = "out/";

    configuration_settings s;
    d.handOverSettings(s);
    EXPECT_EQ(s.preprocessedControlFileName, "run.ini.$$$");
    EXPECT_TRUE(d.preprocessedControlFileName.empty());
    EXPECT_EQ(s.outputControl, 3);
    EXPECT_EQ(s.outputSwitch1, 1);
    EXPECT_EQ(s.outputSwitch2, 1);
    EXPECT_EQ(s.min_to_int_end, 1440);
    EXPECT_EQ(s.meteoCount, 1);
    EXPECT_THAT(s.meteoNames, ElementsAre("", "temperature"));
    EXPECT_EQ(s.latitude, 47);
    EXPECT_EQ(s.longitude, 8);
    EXPECT_EQ(s.referenceMeridian, 15);
    EXPECT_EQ(s.timeShift, -1);
    EXPECT_EQ(s.outputListCount, 2);
    EXPECT_THAT(s.outputListCodes, ElementsAre(0, 4, 9));
    EXPECT_EQ(s.ncols, 5);
    EXPECT_EQ(s.nrows, 6);
    EXPECT_EQ(s.last_row, 6);
    EXPECT_EQ(s.xllcorner, 100);
    EXPECT_EQ(s.yllcorner, 200);
    EXPECT_EQ(s.cellsize, 50);
    EXPECT_EQ(s.nodata, nd);
    EXPECT_EQ(s.row_extent, d.row_extent);
    // The tables are handed over as addresses of members of d, so s depends on d staying alive,
    // and later changes to a table in d are visible through s.
    EXPECT_EQ(s.zoneTable, &d.zoneTable);
    EXPECT_EQ(s.zoneMap, &d.zoneMap);
    EXPECT_EQ(s.zoneCount, 2);
    EXPECT_EQ(s.maxZoneCode, 9);
    EXPECT_EQ(s.landuseTable, &d.landuseTable);
    EXPECT_EQ(s.soilTable, &d.soilTable);
    EXPECT_EQ(s.multilayerTable, nullptr);  // table mode 1
    EXPECT_EQ(s.standardGridCount, 4);
    EXPECT_TRUE(s.write_ascii_grids);
    EXPECT_TRUE(s.write_double_grids);
    EXPECT_EQ(s.initial_state_directory, "states/");
    EXPECT_EQ(s.default_output_directory, "out/");

    // The same s is filled again: changing the variant from 1 to 2 is enough to turn the null
    // pointer into the address of the table.
    d.soilModelVariant = 2;
    d.handOverSettings(s);
    EXPECT_EQ(s.multilayerTable, &d.multilayerTable);
}

}  // namespace
}  // namespace vandra
