// The target layer's rules that need no canvas: colours, the fading fill, the label candidates and the brackets;
// and the vector arrowhead.
#include "overlays/TargetDrawing.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "overlays/VectorArrow.h"
#include "render/CanvasRecorder.h"

namespace Velkor {
namespace {

TEST(TargetDrawing, FillFadesFromOneHundredSixtyToNothingOverTheDeleteTime)
{
    struct Case {
        int64_t fixTime;
        int64_t deleteTime;
        uint8_t alpha;
    };
    constexpr int64_t now = 10000;
    const Case cases[] = {
        {now, 1200, 160},                              // fresh
        {now + 5, 1200, 160},                          // dated after now
        {0, 1200, 160},                                // no fix time
        {now - 600, 1200, 80},                         // half-way
        {now - 300, 1200, 120}, {now - 1, 1200, 160},  // 159.87 rounds up
        {now - 1200, 1200, 0},                         // at the delete time
        {now - 5000, 1200, 0},  {now - 10, 0, 0},      // no delete time
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetFillAlpha(c.fixTime, now, c.deleteTime), c.alpha) << c.fixTime << " " << c.deleteTime;
    }
}

// A ship's hull outline needs a hull shape (length above two beams, below 500 m and below twenty beams), at least
// 3 mm on the screen and a direction; anything else gives the symbol of a ship too small to draw to scale.
TEST(TargetDrawing, AHullOutlineNeedsItsShapeThreeMillimetresAndADirection)
{
    struct Case {
        uint32_t length;  // decimetres
        uint32_t beam;
        double millimetres;  // the length on the screen
        bool direction;
        ShipSymbolKind kind;
    };
    constexpr auto kOutline = ShipSymbolKind::HullOutline;
    constexpr auto kSymbol = ShipSymbolKind::Symbol;
    const Case cases[] = {
        {1200, 200, 60.0, true, kOutline}, {1200, 200, 60.0, false, kSymbol},  // without heading and course
        {1200, 200, 3.0, true, kOutline},  {1200, 200, 2.999, true, kSymbol},  // 3 mm on the screen
        {1000, 499, 30.0, true, kOutline}, {1000, 500, 30.0, true, kSymbol},   // two beams
        {1000, 51, 30.0, true, kOutline},  {1000, 50, 30.0, true, kSymbol},    // twenty beams
        {4999, 500, 30.0, true, kOutline}, {5000, 500, 30.0, true, kSymbol},   // 500 m
        {0, 200, 30.0, true, kSymbol},     {1200, 0, 30.0, true, kSymbol},     // not given
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseShipSymbol(c.length, c.beam, c.millimetres, c.direction), c.kind)
            << c.length << " x " << c.beam << ", " << c.millimetres << " mm, direction " << c.direction;
    }
}

TEST(TargetDrawing, ThePlanColourWinsOverTheDangerColourWhichWinsOverThePalette)
{
    struct Case {
        uint8_t palette;
        bool danger;
        bool planned;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, false, false, 0xFFB36F23}, {1, false, false, 0xFF7D4D17}, {2, false, false, 0xFF4C2C0F},
        {7, false, false, 0xFFB36F23}, {0, true, false, 0xFF0000F0},  {0, true, true, 0xFF00C800},
        {2, false, true, 0xFF00C800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetColour(c.palette, c.danger, c.planned, 0xFF0000F0, 0xFF00C800), c.colour)
            << int(c.palette) << c.danger << c.planned;
    }
}

