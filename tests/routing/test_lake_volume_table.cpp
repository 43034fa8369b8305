// The level-volume table of a lake from its cells, its conversions, the
// lake without depth, and its file; the cells' own volume function and its
// inverse.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "routing/lake_bed.h"
#include "routing/lake_volume_file.h"
#include "routing/lake_volume_table.h"
#include "tests/support/temp_dir.h"

namespace vandra::test {
namespace {

// Three cells of 10 m (100 m2) with beds 10, 10.25 and 10.5 m and maximum
// ponding 500, 250 and 0 mm: every altitude is 10.5, the depth 0.5 m, so 50
// rows 1 cm apart and the last one at 10 m.  At a level P the cells hold
// 100 * (P - 10) below 10.25, 100 * (2P - 20.25) up to 10.5 and
// 100 * (3P - 30.75) above.
const std::vector<lake_cell_bed> three_cells = {{10.0, 500}, {10.25, 250}, {10.5, 0}};

TEST(LevelVolumeTable, RowsOfTheSyntheticLakeByHand) {
    const level_volume_table t = build_level_volume_table(three_cells, 100);
    ASSERT_EQ(t.levels.size(), 51u);
    ASSERT_EQ(t.volumes.size(), 51u);
    struct row_case {
        std::size_t row;
        double level, volume;
    };
    const std::vector<row_case> rows = {
        {0, 10.5, 75},      // the third cell's bed is at the top: it holds nothing yet
        {1, 10.49, 73},     // 100 * (2 * 10.49 - 20.25)
        {10, 10.4, 55},
        {25, 10.25, 25},    // the second cell's bed
        {26, 10.24, 24},
        {49, 10.01, 1},
        {50, 10.0, 0},      // the last row: the lowest bed, empty
    };
    for (const row_case& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_NEAR(t.levels[r.row], r.level, 1e-12);
        EXPECT_NEAR(t.volumes[r.row], r.volume, 1e-9);
    }
    EXPECT_TRUE(t.has_depth());
}

TEST(LevelVolumeTable, ConversionsBetweenAndBeyondTheRows) {
    const level_volume_table t = build_level_volume_table(three_cells, 100);
    struct conversion_case {
        const char* name;
        double volume, level;
    };
    const std::vector<conversion_case> cases = {
        {"top row", 75, 10.5},
        {"a row", 55, 10.4},
        {"between rows above the second bed", 40, 10.325},
        {"between rows below it", 12.5, 10.125},
        {"empty", 0, 10.0},
        // above the table the top segment (two wet cells, 200 m2) holds
        {"above the top", 95, 10.6},
    };
    for (const conversion_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(level_from_volume(t, c.volume), c.level, 1e-9);
        EXPECT_NEAR(volume_from_level(t, c.level), c.volume, 1e-9);
    }
}

TEST(LevelVolumeTable, RowCountsByDepth) {
    struct depth_case {
        double depth;
        std::size_t rows;
    };
    // 1 cm rows for 4 m, 2 cm to 14 m, 5 cm below, and the row at the bottom.
    const std::vector<depth_case> cases = {{0, 2},       {0.005, 2},   {0.02, 3},     {2.505, 251},
                                           {4.0, 401},   {5.51, 476},  {14.0, 901},   {20.02, 1022}};
    for (const depth_case& c : cases) EXPECT_EQ(level_volume_row_count(c.depth), c.rows) << c.depth;
}

TEST(LevelVolumeTable, BandsOfADeepLake) {
    // One cell, bed 100 m, 20.02 m of ponding: the bands start at C - 4 and C - 14.
    const level_volume_table t = build_level_volume_table({{100, 20020}}, 1);
    ASSERT_EQ(t.levels.size(), 1022u);
    const double c = 120.02;
    EXPECT_NEAR(t.levels[399], c - 3.99, 1e-9);
    EXPECT_NEAR(t.levels[400], c - 4, 1e-9);
    EXPECT_NEAR(t.levels[899], c - 4 - 499 * 0.02, 1e-9);
    EXPECT_NEAR(t.levels[900], c - 14, 1e-9);
    EXPECT_NEAR(t.levels[1020], c - 14 - 120 * 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(t.levels[1021], 100);
    EXPECT_NEAR(t.volumes[900], 6.02, 1e-9);
}

TEST(LevelVolumeTable, ALakeWithoutDepthPassesWithoutZeroByZero) {
    // Flat cells without ponding: top and bottom coincide and every volume is 0.
    const level_volume_table flat = build_level_volume_table({{50, 0}, {50, 0}}, 100);
    level_volume_table one_row;
    one_row.levels = {50};
    one_row.volumes = {0};
    for (const level_volume_table* t : std::vector<const level_volume_table*>{&flat, &one_row}) {
        EXPECT_FALSE(t->has_depth());
        for (double v : {0.0, 10.0, 1e6}) {
            const double level = level_from_volume(*t, v);
            EXPECT_TRUE(std::isfinite(level));
            EXPECT_DOUBLE_EQ(level, 50);
        }
        EXPECT_DOUBLE_EQ(volume_from_level(*t, 51), 0);
    }
}

TEST(LevelVolumeFile, WrittenWholeAndReadBack) {
    temp_dir dir;
    const level_volume_table t = build_level_volume_table(three_cells, 100);
    EXPECT_EQ(level_volume_file_name(7), "W_V_Table_07.dat");
    EXPECT_EQ(level_volume_file_name(123), "W_V_Table_123.dat");
    const auto file = dir / level_volume_file_name(7);
    ASSERT_EQ(write_level_volume_file(file, 7, t), 0);

    std::istringstream in(read_file(file));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "waterlevel-volume-table lake 7");
    std::getline(in, line);
    EXPECT_EQ(line, "Level[m a.s.l.]\tVolume[m^3]");
    std::vector<double> levels, volumes;
    double level = 0, volume = 0;
    while (in >> level >> volume) {
        levels.push_back(level);
        volumes.push_back(volume);
    }
    ASSERT_EQ(levels.size(), t.levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_NEAR(levels[i], t.levels[i], 1e-4);
        EXPECT_NEAR(volumes[i], t.volumes[i], 1e-4);
    }
    EXPECT_NE(read_file(file).find("\n10.4\t55\n"), std::string::npos);
    // Nothing but the file itself is left in the folder.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
}

TEST(LevelVolumeFile, AFolderThatIsNotThereGivesTheReason) {
    temp_dir dir;
    const level_volume_table t = build_level_volume_table(three_cells, 100);
    EXPECT_EQ(write_level_volume_file(dir / "missing" / "W_V_Table_07.dat", 7, t), ENOENT);
}

TEST(LakeBed, LevelHoldsExactlyTheVolume) {
    const lake_bed bed({10.5, 10.0, 10.25}, 100);
    struct bed_case {
        double volume, level;
    };
    // The cells' own function: above 10.5 all three cells are wet (300 m2).
    const std::vector<bed_case> cases = {{0, 10.0}, {-3, 10.0}, {12.5, 10.125}, {25, 10.25}, {40, 10.325},
                                         {75, 10.5}, {90, 10.55}};
    for (const bed_case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_NEAR(bed.level_for(c.volume), c.level, 1e-12);
        if (c.volume >= 0) {
            EXPECT_NEAR(bed.volume_at(c.level), c.volume, 1e-9);
        }
    }
    // Between the table's rows the table's chord lies above the cells' function
    // where a bed falls between two rows; the bed's level holds the volume exactly.
    const lake_bed uneven({100.0, 100.004, 100.013, 100.5}, 25);
    for (double v = 0.01; v < 40; v *= 1.7) {
        const double level = uneven.level_for(v);
        EXPECT_NEAR(uneven.volume_at(level), v, 1e-12 * std::max(1.0, v)) << v;
    }
}

}  // namespace
}  // namespace vandra::test
