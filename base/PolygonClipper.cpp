#include "base/PolygonClipper.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Velkor {
namespace {

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Truncation toward zero, held within int32 for values far outside it.
int64_t TruncateToInt64(float value)
{
    if (!(value > -9.0e18f && value < 9.0e18f))
        return value > 0 ? INT64_MAX / 2 : (value < 0 ? INT64_MIN / 2 : 0);
    return static_cast<int64_t>(value);
}

// Rounding half away from zero.
int32_t RoundToInt32(float value)
{
    float rounded = value > 0 ? value + 0.5f : value - 0.5f;
    return ClampToInt32(TruncateToInt64(rounded));
}

bool InClosedRect(const int32_t* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return p[0] >= x1 && p[0] <= x2 && p[1] >= y1 && p[1] <= y2;
}

}  // namespace

int ClipSegmentToBand(int32_t& a0, int32_t& b0, int32_t& a1, int32_t& b1, int32_t low, int32_t high)
{
    // The slope is needed only when an end moves, and then a0 differs from a1.
    auto slope = [&] { return static_cast<float>(int64_t{b1} - b0) / static_cast<float>(int64_t{a1} - a0); };
    auto shift = [](int32_t b, float change) { return ClampToInt32(int64_t{b} + TruncateToInt64(change)); };

    if (a0 < low) {
        if (a1 < low)
            return 0;
        float m = slope();
        b0 = shift(b0, -(static_cast<float>(int64_t{a0} - low) * m));
        a0 = low;
        if (a1 <= high)
            return 2;
        b1 = shift(b1, m * static_cast<float>(int64_t{high} - a1));
        a1 = high;
        return 2;
    }
    if (a0 > high) {
        if (a1 > high)
            return 0;
        float m = slope();
        b0 = shift(b0, static_cast<float>(int64_t{high} - a0) * m);
        a0 = high;
        if (a1 >= low)
            return 2;
        b1 = shift(b1, -(m * static_cast<float>(int64_t{a1} - low)));
        a1 = low;
        return 2;
    }
    if (a1 > high) {
        b1 = shift(b1, slope() * static_cast<float>(int64_t{high} - a1));
        a1 = high;
        return 2;
    }
    if (a1 >= low)
        return 1;
    b1 = shift(b1, -(slope() * static_cast<float>(int64_t{a1} - low)));
    a1 = low;
    return 2;
}

PolygonClipper& PolygonClipper::Instance()
{
    static PolygonClipper clipper;
    return clipper;
}

void PolygonClipper::SetClipRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    clipX1_ = x1;
    clipY1_ = y1;
    clipX2_ = x2;
    clipY2_ = y2;
}

// ---- Output --------------------------------------------------------------------------------------------------

bool PolygonClipper::ClearOutput(int64_t points, int64_t parts)
{
    output_.pointCount = 0;
    output_.partCount = 0;
    outputFailed_ = false;
    if (points > INT32_MAX || parts > INT32_MAX ||
        !PointBuffer::Reserve(output_, static_cast<int32_t>(points), static_cast<int32_t>(parts))) {
        outputFailed_ = true;
        return false;
    }
    return true;
}

void PolygonClipper::AppendOutputPoint(Point p)
{
    if (outputFailed_)
        return;
    if (output_.pointCount >= output_.pointCapacity) {
        // The reserve of four points per input point is not a proven bound for every ring, so grow rather than
        // write past it.
        int64_t grown = std::max<int64_t>(16, int64_t{output_.pointCapacity} * 2);
        if (grown > INT32_MAX || !PointBuffer::Reserve(output_, static_cast<int32_t>(grown), 0)) {
            outputFailed_ = true;
            return;
        }
    }
    output_.points[2 * output_.pointCount] = p.x;
    output_.points[2 * output_.pointCount + 1] = p.y;
    ++output_.pointCount;
}

void PolygonClipper::AppendOutputPart(int32_t count)
{
    if (outputFailed_)
        return;
    if (output_.partCount >= output_.partCapacity) {
        int64_t grown = std::max<int64_t>(4, int64_t{output_.partCapacity} * 2);
        if (grown > INT32_MAX || !PointBuffer::Reserve(output_, 0, static_cast<int32_t>(grown))) {
            outputFailed_ = true;
            return;
        }
    }
    output_.partCounts[output_.partCount++] = count;
}

