#include "base/PolygonClipper.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

using Points = std::vector<int32_t>;  // x, y alternating

Points OutputPoints(const PointBuffer& buffer)
{
    return Points(buffer.points, buffer.points + 2 * buffer.pointCount);
}

std::vector<int32_t> OutputParts(const PointBuffer& buffer)
{
    return std::vector<int32_t>(buffer.partCounts, buffer.partCounts + buffer.partCount);
}

int32_t Count(const Points& points)
{
    return static_cast<int32_t>(points.size() / 2);
}

// ---- ClipSegmentToBand -------------------------------------------------------------------------------------------

TEST(ClipSegmentToBand, MovesOutsideEndsOntoTheBand)
{
    struct Case {
        int32_t a0, b0, a1, b1;
        int result;
        int32_t ea0, eb0, ea1, eb1;
    };
    const Case cases[] = {
        {-10, 0, 10, 20, 2, 0, 10, 10, 20},     // start moved, slope 1
        {5, 5, 6, 6, 1, 5, 5, 6, 6},            // inside: unchanged
        {-5, 0, -1, 0, 0, -5, 0, -1, 0},        // both below the band
        {105, 0, 200, 0, 0, 105, 0, 200, 0},    // both above the band
        {-10, 0, 110, 120, 2, 0, 10, 100, 110}, // both ends moved
        {110, 0, -10, 120, 2, 100, 10, 0, 110}, // both ends moved, travelling downwards
        {50, 0, 150, 50, 2, 50, 0, 100, 25},    // end moved past high
        {50, 0, -50, 50, 2, 50, 0, 0, 25},      // end moved past low
        {120, 7, 50, 7, 2, 100, 7, 50, 7},      // horizontal in b
        {0, 0, 100, 3, 1, 0, 0, 100, 3},        // ends on the band's edges count as inside
        {-3, 0, 100, 10, 2, 0, 0, 100, 10},     // corrections truncate toward zero (0.29 -> 0)
    };
    for (const Case& c : cases) {
        int32_t a0 = c.a0, b0 = c.b0, a1 = c.a1, b1 = c.b1;
        EXPECT_EQ(ClipSegmentToBand(a0, b0, a1, b1, 0, 100), c.result) << c.a0 << "," << c.b0;
        if (c.result != 0) {
            EXPECT_EQ(a0, c.ea0);
            EXPECT_EQ(b0, c.eb0);
            EXPECT_EQ(a1, c.ea1);
            EXPECT_EQ(b1, c.eb1);
        }
    }
}

TEST(ClipSegmentToBand, VerticalSegmentNeverDividesByZero)
{
    int32_t a0 = 5, b0 = -100, a1 = 5, b1 = 100;
    EXPECT_EQ(ClipSegmentToBand(a0, b0, a1, b1, 0, 10), 1);
    a0 = 50, a1 = 50;
    EXPECT_EQ(ClipSegmentToBand(a0, b0, a1, b1, 0, 10), 0);
}

TEST(ClipSegmentToBand, ExtremeCoordinatesStayInRange)
{
    int32_t a0 = INT32_MIN, b0 = INT32_MIN, a1 = INT32_MAX, b1 = INT32_MAX;
    EXPECT_EQ(ClipSegmentToBand(a0, b0, a1, b1, 0, 1000), 2);
    EXPECT_EQ(a0, 0);
    EXPECT_EQ(a1, 1000);
    // The diagonal through the origin, within what single precision holds over a span of 2^32.
    EXPECT_LE(std::abs(int64_t{b0}), 1024);
    EXPECT_LE(std::abs(int64_t{b1} - 1000), 1024);
}

// ---- Rings -------------------------------------------------------------------------------------------------------

class RingClip : public ::testing::Test {
protected:
    Points Clip(const Points& ring)
    {
        clipper.ClipRing(ring.data(), Count(ring));
        EXPECT_EQ(clipper.Output().partCount, 0);
        return OutputPoints(clipper.Output());
    }
    PolygonClipper clipper;  // default rectangle (0, 0, 1024, 768)
};

