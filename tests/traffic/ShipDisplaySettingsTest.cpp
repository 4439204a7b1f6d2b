/*
 * Checks the values a new ShipDisplaySettings starts with, and that Instance() hands out one
 * shared object whose changes are seen through later calls.
 */
#include "traffic/ShipDisplaySettings.h"

#include <gtest/gtest.h>

namespace Velkor {
namespace {

TEST(ShipDisplaySettings, InitialValues)
{
    // A separate object is used, not the shared one, so values changed elsewhere in the program
    // cannot affect these checks.
    ShipDisplaySettings settings;
    EXPECT_EQ(settings.ownHeadingLine, 1);
    EXPECT_EQ(settings.ownVectorLine, 1);
    EXPECT_EQ(settings.ownVectorPeriod, 360);
    EXPECT_EQ(settings.ownBeamLine, 1);
    EXPECT_EQ(settings.ownVectorMarks, 1);
    EXPECT_EQ(settings.ownPastTrack, 1);
    EXPECT_EQ(settings.ownTrackTime, 600);
    EXPECT_EQ(settings.showRangeRing, 0);
    EXPECT_EQ(settings.rangeRingRadius, 10);
    EXPECT_EQ(settings.showPrediction, 0);
    EXPECT_EQ(settings.predictionTime, 0);
    EXPECT_EQ(settings.predictionCount, 0);
    EXPECT_EQ(settings.targetHeadingLine, 1);
    EXPECT_EQ(settings.targetVectorLine, 1);
    EXPECT_EQ(settings.targetVectorPeriod, 360);
    EXPECT_EQ(settings.targetPastTrack, 1);
    EXPECT_EQ(settings.targetTrackTime, 180);
    EXPECT_EQ(settings.targetDeleteTime, 1200);
    EXPECT_EQ(settings.labelType, 1);
    EXPECT_EQ(settings.atonExpiry, 7200);
}

TEST(ShipDisplaySettings, OneProgramWideBlock)
{
    ShipDisplaySettings& settings = ShipDisplaySettings::Instance();
    EXPECT_EQ(&settings, &ShipDisplaySettings::Instance());
    // The shared object outlives this test, so the old value is kept and written back for whatever
    // runs later in the same process.
    int32_t before = settings.targetTrackTime.load();
    settings.targetTrackTime = 240;
    EXPECT_EQ(ShipDisplaySettings::Instance().targetTrackTime, 240);
    settings.targetTrackTime = before;
}

}  // namespace
}  // namespace Velkor
