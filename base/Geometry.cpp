/*
 * Plane geometry on integer points: side-of-line, segment, polygon and rectangle tests, label
 * points for lines and areas, arc points, and a few helpers for comparing, searching and reading.
 * SegmentsIntersect and PointInPolygon both rest on DeterminantSign, which avoids the rounding
 * that could put a point on the wrong side of a line; IntersectsQuad and AreaLabelPoint build on
 * PointInPolygon in turn. AreaLabelPoint tries the centroid first and falls back on LineLabelPoint
 * or ScanLabelPoint, while AreaPartsLabelPoint goes straight to the scan. Nothing is kept between
 * calls.
 */
#include "base/Geometry.h"

#include <algorithm>
#include <cmath>

#include "base/ByteCursor.h"

namespace Velkor {

namespace {

constexpr double kArcDegreesToRadians = 0.017453292519943295;

int SignOf(double value)
{
    return (value > 0.0) - (value < 0.0);
}

// Integral values small enough that their products and the difference of two products fit in 128 bits.
bool IsSmallIntegral(double value)
{
    return std::fabs(value) < 0x1p62 && value == std::trunc(value);
}

// a = x + y exactly (Knuth's two-sum), and a - b likewise.
void TwoSum(double a, double b, double& x, double& y)
{
    // x is the rounded sum and y the part lost to rounding: 2^53 + 1 gives x = 2^53 and y = 1. The
    // order of the operations is the method itself; a build that lets the compiler reorder
    // floating-point arithmetic would reduce y to 0.
    x = a + b;
    const double bVirtual = x - a;
    const double aVirtual = x - bVirtual;
    y = (a - aVirtual) + (b - bVirtual);
}

void TwoDiff(double a, double b, double& x, double& y)
{
    x = a - b;
    const double bVirtual = a - x;
    const double aVirtual = x + bVirtual;
    y = (a - aVirtual) + (bVirtual - b);
}

// Sign of (p1 + p0) - (q1 + q0), where each pair is an exact product split into a rounded value and its error: the
// difference is formed as a non-overlapping expansion of four doubles, whose largest non-zero part has the sign of
// the whole.
int ExpansionDifferenceSign(double p1, double p0, double q1, double q0)
{
    // Subtracts q0 and then q1 from the pair p1, p0, carrying each rounding error into the next
    // step, so that x3 to x0 together hold the exact difference from the largest part to the
    // smallest.
    double i = 0.0;
    double x0 = 0.0;
    double j = 0.0;
    double k = 0.0;
    TwoDiff(p0, q0, i, x0);
    TwoSum(p1, i, j, k);
    double x1 = 0.0;
    double l = 0.0;
    TwoDiff(k, q1, l, x1);
    double x2 = 0.0;
    double x3 = 0.0;
    TwoSum(j, l, x3, x2);
    for (double part : {x3, x2, x1, x0}) {
        if (part != 0.0) {
            return SignOf(part);
        }
    }
    return 0;
}

int Orientation(const IntPoint& from, const IntPoint& to, const IntPoint& p)
{
    // The second vector starts at to instead of from; this adds a multiple of the first vector and
    // leaves the determinant unchanged. Differences of 32-bit coordinates are exact in a double,
    // so no precision is lost before the sign is taken.
    return DeterminantSign(static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y,
                           static_cast<double>(p.x) - to.x, static_cast<double>(p.y) - to.y);
}

bool InBox(const IntPoint& p, const IntPoint& a, const IntPoint& b)
{
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

bool SameSide(int first, int second)
{
    // A zero, meaning a point on the line, counts for neither side, so touching segments are not
    // ruled out.
    return (first > 0 && second > 0) || (first < 0 && second < 0);
}

int64_t Midpoint(int64_t low, int64_t high)
{
    // In 64 bits the difference of two 32-bit coordinates cannot overflow. Odd distances round
    // towards low: -3 and 0 give -2.
    return low + (high - low) / 2;
}

// Steps 5 to 7 of the area label point: the box centre, or the middle of the pair of scan-line crossings nearest to
// it. The scan runs along a row through the centre when the box is narrower than high, else along a column. rings
// holds the point count of each ring of points (one ring of all points when empty).
IntPoint ScanLabelPoint(const IntRect& box, std::span<const IntPoint> points, std::span<const int32_t> rings)
{
    const int64_t width = static_cast<int64_t>(box.x2) - box.x1;
    const int64_t height = static_cast<int64_t>(box.y2) - box.y1;
    const IntPoint centre{static_cast<int32_t>(Midpoint(box.x1, box.x2)),
                          static_cast<int32_t>(Midpoint(box.y1, box.y2))};
    // A box at most one unit wide or high leaves no room for a better point than its centre.
    if (width <= 1 || height <= 1) {
        return centre;
    }
    const bool row = width < height;
    const int64_t scan = row ? centre.y : centre.x;
    // Along a row the scan axis is y and crossings are x values; along a column the other way round.
    auto along = [row](const IntPoint& p) -> int64_t { return row ? p.y : p.x; };
    // These two accessors let one piece of code serve both scan directions; a square box is
    // scanned along a column.
    auto across = [row](const IntPoint& p) -> int64_t { return row ? p.x : p.y; };

    std::vector<int64_t> crossings;
    auto addEdge = [&](const IntPoint& a, const IntPoint& b) {
        // Ordering the ends along the scan axis makes an edge give the same crossing whichever way
        // its ring runs, and keeps the divisor below positive once the half-open test has passed.
        const IntPoint& low = along(a) <= along(b) ? a : b;
        const IntPoint& high = along(a) <= along(b) ? b : a;
        // Half-open on the scan axis: an edge parallel to the scan line never counts, and a vertex on it counts
        // once for the pair of edges that meet there.
        if (!(along(low) <= scan && scan < along(high))) {
            return;
        }
        const double offset = static_cast<double>((scan - along(low)) * (across(high) - across(low))) /
                              static_cast<double>(along(high) - along(low));
        crossings.push_back(static_cast<int64_t>(offset + 0.5 + static_cast<double>(across(low))));
    };
    size_t start = 0;
    const size_t ringCount = rings.empty() ? 1 : rings.size();
    for (size_t r = 0; r < ringCount; ++r) {
        const size_t count = rings.empty() ? points.size() : static_cast<size_t>(rings[r]);
        for (size_t i = 0; i < count; ++i) {
            // The index wraps at the end of each ring, so an open ring is closed here. In a closed
            // ring the extra edge has no length and the half-open test drops it.
            addEdge(points[start + i], points[start + (i + 1) % count]);
        }
        start += count;
    }
    if (crossings.size() < 2) {
        return centre;
    }
    // Once sorted, crossings 0 and 1 bound the first filled stretch, 2 and 3 the next, and the
    // gaps between pairs are holes or outside. The crossings of all rings must be gathered before
    // this.
    std::sort(crossings.begin(), crossings.end());
    const int64_t target = row ? centre.x : centre.y;
    int64_t best = (crossings[0] + crossings[1]) / 2;
    // With crossings 0, 3, 7 and 20 and a target of 10, the middles are 1 and 13, and 13 wins. On
    // a tie the earlier pair stays.
    for (size_t i = 2; i + 1 < crossings.size(); i += 2) {
        const int64_t candidate = (crossings[i] + crossings[i + 1]) / 2;
        if (std::llabs(candidate - target) < std::llabs(best - target)) {
            best = candidate;
        }
    }
    return row ? IntPoint{static_cast<int32_t>(best), centre.y} : IntPoint{centre.x, static_cast<int32_t>(best)};
}

}  // namespace

IntRect BoundingBox(std::span<const IntPoint> points)
{
    if (points.empty()) {
        return {};
    }
    // Starts from the first point and not from zeros, which would stretch the box to the origin.
    IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint& p : points) {
        box.x1 = std::min(box.x1, p.x);
        box.y1 = std::min(box.y1, p.y);
        box.x2 = std::max(box.x2, p.x);
        box.y2 = std::max(box.y2, p.y);
    }
    return box;
}

int DeterminantSign(double a, double b, double c, double d)
{
    // A zero factor removes one product, so the sign follows from the signs of the other two
    // values with no multiplication and no rounding.
    if (a == 0.0 || d == 0.0) {
        return (b == 0.0 || c == 0.0) ? 0 : -SignOf(b) * SignOf(c);
    }
    if (b == 0.0 || c == 0.0) {
        return SignOf(a) * SignOf(d);
    }
    if (IsSmallIntegral(a) && IsSmallIntegral(b) && IsSmallIntegral(c) && IsSmallIntegral(d)) {
        const __int128 ad = static_cast<__int128>(static_cast<int64_t>(a)) * static_cast<int64_t>(d);
        const __int128 bc = static_cast<__int128>(static_cast<int64_t>(b)) * static_cast<int64_t>(c);
        return (ad > bc) - (ad < bc);
    }
    // fma returns the exact rounding error of each product, so two products that round to the same
    // double can still be told apart, as long as neither overflows or underflows.
    const double p = a * d;
    const double q = b * c;
    return ExpansionDifferenceSign(p, std::fma(a, d, -p), q, std::fma(b, c, -q));
}

// Returns 0 for no contact, 1 for a single common point and 2 for a shared stretch. Separate
// bounding boxes are ruled out first; after that, each segment must have its ends on different
// sides of the other's line, or on it.
int SegmentsIntersect(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& d)
{
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y)) {
        return 0;
    }
    const int o1 = Orientation(a, b, c);
    const int o2 = Orientation(a, b, d);
    if (SameSide(o1, o2)) {
        return 0;
    }
    const int o3 = Orientation(c, d, a);
    const int o4 = Orientation(c, d, b);
    if (SameSide(o3, o4)) {
        return 0;
    }
    // If even one end lies off the other line, the segments are not collinear and can meet in one
    // point at most.
    if (o1 != 0 || o2 != 0 || o3 != 0 || o4 != 0) {
        return 1;
    }
    // Collinear.
    const bool aIn = InBox(a, c, d);
    const bool bIn = InBox(b, c, d);
    const bool cIn = InBox(c, a, b);
    const bool dIn = InBox(d, a, b);
    if ((aIn && bIn) || (cIn && dIn)) {
        return 2;
    }
    if (!aIn && !bIn && !cIn && !dIn) {
        return 0;
    }
    // Touching only at a shared end point?
    auto sharedEnd = [](const IntPoint& p, const IntPoint& q1, const IntPoint& q2) { return p == q1 || p == q2; };
    // (0,0)-(4,0) and (4,0)-(8,0) have only the end (4,0) inside each other's box, which gives 1.
    // With (2,0)-(8,0) as the second segment, (4,0) lies inside it without being one of its ends,
    // which gives 2.
    const bool onlyShared = (!aIn || sharedEnd(a, c, d)) && (!bIn || sharedEnd(b, c, d)) &&
                            (!cIn || sharedEnd(c, a, b)) && (!dIn || sharedEnd(d, a, b));
    return onlyShared ? 1 : 2;
}

