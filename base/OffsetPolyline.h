// The parallel copy of a screen polyline at a fixed perpendicular distance, as complex line styles draw a stroke
// beside a feature's line. Coordinates are integer screen pixels with y growing downwards; a positive offset lies
// on the left of the direction of travel as seen on the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

// Builds the offset line of count points. outPoints receives the offset points; outPartCounts receives the point
// count of each part when a corner splits the line (two points at a corner end one part and start the next), and
// stays empty when all output points form one part. Both lists are emptied first. Consecutive duplicate points are
// dropped; an input whose first point equals its last is offset as a closed ring and closed again in the output,
// unless its closing corner splits. An offset of 0 copies the input. Returns the number of output points: 0 for a
// null array, fewer than 2 points, or fewer than 2 distinct consecutive points.
int32_t OffsetPolyline(const IntPoint* points, int32_t count, double offset, std::vector<IntPoint>& outPoints,
                       std::vector<int32_t>& outPartCounts);

// Point a moved by offset perpendicular to the direction from a to b (to the left for a positive offset).
IntPoint OffsetPoint(const IntPoint& a, const IntPoint& b, double offset);

// The offset of vertex b between segments ab and bc: one point (the mitre, or the meeting point of the two offset
// segments on the inner side of a turn), or two (the ends of the two offset segments, where the corner is sharper
// than 60 degrees on the outer side or the inner offset segments do not meet). Returns 1 or 2.
int OffsetJoin(const IntPoint& a, const IntPoint& b, const IntPoint& c, double offset, IntPoint& first,
               IntPoint& second);

}  // namespace Velkor
