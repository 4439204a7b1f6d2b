#include "tools/s52import/CieColor.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

struct KnownColour {
    const char* what;
    double x, y, luminance;
    SrgbColor expected;
};

// Reference values of the sRGB standard: its white point and primaries at their own luminance, the middle grey
// whose encoded value is 128, and black. The conversion is exact up to the final rounding, so they must match.
TEST(CieColor, KnownValuesConvertExactly)
{
    const KnownColour cases[] = {
        {"D65 white", 0.3127, 0.3290, 100.0, {255, 255, 255}},
        {"red primary", 0.64, 0.33, 21.26, {255, 0, 0}},
        {"green primary", 0.30, 0.60, 71.52, {0, 255, 0}},
        {"blue primary", 0.15, 0.06, 7.22, {0, 0, 255}},
        {"middle grey", 0.3127, 0.3290, 21.586, {128, 128, 128}},
        {"grey on the linear segment", 0.3127, 0.3290, 0.2, {7, 7, 7}},
        {"black", 0.28, 0.31, 0.0, {0, 0, 0}},
    };
    for (const KnownColour& c : cases) {
        EXPECT_EQ(CieToSrgb(c.x, c.y, c.luminance), c.expected) << c.what;
    }
}

TEST(CieColor, OutOfGamutAndInvalidInputsClamp)
{
    // A saturated red beyond the sRGB primary keeps full red and no green or blue.
    SrgbColor deepRed = CieToSrgb(0.70, 0.29, 20.0);
    EXPECT_EQ(deepRed.red, 255);
    EXPECT_EQ(deepRed.green, 0);
    // Brighter than white clamps to white; a chromaticity with y = 0 or a negative luminance is black.
    EXPECT_EQ(CieToSrgb(0.3127, 0.3290, 250.0), (SrgbColor{255, 255, 255}));
    EXPECT_EQ(CieToSrgb(0.3, 0.0, 50.0), (SrgbColor{}));
    EXPECT_EQ(CieToSrgb(0.3, 0.3, -5.0), (SrgbColor{}));
}

// Out of gamut only in blue, the day palette's very shallow water clamps blue alone: red and green keep the values
// of the unclamped conversion, so the hue is not kept.
TEST(CieColor, OutOfGamutChannelsClampOneByOne)
{
    EXPECT_EQ(CieToSrgb(0.21, 0.22, 45.0), (SrgbColor{97, 183, 255}));   // DEPVS, linear blue 1.165
    EXPECT_EQ(CieToSrgb(0.23, 0.25, 55.0), (SrgbColor{130, 202, 255}));  // DEPMS, linear blue 1.125
    // The dusk shades of the same chromaticities lie inside the gamut: nothing is clamped.
    EXPECT_EQ(CieToSrgb(0.21, 0.22, 5.0), (SrgbColor{30, 65, 101}));
}

// The library's no-data grey (x 0.28, y 0.31 at L 40, 7 and 1.2 for day, dusk and night). The program's reference
// table lists (171, 192, 177), (56, 61, 55) and (7, 7, 7), made with a display-specific conversion that is not
// published; the standard sRGB conversion must land within 32 of each channel and keep the palettes' order.
TEST(CieColor, NoDataGreyIsCloseToTheReferenceTable)
{
    struct {
        double luminance;
        SrgbColor reference;
    } palettes[] = {{40.0, {171, 192, 177}}, {7.0, {56, 61, 55}}, {1.2, {7, 7, 7}}};
    int previous = 256 * 3;
    for (const auto& palette : palettes) {
        SrgbColor c = CieToSrgb(0.28, 0.31, palette.luminance);
        EXPECT_LE(std::abs(c.red - palette.reference.red), 32);
        EXPECT_LE(std::abs(c.green - palette.reference.green), 32);
        EXPECT_LE(std::abs(c.blue - palette.reference.blue), 32);
        int sum = c.red + c.green + c.blue;
        EXPECT_LT(sum, previous);
        previous = sum;
    }
    EXPECT_EQ(CieToSrgb(0.28, 0.31, 40.0), (SrgbColor{147, 174, 187}));
}

}  // namespace
}  // namespace Velkor
