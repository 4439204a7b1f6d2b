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

std::vector<IntPoint> P(const Points& points)
{
    std::vector<IntPoint> out;
    for (size_t k = 0; k + 1 < points.size(); k += 2) {
        out.push_back({points[k], points[k + 1]});
    }
    return out;
}

Points OutputPoints(const PointBuffer& buffer)
{
    Points out;
    for (const IntPoint& p : buffer.PointSpan()) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

std::vector<int32_t> OutputParts(const PointBuffer& buffer)
{
    return std::vector<int32_t>(buffer.PartSpan().begin(), buffer.PartSpan().end());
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
        {-10, 0, 10, 20, 2, 0, 10, 10, 20},      // start moved, slope 1
        {5, 5, 6, 6, 1, 5, 5, 6, 6},             // inside: unchanged
        {-5, 0, -1, 0, 0, -5, 0, -1, 0},         // both below the band
        {105, 0, 200, 0, 0, 105, 0, 200, 0},     // both above the band
        {-10, 0, 110, 120, 2, 0, 10, 100, 110},  // both ends moved
        {110, 0, -10, 120, 2, 100, 10, 0, 110},  // both ends moved, travelling downwards
        {50, 0, 150, 50, 2, 50, 0, 100, 25},     // end moved past high
        {50, 0, -50, 50, 2, 50, 0, 0, 25},       // end moved past low
        {120, 7, 50, 7, 2, 100, 7, 50, 7},       // horizontal in b
        {0, 0, 100, 3, 1, 0, 0, 100, 3},         // ends on the band's edges count as inside
        {-3, 0, 100, 10, 2, 0, 0, 100, 10},      // corrections truncate toward zero (0.29 -> 0)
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
        clipper.ClipRing(P(ring).data(), Count(ring));
        EXPECT_EQ(clipper.Output().PartCount(), 0);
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
    EXPECT_TRUE(Clip({1100, 10, 1200, 10, 1150, 50}).empty());   // wholly outside
    EXPECT_TRUE(Clip({1024, 10, 1024, 100, 1024, 50}).empty());  // on the right edge: outside
    EXPECT_EQ(Count(Clip({0, 10, 0, 100, 0, 50})), 3);           // on the left edge: inside
    EXPECT_TRUE(Clip({10, 10}).empty());                         // one point
    clipper.ClipRing(nullptr, 5);
    EXPECT_EQ(clipper.Output().PointCount(), 0);
}

TEST_F(RingClip, RingAcrossTheCornerIsCut)
{
    // A triangle over the top-left corner keeps the part inside, with intersections rounded half away from zero.
    Points out = Clip({-10, -10, 30, -10, -10, 30});
    EXPECT_EQ(out, (Points{0, 0, 20, 0, 0, 20}));
}

TEST_F(RingClip, IntersectEdgeRoundsHalfAwayFromZero)
{
    struct Case {
        IntPoint previous, current;
        int stage;
        IntPoint expected;
    };
    const Case cases[] = {
        {{1000, 0}, {1030, 3}, PolygonClipper::kRight, {1024, 2}},  // 2.4
        {{1000, 0}, {1040, 3}, PolygonClipper::kRight, {1024, 2}},  // 1.8
        {{5, 10}, {-5, 0}, PolygonClipper::kLeft, {0, 5}},          // 5.0
        {{-3, -1}, {-3, 9}, PolygonClipper::kTop, {-3, 0}},         // vertical: the previous point's x
        {{0, 760}, {-5, 770}, PolygonClipper::kBottom, {-4, 768}},  // -4.0
        {{0, 760}, {-3, 776}, PolygonClipper::kBottom, {-2, 768}},  // -1.5
        {{-10, 3}, {10, 4}, PolygonClipper::kLeft, {0, 4}},         // 3.5
        {{1100, 7}, {1000, 7}, PolygonClipper::kRight, {1024, 7}},  // horizontal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipper.IntersectEdge(c.previous, c.current, c.stage), c.expected) << c.stage;
    }
}

TEST_F(RingClip, KeepsOutputStorageBetweenCalls)
{
    Points ring = {-10, -10, 30, -10, -10, 30, 500, 900, 1200, 400};
    clipper.ClipRing(P(ring).data(), Count(ring));
    const IntPoint* storage = clipper.Output().Points();
    int32_t capacity = clipper.Output().PointCapacity();
    clipper.ClipRing(P(ring).data(), Count(ring) - 1);
    EXPECT_EQ(clipper.Output().Points(), storage);
    EXPECT_EQ(clipper.Output().PointCapacity(), capacity);
}

TEST(PolygonParts, RingOutsideAddsNoPart)
{
    PolygonClipper& clipper = PolygonClipper::Instance();
    clipper.SetClipRect(0, 0, 1024, 768);
    Points points = {2000, 10, 2100, 10, 2050, 50,  // outside
                     10,   10, 20,   10, 20,   20, 10, 20};
    int32_t rings[] = {3, 4};
    ClipPolygonParts(P(points).data(), Count(points), rings, 2);
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{4}));
    EXPECT_EQ(OutputPoints(clipper.Output()), (Points{10, 10, 20, 10, 20, 20, 10, 20}));
}

