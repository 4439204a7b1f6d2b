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

uint8_t Encoded(double linear)
{
    const double c = std::clamp(linear, 0.0, 1.0);
    const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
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

double ScreenContrast(Color a, Color b)
{
    return ContrastRatio(RelativeLuminance(a), RelativeLuminance(b), kScreenFlare);
}

Color DimmedToLuminance(Color colour, double luminance)
{
    const double own = RelativeLuminance(colour);
    if (!(own > luminance)) {
        return colour;
    }
    const auto scaled = [&](double factor) {
        return Color(Encoded(Linear(colour.r) * factor), Encoded(Linear(colour.g) * factor),
                     Encoded(Linear(colour.b) * factor), colour.a);
    };
    // Channels round to whole steps, so the exact factor may land a little above the limit: the largest factor whose
    // colour does not, found by halving.
    double low = 0.0;
    double high = std::max(luminance, 0.0) / own;
    if (!(RelativeLuminance(scaled(high)) > luminance)) {
        return scaled(high);
    }
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2.0;
        if (RelativeLuminance(scaled(middle)) > luminance) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return scaled(low);
}

}  // namespace Velkor
