#include "snow/permafrost_thaw.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandra {
namespace {

// Daily steps through a season: per day the snow water equivalent at its end,
// and the thaw depth expected after it (α = 0.1 m per √day).
TEST(PermafrostThaw, ThawsWithTheRootOfTimeAndRefreezesUnderLastingSnow) {
    const permafrost_settings s{3, 2};  // frozen again after 3 days of cover; up to 2 mm is snow-free
    struct day {
        double swe, depth, free_days, cover_days;
    };
    const std::vector<day> season = {
        {0, 0.1, 1, 0}, {0, 0.1414213562, 2, 0}, {0, 0.1732050808, 3, 0}, {2, 0.2, 4, 0},  // 2 mm still snow-free
        {10, 0.2, 4, 1},                       // one snowy day: the depth stays, the free days stop
        {0, 0.2236067977, 5, 0}, {0, 0.3, 9, 0},  // counting resumes (day 9 after the jump below)
    };
    permafrost_state state;
    for (std::size_t k = 0; k < season.size(); ++k) {
        SCOPED_TRACE(k);
        if (k == 6) {
            for (int i = 0; i < 3; ++i) state = thaw_step(s, state, 0.1, 0, 1);
        }
        state = thaw_step(s, state, 0.1, season[k].swe, 1);
        EXPECT_NEAR(state.thaw_depth, season[k].depth, 1e-9);
        EXPECT_DOUBLE_EQ(state.snow_free_days, season[k].free_days);
        EXPECT_DOUBLE_EQ(state.snow_cover_days, season[k].cover_days);
    }
    // Three days of lasting snow: the ground is frozen again and thaws anew.
    for (int i = 0; i < 2; ++i) state = thaw_step(s, state, 0.1, 50, 1);
    EXPECT_NEAR(state.thaw_depth, 0.3, 1e-12);
    state = thaw_step(s, state, 0.1, 50, 1);
    EXPECT_EQ(state.thaw_depth, 0);
    EXPECT_EQ(state.snow_free_days, 0);
    EXPECT_EQ(thaw_limited_root_depth(0.8, state.thaw_depth), 0);
    state = thaw_step(s, state, 0.1, 0, 1);
    EXPECT_NEAR(state.thaw_depth, 0.1, 1e-12);
    EXPECT_EQ(state.snow_cover_days, 0);
}

TEST(PermafrostThaw, HourlyStepsCountDaysAndRootDepthIsTheSmaller) {
    permafrost_state state;
    for (int h = 0; h < 96; ++h) state = thaw_step(permafrost_settings{30, 0}, state, 0.1, 0, 24);
    EXPECT_NEAR(state.snow_free_days, 4, 1e-12);
    EXPECT_NEAR(state.thaw_depth, 0.2, 1e-12);
    EXPECT_EQ(thaw_limited_root_depth(0.8, 0.2), 0.2);
    EXPECT_EQ(thaw_limited_root_depth(0.15, 0.2), 0.15);
}

}  // namespace
}  // namespace vandra