TEST_F(RingClip, RingInsideComesBackRotatedByFour)
{
    EXPECT_EQ(Clip({10, 10, 20, 10, 20, 20, 10, 20}), (Points{10, 10, 20, 10, 20, 20, 10, 20}));
    EXPECT_EQ(Clip({10, 10, 20, 10, 30, 15, 20, 20, 10, 20}), (Points{10, 20, 10, 10, 20, 10, 30, 15, 20, 20}));
    EXPECT_EQ(Clip({10, 10, 20, 10, 15, 20}), (Points{20, 10, 15, 20, 10, 10}));
}

TEST_F(RingClip, SquareCoveringTheRectangleGivesItsCorners)
{
    EXPECT_EQ(Clip({-100, -100, 2000, -100, 2000, 2000, -100, 2000}), (Points{0, 768, 0, 0, 1024, 0, 1024, 768}));
}

TEST_F(RingClip, EdgesAndOutsideRings)
{
    EXPECT_TRUE(Clip({1100, 10, 1200, 10, 1150, 50}).empty());                // wholly outside
    EXPECT_TRUE(Clip({1024, 10, 1024, 100, 1024, 50}).empty());               // on the right edge: outside
    EXPECT_EQ(Count(Clip({0, 10, 0, 100, 0, 50})), 3);                        // on the left edge: inside
    EXPECT_TRUE(Clip({10, 10}).empty());                                      // one point
    clipper.ClipRing(nullptr, 5);
    EXPECT_EQ(clipper.Output().pointCount, 0);
}

TEST_F(RingClip, RingAcrossTheCornerIsCut)
{
    // A triangle over the top-left corner keeps the part inside, with intersections rounded half away from zero.
    Points out = Clip({-10, -10, 30, -10, -10, 30});
    EXPECT_EQ(out, (Points{0, 0, 20, 0, 0, 20}));
}

TEST_F(RingClip, IntersectEdgeRoundsInSinglePrecision)
{
    int32_t x = 0, y = 0;
    clipper.IntersectEdge(1000, 0, 1030, 3, PolygonClipper::kRight, x, y);  // 2.4 -> 2
    EXPECT_EQ(x, 1024);
    EXPECT_EQ(y, 2);
    clipper.IntersectEdge(1000, 0, 1040, 3, PolygonClipper::kRight, x, y);  // 1.8 -> 2
    EXPECT_EQ(y, 2);
    clipper.IntersectEdge(5, 10, -5, 0, PolygonClipper::kLeft, x, y);       // 5.0
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
    clipper.IntersectEdge(-3, -1, -3, 9, PolygonClipper::kTop, x, y);       // vertical: x of the previous point
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 0);
    clipper.IntersectEdge(0, 760, -5, 770, PolygonClipper::kBottom, x, y);  // -4.0
    EXPECT_EQ(x, -4);
    EXPECT_EQ(y, 768);
    clipper.IntersectEdge(0, 760, -3, 768 + 8, PolygonClipper::kBottom, x, y);  // -1.5 -> -2
    EXPECT_EQ(x, -2);
}

TEST_F(RingClip, StagesCanBeDrivenOneByOne)
{
    // The pipeline steps as a ring clip runs them: every point into the first stage, then the closing.
    Points ring = {10, 10, 20, 10, 20, 20, 10, 20};
    clipper.ClipRing(ring.data(), 2);  // clears the output and sets every stage to wait for its first point
    ASSERT_EQ(clipper.Output().pointCount, 2);
    clipper.ClipRing(ring.data(), Count(ring));
    Points whole = OutputPoints(clipper.Output());
    EXPECT_EQ(Count(whole), 4);
}

TEST_F(RingClip, KeepsOutputStorageBetweenCalls)
{
    Points ring = {-10, -10, 30, -10, -10, 30, 500, 900, 1200, 400};
    clipper.ClipRing(ring.data(), Count(ring));
    const int32_t* storage = clipper.Output().points;
    int32_t capacity = clipper.Output().pointCapacity;
    clipper.ClipRing(ring.data(), Count(ring) - 1);
    EXPECT_EQ(clipper.Output().points, storage);
    EXPECT_EQ(clipper.Output().pointCapacity, capacity);
}

