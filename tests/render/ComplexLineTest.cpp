// Complex line styles and area patterns of the raster chart painter: compiled periods, the chunk walk with its
// symbol groups, fallback lines and offset lines, and pattern tiles with their spacing, staggering, origin and reuse.
#include <gtest/gtest.h>

#include "render/CanvasRecorder.h"
#include "tests/render/DrawingSurface.h"
#include "tests/render/PainterFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

std::vector<std::string> Draw(RecordingCanvas& rc)
{
    std::vector<std::string> lines = rc.Log().Lines();
    rc.Log().Clear();
    return lines;
}

TEST(CompiledLineStyleTest, PeriodsKeepLeadingGapsAndShiftStrokesBeforeThePivot)
{
    FixturePainter f;
    const CompiledLineStyle* gap = f.painter.LineStyle(LineStyleIndex(*f.library, "GAP10PX1"));
    ASSERT_NE(gap, nullptr);
    ASSERT_EQ(gap->lines.size(), 1u);
    EXPECT_EQ(gap->lines[0]->start, 10);
    EXPECT_EQ(gap->lines[0]->end, 50);
    EXPECT_EQ(gap->period, 50);
    EXPECT_EQ(gap->start, 0);
    EXPECT_EQ(gap->pivotOffset, 0);
    EXPECT_EQ(gap->lines[0]->colour, kDayMagenta);
    EXPECT_EQ(gap->lines[0]->width, 1.0f);
    EXPECT_EQ(gap->lines[0]->offset, 0);

    const CompiledLineStyle* negative = f.painter.LineStyle(LineStyleIndex(*f.library, "NEGSTRT1"));
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->lines[0]->start, 0);
    EXPECT_EQ(negative->lines[0]->end, 25);
    EXPECT_EQ(negative->period, 25);
    EXPECT_EQ(negative->pivotOffset, 5);

    const CompiledLineStyle* grouped = f.painter.LineStyle(LineStyleIndex(*f.library, "GROUPED1"));
    ASSERT_NE(grouped, nullptr);
    ASSERT_EQ(grouped->groups.size(), 1u);
    EXPECT_EQ(grouped->groups[0]->start, 20);
    EXPECT_EQ(grouped->groups[0]->end, 30);
    EXPECT_TRUE(grouped->groups[0]->covered);
    EXPECT_EQ(grouped->groups[0]->fallbackColour, kDayGreen);
    EXPECT_EQ(grouped->halfHeight, 10);  // the group's 10 pixels of length count as its reach
    EXPECT_EQ(grouped->period, 40);

    const CompiledLineStyle* offset = f.painter.LineStyle(LineStyleIndex(*f.library, "OFFSET01"));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->lines[0]->offset, 10);  // 2 mm above the pivot line: left of the direction of travel

    EXPECT_EQ(f.painter.LineStyle(999), nullptr);
    EXPECT_EQ(f.painter.LineStyle(LineStyleIndex(*f.library, "GAP10PX1")), gap);  // compiled once
}

TEST(ComplexLineTest, ALeadingGapRepeatsEveryPeriod)
{
    FixturePainter f;
    RecordingCanvas rc(300, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint line[] = {{0, 5}, {200, 5}};
    f.painter.DrawComplexPolyline(line, 2, LineStyleIndex(*f.library, "GAP10PX1"));
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Line 10 5 50 5 stroke=ffc345c5 width=1",
                            "Line 60 5 100 5 stroke=ffc345c5 width=1",
                            "Line 110 5 150 5 stroke=ffc345c5 width=1",
                            "Line 160 5 200 5 stroke=ffc345c5 width=1",
                        }));
}

TEST(ComplexLineTest, GroupsAreBitmapsUnderTheLinesAndAShortLineDrawsOnlyWhatFits)
{
    FixturePainter f;
    RecordingCanvas rc(300, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const uint16_t style = LineStyleIndex(*f.library, "GROUPED1");
    const IntPoint line[] = {{0, 50}, {80, 50}};
    f.painter.DrawComplexPolyline(line, 2, style);
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Image 20 45 30 55 source=0,0,10,10 size=10x10 opacity=1",
                            "Line 0 50 40 50 stroke=ffc345c5 width=1",
                            "Image 60 45 70 55 source=0,0,10,10 size=10x10 opacity=1",
                            "Line 40 50 80 50 stroke=ffc345c5 width=1",
                        }));
    const IntPoint shortLine[] = {{0, 50}, {25, 50}};
    f.painter.DrawComplexPolyline(shortLine, 2, style);
    EXPECT_EQ(Draw(rc), std::vector<std::string>{"Line 0 50 25 50 stroke=ffc345c5 width=1"});

    // Going left the group turns half round, and is cached once per rotation.
    const IntPoint back[] = {{80, 50}, {40, 50}};
    f.painter.DrawComplexPolyline(back, 2, style);
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Image 50 45 60 55 source=0,0,10,10 size=10x10 opacity=1",
                            "Line 80 50 40 50 stroke=ffc345c5 width=1",
                        }));
    EXPECT_EQ(f.painter.ExistingLineStyleCache()->LiveCount(), 2u);
}

