// Relative luminance, colours laid over others and contrast ratios, against the values the sRGB and contrast
// definitions give for known colours.
#include "base/ColorContrast.h"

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

}  // namespace
}  // namespace Velkor