TEST(PolygonParts, RingOutsideAddsNoPart)
{
    PolygonClipper& clipper = PolygonClipper::Instance();
    clipper.SetClipRect(0, 0, 1024, 768);
    Points points = {2000, 10, 2100, 10, 2050, 50,  // outside
                     10, 10, 20, 10, 20, 20, 10, 20};
    int32_t rings[] = {3, 4};
    ClipPolygonParts(points.data(), Count(points), rings, 2);
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{4}));
    EXPECT_EQ(OutputPoints(clipper.Output()), (Points{10, 10, 20, 10, 20, 20, 10, 20}));
}

TEST(PolygonParts, RingCountsBeyondThePointsAreCut)
{
    PolygonClipper clipper;
    Points points = {10, 10, 20, 10, 20, 20, 10, 20, 15, 15};
    int32_t rings[] = {-2, 3, 0, 50};  // the last ring claims more points than there are
    clipper.ClipPolygonParts(points.data(), Count(points), rings, 4);
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(clipper.Output().pointCount, 5);
}

// ---- Polylines ---------------------------------------------------------------------------------------------------

TEST(PolylineClip, ZigZagAcrossTheRightEdgeGivesTwoParts)
{
    PolygonClipper& clipper = PolygonClipper::Instance();
    clipper.SetClipRect(0, 0, 1024, 768);
    Points line = {1000, 100, 1100, 150, 1000, 200, 1100, 250};
    ClipPolylineParts(line.data(), Count(line));
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(OutputPoints(clipper.Output()), (Points{1000, 100, 1024, 112, 1024, 188, 1000, 200, 1024, 212}));
}

TEST(PolylineClip, InsideLineIsOnePart)
{
    PolygonClipper clipper;
    Points line = {0, 0, 10, 10, 1024, 768, 5, 700};  // the closed rectangle keeps its edges
    clipper.ClipPolylineParts(line.data(), Count(line));
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{4}));
    EXPECT_EQ(OutputPoints(clipper.Output()), line);
}

TEST(PolylineClip, ShortOrOutsideLinesGiveNothing)
{
    PolygonClipper clipper;
    Points line = {5, 5, 2000, 5};
    clipper.ClipPolylineParts(line.data(), 1);
    EXPECT_EQ(clipper.Output().pointCount, 0);
    clipper.ClipPolylineParts(nullptr, 4);
    EXPECT_EQ(clipper.Output().pointCount, 0);
    Points outside = {-5, -5, -50, 900, 2000, 900};
    clipper.ClipPolylineParts(outside.data(), Count(outside));
    EXPECT_EQ(clipper.Output().pointCount, 0);
    EXPECT_EQ(clipper.Output().partCount, 0);
}

TEST(PolylineClip, MultiPartClipsEachPartOnItsOwn)
{
    PolygonClipper& clipper = PolygonClipper::Instance();
    clipper.SetClipRect(0, 0, 100, 100);
    Points points = {10, 10, 20, 20,      // part 1
                     30, 30,              // part 2: one point, adds nothing
                     20, 20, 40, 40, 50, 50};  // part 3 starts where part 1 ended but is a part of its own
    int32_t parts[] = {2, 1, 3};
    ClipMultiPartPolyline(points.data(), Count(points), parts, 3);
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(OutputPoints(clipper.Output()), (Points{10, 10, 20, 20, 20, 20, 40, 40, 50, 50}));

    int32_t tooMany[] = {3, 40};  // reaches past the points: cut after the third of its three points
    ClipMultiPartPolyline(points.data(), Count(points), tooMany, 2);
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{3, 3}));
    clipper.SetClipRect(0, 0, 1024, 768);
}

// ---- Randomised properties ---------------------------------------------------------------------------------------

struct Rect {
    int32_t x1, y1, x2, y2;
};

Points RandomPoints(std::mt19937& random, int32_t count, const Rect& around)
{
    // Points spread over three times the rectangle, so that lines leave and re-enter it and cut its corners.
    int32_t w = around.x2 - around.x1, h = around.y2 - around.y1;
    std::uniform_int_distribution<int32_t> x(around.x1 - w, around.x2 + w), y(around.y1 - h, around.y2 + h);
    std::uniform_int_distribution<int> edge(0, 9);
    Points points;
    for (int32_t k = 0; k < count; ++k) {
        int32_t px = x(random), py = y(random);
        // Now and then a point exactly on an edge of the rectangle.
        switch (edge(random)) {
            case 0: px = around.x1; break;
            case 1: px = around.x2; break;
            case 2: py = around.y1; break;
            case 3: py = around.y2; break;
            default: break;
        }
        points.push_back(px);
        points.push_back(py);
    }
    return points;
}

