/*
 * Draws the double arrowhead as two pairs of barbs, the shorter pair set back along the direction,
 * and bounds how far that paint can lie from the given point. Drawing and bound take their lengths
 * from the same constants, so a changed length moves both together.
 */
#include "overlays/VectorArrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "overlays/OverlayRules.h"
#include "render/Canvas.h"

namespace Velkor {

namespace {

constexpr double kOuterStrokeMm = 3.2;
constexpr double kInnerStrokeMm = 2.0;
constexpr double kInnerSetBackMm = 1.5;
constexpr double kBarbDegrees = 144.0;

void DrawBarbs(Canvas& canvas, double x, double y, double angleDegrees, double length)
{
    for (const double side : {kBarbDegrees, -kBarbDegrees}) {
        const double radians = (angleDegrees + side) * std::numbers::pi / 180.0;
        // Screen y grows down, so the sine is subtracted. At angle 0 both barbs run left (cosine
        // of 144 degrees is about -0.81), one 0.59 of the length up, the other as far down.
        canvas.DrawLine(static_cast<float>(x), static_cast<float>(y),
                        static_cast<float>(x + length * std::cos(radians)),
                        static_cast<float>(y - length * std::sin(radians)));
    }
}

}  // namespace

void DrawVectorArrow(Canvas& canvas, double x, double y, double angleDegrees, const Color& colour, float penWidth,
                     float pixelPitchMm)
{
    // The negated comparison refuses a NaN pitch as well as zero and negative ones.
    if (!(pixelPitchMm > 0.0f)) {
        return;
    }
    canvas.SetStrokeColor(colour);
    canvas.SetLineWidth(2.0f * penWidth);
    DrawBarbs(canvas, x, y, angleDegrees, MillimetresToPixels(kOuterStrokeMm, pixelPitchMm));
    const double radians = angleDegrees * std::numbers::pi / 180.0;
    const double back = MillimetresToPixels(kInnerSetBackMm, pixelPitchMm);
    DrawBarbs(canvas, x - back * std::cos(radians), y + back * std::sin(radians), angleDegrees,
              MillimetresToPixels(kInnerStrokeMm, pixelPitchMm));
}

float VectorArrowReach(float penWidth, float pixelPitchMm)
{
    if (!(pixelPitchMm > 0.0f)) {
        return 0.0f;
    }
    // The farther barbs: the outer ones, or the inner ones from their point set back; then half the pen (its round
    // caps) and a pixel for the edge pixels.
    const double barbs = std::max(
        MillimetresToPixels(kOuterStrokeMm, pixelPitchMm),
        MillimetresToPixels(kInnerSetBackMm, pixelPitchMm) + MillimetresToPixels(kInnerStrokeMm, pixelPitchMm));
    // The pen is 2 × penWidth wide, so half of it is penWidth itself.
    return static_cast<float>(barbs) + penWidth + 1.0f;
}

}  // namespace Velkor