TEST(PolygonParts, RingCountsBeyondThePointsAreCut)
{
    PolygonClipper clipper;
    Points points = {10, 10, 20, 10, 20, 20, 10, 20, 15, 15};
    int32_t rings[] = {-2, 3, 0, 50};  // the last ring claims more points than there are
    clipper.ClipPolygonParts(P(points).data(), Count(points), rings, 4);
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(clipper.Output().PointCount(), 5);
}

// ---- Polylines ---------------------------------------------------------------------------------------------------

TEST(PolylineClip, ZigZagAcrossTheRightEdgeGivesTwoParts)
{
    PolygonClipper& clipper = PolygonClipper::Instance();
    clipper.SetClipRect(0, 0, 1024, 768);
    Points line = {1000, 100, 1100, 150, 1000, 200, 1100, 250};
    ClipPolylineParts(P(line).data(), Count(line));
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(OutputPoints(clipper.Output()), (Points{1000, 100, 1024, 112, 1024, 188, 1000, 200, 1024, 212}));
}

TEST(PolylineClip, InsideLineIsOnePart)
{
    PolygonClipper clipper;
    Points line = {0, 0, 10, 10, 1024, 768, 5, 700};  // the closed rectangle keeps its edges
    clipper.ClipPolylineParts(P(line).data(), Count(line));
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{4}));
    EXPECT_EQ(OutputPoints(clipper.Output()), line);
}

TEST(PolylineClip, ShortOrOutsideLinesGiveNothing)
{
    PolygonClipper clipper;
    Points line = {5, 5, 2000, 5};
    clipper.ClipPolylineParts(P(line).data(), 1);
    EXPECT_EQ(clipper.Output().PointCount(), 0);
    clipper.ClipPolylineParts(nullptr, 4);
    EXPECT_EQ(clipper.Output().PointCount(), 0);
    Points outside = {-5, -5, -50, 900, 2000, 900};
    clipper.ClipPolylineParts(P(outside).data(), Count(outside));
    EXPECT_EQ(clipper.Output().PointCount(), 0);
    EXPECT_EQ(clipper.Output().PartCount(), 0);
}

TEST(PolylineClip, MultiPartClipsEachPartOnItsOwn)
{
    PolygonClipper& clipper = PolygonClipper::Instance();
    clipper.SetClipRect(0, 0, 100, 100);
    Points points = {10, 10, 20, 20,           // part 1
                     30, 30,                   // part 2: one point, adds nothing
                     20, 20, 40, 40, 50, 50};  // part 3 starts where part 1 ended but is a part of its own
    int32_t parts[] = {2, 1, 3};
    ClipMultiPartPolyline(P(points).data(), Count(points), parts, 3);
    EXPECT_EQ(OutputParts(clipper.Output()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(OutputPoints(clipper.Output()), (Points{10, 10, 20, 20, 20, 20, 40, 40, 50, 50}));

    int32_t tooMany[] = {3, 40};  // reaches past the points: cut after the third of its three points
    ClipMultiPartPolyline(P(points).data(), Count(points), tooMany, 2);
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
            clipper.ClipPolylineParts(P(line).data(), Count(line));
            const PointBuffer& out = clipper.Output();
            ASSERT_LE(out.PointCount(), 4 * Count(line));

            // Every output point lies in the closed rectangle: corrections are truncated toward the other end, so
            // a moved end never overshoots the band (exact for coordinates well inside float's 24 bits).
            std::set<std::pair<int32_t, int32_t>> kept;
            for (const IntPoint& p : out.PointSpan()) {
                int32_t x = p.x, y = p.y;
                ASSERT_TRUE(InClosed(rect, x, y)) << x << "," << y;
                kept.insert({x, y});
            }
            int64_t total = 0;
            for (int32_t part : OutputParts(out)) {
                ASSERT_GE(part, 2);
                total += part;
            }
            ASSERT_EQ(total, out.PointCount());
            for (size_t k = 0; k < line.size() / 2; ++k) {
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
            clipper.ClipRing(P(ring).data(), Count(ring));
            const PointBuffer& out = clipper.Output();
            // Four points per input point are reserved; an adversarial search never found a ring needing more
            // than three (the output would grow if one did).
            ASSERT_LE(out.PointCount(), 4 * Count(ring));

            // Intersections lie on the clip lines and are rounded between the edge's two ends, so every output
            // point is in the closed rectangle (the right and bottom lines included).
            std::set<std::pair<int32_t, int32_t>> kept;
            for (const IntPoint& p : out.PointSpan()) {
                int32_t x = p.x, y = p.y;
                ASSERT_TRUE(InClosed(rect, x, y)) << x << "," << y;
                kept.insert({x, y});
            }
            // A point inside all four stages (right and bottom strict) passes every stage unchanged.
            for (size_t k = 0; k < ring.size() / 2; ++k) {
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
