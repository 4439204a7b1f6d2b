#include "base/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace Velkor {

namespace {

double Linear(uint8_t channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t Blend(uint8_t top, uint8_t bottom, double alpha)
{
    return static_cast<uint8_t>(std::lround(top * alpha + bottom * (1.0 - alpha)));
}

}  // namespace

double RelativeLuminance(Color colour)
{
    return 0.2126 * Linear(colour.r) + 0.7152 * Linear(colour.g) + 0.0722 * Linear(colour.b);
}

Color ColourOver(Color top, Color bottom)
{
    const double alpha = top.a / 255.0;
    return Color(Blend(top.r, bottom.r, alpha), Blend(top.g, bottom.g, alpha), Blend(top.b, bottom.b, alpha), bottom.a);
}

double ContrastRatio(double luminanceA, double luminanceB, double flare)
{
    return (std::max(luminanceA, luminanceB) + flare) / (std::min(luminanceA, luminanceB) + flare);
}

}  // namespace Velkor
