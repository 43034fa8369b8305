/*
 * Checks the power law V = c·A^γ and its inverse, including their lower limits, then the cutting
 * of an elevation range into equal bands and the lookup of a band by elevation.
 */
#include "snow/glacier_bands.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vandra {
namespace {

TEST(VolumeArea, ScalingAndItsFloors) {
    struct {
        double area, volume;
    } const cases[] = {
        {1, 28.5},
        {2, 28.5 * std::pow(2.0, 1.36)},
        {0.01, 0.0543056},  // the smallest area gives about the smallest volume
        {0, 0.0543056},     // an empty glacier counts as the smallest one
        {-1, 0.0543056},
    };
    for (const auto& c : cases) EXPECT_NEAR(volume_from_area(c.area, 28.5, 1.36), c.volume, 1e-6) << c.area;
    EXPECT_NEAR(area_from_volume(28.5, 28.5, 1.36), 1, 1e-12);
    EXPECT_NEAR(area_from_volume(volume_from_area(3.7, 28.5, 1.36), 28.5, 1.36), 3.7, 1e-12);
    // Zero volume counts as about 0.0543, and (0.0543 / 28.5)^(1 / 1.36) gives 0.0099992, just
    // under the area floor of 0.01.
    EXPECT_NEAR(area_from_volume(0, 28.5, 1.36), 0.0099992, 1e-6);
}

TEST(ElevationBands, BoundsAndSorting) {
    const auto bands = elevation_bands(2800, 3100, 3);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_DOUBLE_EQ(bands[1].lower, 2900);
    EXPECT_DOUBLE_EQ(bands[1].upper, 3000);
    EXPECT_DOUBLE_EQ(bands[2].width, 100);
    // A shared bound belongs to the upper band: 2900 gives 1. Elevations outside the range go to
    // the nearest end band, 2500 to 0 and 3500 to 2.
    struct {
        double x;
        int band;
    } const cases[] = {{2900, 1}, {2999, 1}, {3100, 2}, {3500, 2}, {2800, 0}, {2500, 0}, {3050, 2}};
    for (const auto& c : cases) EXPECT_EQ(band_of(bands, 2800, 3100, c.x), c.band) << c.x;

    const auto one = elevation_bands(1000, 1000, 1);  // a glacier of one elevation
    EXPECT_EQ(band_of(one, 1000, 1000, 1000), 0);
    EXPECT_TRUE(elevation_bands(1000, 2000, 0).empty());
    // With no bands there is no valid index, hence −1.
    EXPECT_EQ(band_of({}, 1000, 2000, 1500), -1);
}

}  // namespace
}  // namespace vandra