bool PointInPolygon(double x, double y, std::span<const IntPoint> ring)
{
    const size_t n = ring.size();
    if (n < 1) {
        return false;
    }
    bool inside = false;
    // Tells whether the edge crosses the ray from the point towards larger x, so edges wholly to
    // its left are dropped first. decided is set when the point lies on the edge or its start, and
    // the whole test then ends with false. The edge's end needs no check, as it is the start of
    // the next edge or of the ring.
    auto edge = [&](const IntPoint& a, const IntPoint& b, bool& decided) {
        if (a.x < x && b.x < x) {
            return false;
        }
        if (a.x == x && a.y == y) {
            decided = true;
            return false;
        }
        if (a.y == y && b.y == y) {
            if (std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x)) {
                decided = true;
            }
            return false;
        }
        // Half-open in y, so a vertex level with the point is not counted twice when the ring
        // passes through it.
        if (!((a.y <= y && y < b.y) || (b.y <= y && y < a.y))) {
            return false;
        }
        int s = DeterminantSign(b.x - x, b.y - y, a.x - x, a.y - y);
        if (s == 0) {
            decided = true;
            return false;
        }
        // The determinant changes sign with the edge's direction; flipping it for rising edges
        // makes a positive value mean that the crossing lies to the right. For (0,5) and the edge
        // (5,0)-(5,10) it is -50, flipped to a hit.
        if (b.y > a.y) {
            s = -s;
        }
        return s > 0;
    };
    bool decided = false;
    for (size_t j = 1; j <= n; ++j) {
        // A ring that repeats its first point has no closing edge left to test; an open one gets
        // it through the modulo below.
        if (j == n && ring[n - 1] == ring[0]) {
            break;
        }
        const bool crossing = edge(ring[j - 1], ring[j % n], decided);
        if (decided) {
            return false;
        }
        inside ^= crossing;
    }
    return inside;
}

