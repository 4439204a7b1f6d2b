#include "base/CoverageMask.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/GeoShape.h"
#include "base/PointBuffer.h"

namespace Velkor {
namespace {

using Points = std::vector<int32_t>;  // x, y alternating

int32_t Count(const Points& points)
{
    return static_cast<int32_t>(points.size() / 2);
}

std::vector<IntPoint> P(const Points& points)
{
    std::vector<IntPoint> out;
    for (size_t k = 0; k + 1 < points.size(); k += 2) {
        out.push_back({points[k], points[k + 1]});
    }
    return out;
}

void Fill(CoverageMask& mask, const Points& ring, bool clear = false)
{
    mask.FillRings(P(ring).data(), Count(ring), nullptr, 0, clear);
}

Points Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return {x1, y1, x2, y1, x2, y2, x1, y2};
}

// The mask as rows of '#' (covered) and '.' for readable expectations.
std::vector<std::string> Picture(const CoverageMask& mask)
{
    std::vector<std::string> rows;
    for (int32_t r = 0; r < mask.Height(); ++r) {
        std::string row;
        for (int32_t c = 0; c < mask.Width(); ++c) {
            row += mask.IsCovered(c - mask.OffsetX(), r - mask.OffsetY()) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(CoverageMask, ResetSetsThePadBitsOfTheLastByte)
{
    CoverageMask mask;
    mask.Reset(0, 0, 10, 3);
    EXPECT_EQ(mask.Bits(), (std::vector<uint8_t>{0, 0, 0, 0xC0}));
    EXPECT_FALSE(mask.IsFullyCovered());

    mask.Reset(-4, 7, 4, 9);  // 16 pixels: no pad bits
    EXPECT_EQ(mask.Bits(), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(mask.OffsetX(), 4);
    EXPECT_EQ(mask.OffsetY(), -7);

    mask.Reset(5, 5, 5, 9);  // empty
    EXPECT_TRUE(mask.Bits().empty());
    mask.Reset(10, 10, 0, 0);  // inverted: both sizes negative, still empty
    EXPECT_TRUE(mask.Bits().empty());
    EXPECT_EQ(mask.Width(), 0);
    Fill(mask, Rectangle(-100, -100, 100, 100));  // nothing to fill, nothing written
    EXPECT_TRUE(mask.Bits().empty());
}

TEST(CoverageMask, RingOverTheWholeViewportCoversEveryByte)
{
    CoverageMask mask;
    mask.Reset(0, 0, 10, 3);
    Fill(mask, Rectangle(0, 0, 10, 3));
    EXPECT_EQ(mask.Bits(), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_TRUE(mask.IsFullyCovered());

    mask.Reset(100, 50, 1380, 850);
    Fill(mask, Rectangle(-5000, -5000, 5000, 5000));
    EXPECT_TRUE(mask.IsFullyCovered());
}

TEST(CoverageMask, RingsOutsideTheViewportSetNothing)
{
    CoverageMask mask;
    mask.Reset(0, 0, 10, 3);
    Fill(mask, Rectangle(0, -20, 10, -1));  // above
    Fill(mask, Rectangle(0, 3, 10, 20));    // below: the first row past the mask
    Fill(mask, Rectangle(11, 0, 30, 3));    // right
    Fill(mask, Rectangle(-30, 0, -2, 3));   // left
    Fill(mask, {0, 0, 9, 2});               // two points
    EXPECT_EQ(mask.Bits(), (std::vector<uint8_t>{0, 0, 0, 0xC0}));
}

TEST(CoverageMask, PartlyInsideRingSetsOnlyWhatIsInside)
{
    CoverageMask mask;
    mask.Reset(10, 20, 20, 25);
    // In mask pixels: columns -5..4, rows -5..2; the shape's lowest row is filled too.
    Fill(mask, Rectangle(5, 15, 14, 22));
    EXPECT_EQ(Picture(mask),
              (std::vector<std::string>{"#####.....", "#####.....", "#####.....", "..........", ".........."}));
}

TEST(CoverageMask, TriangleRowsAreRoundedCrossings)
{
    CoverageMask mask;
    mask.Reset(0, 0, 12, 6);
    Fill(mask, {0, 0, 10, 5, 0, 5});
    EXPECT_EQ(Picture(mask), (std::vector<std::string>{"#...........", "###.........", "#####.......", "#######.....",
                                                       "#########...", "###########."}));
}

TEST(CoverageMask, ShapeReachingAboveKeepsItsFirstRow)
{
    // A diamond whose side corners lie on row 0: its edges from above end there while the lower ones start, and
    // the row is the span between the corners.
    CoverageMask mask;
    mask.Reset(0, 0, 20, 4);
    Fill(mask, {10, -5, 15, 0, 10, 5, 5, 0});
    EXPECT_EQ(Picture(mask)[0], ".....###########....");
    EXPECT_EQ(Picture(mask)[1], "......#########.....");
}

TEST(CoverageMask, EdgesFromFarAboveStepInSinglePrecision)
{
    // The long edge from (118, -3000) joins at row 0 with x += 3000 dxdy in floats and then steps by dxdy; at row 3
    // it lies at 2.499995, so the span starts in column 2 (a double-precision start would put it at 2.5000002 and
    // begin in column 3).
    CoverageMask mask;
    mask.Reset(0, 0, 40, 20);
    Fill(mask, {118, -3000, 2, 16, 30, 16});
    EXPECT_EQ(Picture(mask)[3], "..#############################.........");
}

TEST(CoverageMask, ClearingTheSameRingRestoresTheMask)
{
    CoverageMask mask;
    mask.Reset(0, 0, 30, 17);
    Fill(mask, Rectangle(20, 0, 30, 17));
    std::vector<uint8_t> before = mask.Bits();
    Points ring = {2, 1, 25, 4, 14, 16, 6, 9};
    Fill(mask, ring);
    EXPECT_NE(mask.Bits(), before);
    Fill(mask, ring, true);
    // Where the mask was clear it is clear again; the first rectangle's pixels under the ring were cleared too.
    for (int32_t r = 0; r < 17; ++r) {
        for (int32_t c = 0; c < 20; ++c) {
            EXPECT_FALSE(mask.IsCovered(c, r)) << c << "," << r;
        }
    }
    EXPECT_EQ(mask.Bits().back() & 0xC0, 0xC0);  // 510 pixels: the two pad bits stay set
}

TEST(CoverageMask, HoleLeavesItsBitsUntouched)
{
    Points square = {0, 0, 20, 0, 20, 20, 0, 20,   // outer ring
                     5, 5, 15, 5, 15, 15, 5, 15};  // hole
    int32_t rings[] = {4, 4};
    Points island = Rectangle(8, 8, 12, 12);

    CoverageMask mask;
    mask.Reset(0, 0, 24, 24);
    Fill(mask, island);
    std::vector<std::string> islandOnly = Picture(mask);
    mask.FillRings(P(square).data(), Count(square), rings, 2, false);
    std::vector<std::string> picture = Picture(mask);
    for (size_t r = 5; r < 15; ++r) {
        // Columns 6 to 14 lie strictly inside the hole on its rows 5 to 14.
        EXPECT_EQ(picture[r].substr(6, 9), islandOnly[r].substr(6, 9)) << r;
        EXPECT_EQ(picture[r].substr(0, 6), "######");
    }
    EXPECT_EQ(picture[2].substr(0, 21), std::string(21, '#'));

    // Clearing the shape from a covered mask keeps the hole covered.
    mask.Reset(0, 0, 24, 24);
    Fill(mask, Rectangle(-1, -1, 24, 24));
    mask.FillRings(P(square).data(), Count(square), rings, 2, true);
    picture = Picture(mask);
    EXPECT_EQ(picture[10].substr(6, 9), std::string(9, '#'));
    EXPECT_EQ(picture[10].substr(0, 6), std::string(6, '.'));
    EXPECT_EQ(picture[22], std::string(24, '#'));
}

TEST(CoverageMask, FillsAShapeRecordFromThePointBuffer)
{
    // The chart passes hand the mask the point buffer's rings as a shape record: a square with a square hole.
    PointBuffer buffer;
    for (IntPoint p : {IntPoint{0, 0}, {8, 0}, {8, 4}, {0, 4}, {2, 1}, {6, 1}, {6, 3}, {2, 3}}) {
        ASSERT_TRUE(buffer.AppendPoint(p));
    }
    ASSERT_TRUE(buffer.AppendPartLength(4));
    ASSERT_TRUE(buffer.AppendPartLength(4));
    CoverageMask mask;
    mask.Reset(0, 0, 10, 5);
    mask.FillRings(GeoShape::FromPointBuffer(buffer, kShapeAreas), false);
    EXPECT_EQ(Picture(mask),
              (std::vector<std::string>{"#########.", "###...###.", "###...###.", "#########.", "#########."}));
}

TEST(CoverageMask, BadRingCountsAreHeldToThePoints)
{
    CoverageMask mask;
    mask.Reset(0, 0, 16, 8);
    Points points = Rectangle(1, 1, 6, 6);
    int32_t rings[] = {-3, 0, 4, 100};
    mask.FillRings(P(points).data(), Count(points), rings, 4, false);
    EXPECT_TRUE(mask.IsCovered(3, 3));
    mask.FillRings(nullptr, 4, nullptr, 0, false);  // no points: nothing
}

// ---- Against a plain point-in-polygon test ----------------------------------------------------------------------

struct Shape {
    Points points;
    std::vector<int32_t> rings;
};

// Even-odd over all rings, with a ray towards +x.
bool PlainInside(const Shape& shape, double x, double y)
{
    bool inside = false;
    size_t start = 0;
    for (int32_t ring : shape.rings) {
        const auto n = static_cast<size_t>(ring);
        for (size_t k = 0; k < n; ++k) {
            const int32_t* a = &shape.points[2 * (start + k)];
            const int32_t* b = &shape.points[2 * (start + (k + 1) % n)];
            if ((a[1] > y) != (b[1] > y)) {
                double crossing = a[0] + (y - a[1]) * (b[0] - a[0]) / double(b[1] - a[1]);
                if (x < crossing) {
                    inside = !inside;
                }
            }
        }
        start += n;
    }
    return inside;
}

double BoundaryDistance(const Shape& shape, double x, double y)
{
    double best = 1e300;
    size_t start = 0;
    for (int32_t ring : shape.rings) {
        const auto n = static_cast<size_t>(ring);
        for (size_t k = 0; k < n; ++k) {
            const int32_t* a = &shape.points[2 * (start + k)];
            const int32_t* b = &shape.points[2 * (start + (k + 1) % n)];
            double dx = b[0] - a[0], dy = b[1] - a[1];
            double length2 = dx * dx + dy * dy;
            double t = length2 == 0 ? 0 : std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / length2, 0.0, 1.0);
            best = std::min(best, std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy)));
        }
        start += n;
    }
    return best;
}

TEST(CoverageMaskProperties, FillAgreesWithPointInPolygonAwayFromTheBoundary)
{
    // A pixel is sampled at its integer position; crossings are rounded to the nearest column, so only pixels
    // within half a pixel of an edge may differ from the exact test (the per-row float steps of rings this small
    // add far less than the 1e-3 allowed on top).
    std::mt19937 random(20240611);
    const int32_t x1 = -3, y1 = 5, width = 37, height = 23;
    std::uniform_int_distribution<int32_t> px(x1 - 8, x1 + width + 8), py(y1 - 8, y1 + height + 8);
    std::uniform_int_distribution<int> ringSize(3, 8), ringCount(1, 3);
    CoverageMask mask;
    int checked = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        Shape shape;
        int rings = ringCount(random);
        for (int r = 0; r < rings; ++r) {
            int size = ringSize(random);
            for (int k = 0; k < size; ++k) {
                shape.points.push_back(px(random));
                shape.points.push_back(py(random));
            }
            shape.rings.push_back(size);
        }
        bool clear = trial % 2 == 1;
        mask.Reset(x1, y1, x1 + width, y1 + height);
        if (clear) {
            Fill(mask, Rectangle(x1, y1, x1 + width, y1 + height));
        }
        mask.FillRings(P(shape.points).data(), Count(shape.points), shape.rings.data(), rings, clear);

        for (int32_t r = 0; r < height; ++r) {
            for (int32_t c = 0; c < width; ++c) {
                double x = c + x1, y = r + y1;
                if (BoundaryDistance(shape, x, y) <= 0.5 + 1e-3) {
                    continue;
                }
                bool inside = PlainInside(shape, x, y);
                ASSERT_EQ(mask.IsCovered(c + x1, r + y1), clear ? !inside : inside)
                    << "trial " << trial << " pixel " << c << "," << r << " shape "
                    << ::testing::PrintToString(shape.points) << " rings " << ::testing::PrintToString(shape.rings);
                ++checked;
            }
        }
        ASSERT_EQ(mask.Bits().back() & 0xF8, 0xF8);  // 851 pixels: the five pad bits stay set
    }
    EXPECT_GT(checked, 700000);
}

}  // namespace
}  // namespace Velkor