TEST(ComplexLineTest, GroupsSitWhereTheStyleDrewThemWhenStrokesReachBeforeThePivot)
{
    FixturePainter f;
    RecordingCanvas rc(300, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    // The pen line runs from 5 pixels before the pivot to 50 after it, the box from 20 to 30 after it: drawn from
    // x = 0, the pivot lies at 5 and the box at 25 to 35.
    const IntPoint line[] = {{0, 50}, {55, 50}};
    f.painter.DrawComplexPolyline(line, 2, LineStyleIndex(*f.library, "PIVOTOFF"));
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Image 25 45 35 55 source=0,0,10,10 size=10x10 opacity=1",
                            "Line 0 50 55 50 stroke=ffc345c5 width=1",
                        }));
}

TEST(ComplexLineTest, AGroupBentAtACornerBecomesAThinLineUnlessALineCoversIt)
{
    FixturePainter f;
    RecordingCanvas rc(300, 200);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint corner[] = {{0, 50}, {50, 50}, {50, 100}};
    f.painter.DrawComplexPolyline(corner, 3, LineStyleIndex(*f.library, "CORNER01"));
    // The group spans 40 to 60 along the line; its chord round the corner is 14 pixels, short of 20 by more than
    // a fifth.
    EXPECT_EQ(Draw(rc), std::vector<std::string>{"Path M 40 50 L 50 50 L 50 60 mode=1 stroke=ff00ff00 width=1.25"});

    f.painter.DrawComplexPolyline(corner, 3, LineStyleIndex(*f.library, "CORNERC1"));
    EXPECT_EQ(Draw(rc), std::vector<std::string>{"Path M 0 50 L 50 50 L 50 100 mode=1 stroke=ffc345c5 width=1"});
}

TEST(ComplexLineTest, OffsetLinesRunBesideThePath)
{
    FixturePainter f;
    RecordingCanvas rc(300, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint line[] = {{0, 50}, {40, 50}};
    f.painter.DrawComplexPolyline(line, 2, LineStyleIndex(*f.library, "OFFSET01"));
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Line 0 40 20 40 stroke=ffc345c5 width=1",
                            "Line 20 40 40 40 stroke=ffc345c5 width=1",
                        }));
}

TEST(ComplexLineTest, ALineEnteringFromBeyondTheClipRangeKeepsItsPhase)
{
    FixturePainter f;
    RecordingCanvas rc(300, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint line[] = {{-40000, 50}, {100, 50}};
    f.painter.DrawComplexPolyline(line, 2, LineStyleIndex(*f.library, "GROUPED1"));
    const std::vector<CanvasRecord>& records = rc.Log().Records();
    ASSERT_FALSE(records.empty());
    // 7232 pixels lie beyond the edge: 180 periods of 40 and 32 more. The first group (20 to 30 into its period)
    // belongs to the period that began 32 pixels before the edge, so it lies before the edge.
    EXPECT_EQ(records.front().Describe(), "Image -32780 45 -32770 55 source=0,0,10,10 size=10x10 opacity=1");
    int images = 0;
    for (const CanvasRecord& record : records) {
        if (record.op == CanvasOp::Image) {
            ++images;
            EXPECT_EQ((static_cast<int>(record.coords[0]) - 20 + 40000) % 40, 0) << record.Describe();
        }
    }
    // Groups every 40 pixels from -32780 to 60; the last period, 80 to 100, is too short for its group.
    EXPECT_EQ(images, 822);
}

TEST(ComplexLineTest, PartsStartTheStyleAnewAndMissingStylesDrawNothing)
{
    FixturePainter f;
    RecordingCanvas rc(300, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const IntPoint points[] = {{0, 5}, {60, 5}, {0, 20}, {60, 20}};
    const int32_t parts[] = {2, 2};
    f.painter.DrawComplexPolylineParts(points, parts, 2, LineStyleIndex(*f.library, "GAP10PX1"));
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{
                            "Line 10 5 50 5 stroke=ffc345c5 width=1",
                            "Line 10 20 50 20 stroke=ffc345c5 width=1",
                        }));
    f.painter.DrawComplexPolyline(points, 2, 999);
    f.painter.SelectPalette(255);
    f.painter.DrawComplexPolyline(points, 2, LineStyleIndex(*f.library, "GAP10PX1"));
    EXPECT_TRUE(rc.Log().Records().empty());
}