// ---- Ring pipeline -------------------------------------------------------------------------------------------

template <int K>
bool PolygonClipper::IsInside(Point p) const
{
    if constexpr (K == kRight)
        return p.x < clipX2_;
    else if constexpr (K == kTop)
        return p.y >= clipY1_;
    else if constexpr (K == kLeft)
        return p.x >= clipX1_;
    else
        return p.y < clipY2_;
}

template <int K>
PolygonClipper::Point PolygonClipper::Intersect(Point s, Point p) const
{
    // Differences are taken exactly and the interpolation runs in single precision.
    if constexpr (K == kRight || K == kLeft) {
        int32_t line = K == kRight ? clipX2_ : clipX1_;
        if (p.x == s.x)
            return {line, s.y};
        float ratio = static_cast<float>(int64_t{p.y} - s.y) / static_cast<float>(int64_t{p.x} - s.x);
        return {line, RoundToInt32(ratio * static_cast<float>(int64_t{line} - s.x) + static_cast<float>(s.y))};
    } else {
        int32_t line = K == kTop ? clipY1_ : clipY2_;
        if (p.y == s.y)
            return {s.x, line};
        float ratio = static_cast<float>(int64_t{p.x} - s.x) / static_cast<float>(int64_t{p.y} - s.y);
        return {RoundToInt32(ratio * static_cast<float>(int64_t{line} - s.y) + static_cast<float>(s.x)), line};
    }
}

template <int K>
void PolygonClipper::PassOn(Point p)
{
    if constexpr (K < kBottom)
        Feed<K + 1>(p);
    else
        AppendOutputPoint(p);
}

template <int K>
void PolygonClipper::Feed(Point p)
{
    bool inside = IsInside<K>(p);
    if (pendingFirst_[K]) {
        // A stage holds its first point back until the ring is closed.
        firstPoint_[K] = p;
        pendingFirst_[K] = 0;
    } else {
        Point s = previousPoint_[K];
        if (previousInside_[K]) {
            PassOn<K>(inside ? p : Intersect<K>(s, p));
        } else if (inside) {
            PassOn<K>(Intersect<K>(s, p));
            PassOn<K>(p);
        }
    }
    previousPoint_[K] = p;
    previousInside_[K] = inside;
}

void PolygonClipper::IntersectEdge(int32_t previousX, int32_t previousY, int32_t currentX, int32_t currentY,
                                   int stage, int32_t& x, int32_t& y) const
{
    Point s{previousX, previousY};
    Point p{currentX, currentY};
    Point r{};
    switch (stage) {
        case kRight: r = Intersect<kRight>(s, p); break;
        case kTop: r = Intersect<kTop>(s, p); break;
        case kLeft: r = Intersect<kLeft>(s, p); break;
        default: r = Intersect<kBottom>(s, p); break;
    }
    x = r.x;
    y = r.y;
}

void PolygonClipper::ClipStage(int32_t x, int32_t y, int stage)
{
    Point p{x, y};
    switch (stage) {
        case kRight: Feed<kRight>(p); break;
        case kTop: Feed<kTop>(p); break;
        case kLeft: Feed<kLeft>(p); break;
        case kBottom: Feed<kBottom>(p); break;
        default: break;
    }
}

void PolygonClipper::CloseStages(int firstStage)
{
    for (int k = std::max(firstStage, 0); k <= kBottom; ++k)
        ClipStage(firstPoint_[k].x, firstPoint_[k].y, k);
}

void PolygonClipper::BeginRing()
{
    std::fill(std::begin(pendingFirst_), std::end(pendingFirst_), uint8_t{1});
}

void PolygonClipper::FeedRing(const int32_t* points, int32_t count)
{
    BeginRing();
    for (int32_t k = 0; k < count; ++k)
        Feed<kRight>({points[2 * k], points[2 * k + 1]});
    Feed<kRight>(firstPoint_[kRight]);
    CloseStages(kTop);
}

