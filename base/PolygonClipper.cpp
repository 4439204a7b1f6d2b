/*
 * Clips rings and polylines into output_, writing between BeginOutput and EndOutput. Ring points
 * run through four chained stages, each of which remembers its first and previous point and hands
 * kept points and crossings straight to the next, so no intermediate ring is stored. Polylines go
 * segment by segment through ClipSegmentToBand, first for x and then for y. During a call the
 * running counts live in outputPoints_ and outputParts_ and reach output_ only at the end; a
 * failed growth makes the whole result empty.
 */
#include "base/PolygonClipper.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Velkor {
namespace {

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

// Truncation toward zero, held within int64 for values far outside it (NaN gives 0).
int64_t TruncateToInt64(float value)
{
    // NaN fails both comparisons and falls through to 0. The substitutes are half the int64 range,
    // so the caller can still add a 32-bit coordinate without overflow.
    if (!(value > -9.0e18f && value < 9.0e18f)) {
        return value > 0 ? INT64_MAX / 2 : (value < 0 ? INT64_MIN / 2 : 0);
    }
    return static_cast<int64_t>(value);
}

}  // namespace

int ClipSegmentToBand(int32_t& a0, int32_t& b0, int32_t& a1, int32_t& b1, int32_t low, int32_t high)
{
    // The slope is needed only when an end moves, and then a0 differs from a1.
    auto slope = [&] { return static_cast<float>(int64_t{b1} - b0) / static_cast<float>(int64_t{a1} - a0); };
    // Near the int32 limits the single-precision change can overshoot, so the sum is formed in 64
    // bits and clamped.
    auto shift = [](int32_t b, float change) { return ClampToInt32(int64_t{b} + TruncateToInt64(change)); };

    if (a0 < low) {
        if (a1 < low) {
            return 0;
        }
        // Taken once, before a0 and b0 move, so the second end uses the slope of the original
        // segment. Clipping (-10, 0)-(30, 40) to 0..20 gives m = 1, then b0 = 10 at a0 = 0 and b1
        // = 30 at a1 = 20.
        float m = slope();
        b0 = shift(b0, -(static_cast<float>(int64_t{a0} - low) * m));
        a0 = low;
        if (a1 <= high) {
            return 2;
        }
        b1 = shift(b1, m * static_cast<float>(int64_t{high} - a1));
        a1 = high;
        return 2;
    }
    if (a0 > high) {
        if (a1 > high) {
            return 0;
        }
        float m = slope();
        b0 = shift(b0, static_cast<float>(int64_t{high} - a0) * m);
        a0 = high;
        if (a1 >= low) {
            return 2;
        }
        b1 = shift(b1, -(m * static_cast<float>(int64_t{a1} - low)));
        a1 = low;
        return 2;
    }
    if (a1 > high) {
        b1 = shift(b1, slope() * static_cast<float>(int64_t{high} - a1));
        a1 = high;
        return 2;
    }
    // Here a0 lies in the band and a1 is not above it; an end exactly on low or high counts as
    // inside.
    if (a1 >= low) {
        return 1;
    }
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

bool PolygonClipper::BeginOutput(int64_t points, int64_t parts)
{
    output_.Clear();
    outputPoints_ = 0;
    outputParts_ = 0;
    // The limits are tested before the casts, which could otherwise cut off a 64-bit request. At
    // four points per input point, an input of more than 67108864 points fails here.
    outputFailed_ = points > kMaxPointBufferItems || parts > kMaxPointBufferItems ||
                    !output_.Reserve(static_cast<int32_t>(points), static_cast<int32_t>(parts));
    return !outputFailed_;
}

void PolygonClipper::EndOutput()
{
    if (outputFailed_) {
        output_.Clear();
        return;
    }
    // Neither count can be refused, because the append methods make sure of the capacity before
    // they write.
    output_.SetPointCount(outputPoints_);
    output_.SetPartCount(outputParts_);
}

void PolygonClipper::AppendOutputPoint(IntPoint p)
{
    if (outputFailed_) {
        return;
    }
    if (outputPoints_ >= output_.PointCapacity()) {
        // The reserve of four points per input point is not a proven bound for every ring, so grow rather than
        // write past it.
        int64_t grown = std::max<int64_t>(16, int64_t{output_.PointCapacity()} * 2);
        // The count held by output_ is still 0 at this point; the points already written survive
        // because growth reallocates the full capacity, not just the counted part. After a failure
        // the flag makes later appends return at once.
        if (grown > kMaxPointBufferItems || !output_.Reserve(static_cast<int32_t>(grown), 0)) {
            outputFailed_ = true;
            return;
        }
    }
    output_.Points()[outputPoints_++] = p;
}

void PolygonClipper::AppendOutputPart(int32_t count)
{
    if (outputFailed_) {
        return;
    }
    if (outputParts_ >= output_.PartCapacity()) {
        int64_t grown = std::max<int64_t>(4, int64_t{output_.PartCapacity()} * 2);
        if (grown > kMaxPointBufferItems || !output_.Reserve(0, static_cast<int32_t>(grown))) {
            outputFailed_ = true;
            return;
        }
    }
    output_.PartLengths()[outputParts_++] = count;
}

// ---- Ring pipeline -------------------------------------------------------------------------------------------

template <int K>
bool PolygonClipper::IsInside(IntPoint p) const
{
    // The right and bottom lines are outside: with clipX2_ = 1024, x = 1023 passes and 1024 does
    // not. A crossing computed by this stage does lie on 1024, and it stays because later stages
    // do not test the right side again.
    if constexpr (K == kRight) {
        return p.x < clipX2_;
    } else if constexpr (K == kTop) {
        return p.y >= clipY1_;
    } else if constexpr (K == kLeft) {
        return p.x >= clipX1_;
    } else {
        return p.y < clipY2_;
    }
}

// The coordinate across the line is set exactly and only the other one is interpolated. For s =
// (0, 0), p = (10, 5) and a line at x = 4, the ratio is 0.5 and the result (4, 2).
template <int K>
IntPoint PolygonClipper::Intersect(IntPoint s, IntPoint p) const
{
    // Differences are taken exactly and the interpolation runs in single precision.
    if constexpr (K == kRight || K == kLeft) {
        int32_t line = K == kRight ? clipX2_ : clipX1_;
        // Guards the division. Feed asks only for crossings between points on opposite sides of
        // the line, so this case can come only from IntersectEdge, which accepts any two points.
        if (p.x == s.x) {
            return {line, s.y};
        }
        float ratio = static_cast<float>(int64_t{p.y} - s.y) / static_cast<float>(int64_t{p.x} - s.x);
        return {line, RoundToInt32(ratio * static_cast<float>(int64_t{line} - s.x) + static_cast<float>(s.y))};
    } else {
        int32_t line = K == kTop ? clipY1_ : clipY2_;
        if (p.y == s.y) {
            return {s.x, line};
        }
        float ratio = static_cast<float>(int64_t{p.x} - s.x) / static_cast<float>(int64_t{p.y} - s.y);
        return {RoundToInt32(ratio * static_cast<float>(int64_t{line} - s.y) + static_cast<float>(s.x)), line};
    }
}

template <int K>
void PolygonClipper::PassOn(IntPoint p)
{
    // Feed and PassOn call each other with K rising by one, a chain resolved at compile time that
    // ends after the bottom stage by writing to the output.
    if constexpr (K < kBottom) {
        Feed<K + 1>(p);
    } else {
        AppendOutputPoint(p);
    }
}

template <int K>
void PolygonClipper::Feed(IntPoint p)
{
    bool inside = IsInside<K>(p);
    if (pendingFirst_[K]) {
        // A stage holds its first point back until the ring is closed.
        firstPoint_[K] = p;
        pendingFirst_[K] = 0;
    } else {
        IntPoint s = previousPoint_[K];
        // Leaving the inside passes on only the crossing; entering passes the crossing and then p,
        // in that order to keep the ring's direction. An edge with both ends outside passes
        // nothing on.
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

IntPoint PolygonClipper::IntersectEdge(IntPoint previous, IntPoint current, int stage) const
{
    switch (stage) {
    case kRight: return Intersect<kRight>(previous, current);
    case kTop: return Intersect<kTop>(previous, current);
    case kLeft: return Intersect<kLeft>(previous, current);
    default: return Intersect<kBottom>(previous, current);
    }
}

void PolygonClipper::ClipStage(IntPoint p, int stage)
{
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
    // The order must rise: closing a stage can send more points to the next one, which has to
    // receive them before it closes itself. A stage that got no point in this ring still has its
    // pending flag set, so the stale firstPoint_ fed to it is merely stored and nothing comes out.
    for (int k = std::max(firstStage, 0); k <= kBottom; ++k) {
        ClipStage(firstPoint_[k], k);
    }
}

void PolygonClipper::BeginRing()
{
    // Resetting the flags is enough, because the first Feed of each stage overwrites the other
    // state before it is read.
    std::fill(std::begin(pendingFirst_), std::end(pendingFirst_), uint8_t{1});
}

void PolygonClipper::FeedRing(const IntPoint* points, int32_t count)
{
    BeginRing();
    for (int32_t k = 0; k < count; ++k) {
        Feed<kRight>(points[k]);
    }
    // Feeding the first point again supplies the edge from the last point back to the first, and
    // releases the point held back. For points 0 1 2 3 all inside, the right stage passes on 1 2 3
    // 0, the top stage 2 3 0 1, and so on, until the bottom stage writes 0 1 2 3.
    Feed<kRight>(firstPoint_[kRight]);
    CloseStages(kTop);
}

void PolygonClipper::ClipRing(const IntPoint* points, int32_t count)
{
    if (points == nullptr || count <= 1) {
        output_.Clear();
        return;
    }
    if (BeginOutput(4 * int64_t{count}, 0)) {
        FeedRing(points, count);
    }
    // Also runs when BeginOutput failed, to leave the output empty.
    EndOutput();
}

void PolygonClipper::ClipPolygonParts(const IntPoint* points, int32_t count, const int32_t* ringCounts,
                                      int32_t ringCount)
{
    if (ringCount < 2 || ringCounts == nullptr) {
        ClipRing(points, count);
        return;
    }
    if (points == nullptr || count <= 0) {
        output_.Clear();
        return;
    }
    if (BeginOutput(4 * int64_t{count}, ringCount)) {
        ForEachPart(count, ringCounts, ringCount, [&](int32_t start, int32_t ringPoints) {
            const int32_t before = outputPoints_;
            FeedRing(points + start, ringPoints);
            // A ring clipped away entirely gets no part, so part numbers in the output need not
            // match the ring numbers of the input.
            if (outputPoints_ > before) {
                AppendOutputPart(outputPoints_ - before);
            }
        });
    }
    EndOutput();
}

// ---- Polylines -----------------------------------------------------------------------------------------------

void PolygonClipper::ClipPolylineRun(const IntPoint* points, int32_t count)
{
    const IntRect closed{clipX1_, clipY1_, clipX2_, clipY2_};
    int32_t open = 0;  // points in the output part that is still open
    for (int32_t k = 0; k + 1 < count; ++k) {
        IntPoint from = points[k], to = points[k + 1];
        // The second call swaps the axes and works on the ends already moved by the first. A
        // result of 0 must skip the segment at once, as its values are then unusable.
        if (ClipSegmentToBand(from.x, from.y, to.x, to.y, clipX1_, clipX2_) == 0 ||
            ClipSegmentToBand(from.y, from.x, to.y, to.x, clipY1_, clipY2_) == 0) {
            continue;
        }
        // A segment starting at a vertex inside the rectangle continues the previous one, whose
        // end was that same vertex, so only its far end is new. With a rectangle of 0..100, the
        // line (-50, 50), (50, 50), (150, 50) gives one part of three points: (0, 50), (50, 50),
        // (100, 50).
        if (open > 0 && closed.Contains(points[k])) {
            AppendOutputPoint(to);
            ++open;
        } else {
            // An invisible segment does not end the part by itself; the part is recorded when the
            // next visible piece starts, or after the loop.
            if (open > 0) {
                AppendOutputPart(open);
            }
            AppendOutputPoint(from);
            AppendOutputPoint(to);
            open = 2;
        }
    }
    if (open > 0) {
        AppendOutputPart(open);
    }
}

void PolygonClipper::ClipPolylineParts(const IntPoint* points, int32_t count)
{
    ClipMultiPartPolyline(points, count, nullptr, 0);
}

void PolygonClipper::ClipMultiPartPolyline(const IntPoint* points, int32_t count, const int32_t* partCounts,
                                           int32_t partCount)
{
    if (points == nullptr || count < 2) {
        output_.Clear();
        return;
    }
    // Each visible segment writes at most two points and opens at most one part, and there are
    // fewer segments than points, so this reserve covers any polyline.
    if (BeginOutput(4 * int64_t{count}, count)) {
        if (partCount < 2 || partCounts == nullptr) {
            ClipPolylineRun(points, count);
        } else {
            ForEachPart(count, partCounts, partCount,
                        [&](int32_t start, int32_t partPoints) { ClipPolylineRun(points + start, partPoints); });
        }
    }
    EndOutput();
}

// This and the two functions below share one rectangle and one output, so each call replaces the
// result of the one before.
void ClipPolygonParts(const IntPoint* points, int32_t count, const int32_t* ringCounts, int32_t ringCount)
{
    PolygonClipper::Instance().ClipPolygonParts(points, count, ringCounts, ringCount);
}

void ClipPolylineParts(const IntPoint* points, int32_t count)
{
    PolygonClipper::Instance().ClipPolylineParts(points, count);
}

void ClipMultiPartPolyline(const IntPoint* points, int32_t count, const int32_t* partCounts, int32_t partCount)
{
    PolygonClipper::Instance().ClipMultiPartPolyline(points, count, partCounts, partCount);
}

}  // namespace Velkor
