/*
 * Converts between chart centimetres and screen pixels with two affine matrices that undo each
 * other. BuildViewMatrix fills both from a view's scale, rotation and offset; TransformPoints
 * applies the forward one while thinning dense lines, and TransformRect applies the inverse one to
 * find the chart area behind a screen rectangle. TransformPointsToScreen works on one shared
 * matrix, so its result follows the last build made on that matrix.
 */
#include "base/ViewMatrix.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "base/Geometry.h"

namespace Velkor {

void BuildViewMatrix(ViewMatrix& matrix, const ViewTransform& transform, double spacingPixels)
{
    matrix.centimetresPerPixel = 100.0 / transform.scale;
    // Without a positive spacing, minSpacing keeps its earlier value. Otherwise pixels become
    // centimetres, at least 1: two pixels at scale 2 give 2 * 50 = 100.
    if (spacingPixels > 0.0) {
        const int32_t spacing = RoundToInt32(spacingPixels * matrix.centimetresPerPixel);
        matrix.minSpacing = spacing > 0 ? spacing : 1;
    }
    const double k = transform.scale / 100.0;
    const double bigK = 100.0 / transform.scale;
    const double c = transform.rotationCos;
    const double s = transform.rotationSin;
    const double cx = transform.rotationCentre.x;
    const double cy = transform.rotationCentre.y;
    matrix.m00 = c * k;
    matrix.m01 = -s * k;
    matrix.m02 = transform.scale * (cx - c * cx + s * cy) + transform.offsetX;
    matrix.m10 = -s * k;
    matrix.m11 = -c * k;
    matrix.m12 = transform.scale * (c * cy - cy + s * cx) + transform.offsetY;
    // The forward 2x2 part is a reflection times k, and a reflection is its own inverse, so the
    // same signs return here with 100 / scale. This needs a non-zero scale and the cosine and sine
    // of one angle.
    matrix.i00 = c * bigK;
    matrix.i01 = -s * bigK;
    matrix.i02 = 100.0 * (cx - c * cx - s * cy) - c * bigK * transform.offsetX + s * bigK * transform.offsetY;
    matrix.i10 = -s * bigK;
    matrix.i11 = -c * bigK;
    matrix.i12 = 100.0 * (cy - c * cy + s * cx) + s * bigK * transform.offsetX + c * bigK * transform.offsetY;
    matrix.rotated = transform.rotation != 0;
}

int32_t ViewMatrix::TransformPoints(const IntPoint* points, int32_t n, IntPoint* out) const
{
    if (n <= 0) {
        return 0;
    }
    auto transform = [this](const IntPoint& p) {
        const double x = p.x;
        const double y = p.y;
        return IntPoint{RoundToInt32(m00 * x + m01 * y + m02), RoundToInt32(m10 * x + m11 * y + m12)};
    };
    int32_t written = 0;
    out[written++] = transform(points[0]);
    // Holds the last kept point in chart units. It is read from points after out was written, so
    // the two arrays must not overlap.
    IntPoint last = points[0];
    for (int32_t i = 1; i < n - 1; ++i) {
        const IntPoint& p = points[i];
        // Measured from the last kept point, not the neighbour, so small steps add up: with a
        // spacing of 100, x = 0, 60, 120 drops 60 and keeps 120.
        if (std::llabs(int64_t{p.x} - last.x) >= minSpacing || std::llabs(int64_t{p.y} - last.y) >= minSpacing) {
            out[written++] = transform(p);
            last = p;
        }
    }
    if (n >= 2) {
        out[written++] = transform(points[n - 1]);
    }
    return written;
}

IntRect ViewMatrix::TransformRect(const IntRect& screen) const
{
    auto chartX = [this](double sx, double sy) { return i00 * sx + i01 * sy + i02; };
    auto chartY = [this](double sx, double sy) { return i10 * sx + i11 * sy + i12; };
    auto clampRound = [](double value) {
        return RoundToInt32(std::clamp(value, -kHalfWorldWidthCentimetres, kHalfWorldWidthCentimetres));
    };
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    // Screen y runs against chart y, so the corner (x1, y2) gives the chart minimum and (x2, y1)
    // the maximum.
    if (!rotated) {
        x1 = chartX(screen.x1, screen.y2);
        y1 = chartY(screen.x1, screen.y2);
        x2 = chartX(screen.x2, screen.y1);
        y2 = chartY(screen.x2, screen.y1);
    } else {
        const double corners[4][2] = {{static_cast<double>(screen.x1), static_cast<double>(screen.y1)},
                                      {static_cast<double>(screen.x2), static_cast<double>(screen.y1)},
                                      {static_cast<double>(screen.x2), static_cast<double>(screen.y2)},
                                      {static_cast<double>(screen.x1), static_cast<double>(screen.y2)}};
        // Starting from a real corner keeps the initial zeros out of the box.
        x1 = x2 = chartX(corners[0][0], corners[0][1]);
        y1 = y2 = chartY(corners[0][0], corners[0][1]);
        for (const auto& corner : corners) {
            const double cxv = chartX(corner[0], corner[1]);
            const double cyv = chartY(corner[0], corner[1]);
            x1 = std::min(x1, cxv);
            x2 = std::max(x2, cxv);
            y1 = std::min(y1, cyv);
            y2 = std::max(y2, cyv);
        }
    }
    return {clampRound(x1), clampRound(y1), clampRound(x2), clampRound(y2)};
}

ViewMatrix& ChartViewMatrix()
{
    static ViewMatrix matrix;
    return matrix;
}

int32_t TransformPointsToScreen(const IntPoint* points, int32_t n, IntPoint* out, IntRect& box)
{
    const int32_t written = ChartViewMatrix().TransformPoints(points, n, out);
    // Covers only the points written, in screen pixels; thinned points do not widen it.
    box = BoundingBox(std::span<const IntPoint>(out, static_cast<size_t>(written)));
    return written;
}

}  // namespace Velkor
