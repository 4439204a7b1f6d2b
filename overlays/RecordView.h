// The view of a raster layer that draws records of chart-centimetre points (notices, corrections): the transform
// prepared for integer coordinates with the 0.5 mm point-thinning tolerance, and the world rectangle under the
// viewport, against which points and boxes are tested with their bounds included.
#pragma once

#include <cstdint>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/ViewMatrix.h"
#include "base/ViewTransform.h"

namespace Velkor {

class RecordView {
public:
    // For the transform at the pixel pitch (millimetres per pixel).
    RecordView(const ViewTransform& transform, float pixelPitchMm);

    const IntRect& World() const { return world_; }
    bool Shows(const IntPoint& point) const { return world_.Contains(point); }
    // The box (inclusive) meets the world rectangle.
    bool Meets(const IntRect& box) const;
    // One point on the screen, rounded half away from zero.
    IntPoint Screen(const IntPoint& point) const;
    // The points on the screen into the buffer (thinned, first and last kept); closed appends the first point when
    // the last differs. The count written.
    int32_t Screen(const std::vector<IntPoint>& points, bool closed, std::vector<IntPoint>& buffer) const;

private:
    ViewMatrix matrix_;
    IntRect world_;
};

}  // namespace Velkor
