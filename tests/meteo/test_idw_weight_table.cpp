// The weight table of a station network: its values are those of the kernels
// that weigh the stations at each cell, bit for bit, whichever stations
// report; interpolators of one network share one table.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "meteo/idw.h"
#include "meteo/idw_weight_table.h"

namespace vandra {
namespace {

// A station without a reading holds a value below -nodata; the tests here write -nodata - 1, which
// is -10000.
constexpr double nodata = 9999;

// Cell coordinates of rows 1..rows, columns 1..cols (100 m cells), with row pointers as grids hold them.
struct cell_grid {
    // Index 0 is unused in both directions, so row and column numbers index directly. The row
    // pointers lead into x and y of the same object: it has to outlive a network that points at
    // it, and the pointers of a copy would still lead to the source.
    std::vector<std::vector<double>> x, y;
    std::vector<const double*> x_rows, y_rows;
    cell_grid(int rows, int cols, double x0, double y0) : x(rows + 1), y(rows + 1), x_rows(rows + 1), y_rows(rows + 1) {
        for (int i = 1; i <= rows; ++i) {
            x[i].assign(cols + 1, 0.0);
            y[i].assign(cols + 1, 0.0);
            for (int j = 1; j <= cols; ++j) {
                x[i][j] = x0 + 100.0 * j;
                y[i][j] = y0 - 100.0 * i;
            }
            x_rows[i] = x[i].data();
            y_rows[i] = y[i].data();
        }
    }
};

struct stations {
    std::vector<double> value, altitude, x, y;
    station_view view() const { return {value, altitude, x, y}; }
};

// The doubles are compared with ASSERT_EQ and no tolerance, so a table that adds the same terms in
// another order can fail here.
TEST(IdwWeightTable, ValuesEqualTheKernelsAtEveryCell) {
    constexpr int rows = 12, cols = 300;
    const cell_grid cells(rows, cols, 40000, 60000);
    // Thirty stations over the grid and beyond it, one on a cell centre, every seventh one missing.
    stations s;
    // The fixed seed and unsigned arithmetic, which wraps by definition, give the same stations on
    // each run. next() yields values from 0 to 0.99999.
    unsigned seed = 4711;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 100000) / 100000.0;
    };
    for (int k = 0; k < 30; ++k) {
        // Stations 4, 11, 18 and 25 are missing; the others get values from -5 to just under 15.
        s.value.push_back(k % 7 == 4 ? -nodata - 1 : 20 * next() - 5);
        s.altitude.push_back(0);
        // Station 0 lies exactly on the centre of row 3, column 17 (x 41700, y 59700), where the
        // distance is zero. The other stations range over x 30000 to 80000, while the cell centres
        // span 40100 to 70000.
        s.x.push_back(k == 0 ? cells.x[3][17] : 30000 + 50000 * next());
        s.y.push_back(k == 0 ? cells.y[3][17] : 50000 + 15000 * next());
    }
    struct row {
        const char* what;
        // The radius is squared for weight 2 and plain for the other weights: 5 km is given as
        // 25000000, but 8 km with weight 1 or 1.5 as 8000.
        double weight, stored_radius, ratio;
    };
    const row kernels[] = {
        {"w 2, 5 km: runs of a few cells", 2.0, 5000.0 * 5000.0, 1.0},
        {"w 2, 100 km: one run per row, longer than a chunk", 2.0, 1e10, 1.0},
        {"w 1, 8 km", 1.0, 8000, 1.0},
        {"w 1.5, 8 km", 1.5, 8000, 1.0},
        {"w 2, ratio 0.5", 2.0, 6000.0 * 6000.0, 0.5},
        {"w 2, a radius no station is in", 2.0, 1.0, 1.0},
    };
    for (const row& k : kernels) {
        idw_network n;
        n.station_x = s.x;
        n.station_y = s.y;
        n.x_scale = k.ratio;
        n.settings = make_idw_settings(k.weight, k.stored_radius);
        n.cell_x = cells.x_rows.data();
        n.cell_y = cells.y_rows.data();
        n.first_row = 1;
        // Rows of different extents, one without cells.
        for (int i = 1; i <= rows; ++i) n.columns.emplace_back(i == 5 ? 10 : 1 + i, i == 5 ? 9 : cols - 2 * i);
        // The table is built once per kernel from positions and settings, before there is a value
        // set, so the three sets below must all work with the same weights.
        const idw_weight_table table(n);
        // Every station reporting, then the file's gaps, then none.
        stations all = s;
        for (double& v : all.value)
            if (v < -nodata) v = 1.5;
        stations none = s;
        for (double& v : none.value) v = -nodata - 1;
        for (const stations* t : {&all, &s, &none}) {
            for (int i = 1; i <= rows; ++i) {
                // Entry 0 of columns belongs to first_row, hence i - 1. Row 1 covers columns
                // 2..298; row 5 has 10..9, which gives an empty buffer and no comparison, yet
                // row_values is still called for it.
                const auto [first, last] = n.columns[static_cast<std::size_t>(i - 1)];
                std::vector<double> out(static_cast<std::size_t>(last >= first ? last - first + 1 : 0), -1.0);
                table.row_values(i, t->value.data(), nodata, out.data());
                for (int j = first; j <= last; ++j) {
                    const double x = cells.x[i][j], y = cells.y[i][j];
                    const double expected = k.ratio == 1.0 ? idw_value(t->view(), nodata, n.settings, x, y)
                                                           : idw_value_rotated(t->value, t->x, t->y, k.ratio, nodata,
                                                                               n.settings, x, y);
                    ASSERT_EQ(out[static_cast<std::size_t>(j - first)], expected)
                        << k.what << " at row " << i << ", column " << j;
                }
            }
        }
    }
}

TEST(IdwWeightTable, OneTablePerNetworkWhileItIsInUse) {
    const cell_grid cells(3, 20, 0, 0);
    idw_network n;
    n.station_x = {500, 1500};
    n.station_y = {-100, -250};
    n.settings = make_idw_settings(2.0, 1e6);
    n.cell_x = cells.x_rows.data();
    n.cell_y = cells.y_rows.data();
    n.columns.assign(3, {1, 20});

    std::shared_ptr<const idw_weight_table> a = idw_weight_table::of(n);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(idw_weight_table::of(n), a);
    EXPECT_GT(a->bytes(), 0u);

    idw_network moved = n;
    moved.station_x[1] = 1600;
    EXPECT_NE(idw_weight_table::of(moved), a);
    idw_network other_kernel = n;
    other_kernel.settings = make_idw_settings(1.0, 1e3);
    EXPECT_NE(idw_weight_table::of(other_kernel), a);

    // The tables returned inside the comparisons above were temporaries, so a is the last owner. A
    // cache that kept a shared_ptr of its own would leave this weak pointer alive after the reset.
    const std::weak_ptr<const idw_weight_table> used = a;
    a.reset();
    EXPECT_TRUE(used.expired()) << "the table lives only as long as its users";

    idw_network crowded = n;
    // One station above the limit must give a null pointer instead of a table, so a caller of of()
    // has to check the result.
    crowded.station_x.assign(idw_weight_table::max_stations + 1, 0.0);
    crowded.station_y.assign(idw_weight_table::max_stations + 1, 0.0);
    EXPECT_EQ(idw_weight_table::of(crowded), nullptr) << "more stations than a table can name";
}

}  // namespace
}  // namespace vandra