TEST(TargetDrawing, LabelCandidatesFollowTheTableOrder)
{
    // A 30 × 10 text at (100, 100) with a gap of 40: the anchors sit min(15, 40) = 15 beside the point.
    const auto candidates = LabelCandidates(100, 100, 30, 10, 40);
    const RectF boxes[8] = {{100, 50, 130, 60},  {85, 50, 115, 60},   {70, 50, 100, 60},    {30, 95, 60, 105},
                            {70, 140, 100, 150}, {85, 140, 115, 150}, {100, 140, 130, 150}, {140, 95, 170, 105}};
    const float anchors[8][2] = {{115, 60}, {100, 60},  {85, 60},   {60, 100},
                                 {85, 140}, {100, 140}, {115, 140}, {140, 100}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(candidates[static_cast<size_t>(i)].candidate, i);
        EXPECT_EQ(candidates[static_cast<size_t>(i)].box, boxes[i]) << i;
        EXPECT_EQ(candidates[static_cast<size_t>(i)].anchorX, anchors[i][0]) << i;
        EXPECT_EQ(candidates[static_cast<size_t>(i)].anchorY, anchors[i][1]) << i;
    }
}

TEST(TargetDrawing, LabelPlacementTakesTheFirstFreeBoxInsideTheView)
{
    const RectF view{0, 0, 1000, 800};
    struct Case {
        const char* what;
        float x, y;
        std::vector<RectF> placed;
        int32_t expected;
    };
    const auto around = LabelCandidates(500, 400, 30, 10, 40);
    std::vector<RectF> allEight;
    for (const LabelPlacement& c : around) {
        allEight.push_back(c.box);
    }
    const Case cases[] = {
        {"nothing placed", 500, 400, {}, 0},
        // The centred box above overlaps the one above right; the one above left only touches it.
        {"first box taken", 500, 400, {around[0].box}, 2},
        {"all eight taken", 500, 400, allEight, -1},
        // Near the top edge the boxes above lie outside the view: the one on the left is the first inside.
        {"above is outside", 500, 30, {}, 3},
        // In a corner with every box inside the view taken, the last free box (outside) is used.
        {"only outside boxes free",
         5,
         30,
         {LabelCandidates(5, 30, 30, 10, 40)[4].box, LabelCandidates(5, 30, 30, 10, 40)[5].box,
          LabelCandidates(5, 30, 30, 10, 40)[6].box, LabelCandidates(5, 30, 30, 10, 40)[7].box},
         3},
    };
    for (const Case& c : cases) {
        const LabelPlacement place = PlaceTargetLabel(c.x, c.y, 30, 10, 40, c.placed, view);
        EXPECT_EQ(place.candidate, c.expected) << c.what;
    }
}

TEST(TargetDrawing, TheBoxGridFindsAnOverlapExactlyWhenSomePlacedBoxOverlaps)
{
    // Boxes of every size in and far beyond the grid's area, touching ones included (edges that meet do not
    // overlap), against a test of every placed box; a tag keeps its boxes to itself.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> place(-400.0f, 1400.0f);
    std::uniform_real_distribution<float> size(0.0f, 160.0f);
    const auto box = [&] {
        const float left = std::round(place(random));
        const float top = std::round(place(random));
        return RectF{left, top, left + std::round(size(random)), top + std::round(size(random))};
    };
    const RectF area{0, 0, 1000, 800};
    BoxGrid grid;
    for (const float cell : {16.0f, 64.0f, 5000.0f}) {
        grid.Reset(area, cell);
        std::vector<RectF> placed;
        for (int i = 0; i < 300; ++i) {
            const RectF b = box();
            grid.Add(b, i % 3 == 0 ? 1 : 0);
            if (i % 3 != 0) {
                placed.push_back(b);
            }
        }
        int overlapping = 0;
        for (int i = 0; i < 2000; ++i) {
            const RectF query = box();
            const bool expected = std::any_of(placed.begin(), placed.end(), [&](const RectF& other) {
                return query.left < other.right && other.left < query.right && query.top < other.bottom &&
                       other.top < query.bottom;
            });
            ASSERT_EQ(grid.Overlaps(query), expected) << cell << " " << i;
            overlapping += expected ? 1 : 0;
        }
        EXPECT_GT(overlapping, 200);
        EXPECT_LT(overlapping, 1800);
    }
    // Reset empties the grid.
    grid.Reset(area, 64.0f);
    EXPECT_FALSE(grid.Overlaps(RectF{-1e6f, -1e6f, 1e6f, 1e6f}));
}

