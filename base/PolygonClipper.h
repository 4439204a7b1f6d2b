// Clipping of integer screen geometry to a rectangle before it is drawn: polygon rings through a four-stage
// Sutherland-Hodgman pipeline, polylines into their visible pieces, and single segments to a band.
//
// The process-wide clipper (PolygonClipper::Instance) is used by the chart passes on the render thread only; each
// ship layer owns a clipper of its own. Neither has a lock.
#pragma once

#include <cstdint>

#include "base/GeometryTypes.h"
#include "base/PointBuffer.h"

namespace Velkor {

// Clips the segment (a0, b0)-(a1, b1) to the band low <= a <= high of its first coordinate, moving an end that lies
// outside onto the band's edge and its b along the segment (the change truncated toward zero). Returns 0 when the
// segment lies wholly on one side outside the band (the values are then not to be used), 1 when it lies inside
// and nothing changed, 2 when an end was moved. Clipping to a rectangle calls it with (x0, y0, x1, y1) and the
// rectangle's x range, then, unless that gave 0, with (y0, x0, y1, x1) and its y range.
int ClipSegmentToBand(int32_t& a0, int32_t& b0, int32_t& a1, int32_t& b1, int32_t low, int32_t high);

class PolygonClipper {
public:
    // One edge stage of the pipeline, in the order a point passes them.
    enum Stage { kRight = 0, kTop = 1, kLeft = 2, kBottom = 3 };

    // The clipper of the chart passes, with the default rectangle until a pass sets the viewport.
    static PolygonClipper& Instance();

    PolygonClipper() = default;
    PolygonClipper(const PolygonClipper&) = delete;
    PolygonClipper& operator=(const PolygonClipper&) = delete;

    // Left, top, right, bottom. A point is inside when x1 <= x < x2 and y1 <= y < y2 for rings; polylines keep the
    // closed rectangle x1 <= x <= x2, y1 <= y <= y2.
    void SetClipRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    int32_t ClipX1() const { return clipX1_; }
    int32_t ClipY1() const { return clipY1_; }
    int32_t ClipX2() const { return clipX2_; }
    int32_t ClipY2() const { return clipY2_; }

    // The result of the last clip call, kept until the next one; empty when its storage could not be had.
    const PointBuffer& Output() const { return output_; }

    // Clips one ring of count points. The result is one ring without a repeated closing point and without a
    // part list. It starts where the pipeline first passes a point through, so a ring wholly inside comes back
    // rotated to begin with its point 4 mod count. A null array or fewer than 2 points give an empty result.
    void ClipRing(const IntPoint* points, int32_t count);
    // Clips a polygon whose rings follow one another in the array; the result has one part per ring that kept a
    // point. Fewer than 2 rings, or no ring counts, clip like ClipRing. Ring counts that are not positive are passed
    // over and a ring reaching past the points is cut at the last point.
    void ClipPolygonParts(const IntPoint* points, int32_t count, const int32_t* ringCounts, int32_t ringCount);
    // Clips a polyline into the parts that lie in the closed rectangle; consecutive visible segments share their
    // joint point, and a polyline that leaves and comes back gives several parts. A visible result always has a part
    // list.
    void ClipPolylineParts(const IntPoint* points, int32_t count);
    // The same for a polyline of several parts that follow one another in the array (each part clipped on its own);
    // fewer than 2 parts, or no part counts, clip like ClipPolylineParts.
    void ClipMultiPartPolyline(const IntPoint* points, int32_t count, const int32_t* partCounts, int32_t partCount);

    // The point where the edge from previous to current crosses the stage's line, the other coordinate
    // interpolated in single precision and rounded half away from zero.
    IntPoint IntersectEdge(IntPoint previous, IntPoint current, int stage) const;

private:
    // Feeds one point to a stage of the pipeline.
    void ClipStage(IntPoint p, int stage);
    // Feeds every stage from the given one to the last its own first point again, which closes the ring there.
    void CloseStages(int firstStage);
    template <int K>
    bool IsInside(IntPoint p) const;
    template <int K>
    IntPoint Intersect(IntPoint previous, IntPoint current) const;
    template <int K>
    void Feed(IntPoint p);
    template <int K>
    void PassOn(IntPoint p);

    void BeginRing();
    void FeedRing(const IntPoint* points, int32_t count);
    bool BeginOutput(int64_t points, int64_t parts);
    void EndOutput();
    void AppendOutputPoint(IntPoint p);
    void AppendOutputPart(int32_t count);
    void ClipPolylineRun(const IntPoint* points, int32_t count);

    uint8_t pendingFirst_[4] = {1, 1, 1, 1};
    IntPoint firstPoint_[4] = {};
    IntPoint previousPoint_[4] = {};
    uint8_t previousInside_[4] = {};
    int32_t clipX1_ = 0;
    int32_t clipY1_ = 0;
    int32_t clipX2_ = 1024;
    int32_t clipY2_ = 768;
    PointBuffer output_;
    // Counts written during a call (the output's own counts are set when it ends), and whether the output could not
    // grow, in which case the call ends with an empty output.
    int32_t outputPoints_ = 0;
    int32_t outputParts_ = 0;
    bool outputFailed_ = false;
};

// The same operations on the process-wide clipper; the result is PolygonClipper::Instance().Output().
void ClipPolygonParts(const IntPoint* points, int32_t count, const int32_t* ringCounts, int32_t ringCount);
void ClipPolylineParts(const IntPoint* points, int32_t count);
void ClipMultiPartPolyline(const IntPoint* points, int32_t count, const int32_t* partCounts, int32_t partCount);

}  // namespace Velkor
