// A view transform prepared for integer chart coordinates (centimetres of world metres): a 2x3 matrix to screen
// pixels with its inverse, and a point-thinning threshold, for transforming feature geometry quickly.
//
// The chart passes rebuild the process-wide ChartViewMatrix() before they draw (on the render thread) and transform
// feature geometry through TransformPointsToScreen.
#pragma once

#include <cstdint>

#include "base/GeometryTypes.h"
#include "base/ViewTransform.h"

namespace Velkor {

struct ViewMatrix {
    bool rotated = false;              // the source transform's rotation is not 0
    double centimetresPerPixel = 1.0;  // 100 / scale
    int32_t minSpacing = 1;            // point-thinning threshold in chart centimetres, at least 1
    // screen x = m00 X + m01 Y + m02, screen y = m10 X + m11 Y + m12 for chart centimetres X, Y.
    double m00 = 1.0, m01 = 0.0, m02 = 0.0, m10 = 0.0, m11 = 1.0, m12 = 0.0;
    // X = i00 sx + i01 sy + i02, Y = i10 sx + i11 sy + i12.
    double i00 = 1.0, i01 = 0.0, i02 = 0.0, i10 = 0.0, i11 = 1.0, i12 = 0.0;

    // Transforms n chart points to screen pixels into out (room for n points), dropping middle points that lie
    // closer than minSpacing in both x and y to the last point written; the first and last points are always
    // written. Values are rounded half away from zero and clamped to +-2147483647. Returns the count written (0 for
    // n <= 0).
    int32_t TransformPoints(const IntPoint* points, int32_t n, IntPoint* out) const;

    // The chart rectangle (centimetres, clamped to the half world width) under a screen rectangle, rotation
    // included.
    IntRect TransformRect(const IntRect& screen) const;
};

// Prepares the matrix for a transform. A spacing in pixels above 0 sets minSpacing to that many pixels in chart
// centimetres (at least 1); 0 or less keeps the old minSpacing.
void BuildViewMatrix(ViewMatrix& matrix, const ViewTransform& transform, double spacingPixels);

// The process-wide matrix of the chart pass being drawn (render thread).
ViewMatrix& ChartViewMatrix();

// TransformPoints through ChartViewMatrix(); box receives the bounding box of the points written (zeros when none).
int32_t TransformPointsToScreen(const IntPoint* points, int32_t n, IntPoint* out, IntRect& box);

}  // namespace Velkor