void PolygonClipper::ClipRing(const int32_t* points, int32_t count)
{
    output_.pointCount = 0;
    output_.partCount = 0;
    if (points == nullptr || count <= 1)
        return;
    if (!ClearOutput(4 * int64_t{count}, 0))
        return;
    FeedRing(points, count);
    if (outputFailed_)
        output_.pointCount = 0;
}

void PolygonClipper::ClipPolygonParts(const int32_t* points, int32_t count, const int32_t* ringCounts,
                                      int32_t ringCount)
{
    if (ringCount < 2 || ringCounts == nullptr) {
        ClipRing(points, count);
        return;
    }
    output_.pointCount = 0;
    output_.partCount = 0;
    if (points == nullptr || count <= 0)
        return;
    if (!ClearOutput(4 * int64_t{count}, ringCount))
        return;
    int32_t start = 0;
    for (int32_t ring = 0; ring < ringCount && start < count && !outputFailed_; ++ring) {
        if (ringCounts[ring] <= 0)
            continue;
        int32_t ringPoints = std::min(ringCounts[ring], count - start);
        int32_t before = output_.pointCount;
        FeedRing(points + 2 * int64_t{start}, ringPoints);
        start += ringPoints;
        if (output_.pointCount > before)
            AppendOutputPart(output_.pointCount - before);
    }
    if (outputFailed_) {
        output_.pointCount = 0;
        output_.partCount = 0;
    }
}

// ---- Polylines -----------------------------------------------------------------------------------------------

void PolygonClipper::ClipPolylineRun(const int32_t* points, int32_t count)
{
    int32_t open = 0;  // points in the output part that is still open
    for (int32_t k = 0; k + 1 < count; ++k) {
        const int32_t* p = points + 2 * int64_t{k};
        int32_t x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3];
        if (ClipSegmentToBand(x0, y0, x1, y1, clipX1_, clipX2_) == 0 ||
            ClipSegmentToBand(y0, x0, y1, x1, clipY1_, clipY2_) == 0)
            continue;
        if (open > 0 && InClosedRect(p, clipX1_, clipY1_, clipX2_, clipY2_)) {
            AppendOutputPoint({x1, y1});
            ++open;
        } else {
            if (open > 0)
                AppendOutputPart(open);
            AppendOutputPoint({x0, y0});
            AppendOutputPoint({x1, y1});
            open = 2;
        }
    }
    if (open > 0)
        AppendOutputPart(open);
}

void PolygonClipper::ClipPolylineParts(const int32_t* points, int32_t count)
{
    ClipMultiPartPolyline(points, count, nullptr, 0);
}

void PolygonClipper::ClipMultiPartPolyline(const int32_t* points, int32_t count, const int32_t* partCounts,
                                           int32_t partCount)
{
    output_.pointCount = 0;
    output_.partCount = 0;
    if (points == nullptr || count < 2)
        return;
    if (!ClearOutput(4 * int64_t{count}, count))
        return;
    if (partCount < 2 || partCounts == nullptr) {
        ClipPolylineRun(points, count);
    } else {
        int32_t start = 0;
        for (int32_t part = 0; part < partCount && start < count; ++part) {
            if (partCounts[part] <= 0)
                continue;
            int32_t partPoints = std::min(partCounts[part], count - start);
            ClipPolylineRun(points + 2 * int64_t{start}, partPoints);
            start += partPoints;
        }
    }
    if (outputFailed_) {
        output_.pointCount = 0;
        output_.partCount = 0;
    }
}

void ClipPolygonParts(const int32_t* points, int32_t count, const int32_t* ringCounts, int32_t ringCount)
{
    PolygonClipper::Instance().ClipPolygonParts(points, count, ringCounts, ringCount);
}

void ClipPolylineParts(const int32_t* points, int32_t count)
{
    PolygonClipper::Instance().ClipPolylineParts(points, count);
}

void ClipMultiPartPolyline(const int32_t* points, int32_t count, const int32_t* partCounts, int32_t partCount)
{
    PolygonClipper::Instance().ClipMultiPartPolyline(points, count, partCounts, partCount);
}

}  // namespace Velkor
