// Conversion of the presentation library's colours, given as CIE chromaticity x, y and luminance L, into 8-bit sRGB.
//
// The method (IEC 61966-2-1):
//   1. Y = L / 100: the library's luminance is in cd/m² on a display whose white is 100, so Y is relative to it.
//   2. xyY to XYZ: X = x Y / y, Z = (1 - x - y) Y / y; a chromaticity with y <= 0 is black.
//   3. XYZ to linear sRGB with the standard matrix for the D65 white point.
//   4. Each linear component is clamped to [0, 1] on its own, companded with the sRGB curve (12.92 c up to
//      0.0031308, else 1.055 c^(1/2.4) - 0.055), scaled to 255 and rounded to the nearest integer. A colour outside
//      the sRGB gamut therefore does not keep its hue: clamping one channel moves it (the day palette's DEPMS and
//      DEPVS, whose blue lies beyond the gamut, turn by about 7 to 8 degrees of CIELAB hue towards violet), while
//      the channels inside the gamut keep their exact values.
// So D65 white at L 100 is (255, 255, 255) and the sRGB primaries at their own luminance are pure red, green, blue.
#pragma once

#include <cstdint>

namespace Velkor {

struct SrgbColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    bool operator==(const SrgbColor&) const = default;
};

SrgbColor CieToSrgb(double x, double y, double luminance);

}  // namespace Velkor