TEST(TargetDrawing, LabelsPlacedThroughTheGridTakeTheBoxesTheListOfAllPlacedGives)
{
    // A thousand labels of many widths around targets crowded into a view and beyond it, placed in turn both ways.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(-100.0f, 1100.0f);
    std::uniform_real_distribution<float> y(-100.0f, 900.0f);
    std::uniform_real_distribution<float> width(20.0f, 120.0f);
    const RectF view{0, 0, 1000, 800};
    BoxGrid grid;
    grid.Reset(view, 64.0f);
    std::vector<RectF> placed;
    int dropped = 0;
    for (int i = 0; i < 1000; ++i) {
        const float px = x(random);
        const float py = y(random);
        const float tw = width(random);
        const LabelPlacement byList = PlaceTargetLabel(px, py, tw, 14.0f, 40.0f, placed, view);
        const LabelPlacement byGrid = PlaceTargetLabel(px, py, tw, 14.0f, 40.0f, grid, view);
        ASSERT_EQ(byGrid.candidate, byList.candidate) << i;
        ASSERT_EQ(byGrid.box, byList.box) << i;
        if (byList.candidate < 0) {
            ++dropped;
            continue;
        }
        placed.push_back(byList.box);
        grid.Add(byGrid.box);
    }
    EXPECT_GT(dropped, 100);
    EXPECT_GT(placed.size(), 300u);
}

TEST(TargetDrawing, DotsThatShareAPixelGoToLaterLayers)
{
    // Dots about pixel corners: of radius 1 a dot touches the 2 × 2 pixels about its corner, of 1.5 the 4 × 4.
    struct Case {
        const char* name;
        std::vector<IntPoint> centres;
        float radius;
        std::vector<uint16_t> layers;
    };
    const Case cases[] = {
        {"none", {}, 1.0f, {}},
        {"apart", {{0, 0}, {10, 0}}, 1.0f, {0, 0}},
        {"on one corner", {{5, 5}, {5, 5}}, 1.0f, {0, 1}},
        {"one pixel apart", {{5, 5}, {6, 5}}, 1.0f, {0, 1}},
        {"two pixels apart", {{5, 5}, {7, 5}}, 1.0f, {0, 0}},
        {"diagonal neighbours", {{5, 5}, {6, 6}}, 1.0f, {0, 1}},
        {"three apart at 1.5", {{5, 5}, {8, 5}}, 1.5f, {0, 1}},
        {"four apart at 1.5", {{5, 5}, {9, 5}}, 1.5f, {0, 0}},
        {"a chain", {{0, 0}, {1, 0}, {2, 0}}, 1.0f, {0, 1, 2}},
        {"back to the first layer", {{0, 0}, {0, 0}, {10, 10}, {10, 11}}, 1.0f, {0, 1, 0, 1}},
        {"no radius", {{0, 0}, {0, 0}}, 0.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> layers;
        const size_t count = DotLayers(c.centres, c.radius, layers);
        EXPECT_EQ(layers, c.layers) << c.name;
        const size_t expected = c.layers.empty() ? 0 : *std::max_element(c.layers.begin(), c.layers.end()) + 1u;
        EXPECT_EQ(count, expected) << c.name;
    }
}

TEST(TargetDrawing, DotLayersOfShortAndLongTracksKeepEachDotWhole)
{
    // Random crowded dots, few enough to be tested pair by pair and too many for that: no two dots of a layer share
    // a pixel, a dot sharing a pixel with an earlier one lies in a later layer, and each dot lies in the first layer
    // that allows (0, or one past an earlier dot it shares a pixel with).
    std::mt19937 random(7);
    for (const size_t dots : {size_t{60}, size_t{400}}) {
        for (const float radius : {1.0f, 1.5f, 2.0f}) {
            std::uniform_int_distribution<int32_t> place(0, dots > 100 ? 40 : 15);
            std::vector<IntPoint> centres(dots);
            for (IntPoint& p : centres) {
                p = {place(random), place(random)};
            }
            std::vector<uint16_t> layers;
            const size_t count = DotLayers(centres, radius, layers);
            ASSERT_EQ(layers.size(), dots);
            const int32_t reach = static_cast<int32_t>(std::ceil(radius));
            const auto share = [&](size_t i, size_t j) {
                return std::abs(centres[i].x - centres[j].x) < 2 * reach &&
                       std::abs(centres[i].y - centres[j].y) < 2 * reach;
            };
            size_t highest = 0;
            for (size_t i = 0; i < dots; ++i) {
                bool reachable = layers[i] == 0;
                for (size_t j = 0; j < i; ++j) {
                    if (share(i, j)) {
                        ASSERT_GT(layers[i], layers[j]) << dots << " " << radius << " " << i << " " << j;
                        reachable = reachable || layers[j] + 1 == layers[i];
                    }
                }
                EXPECT_TRUE(reachable) << dots << " " << radius << " " << i;
                highest = std::max<size_t>(highest, layers[i]);
            }
            EXPECT_EQ(count, highest + 1);
            EXPECT_GT(count, 3u);
        }
    }
}

TEST(TargetDrawing, BracketsAroundAFortyByTwentyBox)
{
    // Margin 8 (1.5 mm at 0.2 mm per pixel, rounded): half = 8 + 40 / 2 = 28, arm = max(28 / 3, 8) = 9.33, about the
    // centre (120, 110).
    const auto strokes = SelectionBrackets(IntRect{100, 100, 140, 120}, 8.0f);
    const float arm = 28.0f / 3.0f;
    const BracketStroke expected[8] = {
        {92, 82, 92 + arm, 82},     {92, 82, 92, 82 + arm},     {148, 82, 148 - arm, 82}, {148, 82, 148, 82 + arm},
        {148, 138, 148 - arm, 138}, {148, 138, 148, 138 - arm}, {92, 138, 92 + arm, 138}, {92, 138, 92, 138 - arm},
    };
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(strokes[i].x1, expected[i].x1) << i;
        EXPECT_FLOAT_EQ(strokes[i].y1, expected[i].y1) << i;
        EXPECT_FLOAT_EQ(strokes[i].x2, expected[i].x2) << i;
        EXPECT_FLOAT_EQ(strokes[i].y2, expected[i].y2) << i;
    }
    // A small box: the arm is never shorter than the margin.
    const auto small = SelectionBrackets(IntRect{0, 0, 4, 2}, 8.0f);
    EXPECT_FLOAT_EQ(small[0].x2 - small[0].x1, 8.0f);
}