bool IntRect::IntersectsQuad(const IntPoint (&q)[4]) const
{
    for (const IntPoint& corner : q) {
        if (Contains(corner)) {
            return true;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (i == 3 && q[3] == q[0]) {
            break;
        }
        const IntPoint& p = q[i];
        const IntPoint& r = q[(i + 1) % 4];
        // Drops edges that lie wholly beyond one side or along it. An edge that remains cannot
        // miss the rectangle while its extended line goes through it, so the tests below may work
        // on the whole line.
        if ((p.x <= x1 && r.x <= x1) || (p.x >= x2 && r.x >= x2) || (p.y <= y1 && r.y <= y1) ||
            (p.y >= y2 && r.y >= y2)) {
            continue;
        }
        // A horizontal or vertical edge that got this far must pass through the inside. Returning
        // here also keeps the slope below finite and not zero, as the later division by it needs.
        if (p.x == r.x || p.y == r.y) {
            return true;
        }
        const double slope =
            static_cast<double>(static_cast<int64_t>(r.y) - p.y) / static_cast<double>(static_cast<int64_t>(r.x) - p.x);
        for (const int32_t edgeX : {x1, x2}) {
            const double atX = p.y + slope * (static_cast<double>(edgeX) - p.x);
            if (atX > y1 && atX < y2) {
                return true;
            }
        }
        for (const int32_t edgeY : {y1, y2}) {
            const double atY = p.x + (static_cast<double>(edgeY) - p.y) / slope;
            if (atY > x1 && atY < x2) {
                return true;
            }
        }
    }
    // No edge crosses the rectangle, so what is left is a quad that surrounds it, and then the
    // rectangle's corners lie inside the quad.
    const IntPoint corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    for (const IntPoint& corner : corners) {
        if (PointInPolygon(corner.x, corner.y, q)) {
            return true;
        }
    }
    return false;
}

IntPoint LineLabelPoint(std::span<const IntPoint> points)
{
    if (points.empty()) {
        return {};
    }
    if (points.size() == 1) {
        return points[0];
    }
    double total = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        total += std::hypot(static_cast<double>(points[i].x) - points[i - 1].x,
                            static_cast<double>(points[i].y) - points[i - 1].y);
    }
    // The label goes halfway along the line by length. For (0,0), (10,0), (10,20) the total is 30
    // and half is 15; the second segment starts at 10, so the point lies 5 of its 20 units along,
    // at (10,5).
    const double half = total / 2.0;
    double before = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        const IntPoint& p1 = points[i - 1];
        const IntPoint& p2 = points[i];
        const double dx = static_cast<double>(p2.x) - p1.x;
        const double dy = static_cast<double>(p2.y) - p1.y;
        const double length = std::hypot(dx, dy);
        const double after = before + length;
        if (half <= after) {
            // A segment shorter than one unit gives its start, which also avoids dividing by zero
            // when all points coincide.
            if (length < 1.0) {
                return p1;
            }
            return {RoundToInt32(dx * (half - before) / length + p1.x),
                    RoundToInt32(dy * (half - before) / length + p1.y)};
        }
        before = after;
    }
    return points.back();
}

