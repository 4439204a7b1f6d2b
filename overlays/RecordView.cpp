/*
 * Turns chart-centimetre points into screen pixels for one view and tests what lies under its
 * viewport. The constructor derives the matrix and the world rectangle once, and the other methods
 * only read them.
 */
#include "overlays/RecordView.h"

#include <cstddef>
#include <limits>

#include "overlays/OverlayRules.h"

namespace Velkor {

namespace {

// The point-thinning tolerance, millimetres of screen.
constexpr double kThinningMm = 0.5;

}  // namespace

RecordView::RecordView(const ViewTransform& transform, float pixelPitchMm)
{
    BuildViewMatrix(matrix_, transform, RoundHalfAway(MillimetresToPixels(kThinningMm, pixelPitchMm)));
    // Needs the matrix built just above: the viewport's pixel rectangle is carried back through it
    // into chart coordinates.
    world_ = matrix_.TransformRect({transform.x, transform.y, transform.x + transform.width,
                                    transform.y + transform.height});
}

bool RecordView::Meets(const IntRect& box) const
{
    return box.x1 <= world_.x2 && box.x2 >= world_.x1 && box.y1 <= world_.y2 && box.y2 >= world_.y1;
}

IntPoint RecordView::Screen(const IntPoint& point) const
{
    IntPoint screen;
    matrix_.TransformPoints(&point, 1, &screen);
    return screen;
}

int32_t RecordView::Screen(const std::vector<IntPoint>& points, bool closed, std::vector<IntPoint>& buffer) const
{
    // Staying below the int32 maximum leaves room for the closing point in the returned count.
    if (points.empty() || points.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    // The buffer only grows, so entries past the returned count may be left over from an earlier
    // call.
    if (buffer.size() < points.size() + 1) {
        buffer.resize(points.size() + 1);
    }
    int32_t count = matrix_.TransformPoints(points.data(), static_cast<int32_t>(points.size()), buffer.data());
    if (closed && count > 0 && !(buffer[static_cast<size_t>(count - 1)] == buffer[0])) {
        buffer[static_cast<size_t>(count)] = buffer[0];
        ++count;
    }
    return count;
}

}  // namespace Velkor
