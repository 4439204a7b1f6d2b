#include "base/Geometry.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/Matrix2x3.h"

namespace Velkor {
namespace {

constexpr double k2p32 = 4294967296.0;

TEST(DeterminantSign, Cases)
{
    struct Case {
        double a, b, c, d;
        int sign;
    };
    const Case cases[] = {
        // a d - b c = 1, where the rounded products are equal.
        {k2p32, k2p32 + 1.0, k2p32 - 1.0, k2p32, 1},
        {k2p32 - 1.0, k2p32, k2p32, k2p32 + 1.0, -1},
        {k2p32, k2p32, k2p32, k2p32, 0},
        // Differences of 32-bit coordinates reach 2^32 - 1 in magnitude.
        {-4294967295.0, 4294967294.0, 4294967293.0, -4294967292.0, -1},  // -2
        // Zero cases are decided first.
        {0.0, 3.0, 2.0, 7.0, -1},
        {0.0, -3.0, 2.0, 7.0, 1},
        {0.0, 0.0, 2.0, 7.0, 0},
        {5.0, 3.0, 0.0, 0.0, 0},
        {5.0, 0.0, 4.0, -7.0, -1},
        {-5.0, 3.0, 0.0, -7.0, 1},
        // Not integral: (1 + 2^-52)(1 - 2^-52) - 1 = -2^-104.
        {1.0 + 0x1p-52, 1.0, 1.0, 1.0 - 0x1p-52, -1},
        {0.1, 0.3, 0.2, 0.6, 0.1 * 0.6 == 0.3 * 0.2 ? 0 : (0.1 * 0.6 > 0.3 * 0.2 ? 1 : -1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeterminantSign(c.a, c.b, c.c, c.d), c.sign) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
    // A plain double product gets the first case wrong.
    EXPECT_EQ(k2p32 * k2p32 - (k2p32 + 1.0) * (k2p32 - 1.0), 0.0);
}

TEST(DeterminantSign, IntegralAndExpansionPathsAgree)
{
    // Half-integers take the expansion path; doubling every value keeps the sign and takes the integer path.
    std::mt19937_64 random(1);
    std::uniform_int_distribution<int64_t> value(-(int64_t{1} << 33), int64_t{1} << 33);
    for (int i = 0; i < 20000; ++i) {
        const int64_t a = value(random), b = value(random), c = value(random);
        // Pick d near b c / a so that the determinant is small against the products.
        const long double near = a != 0 ? static_cast<long double>(b) * c / a : 0.0L;
        const int64_t d = (std::fabs(near) < 0x1p33L ? static_cast<int64_t>(near) : value(random)) + (i % 5) - 2;
        const __int128 exact = static_cast<__int128>(a) * d - static_cast<__int128>(b) * c;
        const int expected = (exact > 0) - (exact < 0);
        auto whole = [](int64_t v) { return static_cast<double>(v); };  // exact: |v| < 2^53
        ASSERT_EQ(DeterminantSign(whole(a), whole(b), whole(c), whole(d)), expected);
        auto half = [](int64_t v) { return static_cast<double>(v) + 0.5; };
        const int halves = DeterminantSign(half(a), half(b), half(c), half(d));
        const __int128 doubled =
            static_cast<__int128>(2 * a + 1) * (2 * d + 1) - static_cast<__int128>(2 * b + 1) * (2 * c + 1);
        ASSERT_EQ(halves, (doubled > 0) - (doubled < 0));
    }
}

TEST(SegmentsIntersect, Cases)
{
    struct Case {
        IntPoint a, b, c, d;
        int result;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {10, 0}, {20, 0}, 1},     // shared end point
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, 2},      // overlap
        {{0, 0}, {10, 0}, {11, 0}, {20, 0}, 0},     // apart on one line
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1},    // crossing diagonals
        {{0, 0}, {10, 10}, {20, 0}, {11, 9}, 0},    // the line crosses, the segment stops short
        {{0, 0}, {10, 0}, {5, 0}, {5, 7}, 1},       // a T
        {{0, 0}, {20, 0}, {5, 0}, {10, 0}, 2},      // one inside the other
        {{0, 0}, {10, 10}, {10, 10}, {20, 20}, 1},  // diagonal end to end
        {{0, 0}, {10, 10}, {5, 5}, {20, 20}, 2},
        {{0, 0}, {0, 10}, {1, 0}, {1, 10}, 0},  // parallel
        // Exact at the full 32-bit range: the end (2^31 - 1, 2^31 - 2) lies just off the line through the origin.
        {{-2147483647, -2147483647}, {2147483647, 2147483647}, {2147483647, 2147483646}, {2147483600, 2147483647}, 1},
        {{-2147483647, -2147483647}, {2147483646, 2147483647}, {2147483647, 2147483646}, {2147483647, -2147483647}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentsIntersect(c.a, c.b, c.c, c.d), c.result)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " / " << c.c.x << "," << c.c.y << " " << c.d.x
            << "," << c.d.y;
        EXPECT_EQ(SegmentsIntersect(c.c, c.d, c.a, c.b), c.result);
    }
}

TEST(PointInPolygon, Cases)
{
    const std::vector<IntPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<IntPoint> closed = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (const auto* ring : {&square, &closed}) {
        EXPECT_TRUE(PointInPolygon(5.0, 5.0, *ring));
        EXPECT_TRUE(PointInPolygon(0.5, 9.5, *ring));
        EXPECT_FALSE(PointInPolygon(10.0, 10.0, *ring));  // a vertex
        EXPECT_FALSE(PointInPolygon(5.0, 0.0, *ring));    // on a horizontal edge
        EXPECT_FALSE(PointInPolygon(5.0, 10.0, *ring));
        EXPECT_FALSE(PointInPolygon(10.0, 5.0, *ring));  // on a vertical edge
        EXPECT_FALSE(PointInPolygon(0.0, 5.0, *ring));
        EXPECT_FALSE(PointInPolygon(15.0, 5.0, *ring));
        EXPECT_FALSE(PointInPolygon(-1.0, 5.0, *ring));
        EXPECT_FALSE(PointInPolygon(5.0, 11.0, *ring));
    }
    const std::vector<IntPoint> triangle = {{0, 0}, {20, 0}, {0, 20}};
    EXPECT_TRUE(PointInPolygon(5.0, 5.0, triangle));
    EXPECT_FALSE(PointInPolygon(10.0, 10.0, triangle));  // on the slanted edge
    EXPECT_FALSE(PointInPolygon(10.5, 10.0, triangle));
    EXPECT_FALSE(PointInPolygon(1.0, 1.0, std::vector<IntPoint>{}));
    EXPECT_FALSE(PointInPolygon(1.0, 1.0, std::vector<IntPoint>{{1, 1}}));
}

TEST(IntRect, IntersectsQuad)
{
    const IntRect rect{0, 0, 100, 100};
    struct Case {
        IntPoint q[4];
        bool result;
    };
    const Case cases[] = {
        {{{50, 50}, {200, 50}, {200, 200}, {50, 200}}, true},         // a corner inside
        {{{-50, -500}, {500, -500}, {500, 500}, {-500, 500}}, true},  // contains the whole rectangle
        {{{-50, 50}, {150, 40}, {150, 200}, {-50, 200}}, true},       // an edge crosses
        {{{200, 0}, {300, 0}, {300, 100}, {200, 100}}, false},        // beside it
        {{{-50, 150}, {150, -50}, {160, -40}, {-40, 160}}, true},     // a slanted band through it
        {{{120, 0}, {240, -120}, {260, -100}, {140, 20}}, false},     // a slanted band beside it
        {{{-10, 50}, {110, 50}, {110, 60}, {-10, 50}}, true},         // a triangle (last corner repeats)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rect.IntersectsQuad(c.q), c.result) << c.q[0].x << "," << c.q[0].y;
    }
}

TEST(LabelPoints, LineLabelPoint)
{
    EXPECT_EQ(LineLabelPoint({}), (IntPoint{0, 0}));
    const std::vector<IntPoint> one = {{7, 8}};
    EXPECT_EQ(LineLabelPoint(one), (IntPoint{7, 8}));
    const std::vector<IntPoint> same = {{7, 8}, {7, 8}};
    EXPECT_EQ(LineLabelPoint(same), (IntPoint{7, 8}));
    const std::vector<IntPoint> bend = {{0, 0}, {10, 0}, {10, 30}};
    EXPECT_EQ(LineLabelPoint(bend), (IntPoint{10, 10}));
    const std::vector<IntPoint> odd = {{0, 0}, {-5, 0}};
    EXPECT_EQ(LineLabelPoint(odd), (IntPoint{-3, 0}));  // -2.5 rounds away from zero
}

TEST(LabelPoints, AreaLabelPointOfASquareIsItsCentroid)
{
    const std::vector<IntPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    IntRect box;
    EXPECT_EQ(AreaLabelPoint(square, box), (IntPoint{5, 5}));
    EXPECT_EQ(box, (IntRect{0, 0, 10, 10}));
    const std::vector<IntPoint> flat = {{0, 0}, {10, 0}, {20, 0}};
    EXPECT_EQ(AreaLabelPoint(flat, box), (IntPoint{10, 0}));
    EXPECT_EQ(AreaLabelPoint({}, box), (IntPoint{0, 0}));
    EXPECT_EQ(box, IntRect{});
}

TEST(LabelPoints, UShapedAreaGetsTheMiddleOfAScanSpan)
{
    // The centroid (15, 14) falls in the notch between the arms.
    const std::vector<IntPoint> u = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    IntRect box;
    const IntPoint label = AreaLabelPoint(u, box);
    EXPECT_EQ(box, (IntRect{0, 0, 30, 30}));
    // A square box scans the column through x = 15, which crosses the bottom (y 0) and the notch floor (y 10).
    EXPECT_EQ(label, (IntPoint{15, 5}));
    EXPECT_TRUE(PointInPolygon(label.x, label.y, u));

    // A U lying on its side in a box higher than wide scans the row through the centre.
    const std::vector<IntPoint> c = {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {30, 30}, {30, 40}, {0, 40}};
    const IntPoint side = AreaLabelPoint(c, box);
    EXPECT_EQ(box, (IntRect{0, 0, 30, 40}));
    EXPECT_EQ(side, (IntPoint{5, 20}));
    EXPECT_TRUE(PointInPolygon(side.x, side.y, c));
}

TEST(LabelPoints, AreaPartsLabelPointScansAllRings)
{
    // An outer square with a hole in the middle: the scan pair nearest the centre lies between the rings.
    const std::vector<IntPoint> points = {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {10, 10}, {30, 10}, {30, 30}, {10, 30}};
    const std::vector<int32_t> rings = {4, 4};
    IntRect box;
    const IntPoint label = AreaPartsLabelPoint(points, rings, box);
    EXPECT_EQ(box, (IntRect{0, 0, 40, 40}));
    EXPECT_EQ(label, (IntPoint{20, 5}));
    const std::vector<int32_t> bad = {4, 0};
    EXPECT_EQ(AreaPartsLabelPoint(points, bad, box), (IntPoint{0, 0}));
    EXPECT_EQ(box, IntRect{});
    const std::vector<int32_t> tooMany = {4, 5};
    EXPECT_EQ(AreaPartsLabelPoint(points, tooMany, box), (IntPoint{0, 0}));
}

TEST(ArcPoints, Cases)
{
    std::vector<IntPoint> out;
    ArcPoints(5, 6, 0.0, 0.0, 90.0, 8, out);
    EXPECT_EQ(out, (std::vector<IntPoint>{{5, 6}, {5, 6}}));

    out.clear();
    ArcPoints(0, 0, 10.0, 0.0, 90.0, 2, out);
    EXPECT_EQ(out, (std::vector<IntPoint>{{10, 0}, {7, 7}, {0, 10}}));

    // A sweep beyond 360 is clamped; the full circle ends where it began. The list is appended to.
    ArcPoints(0, 0, 10.0, 0.0, 720.0, 4, out);
    ASSERT_EQ(out.size(), 3u + 5u);
    EXPECT_EQ(out[3], (IntPoint{10, 0}));
    EXPECT_EQ(out[4], (IntPoint{0, 10}));
    EXPECT_EQ(out[7], (IntPoint{10, 0}));

    // Repeats are dropped.
    out.clear();
    ArcPoints(0, 0, 1.0, 0.0, 10.0, 10, out);
    EXPECT_EQ(out, (std::vector<IntPoint>{{1, 0}, {1, 0}}));
    out.clear();
    ArcPoints(0, 0, 10.0, 30.0, 50.0, 0, out);
    EXPECT_EQ(out.size(), 2u);
}

TEST(Matrix2x3, RotateAbout)
{
    Matrix2x3 m;
    Matrix2x3::RotateAbout(m, 90.0f, 10.0f, 20.0f);
    // The point (11, 20) turns by 90 degrees about (10, 20) to (10, 21).
    EXPECT_NEAR(m.MapX(11.0f, 20.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(m.MapY(11.0f, 20.0f), 21.0f, 1e-4f);
    EXPECT_NEAR(m.MapX(10.0f, 20.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(m.MapY(10.0f, 20.0f), 20.0f, 1e-4f);

    // The rotation applies before the old matrix: a translation then moves the turned point.
    Matrix2x3 t{1.0f, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f};
    Matrix2x3::RotateAbout(t, 180.0f, 0.0f, 0.0f);
    EXPECT_NEAR(t.MapX(1.0f, 2.0f), 99.0f, 1e-4f);
    EXPECT_NEAR(t.MapY(1.0f, 2.0f), -2.0f, 1e-4f);
}

TEST(Matrix2x3, TimesAppliesTheRightHandMatrixFirst)
{
    const Matrix2x3 scale = Matrix2x3::Scaling(2.0f, 3.0f);
    const Matrix2x3 move = Matrix2x3::Translation(10.0f, 20.0f);
    // Scale, then move: (1, 1) -> (2, 3) -> (12, 23).
    const Matrix2x3 scaleThenMove = move.Times(scale);
    EXPECT_EQ(scaleThenMove, (Matrix2x3{2.0f, 0.0f, 10.0f, 0.0f, 3.0f, 20.0f}));
    EXPECT_EQ(scaleThenMove.MapX(1.0f, 1.0f), 12.0f);
    EXPECT_EQ(scaleThenMove.MapY(1.0f, 1.0f), 23.0f);
    // Move, then scale: (1, 1) -> (11, 21) -> (22, 63).
    const Matrix2x3 moveThenScale = scale.Times(move);
    EXPECT_EQ(moveThenScale, (Matrix2x3{2.0f, 0.0f, 20.0f, 0.0f, 3.0f, 60.0f}));
    EXPECT_EQ(moveThenScale.MapX(1.0f, 1.0f), 22.0f);
    EXPECT_EQ(moveThenScale.MapY(1.0f, 1.0f), 63.0f);
    EXPECT_EQ(Matrix2x3::Identity().Times(move), move);
    EXPECT_EQ(move.Times(Matrix2x3::Identity()), move);
}

TEST(Comparisons, RectApproxEqualAndLessOrNearlyEqual)
{
    const DoubleRect a{1.0, 2.0, 3.0, 4.0};
    EXPECT_TRUE(RectApproxEqual(a, {1.0000005, 2.0, 3.0, 3.9999995}));
    EXPECT_FALSE(RectApproxEqual(a, {1.0, 2.0, 3.0, 4.000002}));
    EXPECT_TRUE(LessOrNearlyEqual(1.0, 2.0));
    EXPECT_TRUE(LessOrNearlyEqual(2.0000005, 2.0));
    EXPECT_FALSE(LessOrNearlyEqual(2.000002, 2.0));
}

TEST(ListHelpers, FindListEntryIndex)
{
    const std::vector<ListEntry> entries = {
        {1, 7, "a", {}},
        {2, 0, "route", {{1, 2}, {3, 4}}},
        {2, 0, "route", {{1, 2}, {3, 5}}},
        {3, 7, "b", {}},
    };
    EXPECT_EQ(FindListEntryIndex(entries, {1, 7, "", {}}), 0);
    EXPECT_EQ(FindListEntryIndex(entries, {3, 7, "", {}}), 3);
    EXPECT_EQ(FindListEntryIndex(entries, {3, 8, "", {}}), -1);
    EXPECT_EQ(FindListEntryIndex(entries, {2, 99, "route", {{1, 2}, {3, 5}}}), 2);
    EXPECT_EQ(FindListEntryIndex(entries, {2, 0, "route", {{1, 2}}}), -1);
    EXPECT_EQ(FindListEntryIndex(entries, {2, 0, "Route", {{1, 2}, {3, 4}}}), -1);
}

TEST(ByteHelpers, ReadUInt64Advance)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xEE};
    size_t offset = 1;
    uint64_t value = 0;
    ASSERT_TRUE(ReadUInt64Advance(bytes, offset, sizeof(bytes), value));
    EXPECT_EQ(value, 0xFF08070605040302u);
    EXPECT_EQ(offset, 9u);
    // 7 bytes left: refused, offset unchanged.
    offset = 3;
    value = 42;
    EXPECT_FALSE(ReadUInt64Advance(bytes, offset, sizeof(bytes), value));
    EXPECT_EQ(offset, 3u);
    EXPECT_EQ(value, 42u);
    offset = 20;
    EXPECT_FALSE(ReadUInt64Advance(bytes, offset, sizeof(bytes), value));
    offset = static_cast<size_t>(-4);
    EXPECT_FALSE(ReadUInt64Advance(bytes, offset, sizeof(bytes), value));
}

}  // namespace
}  // namespace Velkor
