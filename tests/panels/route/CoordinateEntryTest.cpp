// The coordinate entry the waypoint and plot editors share: how a position is shown (GBK texts before widening),
// which typed coordinates are read and which are refused with which field named, the centimetre rounding and
// clamping, and the speed and cross-track limit texts.
#include "panels/route/CoordinateEntry.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"

namespace Velkor {
namespace {

// The sign only picks the letter, so -0.5 keeps its side although its whole degrees are 0. Minutes
// are padded to two digits before the point: 121.0875 leaves 0.0875 * 60 = 5.25, shown as 05.250.
TEST(CoordinateEntryTest, APositionShowsWholeDegreesMinutesAndTheHemisphere)
{
    struct Case {
        double degrees;
        CoordinateAxis axis;
        std::string gbk;
        std::wstring wide;
    };
    // The GBK literals are split after the degree sign because a hex escape swallows every hex
    // digit that follows it; unsplit, the 30 of the minutes would become part of the escape.
    const Case cases[] = {
        {30.5, CoordinateAxis::Latitude, "30\xA1\xE3" "30.000N", L"30\u00B030.000N"},
        {-0.5, CoordinateAxis::Latitude, "0\xA1\xE3" "30.000S", L"0\u00B030.000S"},
        {121.0875, CoordinateAxis::Longitude, "121\xA1\xE3" "05.250E", L"121\u00B005.250E"},
        {-70.25, CoordinateAxis::Longitude, "70\xA1\xE3" "15.000W", L"70\u00B015.000W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(CoordinateTextGbk(c.degrees, c.axis), c.gbk);
        EXPECT_EQ(CoordinateText(c.degrees, c.axis), c.wide);
    }
}

TEST(CoordinateEntryTest, AWorldPointShowsBothTextsThroughTheProjection)
{
    double x = 0.0;
    double y = 0.0;
    // Forward takes the longitude first, while PositionTexts fills the latitude first.
    DefaultProjection().Forward(121.5, 31.25, x, y);
    std::wstring latitude;
    std::wstring longitude;
    PositionTexts(DoublePoint{x, y}, latitude, longitude);
    EXPECT_EQ(latitude, L"31\u00B015.000N");
    EXPECT_EQ(longitude, L"121\u00B030.000E");
}

TEST(CoordinateEntryTest, DegreesAndMinutesWithAHemisphereAreReadAndProjected)
{
    DoublePoint world;
    CoordinateAxis failed = CoordinateAxis::Longitude;
    ASSERT_EQ(ReadPosition(L"30 12.5 S", L"120", world, failed), CoordinateRefusal::None);
    double x = 0.0;
    double y = 0.0;
    // The S negates the whole sum, giving -30.2083. Negating the degrees alone and then adding the
    // minutes would give -29.7917.
    DefaultProjection().Forward(120.0, -(30.0 + 12.5 / 60.0), x, y);
    // The same projection of the same degrees: equal to the last bit.
    EXPECT_DOUBLE_EQ(world.x, x);
    EXPECT_DOUBLE_EQ(world.y, y);

    double degrees = 0.0;
    EXPECT_EQ(ReadCoordinate(L"31 15 30\"", CoordinateAxis::Latitude, degrees), CoordinateRefusal::None);
    // A tolerance is used here because adding minutes and seconds in a different order can change
    // the last bits.
    EXPECT_NEAR(degrees, 31.0 + 15.0 / 60 + 30.0 / 3600, 1e-12);
    EXPECT_EQ(ReadCoordinate(L" 122.5W ", CoordinateAxis::Longitude, degrees), CoordinateRefusal::None);
    EXPECT_DOUBLE_EQ(degrees, -122.5);
    // The limit itself is still inside: -180 is read, while 181 and 180 0.1 W are refused in the
    // next test.
    EXPECT_EQ(ReadCoordinate(L"-180", CoordinateAxis::Longitude, degrees), CoordinateRefusal::None);
    EXPECT_DOUBLE_EQ(degrees, -180.0);
    EXPECT_EQ(ReadCoordinate(L"85.08", CoordinateAxis::Latitude, degrees), CoordinateRefusal::None);
    // Minutes and seconds just below 60 are theirs.
    EXPECT_EQ(ReadCoordinate(L"30\u00B059.999N", CoordinateAxis::Latitude, degrees), CoordinateRefusal::None);
    EXPECT_NEAR(degrees, 30.0 + 59.999 / 60, 1e-12);
    // A leading minus covers the minutes and seconds too, so this is just short of -122, not -120.
    EXPECT_EQ(ReadCoordinate(L"-121 59 59.9\"", CoordinateAxis::Longitude, degrees), CoordinateRefusal::None);
    EXPECT_NEAR(degrees, -(121.0 + 59.0 / 60 + 59.9 / 3600), 1e-12);
}

TEST(CoordinateEntryTest, UnreadableImpossibleAndCrossedTextsAreRefusedNamingTheirField)
{
    struct Case {
        const wchar_t* latitude;
        const wchar_t* longitude;
        CoordinateRefusal refusal;
        CoordinateAxis field;
    };
    // A sign together with a letter is unreadable, even where the two could be reconciled. Minutes
    // of 75 are refused rather than carried over, although 30 + 75/60 = 31.25 would be a valid
    // latitude. The world check sees the sum of the pieces: 180 0.1 W has 180 whole degrees but
    // comes to 180.0017.
    const Case cases[] = {
        {L"30", L"-120E", CoordinateRefusal::Unreadable, CoordinateAxis::Longitude},
        {L"abc", L"120", CoordinateRefusal::Unreadable, CoordinateAxis::Latitude},
        {L"", L"120", CoordinateRefusal::Unreadable, CoordinateAxis::Latitude},
        {L"30", L"  ", CoordinateRefusal::Unreadable, CoordinateAxis::Longitude},
        {L"95", L"120", CoordinateRefusal::OutsideWorld, CoordinateAxis::Latitude},
        {L"85.1S", L"120", CoordinateRefusal::OutsideWorld, CoordinateAxis::Latitude},
        {L"30", L"181", CoordinateRefusal::OutsideWorld, CoordinateAxis::Longitude},
        {L"30", L"180 0.1 W", CoordinateRefusal::OutsideWorld, CoordinateAxis::Longitude},
        {L"30", L"31.5N", CoordinateRefusal::OtherHemisphere, CoordinateAxis::Longitude},
        {L"30", L"30 12.5 S", CoordinateRefusal::OtherHemisphere, CoordinateAxis::Longitude},
        {L"121E", L"120", CoordinateRefusal::OtherHemisphere, CoordinateAxis::Latitude},
        {L"30w", L"120", CoordinateRefusal::OtherHemisphere, CoordinateAxis::Latitude},
        {L"30\u00B075.000N", L"120", CoordinateRefusal::PieceOutOfRange, CoordinateAxis::Latitude},
        {L"30", L"30 12 70\"", CoordinateRefusal::PieceOutOfRange, CoordinateAxis::Longitude},
        {L"30 -5", L"120", CoordinateRefusal::PieceOutOfRange, CoordinateAxis::Latitude},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.latitude) + L" / " + c.longitude);
        const DoublePoint before{12.0, 34.0};
        DoublePoint world = before;
        // Starts as the opposite axis, so a refusal that forgets to name its field fails the
        // check.
        CoordinateAxis failed = c.field == CoordinateAxis::Latitude ? CoordinateAxis::Longitude
                                                                    : CoordinateAxis::Latitude;
        EXPECT_EQ(ReadPosition(c.latitude, c.longitude, world, failed), c.refusal);
        EXPECT_EQ(failed, c.field);
        // A refusal leaves the point as it was, also when the latitude was readable and only the
        // longitude failed.
        EXPECT_EQ(world.x, before.x);
        EXPECT_EQ(world.y, before.y);
    }
    EXPECT_EQ(CoordinateRefusalMessage(CoordinateAxis::Latitude), L"纬度格式不正确");
    EXPECT_EQ(CoordinateRefusalMessage(CoordinateAxis::Longitude), L"经度格式不正确");
}

TEST(CoordinateEntryTest, TheLatitudeLimitKeepsAPointInsideTheWorldSquare)
{
    const double limit = CoordinateLatitudeLimit(DefaultProjection());
    EXPECT_GT(limit, 85.0);
    EXPECT_LE(limit, kLatitudeLimit);
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(0.0, limit, x, y);
    // There is no tolerance here: a limit even slightly too high would put the point outside the
    // square.
    EXPECT_LE(y, kHalfWorldWidth);
    // A sphere reaches the square's edge at 85.0511°.
    MercatorProjection sphere;
    // Both eccentricity fields are cleared, since setting one does not update the other.
    sphere.e = 0.0;
    sphere.e2 = 0.0;
    EXPECT_NEAR(CoordinateLatitudeLimit(sphere), 85.0511287798, 1e-9);
}

// 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 cm are true ties. Both are needed:
// rounding to even would give 12 and 38, and floor(x + 0.5) would turn -12.5 into -12.
TEST(CoordinateEntryTest, CentimetresRoundHalfAwayFromZeroAndClampAtTheInt32Range)
{
    struct Case {
        double metres;
        int32_t centimetres;
    };
    const Case cases[] = {
        {0.125, 13},
        {-0.125, -13},
        {0.375, 38},
        {-0.375, -38},
        {0.124, 12},
        {kHalfWorldWidth, 2003750834},
        {-kHalfWorldWidth, -2003750834},
        {3.0e7, 2147483647},
        {-3.0e7, -2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres);
        // The second coordinate is the negated first, so each row checks both signs. The lower
        // clamp is -2147483647, not the int32 minimum, which keeps the negated expectation from
        // overflowing.
        const auto pair = WorldCentimetres(DoublePoint{c.metres, -c.metres});
        EXPECT_EQ(pair.first, c.centimetres);
        EXPECT_EQ(pair.second, -c.centimetres);
    }
    // -0.005 * 25 is -0.125 m, again a tie, now through the overload for a list, which keeps the
    // order.
    const auto all = WorldCentimetres(std::vector<DoublePoint>{{1.0, 2.0}, {-0.005 * 25, 0.0}});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (std::pair<int32_t, int32_t>{100, 200}));
    EXPECT_EQ(all[1], (std::pair<int32_t, int32_t>{-13, 0}));
}

