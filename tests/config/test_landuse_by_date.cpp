#include "config/landuse_by_date.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/log_fixture.h"
#include "tests/support/thrown_code.h"

namespace vandra {
namespace {

using ::testing::HasSubstr;

// An entry with fix points on days 100 and 200 (no altitude shift), its
// albedo going from 0.2 to 0.4 and its leaf area index from 1 to 3.
landuse_entry two_fix_points(int code) {
    landuse_entry e;
    e.code = code;
    e.method = 2;
    e.fixPointCount = 2;
    e.julDays = {200 - 366, 100, 200};
    e.julDaysWork = e.julDays;
    e.AltDep = {0, 0, 0};
    e.Albedo = parameter_series{{0.4, 0.2, 0.4}, false};
    e.LAI = parameter_series{{3, 1, 3}, false};
    return e;
}

class LanduseByDate : public test::logged_test {
protected:
    std::vector<landuse_entry> table{landuse_entry{}, two_fix_points(11), two_fix_points(12)};
    landuse_by_date parameters{*log, table};
};

TEST_F(LanduseByDate, ParametersOfATablePositionOnADate) {
    // 30 May 2001 is day 150: half-way between the fix points.
    EXPECT_DOUBLE_EQ(parameters.LanduseAlbedo(2, 30, 5, 2001, 400, 1, 1), 0.3);
    EXPECT_DOUBLE_EQ(parameters.LanduseAlbedo(1, 10, 4, 2001, 400, 1, 1), 0.2);  // day 100
    EXPECT_DOUBLE_EQ(parameters.LanduseValue(1, landuse_parameter::LAI, 30, 5, 2001, 1, 400, 1, 1), 2.0);
}

TEST_F(LanduseByDate, APositionOutsideTheTableIs31) {
    for (int code : {0, 3, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(test::thrown_code([&] { parameters.LanduseAlbedo(code, 1, 1, 2001, 400, 1, 1); }), 31);
    }
    EXPECT_THAT(console.str(), HasSubstr("land use 3 is not present in the land use table in the control file"));
}

}  // namespace
}  // namespace vandra
