/*
 * Builds both symbols by turning points given along and across the bow direction into screen
 * pixels, then takes the bounding box of the rounded points.
 */
#include "traffic/TargetSymbols.h"

#include <cmath>

#include "base/Geometry.h"
#include "base/PixelSize.h"

namespace Velkor {

void MakeTargetTriangle(IntPoint (&points)[4], IntRect& box, double x, double y, double angle, double size)
{
    const double pixel = PixelSizeMm();
    const double f = size * 1.5 / pixel;
    const double g = size * 0.927 / pixel;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The sine is subtracted because screen y grows down: at angle pi/2 the tip lies above (x, y).
    points[0] = {RoundToInt32(x + f * c), RoundToInt32(y - f * s)};
    points[1] = {RoundToInt32(x - f * c + g * s), RoundToInt32(y + f * s + g * c)};
    points[2] = {RoundToInt32(x - f * c - g * s), RoundToInt32(y + f * s - g * c)};
    points[3] = points[0];
    box = BoundingBox(points);
}

void MakeShipOutline(IntPoint (&points)[8], IntRect& box, double lengthPixels, double beamPixels, double x, double y,
                     double angle)
{
    const double h = lengthPixels / 2.0;
    const double b = beamPixels / 2.0;
    // Pairs of distance ahead and to starboard. For 100 by 20 pixels the bow narrows from (35, 10)
    // to (50, 5).
    const double hull[7][2] = {
        {h, 0.0}, {h, b / 2.0}, {h - 1.5 * b, b}, {-h, b}, {-h, -b}, {h - 1.5 * b, -b}, {h, -b / 2.0},
    };
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int i = 0; i < 7; ++i) {
        // Rounded before turning, so the hull's proportions do not vary with the angle.
        const double u = RoundToInt32(hull[i][0]);
        const double v = RoundToInt32(hull[i][1]);
        points[i] = {RoundToInt32(x + u * c + v * s), RoundToInt32(y + v * c - u * s)};
    }
    points[7] = points[0];
    box = BoundingBox(points);
}

}  // namespace Velkor
