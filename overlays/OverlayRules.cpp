/*
 * Holds the overlays' shared arithmetic as functions without state, each giving a defined result
 * for unusable input.
 */
#include "overlays/OverlayRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velkor {

namespace {

constexpr double kStandardPenMm = 0.2;

}  // namespace

float MillimetresToPixels(double millimetres, float pixelPitchMm)
{
    // Written as a negated comparison so that a NaN pitch also gives 0.
    if (!(pixelPitchMm > 0.0f)) {
        return 0.0f;
    }
    return static_cast<float>(millimetres / static_cast<double>(pixelPitchMm));
}

float StandardPenWidth(float pixelPitchMm)
{
    return std::max(1.0f, MillimetresToPixels(kStandardPenMm, pixelPitchMm));
}

double DisplayScaleDenominator(float pixelPitchMm, double viewScale)
{
    if (!(pixelPitchMm > 0.0f) || !(viewScale > 0.0)) {
        return 0.0;
    }
    // A pitch of 0.25 mm and a view scale of 0.1 give 1000 / 0.25 / 0.1 = 40000.
    return 1000.0 / static_cast<double>(pixelPitchMm) / viewScale;
}

int32_t RoundHalfAway(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Clamping comes before the cast, since converting a double outside the int32 range is
    // undefined.
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::round(std::clamp(value, lowest, highest)));
}

int32_t Midpoint(int32_t a, int32_t b)
{
    // Two coordinates of 2000000000 sum to 4000000000, which fits only in 64 bits; -3 and 0 give
    // -1.
    return static_cast<int32_t>((static_cast<int64_t>(a) + static_cast<int64_t>(b)) / 2);
}

}  // namespace Velkor
