// Nearest station, plain and carried to the cell's elevation by lapse rates.

#include <gtest/gtest.h>

#include <vector>

#include "meteo/thiessen.h"

namespace vandra {
namespace {

// Checks two lookups of the nearest station: thiessen_value returns the station's value as it is,
// thiessen_lapse_value carries it from the station's altitude to the cell's elevation. The tests
// fill a stations table, pass its view with nodata and a point, and compare with results worked
// out by hand. The two lookups settle equal distances in opposite ways, so their expectations
// cannot be swapped.
constexpr double nodata = 9999;
// This is -10000, one below the negated nodata; it also comes back as the result when no station
// has a value.
constexpr double missing = -nodata - 1;

struct stations {
    std::vector<double> value, altitude, x, y;
    station_view view() const { return {value, altitude, x, y}; }
};

TEST(ThiessenValue, NearestStationWithAValue) {
    // Stations at x = -1 (value 1), +1 (value 2), 3 (value 3), and a missing one at the origin.
    const stations s{{1, 2, 3, missing}, {0, 0, 0, 0}, {-1, 1, 3, 0}, {0, 0, 0, 0}};
    struct row {
        const char* what;
        double x, y, expected;
    };
    // The missing station lies on the first point and is as near to the second (0.5) as station 1,
    // so both rows fail unless it is skipped.
    const row rows[] = {
        {"equally near: the later station", 0, 0, 2},
        {"nearer to the first", -0.5, 0, 1},
        {"nearest is the third", 2.2, 5, 3},
    };
    for (const row& r : rows) EXPECT_EQ(thiessen_value(s.view(), nodata, r.x, r.y), r.expected) << r.what;
    const stations none{{missing, missing}, {0, 0}, {0, 1}, {0, 1}};
    EXPECT_EQ(thiessen_value(none.view(), nodata, 0, 0), missing);
}

TEST(ThiessenLapseValue, EquallyNearStationsTakeTheEarlier) {
    const stations s{{1, 2}, {100, 100}, {-1, 1}, {0, 0}};
    // With a rate of 0 the result is the chosen station's own value, which shows which one won.
    EXPECT_EQ(thiessen_lapse_value(s.view(), nodata, {0.0, -9999, -9999, false}, 0, 0, 100), 1);
    const stations none{{missing}, {0}, {0}, {0}};
    EXPECT_EQ(thiessen_lapse_value(none.view(), nodata, {0.0, -9999, -9999, false}, 0, 0, 100), missing);
}

TEST(ThiessenLapseValue, LapseRatesAroundTheInversion) {
    // One station, so it is always the nearest.
    struct row {
        const char* what;
        double value, altitude;
        lapse_settings s;
        double z, expected;
    };
    // The second value is the inversion height h, -9999 for none; the third is the rate above it.
    const lapse_settings simple{-0.006, -9999, -9999, false};
    const lapse_settings no_inversion{-0.006, -9999, 0.002, false};
    const lapse_settings inversion{-0.006, 1000, 0.002, false};
    const lapse_settings p_type{-0.006, 1000, 0.002, true};
    const lapse_settings simple_p{-0.006, -9999, -9999, true};
    // Upwards from 500 with 10: 7 at h = 1000, then 500 at 0.002 give 8 at 1500. Downwards from
    // 1500 with 5: 4 at h, then 400 at -0.006 give 6.4 at 600.
    const row rows[] = {
        {"simple rule", 10, 500, simple, 1500, 4},
        {"upper rate without inversion: simple rule", 10, 500, no_inversion, 1500, 4},
        {"station below, cell below the inversion", 10, 500, inversion, 800, 8.2},
        {"station below, cell above: up to h by the rate, then by the upper rate", 10, 500, inversion, 1500, 8},
        {"station below, cell at h", 10, 500, inversion, 1000, 7},
        {"station above, cell above", 5, 1500, inversion, 2000, 6},
        {"station above, cell below", 5, 1500, inversion, 600, 6.4},
        {"station at h counts as below", 5, 1000, inversion, 1200, 5.4},
        {"P-type keeps a dry station dry", 0, 500, p_type, 1500, 0},
        {"P-type keeps a dry station dry (simple rule)", 0, 500, simple_p, 100, 0},
        {"P-type with a wet station applies the rates", 10, 500, p_type, 1500, 8},
    };
    for (const row& r : rows) {
        const stations s{{r.value}, {r.altitude}, {0}, {0}};
        EXPECT_NEAR(thiessen_lapse_value(s.view(), nodata, r.s, 10, 10, r.z), r.expected, 1e-12) << r.what;
    }
}

}  // namespace
}  // namespace vandra