TEST(VectorArrow, TwoOpenVsAtOneHundredFortyFourDegreesFromTheEndAndBehindIt)
{
    RecordingCanvas rc(200, 200);
    // Pointing right from (100, 100) at 0.2 mm per pixel: 3.2 mm = 16 px, 2 mm = 10 px, 1.5 mm = 7.5 px back.
    DrawVectorArrow(rc.Canvas(), 100, 100, 0.0, Color(0xFF112233u), 1.5f, 0.2f);
    const auto& records = rc.Log().Records();
    ASSERT_EQ(records.size(), 4u);
    const double c = std::cos(144.0 * 3.14159265358979 / 180.0);
    const double s = std::sin(144.0 * 3.14159265358979 / 180.0);
    const float expected[4][4] = {
        {100, 100, static_cast<float>(100 + 16 * c), static_cast<float>(100 - 16 * s)},
        {100, 100, static_cast<float>(100 + 16 * c), static_cast<float>(100 + 16 * s)},
        {92.5f, 100, static_cast<float>(92.5 + 10 * c), static_cast<float>(100 - 10 * s)},
        {92.5f, 100, static_cast<float>(92.5 + 10 * c), static_cast<float>(100 + 10 * s)},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].op, CanvasOp::Line);
        EXPECT_EQ(records[i].strokeColor, Color(0xFF112233u));
        EXPECT_FLOAT_EQ(records[i].lineWidth, 3.0f);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(records[i].coords[k], expected[i][k], 1e-3) << i << " " << k;
        }
    }
}

}  // namespace
}  // namespace Velkor
