#include "base/OffsetPolyline.h"

#include <algorithm>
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

// Rounding half away from zero, held within int32.
int32_t RoundToInt32(double value)
{
    double rounded = std::trunc(value > 0 ? value + 0.5 : value - 0.5);
    if (!(rounded > INT32_MIN))
        return INT32_MIN;
    if (!(rounded < INT32_MAX))
        return rounded > 0 ? INT32_MAX : 0;
    return static_cast<int32_t>(rounded);
}

bool SamePoint(const int32_t* a, const int32_t* b)
{
    return a[0] == b[0] && a[1] == b[1];
}

void CopyPoint(const int32_t from[2], int32_t to[2])
{
    to[0] = from[0];
    to[1] = from[1];
}

// The meeting point of the lines through p1 p2 and p3 p4, computed in doubles; false when they are parallel.
bool LineIntersection(const int32_t p1[2], const int32_t p2[2], const int32_t p3[2], const int32_t p4[2],
                      int32_t out[2])
{
    double d1x = double(p2[0]) - p1[0], d1y = double(p2[1]) - p1[1];
    double d2x = double(p4[0]) - p3[0], d2y = double(p4[1]) - p3[1];
    double denominator = d1x * d2y - d1y * d2x;
    if (denominator == 0)
        return false;
    double t = ((double(p3[0]) - p1[0]) * d2y - (double(p3[1]) - p1[1]) * d2x) / denominator;
    out[0] = RoundToInt32(p1[0] + t * d1x);
    out[1] = RoundToInt32(p1[1] + t * d1y);
    return true;
}

}  // namespace

void OffsetPoint(const int32_t a[2], const int32_t b[2], double offset, int32_t out[2])
{
    double angle = ScreenAngle(double(a[1]) - b[1], double(b[0]) - a[0]) + kPi / 2;
    out[0] = RoundToInt32(a[0] + offset * std::cos(angle));
    out[1] = RoundToInt32(a[1] - offset * std::sin(angle));
}

int OffsetJoin(const int32_t a[2], const int32_t b[2], const int32_t c[2], double offset, int32_t first[2],
               int32_t second[2])
{
    double towardA = ScreenAngle(double(b[1]) - a[1], double(a[0]) - b[0]);
    double towardC = ScreenAngle(double(b[1]) - c[1], double(c[0]) - b[0]);
    double bisector = (towardC + towardA) / 2;
    double u = std::cos(bisector - towardA + kPi / 2);
    int turn = DeterminantSign(double(b[0]) - a[0], double(b[1]) - a[1], double(c[0]) - b[0], double(c[1]) - b[1]);

    if (turn * offset < 0) {
        // Inner side of the turn: the two offset segments overlap near the corner and meet at one point.
        int32_t a1[2], b1[2], b2[2], c2[2];
        OffsetPoint(a, b, offset, a1);
        OffsetPoint(b, a, -offset, b1);
        OffsetPoint(b, c, offset, b2);
        OffsetPoint(c, b, -offset, c2);
        if (SegmentsIntersect(a1, b1, b2, c2) == 1 && LineIntersection(a1, b1, b2, c2, first))
            return 1;
        CopyPoint(b1, first);
        CopyPoint(b2, second);
        return 2;
    }
    if (std::fabs(u) < 0.5) {
        // Sharper than 60 degrees: a mitre would reach more than twice the offset.
        OffsetPoint(b, a, -offset, first);
        OffsetPoint(b, c, offset, second);
        return 2;
    }
    double reach = offset / u;
    first[0] = RoundToInt32(b[0] + reach * std::cos(bisector));
    first[1] = RoundToInt32(b[1] - reach * std::sin(bisector));
    return 1;
}

int32_t OffsetPolyline(const int32_t* points, int32_t count, double offset, std::vector<int32_t>& outPoints,
                       std::vector<int32_t>& outPartCounts)
{
    outPoints.clear();
    outPartCounts.clear();
    if (points == nullptr || count < 2)
        return 0;
    if (offset == 0) {
        outPoints.assign(points, points + 2 * int64_t{count});
        return count;
    }

    std::vector<int32_t> kept;
    kept.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        if (kept.empty() || !SamePoint(points + 2 * int64_t{k}, points + 2 * int64_t{kept.back()}))
            kept.push_back(k);
    }
    size_t keptCount = kept.size();
    if (keptCount < 2)
        return 0;
    auto at = [&](size_t index) { return points + 2 * int64_t{kept[index]}; };
    // At most one point for each end and two for each interior vertex.
    outPoints.reserve(4 * keptCount);

    int32_t written = 0;
    int32_t partStart = 0;
    auto write = [&](const int32_t p[2]) {
        outPoints.push_back(p[0]);
        outPoints.push_back(p[1]);
        ++written;
    };

    int32_t first[2], second[2];
    bool closed = SamePoint(at(0), at(keptCount - 1));
    if (closed) {
        if (OffsetJoin(at(keptCount - 2), at(0), at(1), offset, first, second) == 1) {
            write(first);
        } else {
            // The closing corner splits: the line starts after it and ends before it.
            write(second);
            closed = false;
        }
    } else {
        OffsetPoint(at(0), at(1), offset, first);
        write(first);
    }

    for (size_t k = 1; k + 1 < keptCount; ++k) {
        if (OffsetJoin(at(k - 1), at(k), at(k + 1), offset, first, second) == 1) {
            write(first);
            continue;
        }
        write(first);
        outPartCounts.push_back(written - partStart);
        partStart = written;
        write(second);
    }

    if (closed) {
        int32_t start[2] = {outPoints[0], outPoints[1]};
        write(start);
    } else {
        OffsetPoint(at(keptCount - 1), at(keptCount - 2), -offset, first);
        write(first);
    }
    if (partStart > 0)
        outPartCounts.push_back(written - partStart);
    return written;
}

}  // namespace Velkor
