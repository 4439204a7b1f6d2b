// One geometry of points, lines or areas as integer coordinate pairs split into parts, and the blob in which the
// geometry column of a data-source layer stores it. Coordinates are in the owner's units (a data source keeps its
// own); the hit distance is in the same units.
//
// Stored layout (little-endian, no padding):
//   int32 point count N | int32 part count P | P x int32 part point counts, only when P >= 2 |
//   N x (int32 x, int32 y) | uint8 type (1 points, 2 lines, 3 areas)
// so 9 + 8 N bytes, or 9 + 4 P + 8 N with parts. A part count below 2 means one part of all points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/GeometryTypes.h"
#include "base/PointBuffer.h"

namespace Velkor {

enum GeoShapeType : uint8_t {
    kShapeNone = 0,
    kShapePoints = 1,
    kShapeLines = 2,
    kShapeAreas = 3,
};

// Owned arrays of a shape decoded from a blob.
struct GeoShapeStorage {
    std::vector<int32_t> partCounts;
    std::vector<IntPoint> points;
};

// A view of a shape: the arrays belong to whoever made it (a GeoShapeStorage, a PointBuffer, a record).
//
// Invariants the operations other than HitTest assume (HitTest checks them): with partCount >= 2 the partCounts add
// up to pointCount; every part of a line or area holds at least 2 points, of a point shape at least 1.
struct GeoShape {
    uint8_t type = kShapeNone;
    int32_t pointCount = 0;
    int32_t partCount = 0;                // 0 or 1: a single part of all points
    const int32_t* partCounts = nullptr;  // partCount entries (present when partCount >= 1)
    const IntPoint* points = nullptr;     // pointCount pairs, the parts one after another

    // A view of a point buffer's points and parts.
    static GeoShape FromPointBuffer(const PointBuffer& buffer, uint8_t type);

    // Appends the stored layout to out and returns the number of bytes appended; 0 (nothing appended) for a shape
    // without points or with part counts that do not add up. Area rings are written closed: a ring of more than 2
    // points whose last point differs from its first gains a copy of the first; a ring of 1 or 2 points is padded
    // with copies of its first point up to 3.
    size_t Serialize(std::vector<uint8_t>& out) const;

    // Decodes a blob into storage and points the shape at it. Every count is checked against the blob's length;
    // false (shape left empty) for a blob that is too short, a negative count, part counts that are not positive
    // or do not add up to the point count, or a type above 3 (type 0, no geometry, is accepted). Bytes after the
    // type are ignored.
    static bool Parse(std::span<const uint8_t> bytes, GeoShapeStorage& storage, GeoShape& shape);

    // Copies the shape into the process-wide point buffer (SharedPointBuffer). False when the shape is that
    // buffer's own contents (the buffer is left as it was) or when room cannot be made.
    bool CopyToPointBuffer() const;
    // The same into any buffer.
    bool CopyTo(PointBuffer& buffer) const;

    // True when p lies within distance of the shape (inclusive): a point, a segment of a line, an edge of an area
    // ring or the inside of an area (even-odd over its rings, so holes work). False for an invalid shape.
    bool HitTest(const IntPoint& p, double distance) const;
};

// Euclidean distance from p to the segment from a to b.
double PointSegmentDistance(const IntPoint& p, const IntPoint& a, const IntPoint& b);

}  // namespace Velkor
