// Relative luminance, colours laid over others and contrast ratios, against the values the sRGB and contrast
// definitions give for known colours.
#include "base/ColorContrast.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

TEST(ColorContrast, LuminanceOfKnownColours)
{
    struct Case {
        Color colour;
        double luminance;
    };
    const Case cases[] = {
        {Color(0, 0, 0, 255), 0.0},
        {Color(255, 255, 255, 255), 1.0},
        {Color(255, 0, 0, 255), 0.2126},
        {Color(0, 255, 0, 255), 0.7152},
        {Color(0, 0, 255, 255), 0.0722},
        // Mid grey: (0.5 + 0.055)^2.4 / 1.055^2.4 for 128 / 255.
        {Color(128, 128, 128, 255), 0.21586},
        // Alpha is not looked at.
        {Color(255, 255, 255, 0), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour.Word());
        EXPECT_NEAR(RelativeLuminance(c.colour), c.luminance, 1e-4);
    }
}

TEST(ColorContrast, ColourOverAnother)
{
    const Color ground(20, 40, 60, 255);
    EXPECT_EQ(ColourOver(Color(200, 100, 0, 255), ground), Color(200, 100, 0, 255));
    EXPECT_EQ(ColourOver(Color(200, 100, 0, 0), ground), ground);
    // Alpha 80 of 255: about 31 % of the top.
    EXPECT_EQ(ColourOver(Color(75, 73, 59, 80), ground), Color(37, 50, 60, 255));
    // The ground's alpha is kept.
    EXPECT_EQ(ColourOver(Color(255, 255, 255, 255), Color(0, 0, 0, 0)).a, 0);
}

TEST(ColorContrast, RatioIsSymmetricWithItsFlare)
{
    EXPECT_DOUBLE_EQ(ContrastRatio(1.0, 0.0), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0.0, 1.0), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0.3, 0.3), 1.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0.05, 0.0, 0.0025), 21.0);
}

// The measure of text on a screen: the flare is 5 % of full white whatever the colours, so a dim palette's white on
// its black reads as its luminance allows (the night white of luminance about 0.05 at 2:1), and a red of 0.0125 on
// black at 1.25:1.
TEST(ColorContrast, ScreenContrastOfKnownPairs)
{
    struct Case {
        Color a;
        Color b;
        double contrast;
    };
    const Case cases[] = {
        {Color(255, 255, 255, 255), Color(0, 0, 0, 255), 21.0},
        {Color(0, 0, 0, 255), Color(255, 255, 255, 255), 21.0},
        {Color(128, 128, 128, 255), Color(128, 128, 128, 255), 1.0},
        // Alpha is not looked at.
        {Color(255, 255, 255, 0), Color(0, 0, 0, 200), 21.0},
        {Color(54, 65, 71, 255), Color(0, 0, 0, 255), (RelativeLuminance(Color(54, 65, 71, 255)) + 0.05) / 0.05},
        {Color(255, 0, 0, 255), Color(0, 0, 0, 255), (0.2126 + 0.05) / 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.Word() << " on " << c.b.Word());
        EXPECT_NEAR(ScreenContrast(c.a, c.b), c.contrast, 1e-9);
    }
    EXPECT_NEAR(ScreenContrast(Color(54, 65, 71, 255), Color(0, 0, 0, 255)), 2.0, 0.03);
    EXPECT_DOUBLE_EQ(kScreenFlare, 0.05);
}

TEST(ColorContrast, DimmedToALuminanceKeepsTheHue)
{
    struct Case {
        Color colour;
        double luminance;
        Color dimmed;
    };
    const Case cases[] = {
        // No brighter than the limit: as it is.
        {Color(57, 14, 22, 255), 0.05, Color(57, 14, 22, 255)},
        {Color(255, 255, 255, 128), 1.0, Color(255, 255, 255, 128)},
        // White to mid grey's luminance: mid grey, alpha kept.
        {Color(255, 255, 255, 200), RelativeLuminance(Color(128, 128, 128, 255)), Color(128, 128, 128, 200)},
        // Red at a fifth of its light: 0.2 linear encodes to 123.5 / 255, and 124 would be brighter than the limit.
        {Color(255, 0, 0, 255), 0.2126 * 0.2, Color(123, 0, 0, 255)},
        {Color(10, 20, 30, 255), 0.0, Color(0, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour.Word() << " to " << c.luminance);
        const Color dimmed = DimmedToLuminance(c.colour, c.luminance);
        EXPECT_EQ(dimmed, c.dimmed);
        EXPECT_LE(RelativeLuminance(dimmed), std::max(c.luminance, RelativeLuminance(c.colour)) + 1e-12);
    }
    // The trial mark's magenta at the night white's luminance: at most that, within a channel step of it, and its
    // red still twice its blue as in linear light.
    const double nightWhite = RelativeLuminance(Color(54, 65, 71, 255));
    const Color trial = DimmedToLuminance(Color(255, 0, 128, 255), nightWhite);
    EXPECT_LE(RelativeLuminance(trial), nightWhite);
    EXPECT_GT(RelativeLuminance(trial), 0.9 * nightWhite);
    EXPECT_EQ(trial.g, 0);
    EXPECT_GT(trial.r, 2 * trial.b);
}

}  // namespace
}  // namespace Velkor
