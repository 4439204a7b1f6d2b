// The overlays' shared arithmetic: millimetres to pixels, the standard pen, the display scale denominator, rounding
// half away from zero and the 64-bit middle of two int32 coordinates.
#include "overlays/OverlayRules.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

TEST(OverlayRulesTest, MillimetresBecomePixelsByThePitch)
{
    struct Case {
        double millimetres;
        float pitch;
        float pixels;
    };
    const Case cases[] = {
        {0.2, 0.2f, 1.0f}, {3.0, 0.25f, 12.0f}, {-1.0, 0.5f, -2.0f}, {1.0, 0.0f, 0.0f}, {1.0, -0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.millimetres << " mm at " << c.pitch);
        EXPECT_NEAR(MillimetresToPixels(c.millimetres, c.pitch), c.pixels, 1e-5f);
    }
}

TEST(OverlayRulesTest, TheStandardPenIsAFifthOfAMillimetreAndAtLeastOnePixel)
{
    struct Case {
        float pitch;
        float width;
    };
    // Coarse pitches (and a pitch that is no pitch) keep one pixel.
    const Case cases[] = {{0.1f, 2.0f}, {0.05f, 4.0f}, {0.2f, 1.0f}, {0.25f, 1.0f}, {0.8f, 1.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        EXPECT_NEAR(StandardPenWidth(c.pitch), c.width, 1e-5f);
    }
}

TEST(OverlayRulesTest, TheDisplayScaleDenominatorIsAThousandOverPitchOverViewScale)
{
    struct Case {
        float pitch;
        double viewScale;
        double denominator;
    };
    const Case cases[] = {
        {0.2f, 0.01, 500000.0},  // 100 m a pixel, 0.2 mm a pixel
        {0.25f, 0.004, 1000000.0},
        {0.2f, 0.0, 0.0},
        {0.0f, 0.01, 0.0},
        {0.2f, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.viewScale);
        EXPECT_NEAR(DisplayScaleDenominator(c.pitch, c.viewScale), c.denominator, c.denominator * 1e-6);
    }
}

TEST(OverlayRulesTest, ScreenCoordinatesRoundHalfAwayFromZeroWithinTheInt32Range)
{
    struct Case {
        double value;
        int32_t rounded;
    };
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {2.5, 3},         {-2.5, -3},      {0.5, 1},        {-0.5, -1},  {2.4999, 2},
        {-2.4999, -2},    {1e12, highest}, {-1e12, lowest}, {NAN, 0},    {2147483646.6, highest},
        {-2147483648.4, lowest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundHalfAway(c.value), c.rounded);
    }
    EXPECT_EQ(RoundHalfAway(std::numeric_limits<double>::infinity()), highest);
}

TEST(OverlayRulesTest, TheMiddleOfTwoCoordinatesDoesNotOverflow)
{
    struct Case {
        int32_t a;
        int32_t b;
        int32_t middle;
    };
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {10, 20, 15},
        {-7, 2, -2},  // halved towards zero, as the int32 halving does
        {7, -2, 2},
        // World centimetres near 100 degrees east (about 11.1e8) and 120 degrees east (about 13.4e8): their int32
        // sum overflows.
        {1113194908, 1335833890, 1224514399},
        {-1113194908, -1335833890, -1224514399},
        {highest, highest, highest},
        {lowest, lowest, lowest},
        {highest, lowest, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(Midpoint(c.a, c.b), c.middle);
    }
}

}  // namespace
}  // namespace Velkor