TEST(ComplexLineStateTest, DistancesBeforeOnAndBeyondTheChunk)
{
    ComplexLineState state;
    // A chunk from phase 10 along (0, 0) -> (30, 0), round the corner to (30, 20).
    state.startPhase = 10.0;
    state.count = 0;
    state.AddPoint({0, 0}, 0.0);
    state.count = 1;
    state.AddPoint({30, 0}, 30.0);
    state.count = 2;
    state.AddPoint({30, 20}, 20.0);
    state.count = 3;
    state.firstSegmentStart = {0, 0};
    state.firstSegmentLength = 30.0;
    state.lastSegmentEnd = {30, 40};
    state.lastSegmentLength = 40.0;
    struct Case {
        double distance;
        bool found;
        int32_t piece;
        bool interior;
        IntPoint point;
    };
    const Case cases[] = {
        {4.0, true, 0, true, {-6, 0}},     // before the start phase: back along the first segment
        {25.0, true, 0, true, {15, 0}},    // inside the first piece
        {40.0, true, 1, false, {30, 0}},   // on the corner
        {50.0, true, 1, true, {30, 10}},   // inside the last piece
        {60.0, true, 2, false, {30, 20}},  // on the last point
        {75.0, false, 2, false, {30, 20}},
    };
    for (const Case& c : cases) {
        ComplexLineState::Position p = state.PointAtDistance(c.distance);
        EXPECT_EQ(p.found, c.found) << c.distance;
        EXPECT_EQ(p.piece, c.piece) << c.distance;
        EXPECT_EQ(p.interior, c.interior) << c.distance;
        EXPECT_EQ(p.point, c.point) << c.distance;
    }
}

// --- Area patterns -----------------------------------------------------------------------------------------------

TEST(AreaPatternTest, AStaggeredTileShiftsItsSecondRow)
{
    FixturePainter f;
    DrawingSurface surface(170, 170);
    f.painter.AttachCanvas(&surface.canvas);
    const IntPoint area[] = {{0, 0}, {170, 0}, {170, 170}, {0, 170}};
    f.painter.FillPatternRing(area, 4, PatternIndex(*f.library, "STAGGR10"));
    // A 10-pixel symbol with 30 pixels of spacing: an 80 × 80 tile; the first row's symbols at 0 and 40, the
    // second row's at 30 and 70.
    ASSERT_NE(f.painter.BrushMemo(), nullptr);
    EXPECT_EQ(f.painter.BrushMemo()->tileWidth, 80);
    EXPECT_EQ(f.painter.BrushMemo()->tileHeight, 80);
    const Pixel green{0, 255, 0, 255};
    for (int x = 0; x < 160; ++x) {
        const bool firstRow = x % 40 < 10;
        const bool secondRow = (x + 10) % 40 < 10;
        EXPECT_EQ(surface.At(x, 5), firstRow ? green : kNone) << x;
        EXPECT_EQ(surface.At(x, 45), secondRow ? green : kNone) << x;
        EXPECT_EQ(surface.At(x, 25), kNone) << x;
    }
}

TEST(AreaPatternTest, ScaleDependentSpacingFollowsTheAreaBetweenItsLimits)
{
    struct Case {
        int32_t width, height;
        int32_t tileWidth, tileHeight;
    };
    // Minimum 10 pixels, maximum 100: a sixth of the box less the 10-pixel symbol.
    const Case cases[] = {{600, 60, 100, 20}, {1200, 300, 110, 50}, {90, 90, 20, 20}};
    for (const Case& c : cases) {
        FixturePainter f;
        DrawingSurface surface(10, 10);
        f.painter.AttachCanvas(&surface.canvas);
        ASSERT_TRUE(
            f.painter.PreparePatternBrush(PatternIndex(*f.library, "SCALEDP1"), IntRect{0, 0, c.width, c.height}));
        EXPECT_EQ(f.painter.BrushMemo()->tileWidth, c.tileWidth) << c.width;
        EXPECT_EQ(f.painter.BrushMemo()->tileHeight, c.tileHeight) << c.height;
    }
}