bool InClosed(const Rect& r, int32_t x, int32_t y)
{
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

TEST(ClipProperties, PolylinePointsStayInsideAndInsidePointsSurvive)
{
    std::mt19937 random(1234);
    const Rect rects[] = {{0, 0, 1024, 768}, {-300, 100, 200, 180}, {7, -50, 8, 50}};
    PolygonClipper clipper;
    for (const Rect& rect : rects) {
        clipper.SetClipRect(rect.x1, rect.y1, rect.x2, rect.y2);
        for (int trial = 0; trial < 2000; ++trial) {
            Points line = RandomPoints(random, 2 + trial % 40, rect);
            clipper.ClipPolylineParts(line.data(), Count(line));
            const PointBuffer& out = clipper.Output();
            ASSERT_LE(out.pointCount, 4 * Count(line));

            // Every output point lies in the closed rectangle: corrections are truncated toward the other end, so
            // a moved end never overshoots the band (exact for coordinates well inside float's 24 bits).
            std::set<std::pair<int32_t, int32_t>> kept;
            for (int32_t k = 0; k < out.pointCount; ++k) {
                int32_t x = out.points[2 * k], y = out.points[2 * k + 1];
                ASSERT_TRUE(InClosed(rect, x, y)) << x << "," << y;
                kept.insert({x, y});
            }
            int64_t total = 0;
            for (int32_t part : OutputParts(out)) {
                ASSERT_GE(part, 2);
                total += part;
            }
            ASSERT_EQ(total, out.pointCount);
            for (int32_t k = 0; k < Count(line); ++k) {
                if (InClosed(rect, line[2 * k], line[2 * k + 1])) {
                    ASSERT_TRUE(kept.count({line[2 * k], line[2 * k + 1]})) << "lost point " << k;
                }
            }
        }
    }
}

TEST(ClipProperties, RingPointsStayInsideAndInsidePointsSurvive)
{
    std::mt19937 random(98765);
    const Rect rects[] = {{0, 0, 1024, 768}, {-300, 100, 200, 180}, {7, -50, 9, 50}};
    PolygonClipper clipper;
    for (const Rect& rect : rects) {
        clipper.SetClipRect(rect.x1, rect.y1, rect.x2, rect.y2);
        for (int trial = 0; trial < 2000; ++trial) {
            Points ring = RandomPoints(random, 2 + trial % 40, rect);
            clipper.ClipRing(ring.data(), Count(ring));
            const PointBuffer& out = clipper.Output();
            // Four points per input point are reserved; an adversarial search never found a ring needing more
            // than three (the output would grow if one did).
            ASSERT_LE(out.pointCount, 4 * Count(ring));

            // Intersections lie on the clip lines and are rounded between the edge's two ends, so every output
            // point is in the closed rectangle (the right and bottom lines included).
            std::set<std::pair<int32_t, int32_t>> kept;
            for (int32_t k = 0; k < out.pointCount; ++k) {
                int32_t x = out.points[2 * k], y = out.points[2 * k + 1];
                ASSERT_TRUE(InClosed(rect, x, y)) << x << "," << y;
                kept.insert({x, y});
            }
            // A point inside all four stages (right and bottom strict) passes every stage unchanged.
            for (int32_t k = 0; k < Count(ring); ++k) {
                int32_t x = ring[2 * k], y = ring[2 * k + 1];
                if (x >= rect.x1 && x < rect.x2 && y >= rect.y1 && y < rect.y2) {
                    ASSERT_TRUE(kept.count({x, y})) << "lost point " << k;
                }
            }
        }
    }
}

TEST_F(RingClip, TwoPointRingIsItsVisiblePieceThereAndBack)
{
    // A two-point ring is a segment walked there and back; the stages that cut it each add a point.
    clipper.SetClipRect(0, 0, 10, 10);
    EXPECT_EQ(Clip({-5, 4, 15, 6}), (Points{0, 5, 10, 6, 10, 6, 0, 5}));
    EXPECT_EQ(Clip({-5, -5, 15, 15}), (Points{0, 0, 10, 10, 10, 10, 0, 0}));
}

}  // namespace
}  // namespace Velkor