IntPoint AreaLabelPoint(std::span<const IntPoint> ring, IntRect& box)
{
    box = {};
    if (ring.empty()) {
        return {};
    }
    box = BoundingBox(ring);
    // Sums the cross products for the signed area and the centroid. The square (0,0), (10,0),
    // (10,10), (0,10) gives g = 200, area 100 and sx = 3000, so x = 3000 / 600 = 5. The ring's
    // direction does not matter, because the sums and the area change sign together.
    double g = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const IntPoint& p = ring[i];
        const IntPoint& q = ring[(i + 1) % n];
        const double cross = static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
        g += cross;
        sx += (static_cast<double>(p.x) + q.x) * cross;
        sy += (static_cast<double>(p.y) + q.y) * cross;
    }
    const double area = g / 2.0;
    // A ring without area, such as points on one line, would divide by almost zero below; it is
    // labelled as a line.
    if (std::fabs(area) <= 0.000001) {
        return LineLabelPoint(ring);
    }
    const IntPoint centroid{RoundToInt32(sx / (6.0 * area)), RoundToInt32(sy / (6.0 * area))};
    // The centroid of a bent or hollow outline can fall outside it, and only then is the scan
    // needed.
    if (PointInPolygon(centroid.x, centroid.y, ring)) {
        return centroid;
    }
    return ScanLabelPoint(box, ring, {});
}

