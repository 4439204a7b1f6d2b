#include "traffic/ShipUnits.h"

#include <gtest/gtest.h>

namespace Velkor {
namespace {

TEST(ShipUnits, RateOfTurn)
{
    // round(c * c / 22.401289 * 100 / 60) with the sign of c; -128 means "not available"; +-127 means "faster than
    // 5 degrees per 30 s" and keeps that least rate, 1/6 degree per second.
    const struct {
        int indicator;
        int16_t stored;
    } cases[] = {{127, 17}, {-127, -17}, {126, 1181}, {-126, -1181}, {-128, 0},  {0, 0},
                 {1, 0},    {10, 7},     {-10, -7},   {64, 305},     {-64, -305}};
    for (const auto& c : cases) {
        EXPECT_EQ(RotFromAis(c.indicator), c.stored) << c.indicator;
    }
}

TEST(ShipUnits, SpeedOverGround)
{
    // round(v * 185200 / 3600): 102.2 knots is 52576 mm/s, still valid; 1023 ("not available") is not.
    const struct {
        uint32_t raw;
        uint16_t stored;
        bool valid;
    } cases[] = {{0, 0, true},      {1, 51, true},       {10, 514, true},
                 {123, 6328, true}, {1022, 52576, true}, {1023, 52628, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(SogFromAis(c.raw), c.stored) << c.raw;
        EXPECT_EQ(IsValidSog(SogFromAis(c.raw)), c.valid) << c.raw;
    }
    EXPECT_TRUE(IsValidSog(52576));
    EXPECT_FALSE(IsValidSog(52577));
}

TEST(ShipUnits, LatitudeAndLongitude)
{
    // Ten-thousandths of a minute to millionths of a degree, round(v / 60 * 100).
    const struct {
        int32_t raw;
        int32_t stored;
    } cases[] = {{0, 0},
                 {1, 2},
                 {-1, -2},
                 {2, 3},
                 {-2, -3},
                 {600000, 1000000},
                 {-600000, -1000000},
                 {91 * 600000, 91000000},
                 {181 * 600000, 181000000},
                 {-134217728, -223696213},
                 {-73404971, -122341618}};
    for (const auto& c : cases) {
        EXPECT_EQ(AngleFromAis(c.raw), c.stored) << c.raw;
    }
}

TEST(ShipUnits, CourseHeadingDraughtAndDimensions)
{
    EXPECT_EQ(CogFromAis(0), 0);
    EXPECT_EQ(CogFromAis(3599), 35990);
    EXPECT_EQ(CogFromAis(3600), 36000);
    EXPECT_EQ(HeadingFromAis(359), 35900);
    EXPECT_EQ(HeadingFromAis(511), 51100);
    EXPECT_EQ(DraughtFromAis(255), 25500);

    ShipDimensions largest = DimensionsFromAis(511, 511, 63, 63);
    EXPECT_EQ(largest.length, 10220);
    EXPECT_EQ(largest.beam, 1260);
    EXPECT_EQ(largest.portOffset, 630);
    EXPECT_EQ(largest.sternOffset, 5110);
    ShipDimensions ship = DimensionsFromAis(225, 70, 1, 31);
    EXPECT_EQ(ship.length, 2950);
    EXPECT_EQ(ship.beam, 320);
    EXPECT_EQ(ship.portOffset, 10);
    EXPECT_EQ(ship.sternOffset, 700);
}

TEST(ShipUnits, ValidityLimits)
{
    EXPECT_TRUE(IsValidPosition(90000000, 180000000));
    EXPECT_TRUE(IsValidPosition(-90000000, -180000000));
    EXPECT_FALSE(IsValidPosition(90000001, 0));
    EXPECT_FALSE(IsValidPosition(0, -180000001));
    EXPECT_FALSE(IsValidPosition(kNoPosition, kNoPosition));
    // Every course of 0.00 to 359.99 (a GPS course of two decimals as well as AIS's tenths); AIS's "not available"
    // 3600 tenths is 36000.
    EXPECT_TRUE(IsValidCog(0));
    EXPECT_TRUE(IsValidCog(35990));
    EXPECT_TRUE(IsValidCog(35991));
    EXPECT_TRUE(IsValidCog(35997));
    EXPECT_TRUE(IsValidCog(35999));
    EXPECT_FALSE(IsValidCog(36000));
    EXPECT_FALSE(IsValidCog(CogFromAis(3600)));
    EXPECT_TRUE(IsValidCog(CogFromAis(3599)));
    EXPECT_TRUE(IsValidHeading(35900));
    EXPECT_FALSE(IsValidHeading(35901));
}

// A ship's motion is known from her speed and course; one that says she is at rest needs no course.
TEST(ShipUnits, MotionIsKnownFromSpeedAndCourseOrAtRest)
{
    struct Case {
        const char* name;
        uint16_t sog;
        uint16_t cog;
        bool known;
    };
    const Case cases[] = {
        {"under way", 5144, 27000, true},
        {"at rest with a course", 0, 27000, true},
        {"at rest without a course", 0, 36000, true},
        {"under way without a course", 5144, 36000, false},
        {"the least speed without a course", 1, 36000, false},
        {"no speed", 52628, 27000, false},
        {"no speed, no course", 52628, 36000, false},
        {"the highest speed, course just west of north", 52576, 35999, true},
        {"the first speed not available", 52577, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMotionKnown(c.sog, c.cog), c.known) << c.name;
    }
}

// The speed a ship makes good along her course: her record's SOG, or a speed of hers known otherwise (a trial speed
// in metres per second), while her course is known; none without a course or a speed.
TEST(ShipUnits, SpeedAlongCourseNeedsTheCourse)
{
    struct Case {
        const char* name;
        uint16_t sog;
        uint16_t cog;
        uint16_t along;  // mm/s
    };
    const Case cases[] = {
        {"under way", 5144, 27000, 5144},
        {"course just west of north", 5144, 35999, 5144},
        {"under way without a course", 5144, 36000, 0},
        {"at rest without a course", 0, 36000, 0},
        {"no speed", 52628, 27000, 0},
        {"the highest speed", 52576, 0, 52576},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpeedAlongCourse(c.sog, c.cog), c.along) << c.name;
    }
    EXPECT_DOUBLE_EQ(SpeedMadeGoodAlongCourse(6.17, uint16_t{27000}), 6.17);
    EXPECT_DOUBLE_EQ(SpeedMadeGoodAlongCourse(6.17, uint16_t{0}), 6.17);
    EXPECT_DOUBLE_EQ(SpeedMadeGoodAlongCourse(6.17, kCogLimit), 0.0);
    EXPECT_DOUBLE_EQ(SpeedMadeGoodAlongCourse(6.17, uint16_t{65535}), 0.0);
}

}  // namespace
}  // namespace Velkor
