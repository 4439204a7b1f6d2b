/*
 * Converts shapes between their stored blob, arrays held elsewhere and a point buffer, and tells
 * whether a point touches them. Parse fills a GeoShapeStorage and leaves the shape pointing into
 * it, so that storage must outlive the shape and stay unchanged while the shape is in use;
 * FromPointBuffer borrows the buffer's arrays in the same way. Serialize and HitTest both take
 * their parts from PartLengths, which turns a shape without parts into one part of all points, so
 * their loops need no special case.
 */
#include "base/GeoShape.h"

#include <cmath>
#include <cstring>

#include "base/ByteCursor.h"
#include "base/Geometry.h"

namespace Velkor {

namespace {

void AppendPoint(std::vector<uint8_t>& out, const IntPoint& p)
{
    AppendI32(out, p.x);
    AppendI32(out, p.y);
}

// The points of each part: the part counts when there are 2 or more parts, else one part of all points. False
// when the counts are missing, negative or do not add up to the point count.
bool PartLengths(const GeoShape& shape, std::vector<int32_t>& lengths)
{
    lengths.clear();
    // A single part is checked only when its count is given; with a part count of 1 and no array,
    // the shape is taken as one part of all points.
    if (shape.partCount >= 2 || (shape.partCount == 1 && shape.partCounts != nullptr)) {
        if (shape.partCounts == nullptr) {
            return false;
        }
        // Summed in 64 bits, since a few large counts could wrap a 32-bit sum round to a wrong
        // total.
        int64_t sum = 0;
        for (int32_t i = 0; i < shape.partCount; ++i) {
            if (shape.partCounts[i] < 0) {
                return false;
            }
            sum += shape.partCounts[i];
            lengths.push_back(shape.partCounts[i]);
        }
        return sum == shape.pointCount;
    }
    lengths.push_back(shape.pointCount);
    return true;
}

}  // namespace

GeoShape GeoShape::FromPointBuffer(const PointBuffer& buffer, uint8_t type)
{
    GeoShape shape;
    shape.type = type;
    shape.pointCount = buffer.PointCount();
    shape.partCount = buffer.PartCount();
    shape.partCounts = buffer.PartCount() > 0 ? buffer.PartLengths() : nullptr;
    shape.points = buffer.Points();
    return shape;
}

size_t GeoShape::Serialize(std::vector<uint8_t>& out) const
{
    std::vector<int32_t> lengths;
    if (pointCount <= 0 || points == nullptr || !PartLengths(*this, lengths)) {
        return 0;
    }
    // The vector may already hold other bytes, so the result is measured from here and the earlier
    // content stays.
    const size_t start = out.size();
    // Points and lines go out unchanged. A part count of 0 or 1 is written as it is with no
    // lengths after it, which is how Parse reads it back.
    if (type != kShapeAreas) {
        AppendI32(out, pointCount);
        AppendI32(out, partCount);
        if (partCount >= 2) {
            for (const int32_t length : lengths) {
                AppendI32(out, length);
            }
        }
        for (int32_t i = 0; i < pointCount; ++i) {
            AppendPoint(out, points[i]);
        }
        out.push_back(type);
        return out.size() - start;
    }

    // Areas: every ring closed, short rings padded to three points.
    std::vector<int32_t> written(lengths.size());
    int64_t total = 0;
    int32_t first = 0;
    // The first pass only sizes the rings, because the layout puts the counts before the points.
    // An open ring of 3 points becomes 4 and a ring of 2 becomes 3, so the two together give a
    // total of 7; an empty ring stays empty.
    for (size_t r = 0; r < lengths.size(); ++r) {
        const int32_t n = lengths[r];
        int32_t extra = 0;
        if (n == 1 || n == 2) {
            extra = 3 - n;
        } else if (n > 2 && !(points[first + n - 1] == points[first])) {
            extra = 1;
        }
        written[r] = n + extra;
        total += written[r];
        first += n;
    }
    AppendI32(out, static_cast<int32_t>(total));
    AppendI32(out, partCount);
    if (partCount >= 2) {
        for (const int32_t length : written) {
            AppendI32(out, length);
        }
    }
    first = 0;
    for (size_t r = 0; r < lengths.size(); ++r) {
        for (int32_t i = 0; i < lengths[r]; ++i) {
            AppendPoint(out, points[first + i]);
        }
        // Closing a ring and padding a short one are the same step: both repeat the ring's first
        // point until the size worked out above is reached.
        for (int32_t i = lengths[r]; i < written[r]; ++i) {
            AppendPoint(out, points[first]);
        }
        first += lengths[r];
    }
    out.push_back(type);
    return out.size() - start;
}

bool GeoShape::Parse(std::span<const uint8_t> bytes, GeoShapeStorage& storage, GeoShape& shape)
{
    shape = GeoShape{};
    storage.partCounts.clear();
    storage.points.clear();
    // Two counts and the type byte are the least a blob can hold. This also keeps the subtractions
    // of 1 below from going under zero.
    if (bytes.size() < 9) {
        return false;
    }
    ByteCursor cursor(bytes);
    int32_t n = 0;
    int32_t p = 0;
    if (!cursor.ReadI32(n) || !cursor.ReadI32(p) || n < 0) {
        return false;
    }
    if (p >= 2) {
        // Checked against the length (the type byte included) before anything is allocated.
        if (static_cast<uint64_t>(p) * 4 > cursor.Remaining() - 1) {
            return false;
        }
        storage.partCounts.resize(static_cast<size_t>(p));
        int64_t sum = 0;
        for (int32_t& count : storage.partCounts) {
            if (!cursor.ReadI32(count) || count <= 0) {
                storage.partCounts.clear();
                return false;
            }
            sum += count;
        }
        if (sum != n) {
            storage.partCounts.clear();
            return false;
        }
    }
    // One byte is set aside for the type: 3 points take 24 bytes, so 25 must remain. With the
    // length proved here, the coordinate reads below cannot run out of bytes and their results are
    // not looked at.
    if (static_cast<uint64_t>(n) * 8 > cursor.Remaining() - 1) {
        storage.partCounts.clear();
        return false;
    }
    storage.points.resize(static_cast<size_t>(n));
    for (IntPoint& point : storage.points) {
        cursor.ReadI32(point.x);
        cursor.ReadI32(point.y);
    }
    uint8_t type = kShapeNone;
    if (!cursor.ReadU8(type) || type > kShapeAreas) {
        storage.partCounts.clear();
        storage.points.clear();
        return false;
    }
    if (p == 1) {
        // One part of all points, given its count so that the shape reads the same either way.
        storage.partCounts.assign(1, n);
    }
    shape.type = type;
    shape.pointCount = n;
    shape.partCount = p;
    // The pointers are taken only after the last change to the vectors, since a resize may move
    // their arrays.
    shape.partCounts = storage.partCounts.empty() ? nullptr : storage.partCounts.data();
    shape.points = storage.points.empty() ? nullptr : storage.points.data();
    return true;
}

bool GeoShape::CopyToPointBuffer() const
{
    return CopyTo(SharedPointBuffer());
}

bool GeoShape::CopyTo(PointBuffer& buffer) const
{
    // This must come before Clear: with the buffer as its own source, the points would be lost
    // before they were copied.
    if (points != nullptr && points == buffer.Points()) {
        return false;
    }
    if (pointCount < 0 || (pointCount > 0 && points == nullptr) || (partCount >= 2 && partCounts == nullptr)) {
        return false;
    }
    buffer.Clear();
    // Part lengths get room only from 2 parts on; a single part is left implied by the point
    // count.
    if (!buffer.Reserve(pointCount, partCount >= 2 ? partCount : 0)) {
        return false;
    }
    if (pointCount > 0) {
        std::memcpy(buffer.Points(), points, static_cast<size_t>(pointCount) * sizeof(IntPoint));
    }
    buffer.SetPointCount(pointCount);
    if (partCount >= 2) {
        std::memcpy(buffer.PartLengths(), partCounts, static_cast<size_t>(partCount) * sizeof(int32_t));
        buffer.SetPartCount(partCount);
    }
    return true;
}

double PointSegmentDistance(const IntPoint& p, const IntPoint& a, const IntPoint& b)
{
    // Projects p onto the line through a and b; t is 0 at a and 1 at b. Outside that range the
    // nearest place is an end point, and within a millionth of either end the end point is used as
    // well. Equal ends are handled first, since they would make the divisor zero.
    const double px = p.x;
    const double py = p.y;
    const double ax = a.x;
    const double ay = a.y;
    const double bx = b.x;
    const double by = b.y;
    if (a == b) {
        return std::hypot(px - ax, py - ay);
    }
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    const double t = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
    if (t < 0.0 || std::fabs(t) <= 0.000001) {
        return std::hypot(px - ax, py - ay);
    }
    if (t > 1.0 || std::fabs(t - 1.0) <= 0.000001) {
        return std::hypot(px - bx, py - by);
    }
    // The cross product divided by the segment's length is the perpendicular distance. From (1,3)
    // to the segment (0,0)-(4,0), t is 4/16 = 0.25 and the result is 12/4 = 3.
    return std::fabs((py - ay) * dx - (px - ax) * dy) / std::sqrt(lengthSquared);
}

bool GeoShape::HitTest(const IntPoint& p, double distance) const
{
    if (type == kShapeNone || type > kShapeAreas || points == nullptr || pointCount <= 0) {
        return false;
    }
    std::vector<int32_t> lengths;
    if (!PartLengths(*this, lengths)) {
        return false;
    }
    // One part that is too short makes the whole shape miss. The loops below rely on this: each
    // part of a line or area has a last point and at least one segment.
    const int32_t minimum = type == kShapePoints ? 1 : 2;
    for (const int32_t length : lengths) {
        if (length < minimum) {
            return false;
        }
    }

    if (type == kShapePoints) {
        // Squared distances are compared, which spares a square root for each point.
        const double limit = distance * distance;
        for (int32_t i = 0; i < pointCount; ++i) {
            const double dx = static_cast<double>(points[i].x) - p.x;
            const double dy = static_cast<double>(points[i].y) - p.y;
            if (dx * dx + dy * dy <= limit) {
                return true;
            }
        }
        return false;
    }

    int32_t first = 0;
    for (const int32_t length : lengths) {
        const IntPoint* part = points + first;
        for (int32_t i = 1; i < length; ++i) {
            if (PointSegmentDistance(p, part[i - 1], part[i]) <= distance) {
                return true;
            }
        }
        // Rings may be given open or closed; the edge back to the start is added only when the
        // ring does not already end there.
        if (type == kShapeAreas && !(part[length - 1] == part[0]) &&
            PointSegmentDistance(p, part[length - 1], part[0]) <= distance) {
            return true;
        }
        first += length;
    }
    if (type != kShapeAreas) {
        return false;
    }
    // Each ring that holds the point flips the answer: inside an outer ring and a hole in it gives
    // two flips, so outside. PointInPolygon reports a point on an edge as outside, which is why
    // the edge distances are tested first.
    bool inside = false;
    first = 0;
    for (const int32_t length : lengths) {
        if (PointInPolygon(p.x, p.y, std::span<const IntPoint>(points + first, static_cast<size_t>(length)))) {
            inside = !inside;
        }
        first += length;
    }
    return inside;
}

}  // namespace Velkor
