#include "base/OffsetPolyline.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

using Points = std::vector<int32_t>;  // x, y alternating

struct Offset {
    int32_t count = 0;
    Points points;
    std::vector<int32_t> parts;
};

Offset OffsetOf(const Points& line, double offset)
{
    std::vector<IntPoint> input;
    for (size_t k = 0; k + 1 < line.size(); k += 2) {
        input.push_back({line[k], line[k + 1]});
    }
    std::vector<IntPoint> output;
    Offset result;
    result.count = OffsetPolyline(input.data(), static_cast<int32_t>(input.size()), offset, output, result.parts);
    EXPECT_EQ(output.size(), static_cast<size_t>(result.count));
    for (const IntPoint& p : output) {
        result.points.push_back(p.x);
        result.points.push_back(p.y);
    }
    return result;
}

TEST(OffsetPolyline, ZeroOffsetCopiesTheInput)
{
    Points line = {0, 0, 0, 0, 10, 5};
    Offset out = OffsetOf(line, 0);
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(out.points, line);
    EXPECT_TRUE(out.parts.empty());
}

TEST(OffsetPolyline, TooFewDistinctPointsGiveNothing)
{
    std::vector<IntPoint> points = {{1, 2}};
    std::vector<int32_t> parts = {7};
    EXPECT_EQ(OffsetPolyline(nullptr, 4, 5, points, parts), 0);
    EXPECT_TRUE(points.empty());  // both lists are emptied first
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(OffsetOf({3, 3, 3, 3}, 5).count, 0);
    EXPECT_EQ(OffsetOf({3, 3}, 5).count, 0);
}

TEST(OffsetPolyline, StraightLineMovesToTheLeftOfTravel)
{
    Offset out = OffsetOf({0, 0, 10, 0}, 5);  // travelling east on the screen: left is up
    EXPECT_EQ(out.points, (Points{0, -5, 10, -5}));
    EXPECT_TRUE(out.parts.empty());
    EXPECT_EQ(OffsetOf({0, 0, 10, 0}, -5).points, (Points{0, 5, 10, 5}));
    EXPECT_EQ(OffsetOf({0, 0, 0, 10}, 5).points, (Points{5, 0, 5, 10}));  // travelling south: left is east
    // A straight interior vertex gets its mitre, which is the plain offset.
    EXPECT_EQ(OffsetOf({0, 0, 10, 0, 10, 0, 20, 0}, 5).points, (Points{0, -5, 10, -5, 20, -5}));
}

TEST(OffsetPolyline, OuterRightAngleGetsOneMitrePoint)
{
    // East then south is a right turn on the screen; a positive offset lies on its outer side.
    Offset out = OffsetOf({0, 0, 10, 0, 10, 10}, 5);
    EXPECT_EQ(out.points, (Points{0, -5, 15, -5, 15, 10}));
    EXPECT_TRUE(out.parts.empty());
    EXPECT_NEAR(std::hypot(15 - 10, -5 - 0), 5 * std::sqrt(2.0), 1e-9);
}

TEST(OffsetPolyline, InnerCornerMeetsAtOnePoint)
{
    // The same turn with the offset on its inner side: the two offset segments cross at (5, 5).
    Offset out = OffsetOf({0, 0, 10, 0, 10, 10}, -5);
    EXPECT_EQ(out.points, (Points{0, 5, 5, 5, 5, 10}));
    EXPECT_TRUE(out.parts.empty());
}

TEST(OffsetPolyline, InnerCornerOfShortSegmentsSplits)
{
    // The offset is wider than the segments are long: the inner offset segments never meet, so the corner gives
    // the ends of both and the line is split there.
    Offset out = OffsetOf({0, 0, 4, 0, 4, 4}, -10);
    EXPECT_EQ(out.points, (Points{0, 10, 4, 10, -6, 0, -6, 4}));
    EXPECT_EQ(out.parts, (std::vector<int32_t>{2, 2}));
}

TEST(OffsetPolyline, UTurnSplitsIntoTwoParts)
{
    Offset out = OffsetOf({0, 0, 10, 0, 2, 0}, 5);
    EXPECT_EQ(out.points, (Points{0, -5, 10, -5, 10, 5, 2, 5}));
    EXPECT_EQ(out.parts, (std::vector<int32_t>{2, 2}));
}

TEST(OffsetPolyline, SharpOuterCornerSplits)
{
    // East, then back west-south-west at about 27 degrees to the first leg: sharper than 60 degrees.
    Offset out = OffsetOf({0, 0, 20, 0, 0, 10, -10, 10}, 4);
    ASSERT_EQ(out.parts, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(out.count, 5);
    EXPECT_EQ((Points{out.points[0], out.points[1], out.points[2], out.points[3]}), (Points{0, -4, 20, -4}));
}

TEST(OffsetPolyline, ClosedSquareStaysClosed)
{
    // Clockwise on the screen (east, south, west, north): a positive offset lies outside.
    Offset out = OffsetOf({0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, 5);
    EXPECT_EQ(out.count, 5);
    EXPECT_EQ(out.points, (Points{-5, -5, 15, -5, 15, 15, -5, 15, -5, -5}));
    EXPECT_TRUE(out.parts.empty());
    // Inside, the corners meet at single points.
    EXPECT_EQ(OffsetOf({0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, -2).points, (Points{2, 2, 8, 2, 8, 8, 2, 8, 2, 2}));
}

TEST(OffsetPolyline, ClosedLineWithSharpClosingCornerOpens)
{
    // A thin closed triangle whose closing corner is sharper than 60 degrees on the outer side: the line starts
    // after that corner and ends before it, as one open part (its other corners are mitred).
    Offset out = OffsetOf({0, 0, 40, 5, 40, -5, 0, 0}, -3);
    ASSERT_EQ(out.count, 4);
    EXPECT_TRUE(out.parts.empty());
    EXPECT_NE((Points{out.points[0], out.points[1]}), (Points{out.points[6], out.points[7]}));
    // The two ends are the offsets of the corner along its two legs, 3 pixels from it.
    EXPECT_NEAR(std::hypot(out.points[0], out.points[1]), 3, 0.75);
    EXPECT_NEAR(std::hypot(out.points[6], out.points[7]), 3, 0.75);
}

TEST(OffsetPolyline, JoinAndPointDirectly)
{
    IntPoint a{0, 0}, b{10, 0}, c{10, 10}, first, second;
    EXPECT_EQ(OffsetPoint(a, b, 3), (IntPoint{0, -3}));
    ASSERT_EQ(OffsetJoin(a, b, c, 3, first, second), 1);
    EXPECT_EQ(first, (IntPoint{13, -3}));
    ASSERT_EQ(OffsetJoin(a, b, a, 3, first, second), 2);  // straight back
    EXPECT_EQ(first, (IntPoint{10, -3}));
    EXPECT_EQ(second, (IntPoint{10, 3}));
}

TEST(OffsetPolyline, CoordinatesNearTheLimitsDoNotOverflow)
{
    // Travelling east along the bottom limit, a negative offset moves down and is held at the limit.
    Offset out = OffsetOf({INT32_MIN + 1, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX - 1}, -100);
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out.points, (Points{INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, INT32_MAX}));
}

}  // namespace
}  // namespace Velkor
