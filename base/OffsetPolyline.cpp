#include "base/OffsetPolyline.h"

#include <cmath>

#include "base/Geometry.h"

namespace Velkor {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Angles are measured with the screen's y axis flipped and kept in [0, 2 pi).
double ScreenAngle(double dy, double dx)
{
    double angle = std::atan2(dy, dx);
    return angle < 0 ? angle + 2 * kPi : angle;
}

// The meeting point of the lines through p1 p2 and p3 p4, computed in doubles; false when they are parallel.
bool LineIntersection(const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, const IntPoint& p4, IntPoint& out)
{
    double d1x = double(p2.x) - p1.x, d1y = double(p2.y) - p1.y;
    double d2x = double(p4.x) - p3.x, d2y = double(p4.y) - p3.y;
    double denominator = d1x * d2y - d1y * d2x;
    if (denominator == 0) {
        return false;
    }
    double t = ((double(p3.x) - p1.x) * d2y - (double(p3.y) - p1.y) * d2x) / denominator;
    out = {RoundToInt32(p1.x + t * d1x), RoundToInt32(p1.y + t * d1y)};
    return true;
}

}  // namespace

IntPoint OffsetPoint(const IntPoint& a, const IntPoint& b, double offset)
{
    double angle = ScreenAngle(double(a.y) - b.y, double(b.x) - a.x) + kPi / 2;
    return {RoundToInt32(a.x + offset * std::cos(angle)), RoundToInt32(a.y - offset * std::sin(angle))};
}

int OffsetJoin(const IntPoint& a, const IntPoint& b, const IntPoint& c, double offset, IntPoint& first,
               IntPoint& second)
{
    double towardA = ScreenAngle(double(b.y) - a.y, double(a.x) - b.x);
    double towardC = ScreenAngle(double(b.y) - c.y, double(c.x) - b.x);
    double bisector = (towardC + towardA) / 2;
    double u = std::cos(bisector - towardA + kPi / 2);
    int turn = DeterminantSign(double(b.x) - a.x, double(b.y) - a.y, double(c.x) - b.x, double(c.y) - b.y);

    if (turn * offset < 0) {
        // Inner side of the turn: the two offset segments overlap near the corner and meet at one point.
        IntPoint a1 = OffsetPoint(a, b, offset);
        IntPoint b1 = OffsetPoint(b, a, -offset);
        IntPoint b2 = OffsetPoint(b, c, offset);
        IntPoint c2 = OffsetPoint(c, b, -offset);
        if (SegmentsIntersect(a1, b1, b2, c2) == 1 && LineIntersection(a1, b1, b2, c2, first)) {
            return 1;
        }
        first = b1;
        second = b2;
        return 2;
    }
    if (std::fabs(u) < 0.5) {
        // Sharper than 60 degrees: a mitre would reach more than twice the offset.
        first = OffsetPoint(b, a, -offset);
        second = OffsetPoint(b, c, offset);
        return 2;
    }
    double reach = offset / u;
    first = {RoundToInt32(b.x + reach * std::cos(bisector)), RoundToInt32(b.y - reach * std::sin(bisector))};
    return 1;
}

int32_t OffsetPolyline(const IntPoint* points, int32_t count, double offset, std::vector<IntPoint>& outPoints,
                       std::vector<int32_t>& outPartCounts)
{
    outPoints.clear();
    outPartCounts.clear();
    if (points == nullptr || count < 2) {
        return 0;
    }
    if (offset == 0) {
        outPoints.assign(points, points + count);
        return count;
    }

    std::vector<int32_t> kept;
    kept.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        if (kept.empty() || points[k] != points[kept.back()]) {
            kept.push_back(k);
        }
    }
    size_t keptCount = kept.size();
    if (keptCount < 2) {
        return 0;
    }
    auto at = [&](size_t index) -> const IntPoint& { return points[kept[index]]; };
    // At most one point for each end and two for each interior vertex.
    outPoints.reserve(2 * keptCount);

    int32_t partStart = 0;
    auto written = [&] { return static_cast<int32_t>(outPoints.size()); };

    IntPoint first, second;
    bool closed = at(0) == at(keptCount - 1);
    if (closed) {
        if (OffsetJoin(at(keptCount - 2), at(0), at(1), offset, first, second) == 1) {
            outPoints.push_back(first);
        } else {
            // The closing corner splits: the line starts after it and ends before it.
            outPoints.push_back(second);
            closed = false;
        }
    } else {
        outPoints.push_back(OffsetPoint(at(0), at(1), offset));
    }

    for (size_t k = 1; k + 1 < keptCount; ++k) {
        int joined = OffsetJoin(at(k - 1), at(k), at(k + 1), offset, first, second);
        outPoints.push_back(first);
        if (joined == 2) {
            // The part ends with the first point and the next one starts with the second.
            outPartCounts.push_back(written() - partStart);
            partStart = written();
            outPoints.push_back(second);
        }
    }

    outPoints.push_back(closed ? outPoints.front() : OffsetPoint(at(keptCount - 1), at(keptCount - 2), -offset));
    if (partStart > 0) {
        outPartCounts.push_back(written() - partStart);
    }
    return written();
}

}  // namespace Velkor