TEST(AreaPatternTest, TheBrushIsKeptForTheSamePatternAndOriginAndMadeAgainOtherwise)
{
    FixturePainter f;
    RecordingCanvas rc(100, 100);
    f.painter.AttachCanvas(&rc.Canvas());
    const uint16_t linear = PatternIndex(*f.library, "LINEAR01");
    const IntPoint a[] = {{0, 0}, {40, 0}, {40, 40}};
    const IntPoint b[] = {{50, 50}, {90, 50}, {90, 90}};
    f.painter.FillPatternRing(a, 3, linear);
    f.painter.FillPatternRing(b, 3, linear);
    EXPECT_EQ(f.painter.Stats().patternImages, 1u);
    EXPECT_EQ(Draw(rc), (std::vector<std::string>{"Path M 0 0 L 40 0 L 40 40 Z mode=0 fill=image",
                                                  "Path M 50 50 L 90 50 L 90 90 Z mode=0 fill=image"}));
    // A colour fill in between takes the image away from the canvas.
    f.painter.FillPolygon(a, 3, kDayRed);
    f.painter.FillPatternRing(b, 3, linear);
    EXPECT_EQ(f.painter.Stats().patternImages, 2u);
    // An image fill of the caller's own in between is not taken for the pattern's.
    Image other;
    ASSERT_TRUE(other.Create(3, 3));
    rc.Canvas().SetImageBrush(other);
    f.painter.FillPatternRing(b, 3, linear);
    EXPECT_EQ(f.painter.Stats().patternImages, 3u);
    EXPECT_EQ(rc.Canvas().State().fillImage, f.painter.BrushMemo()->pixels);
    // A tile of the raster pass elsewhere in the grid moves the pattern by the origin, modulo the 20-pixel cell.
    f.painter.SetPatternOrigin(-256, 256);
    f.painter.FillPatternRing(b, 3, linear);
    EXPECT_EQ(f.painter.Stats().patternImages, 4u);
    EXPECT_EQ(f.painter.BrushMemo()->offsetX, -16.0f);
    EXPECT_EQ(f.painter.BrushMemo()->offsetY, 16.0f);
    rc.Log().Clear();
    // A pattern that does not exist fills nothing, rather than with whatever fill the canvas holds.
    f.painter.FillPatternRing(a, 3, 999);
    const int32_t rings[] = {3, 3};
    const IntPoint both[] = {{0, 0}, {40, 0}, {40, 40}, {50, 50}, {90, 50}, {90, 90}};
    f.painter.FillPatternParts(both, rings, 2, 999);
    EXPECT_TRUE(rc.Log().Records().empty());
    f.painter.FillPatternParts(both, rings, 2, linear);
    EXPECT_EQ(Draw(rc),
              std::vector<std::string>{"Path M 0 0 L 40 0 L 40 40 Z M 50 50 L 90 50 L 90 90 Z mode=0 fill=image"});
}

TEST(AreaPatternTest, PatternsLineUpAcrossTilesOfTheGlobalGrid)
{
    // Two neighbouring 64-pixel tiles drawn with the origin of their column show the pattern of one wide area.
    FixturePainter f;
    const uint16_t linear = PatternIndex(*f.library, "LINEAR01");
    DrawingSurface wide(128, 20);
    f.painter.AttachCanvas(&wide.canvas);
    const IntPoint wideArea[] = {{0, 0}, {128, 0}, {128, 20}, {0, 20}};
    f.painter.FillPatternRing(wideArea, 4, linear);
    for (int column = 0; column < 2; ++column) {
        DrawingSurface tile(64, 20);
        f.painter.AttachCanvas(&tile.canvas);
        f.painter.SetPatternOrigin(-column * 64, 0);
        const IntPoint tileArea[] = {{0, 0}, {64, 0}, {64, 20}, {0, 20}};
        f.painter.FillPatternRing(tileArea, 4, linear);
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(tile.At(x, 5), wide.At(column * 64 + x, 5)) << column << " " << x;
        }
    }
    f.painter.SetPatternOrigin(0, 0);
}

}  // namespace
}  // namespace Velkor
