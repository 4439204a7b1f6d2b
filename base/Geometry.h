// Planar geometry on integer coordinates (screen pixels or chart centimetres): an exact orientation test, segment
// intersection, point in polygon, label points of lines and areas, arc points, approximate comparisons, and two
// small list and byte helpers.
//
// Points are IntPoint pairs; rings are arrays of points, closed implicitly (a last point equal to the first is
// allowed). Rectangles are x1, y1, x2, y2. See base/GeometryTypes.h for the types and the rounding rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/GeometryTypes.h"

namespace Velkor {

// The exact sign (+1, 0, -1) of a d - b c. Meant for differences of 32-bit coordinates held in doubles, whose
// products lie beyond a double's exact range; the sign is exact for any finite doubles (wide-integer arithmetic for
// integral values, an exact expansion otherwise).
int DeterminantSign(double a, double b, double c, double d);

// The bounding box of the points (zeros for none).
IntRect BoundingBox(std::span<const IntPoint> points);

// Segments AB and CD: 0 no common point, 1 one common point, 2 a collinear overlap of some length.
int SegmentsIntersect(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& d);

// Even-odd test of the point against the ring. A point on an edge or at a vertex is outside.
bool PointInPolygon(double x, double y, std::span<const IntPoint> ring);

// The point halfway along the polyline; (0, 0) for no points.
IntPoint LineLabelPoint(std::span<const IntPoint> points);

// A point inside an area to anchor its label: the centroid when it lies inside, otherwise the middle of the
// widest-placed span of a scan line through the ring's box centre. The ring's bounding box goes to box (zeros for
// an empty ring). A ring without area gives its LineLabelPoint.
IntPoint AreaLabelPoint(std::span<const IntPoint> ring, IntRect& box);

// The same for an area of several rings (points of ring 1, then ring 2, ...): the scan runs through the centre of
// the box of the ring with the largest side, over the edges of all rings. (0, 0) and a zero box when a ring count is
// 0 or less or the counts need more points than given.
IntPoint AreaPartsLabelPoint(std::span<const IntPoint> points, std::span<const int32_t> ringCounts, IntRect& box);

// Appends the points of an arc to out: angles in degrees from +x towards +y (clockwise on the screen), the sweep
// clamped to +-360, steps + 1 positions with repeats dropped; at least two points are appended (the centre twice
// for radius 0). Steps below 1 give the start point twice.
void ArcPoints(int32_t centreX, int32_t centreY, double radius, double startDegrees, double sweepDegrees, int32_t steps,
               std::vector<IntPoint>& out);

// Every value of b within 1e-6 of the same value of a (inclusive).
bool RectApproxEqual(const DoubleRect& a, const DoubleRect& b);

// a < b, or b within 1e-6 of a (inclusive). Depth comparisons use it.
bool LessOrNearlyEqual(double a, double b);

// An entry of a list of user objects: kind 2 entries are identified by their name and points, every other kind by
// kind and identifier.
struct ListEntry {
    int32_t kind = 0;
    int32_t id = 0;
    std::string name;
    std::vector<IntPoint> points;
};

// Index of the first entry matching the key by the rule above, or -1.
int FindListEntryIndex(std::span<const ListEntry> entries, const ListEntry& key);

// Reads 8 little-endian bytes at offset into value and advances offset; false (nothing changed) when fewer than 8
// bytes remain before size.
bool ReadUInt64Advance(const uint8_t* bytes, size_t& offset, size_t size, uint64_t& value);

}  // namespace Velkor
