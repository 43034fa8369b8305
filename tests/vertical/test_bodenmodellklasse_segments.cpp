#include "vertical/bodenmodellklasse_segments.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandra {
namespace {

// Three rows of two subbasins, subbasin 2 in two pieces of row 2: each
// subbasin keeps its pieces in row order and each row its pieces in column
// order, whatever the subbasins' order in the rows.
TEST(SoilSegmentLayout, SubbasinsInRowOrderRowsInColumnOrder) {
    const std::vector<soil_segment> pieces = {
        {1, 1, 4, 2, 4, 0, 2},    // row, first, last, subbasin, cells, runs
        {1, 5, 6, 1, 2, 2, 3},  {2, 1, 2, 2, 2, 3, 4}, {2, 3, 5, 1, 2, 4, 6},
        {2, 6, 6, 2, 1, 6, 7},  {3, 1, 6, 1, 6, 7, 8},
    };
    soil_segment_layout layout;
    layout.build(pieces, 3, 2);
    EXPECT_EQ(layout.size(), pieces.size());
    EXPECT_EQ(layout.runs(), 8u);
    EXPECT_EQ(layout.cells(), 17u);

    const auto rows_of = [&](int j) {
        std::vector<int> rows;
        for (std::size_t k = layout.subbasin_begin(j); k < layout.subbasin_end(j); ++k)
            rows.push_back(layout[k].row * 10 + layout[k].first);
        return rows;
    };
    EXPECT_EQ(rows_of(1), (std::vector<int>{15, 23, 31}));
    EXPECT_EQ(rows_of(2), (std::vector<int>{11, 21, 26}));
    EXPECT_EQ(layout.subbasin_begin(0), layout.subbasin_end(0));

    for (int r = 1; r <= 3; ++r) {
        std::vector<int> columns;
        for (const std::size_t k : layout.row(r)) {
            EXPECT_EQ(layout[k].row, r);
            columns.push_back(layout[k].first);
        }
        for (std::size_t i = 1; i < columns.size(); ++i) EXPECT_LT(columns[i - 1], columns[i]) << r;
    }
    EXPECT_EQ(layout.row(2).size(), 3u);
    EXPECT_TRUE(layout.row(0).empty());
    EXPECT_TRUE(layout.row(4).empty());
}

}  // namespace
}  // namespace vandra