IntPoint AreaPartsLabelPoint(std::span<const IntPoint> points, std::span<const int32_t> ringCounts, IntRect& box)
{
    box = {};
    size_t needed = 0;
    // The counts are checked before any point is touched, so a zero or negative count, or more
    // points claimed than given, returns an empty point and an empty box. Points beyond the
    // counted ones are ignored.
    for (const int32_t count : ringCounts) {
        if (count <= 0) {
            return {};
        }
        needed += static_cast<size_t>(count);
    }
    if (ringCounts.empty() || needed > points.size()) {
        return {};
    }
    // Starting at -1 lets even a ring of a single point, with side 0, set the box. The ring with
    // the longest box side decides where the scan runs, the first one on a tie, while the
    // crossings come from every ring.
    int64_t largestSide = -1;
    size_t start = 0;
    for (const int32_t count : ringCounts) {
        const IntRect ringBox = BoundingBox(points.subspan(start, static_cast<size_t>(count)));
        const int64_t side =
            std::max(static_cast<int64_t>(ringBox.x2) - ringBox.x1, static_cast<int64_t>(ringBox.y2) - ringBox.y1);
        if (side > largestSide) {
            largestSide = side;
            box = ringBox;
        }
        start += static_cast<size_t>(count);
    }
    return ScanLabelPoint(box, points.first(needed), ringCounts);
}

void ArcPoints(int32_t centreX, int32_t centreY, double radius, double startDegrees, double sweepDegrees, int32_t steps,
               std::vector<IntPoint>& out)
{
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0);
    // With no steps the increment is 0 and only the start point is worked out. Otherwise steps + 1
    // angles are used: a sweep of 90 in 3 steps gives 0, 30, 60 and 90 degrees past the start.
    const double step = steps > 0 ? sweep / steps : 0.0;
    const int32_t last = std::max(steps, 0);
    auto pointAt = [&](int32_t i) {
        const double angle = (startDegrees + i * step) * kArcDegreesToRadians;
        // The offset is rounded before the centre is added, so equal arcs around different centres
        // have the same shape.
        return IntPoint{RoundToInt32(static_cast<double>(centreX) + RoundToInt32(radius * std::cos(angle))),
                        RoundToInt32(static_cast<double>(centreY) + RoundToInt32(radius * std::sin(angle)))};
    };
    IntPoint previous = pointAt(0);
    out.push_back(previous);
    bool appended = false;
    for (int32_t i = 1; i <= last; ++i) {
        previous = pointAt(i);
        if (!(previous == out.back())) {
            out.push_back(previous);
            appended = true;
        }
    }
    // Points that round to the one before are dropped. If that leaves only the start, as with
    // radius 0, it is added again, so the caller gets at least two points. Earlier content of out
    // is kept.
    if (!appended) {
        out.push_back(previous);
    }
}

bool RectApproxEqual(const DoubleRect& a, const DoubleRect& b)
{
    // Each coordinate has its own tolerance of a millionth, so two equal rectangles may still
    // differ slightly in all four.
    return std::fabs(b.x1 - a.x1) <= 0.000001 && std::fabs(b.y1 - a.y1) <= 0.000001 &&
           std::fabs(b.x2 - a.x2) <= 0.000001 && std::fabs(b.y2 - a.y2) <= 0.000001;
}

bool LessOrNearlyEqual(double a, double b)
{
    return a < b || std::fabs(b - a) <= 0.000001;
}

int FindListEntryIndex(std::span<const ListEntry> entries, const ListEntry& key)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListEntry& entry = entries[i];
        // Entries of kind 2 are matched by name and points, and their id is not looked at; other
        // kinds match by kind and id alone. The first match wins, and -1 means there is none.
        const bool match = key.kind == 2 ? (entry.kind == 2 && entry.name == key.name && entry.points == key.points)
                                         : (entry.kind == key.kind && entry.id == key.id);
        if (match) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ReadUInt64Advance(const uint8_t* bytes, size_t& offset, size_t size, uint64_t& value)
{
    // An offset equal to size passes here and is left for the read itself to turn down.
    if (bytes == nullptr || offset > size) {
        return false;
    }
    ByteCursor cursor(bytes, size, offset);
    if (!cursor.ReadU64(value)) {
        return false;
    }
    // The offset moves only after a full read, so after a failure the caller still stands where it
    // was.
    offset = cursor.Offset();
    return true;
}

}  // namespace Velkor
