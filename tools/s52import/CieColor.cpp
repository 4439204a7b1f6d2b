/*
 * Converts one colour through XYZ and linear RGB, then passes each channel separately through
 * Compand for the final byte. No state is kept between calls.
 */
#include "tools/s52import/CieColor.h"

#include <algorithm>
#include <cmath>

namespace Velkor {

namespace {

uint8_t Compand(double linear)
{
    double c = std::clamp(linear, 0.0, 1.0);
    double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
}

}  // namespace

SrgbColor CieToSrgb(double x, double y, double luminance)
{
    double Y = luminance / 100.0;
    // The negated comparisons also catch NaN, and black is returned before anything is divided by
    // y.
    if (!(y > 0.0) || !(Y > 0.0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(Y)) {
        return {};
    }
    double X = x * Y / y;
    double Z = (1.0 - x - y) * Y / y;
    double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    double g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
    double b = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
    return {Compand(r), Compand(g), Compand(b)};
}

}  // namespace Velkor
