// Small helpers shared by the chart painter's source files: the S-52 pen codes on the canvas, and a segment cut to
// the painter's clip range.
#pragma once

#include <cstdint>

#include "base/GeometryTypes.h"
#include "base/PolygonClipper.h"
#include "chart/ChartPainter.h"
#include "render/CanvasTypes.h"

namespace Velkor {

// S-52 cap codes: 1 flat, 2 square, other round.
inline LineCap PenCap(uint8_t code)
{
    return code == 1 ? LineCap::Flat : code == 2 ? LineCap::Square : LineCap::Round;
}

// S-52 join codes: 1 miter, 2 bevel, other round.
inline LineJoin PenJoin(uint8_t code)
{
    return code == 1 ? LineJoin::Miter : code == 2 ? LineJoin::Bevel : LineJoin::Round;
}

// A segment cut to the painter's clip range, and whether each end was moved.
struct ClippedSegment {
    IntPoint start;
    IntPoint end;
    bool startCut = false;
    bool endCut = false;
};

// False when the segment lies wholly outside the clip range.
inline bool ClipToRange(const IntPoint& a, const IntPoint& b, ClippedSegment& out)
{
    int32_t x0 = a.x;
    int32_t y0 = a.y;
    int32_t x1 = b.x;
    int32_t y1 = b.y;
    if (ClipSegmentToBand(x0, y0, x1, y1, ChartPainter::kClipLeft, ChartPainter::kClipRight) == 0 ||
        ClipSegmentToBand(y0, x0, y1, x1, ChartPainter::kClipTop, ChartPainter::kClipBottom) == 0) {
        return false;
    }
    out.start = IntPoint{x0, y0};
    out.end = IntPoint{x1, y1};
    out.startCut = !(out.start == a);
    out.endCut = !(out.end == b);
    return true;
}

}  // namespace Velkor