TEST(CoordinateEntryTest, LimitTextsAreNumbersOrEmptyAndAnythingElseIsRefused)
{
    struct Case {
        const wchar_t* text;
        bool read;
        double value;
    };
    // Only a filler for refused rows; the check below expects 0 there and never reads it.
    const double inf = std::numeric_limits<double>::infinity();
    // Blank text counts as read and gives 0, so the result alone does not tell it from a typed 0.
    // The whole text must be a number, with a point as decimal sign, and one too large for a
    // double is refused instead of becoming infinity.
    const Case cases[] = {
        {L"8.76", true, 8.76},
        {L"", true, 0.0},
        {L"   ", true, 0.0},
        {L" 12 ", true, 12.0},
        {L"-3.5", true, -3.5},
        {L"1e3", true, 1000.0},
        {L".5", true, 0.5},
        {L"abc", false, inf},
        {L"12abc", false, inf},
        {L"abc12", false, inf},
        {L"1,5", false, inf},
        {L"１２", false, inf},
        {L"1e400", false, inf},
        {L"-", false, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 99 shows that the value is written in every case: unlike ReadPosition, a refusal
        // here resets the output to 0.
        double value = 99.0;
        EXPECT_EQ(ReadLimitText(c.text, value), c.read);
        EXPECT_DOUBLE_EQ(value, c.read ? c.value : 0.0);
    }
}

}  // namespace
}  // namespace Velkor
