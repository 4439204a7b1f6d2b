// Pixel tests of the canvas's shapes, paths, fills, clips and transforms on small images. Axis-aligned integer
// geometry gives exact pixels; antialiased edges are only looked at from a pixel's distance.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;
using TestSupport::kOpaqueBlue;
using TestSupport::kOpaqueRed;
using TestSupport::kTransparent;
using TestSupport::Pixel;
using TestSupport::SolidImage;

using TestSupport::kBlue;
using TestSupport::kNone;
using TestSupport::kRed;

TEST(CanvasShapeTest, OuterAndInnerRingFillWithAHole)
{
    // Both rings go into one path: ClosePath ends a figure but paints nothing, and the single
    // EndPath fills the two together. Filled by separate EndPath calls, the inner square would
    // just paint red over red and (10, 10) would not stay empty.
    DrawingSurface s(20, 20);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.MoveTo(0, 0);
    s.canvas.LineTo(20, 0);
    s.canvas.LineTo(20, 20);
    s.canvas.LineTo(0, 20);
    s.canvas.ClosePath();
    // The inner ring turns the same way as the outer one: only the even-odd rule makes it a hole.
    s.canvas.MoveTo(5, 5);
    s.canvas.LineTo(15, 5);
    s.canvas.LineTo(15, 15);
    s.canvas.LineTo(5, 15);
    s.canvas.ClosePath();
    s.canvas.EndPath(PaintMode::Fill);
    EXPECT_EQ(s.At(2, 2), kRed);
    EXPECT_EQ(s.At(17, 10), kRed);
    EXPECT_EQ(s.At(10, 10), kNone);
    EXPECT_EQ(s.At(6, 13), kNone);
}

// A slanted 2-pixel stroke: antialiased, its edges are part-covered pixels; without antialiasing every pixel is
// covered whole or not at all. Save and Restore keep the setting.
TEST(CanvasShapeTest, AStrokeWithoutAntialiasingCoversWholePixelsOnly)
{
    // The line runs 23 across and 13 down, about 26 pixels long and 2 wide, so some 53 pixels of
    // area are covered. More than 10 whole pixels is therefore a loose bound that shows the stroke
    // was drawn at all in either mode.
    struct Case {
        bool antialias;
        bool partPixels;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.antialias);
        DrawingSurface s(30, 30);
        s.canvas.Save();
        s.canvas.SetStrokeAntialias(c.antialias);
        s.canvas.SetLineWidth(2.0f);
        s.canvas.SetStrokeColor(kOpaqueRed);
        s.canvas.MoveTo(3, 4);
        s.canvas.LineTo(26, 17);
        s.canvas.EndPath(PaintMode::Stroke);
        s.canvas.Restore();
        int part = 0;
        int whole = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x) {
                const int alpha = s.At(x, y).a;
                part += alpha != 0 && alpha != 255 ? 1 : 0;
                whole += alpha == 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(part > 0, c.partPixels);
        EXPECT_GT(whole, 10);
        // Read after Restore. In the second case the setting was turned off inside the Save, so
        // the true found here is the saved value coming back.
        EXPECT_EQ(s.canvas.State().strokeAntialias, true);
    }
}

TEST(CanvasShapeTest, RestorePopsTheClip)
{
    // The same full-size fill is made under the clip and after Restore. Checking clipCount alone
    // would not do: (10, 10) and (19, 19) turn blue only if the clip is also gone from what the
    // drawing goes through.
    DrawingSurface s(20, 20);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.Save();
    s.canvas.ClipRect(0, 0, 5, 5);
    EXPECT_EQ(s.canvas.State().clipCount, 1);
    s.canvas.FillRect(0, 0, 20, 20);
    EXPECT_EQ(s.At(2, 2), kRed);
    EXPECT_EQ(s.At(10, 10), kNone);
    s.canvas.Restore();
    EXPECT_EQ(s.canvas.State().clipCount, 0);
    s.canvas.SetColor(kOpaqueBlue);
    s.canvas.FillRect(0, 0, 20, 20);
    EXPECT_EQ(s.At(10, 10), kBlue);
    EXPECT_EQ(s.At(19, 19), kBlue);
}

TEST(CanvasShapeTest, NestedClipsPopOneLevelAtATime)
{
    DrawingSurface s(20, 20);
    s.canvas.Save();
    s.canvas.ClipRect(0, 0, 10, 20);
    s.canvas.Save();
    // The move comes after the inner Save, so the inner Restore must undo it together with the
    // clip. If it stayed, the fill below would start at row 10 and (3, 3) would be empty.
    s.canvas.Translate(0, 10);
    s.canvas.ClipRect(0, 0, 20, 10);  // rows 10 to 19 in device space
    s.canvas.Restore();
    // The outer clip (left half) is still in force, the inner one is gone.
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.FillRect(0, 0, 20, 20);
    EXPECT_EQ(s.At(3, 3), kRed);
    EXPECT_EQ(s.At(15, 3), kNone);
    s.canvas.Restore();
}

TEST(CanvasShapeTest, ClearToTransparentReplacesPaint)
{
    DrawingSurface s(10, 10);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.FillRect(0, 0, 10, 10);
    EXPECT_EQ(s.At(5, 5), kRed);
    // Were Clear subject to the move, the pixels above and left of (3, 3) would keep their red,
    // which is why (0, 0) is checked.
    s.canvas.Translate(3, 3);  // the transform does not move Clear
    s.canvas.Clear(kTransparent);
    EXPECT_EQ(s.At(0, 0), kNone);
    EXPECT_EQ(s.At(5, 5), kNone);
    EXPECT_EQ(s.At(9, 9), kNone);
}

TEST(CanvasShapeTest, ClearStaysInsideTheClip)
{
    // The red comes from an unclipped Clear and the second Clear runs under a clip on the left
    // half, so column 2 is emptied while column 7 keeps its red.
    DrawingSurface s(10, 10);
    s.canvas.Clear(kOpaqueRed);
    s.canvas.Save();
    s.canvas.ClipRect(0, 0, 5, 10);
    s.canvas.Clear(kTransparent);
    s.canvas.Restore();
    EXPECT_EQ(s.At(2, 5), kNone);
    EXPECT_EQ(s.At(7, 5), kRed);
}

TEST(CanvasShapeTest, CopyImageReplacesThePixelsUnderTheImageInsideTheClips)
{
    // A see-through image shows that nothing is blended: its pixels replace the red ones as they are.
    const Color halfBlue(0, 0, 255, 128);
    // The copy covers columns 5 to 8 and rows 2 to 4, and the clip cuts it off at column 8. So (7,
    // 4) is the last pixel copied, (8, 3) fails only by the clip and (6, 5) lies one row below the
    // image.
    Image image = SolidImage(4, 3, halfBlue);
    ASSERT_TRUE(image.HasBitmap());
    DrawingSurface s(10, 10);
    s.canvas.Clear(kOpaqueRed);
    s.canvas.Scale(2, 2);  // the transform does not move the copy
    s.canvas.Save();
    s.canvas.ClipRect(0, 0, 4, 10);  // device pixels 0..8 under the scale
    s.canvas.CopyImage(image, 5, 2);
    s.canvas.Restore();
    // Pixels are premultiplied, so blue 255 at alpha 128 is stored as 128. Blending over the
    // opaque red would have left alpha at 255 and some red in the pixel.
    const Pixel copied = s.At(6, 3);
    EXPECT_EQ(copied.b, 128);
    EXPECT_EQ(copied.a, 128);
    EXPECT_EQ(copied.r, 0);
    EXPECT_EQ(s.At(7, 4), copied);
    // Outside the image and outside the clip: untouched.
    EXPECT_EQ(s.At(4, 3), kRed);
    EXPECT_EQ(s.At(6, 5), kRed);
    EXPECT_EQ(s.At(8, 3), kRed);
    // Beyond the canvas's edges: nothing breaks.
    s.canvas.CopyImage(image, -2, 8);
    EXPECT_EQ(s.At(1, 9), copied);
}

TEST(CanvasShapeTest, Rotate90ThenDrawLineRunsDownTheScreen)
{
    DrawingSurface s(20, 20);
    s.canvas.SetLineWidth(2);
    // The default round caps would add half the width, one pixel, at each end and make the ink
    // rows 4 to 15.
    s.canvas.SetLineCap(LineCap::Flat);
    s.canvas.Translate(10, 5);
    // The turn takes the line's end (10, 0) to (0, 10), as y grows downwards, and the earlier
    // Translate then moves it to (10, 15). The right and bottom of the ink are one past the last
    // inked pixel.
    s.canvas.Rotate(90);
    s.canvas.DrawLine(0, 0, 10, 0);
    // From (10, 5) to (10, 15): columns 9 and 10, rows 5 to 14.
    const RectI ink = s.Ink();
    EXPECT_EQ(ink.left, 9);
    EXPECT_EQ(ink.right, 11);
    EXPECT_EQ(ink.top, 5);
    EXPECT_EQ(ink.bottom, 15);
    EXPECT_EQ(s.At(9, 10).a, 255);
}

TEST(CanvasShapeTest, TransformsApplyTheNewOperationFirst)
{
    DrawingSurface s(40, 40);
    s.canvas.Translate(10, 0);
    s.canvas.Scale(2, 2);  // points are scaled first, then moved
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.FillRect(0, 0, 5, 5);
    // The corner (5, 5) goes to (10, 10) and then to (20, 10). In the other order the left edge
    // would land at 20 and the right edge at 30.
    const RectI ink = s.Ink();
    EXPECT_EQ(ink, (RectI{10, 0, 20, 10}));
}

TEST(CanvasShapeTest, PremultipliedPixelsReadBackAsStored)
{
    // The fill covers whole pixels of a fresh transparent surface, so neither edge coverage nor
    // earlier paint enters the stored values: red is 255 * 128 / 255 = 128.
    DrawingSurface s(4, 4);
    s.canvas.SetColor(Color{255, 0, 0, 128});
    s.canvas.FillRect(0, 0, 4, 4);
    // Red at half alpha: blue 0, green 0, red 128, alpha 128 in memory.
    Image& image = s.image;
    // The drawing is ended before the pixels are locked, so that the lock sees finished paint.
    s.canvas.EndDraw();
    ImagePixelLock lock;
    ASSERT_TRUE(lock.Lock(image));
    // Four pixels of four bytes make a row of 16 bytes, and four rows make 64. The bytes of a
    // pixel lie in the order blue, green, red, alpha.
    EXPECT_EQ(lock.Stride(), 16);
    EXPECT_EQ(lock.BufferSize(), 64u);
    const uint8_t* p = lock.PixelAt(1, 1);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 128);
    EXPECT_EQ(p[3], 128);
}

TEST(CanvasShapeTest, ColorWordsAreRedInTheLowByte)
{
    DrawingSurface s(2, 2);
    // From the high byte down the word reads alpha, blue, green, red: FF FF 00 00 is opaque blue
    // and FF 00 00 FF opaque red.
    s.canvas.SetColor(0xFFFF0000u);  // opaque blue
    s.canvas.FillRect(0, 0, 2, 2);
    EXPECT_EQ(s.At(0, 0), kBlue);
    EXPECT_EQ(Color(0xFF0000FFu), kOpaqueRed);
}

TEST(CanvasShapeTest, PaintModesFillStrokeAndNothing)
{
    struct Case {
        PaintMode mode;
        bool inside;
        bool edge;
    };
    // The last two modes are no named values of the enum. They must paint nothing, neither fall
    // back to a fill nor to a stroke.
    const Case cases[] = {{PaintMode::Fill, true, true},
                          {PaintMode::Stroke, false, true},
                          {PaintMode::FillStroke, true, true},
                          {static_cast<PaintMode>(3), false, false},
                          {static_cast<PaintMode>(-1), false, false}};
    for (const Case& c : cases) {
        DrawingSurface s(20, 20);
        s.canvas.SetColor(kOpaqueRed);
        s.canvas.SetStrokeColor(kOpaqueBlue);
        s.canvas.SetLineWidth(2);
        // The four numbers are edges, not a size. The 2-pixel stroke is centred on the edge at x =
        // 4 and covers columns 3 and 4, while the fill begins at column 4, so the probe (4, 10) is
        // inked by either of them.
        s.canvas.DrawRect(4, 4, 16, 16, c.mode);
        EXPECT_EQ(s.Inked(10, 10), c.inside) << "mode " << static_cast<int>(c.mode);
        EXPECT_EQ(s.Inked(4, 10), c.edge) << "mode " << static_cast<int>(c.mode);
        if (c.mode == PaintMode::FillStroke) {
            EXPECT_EQ(s.At(10, 10), kRed);
            EXPECT_EQ(s.At(4, 10), kBlue);  // the stroke is drawn over the fill
        }
    }
}

TEST(CanvasShapeTest, OpenFigureStrokesWithoutItsClosingSegmentButFillsClosed)
{
    // No ClosePath is called, so the segment from (28, 28) back to (2, 2) is missing from the
    // path. A stroke leaves it out; a fill treats it as there and bounds the area by the diagonal
    // y = x, with (24, 8) inside and (5, 24) outside.
    auto drawTriangle = [](DrawingSurface& s, PaintMode mode) {
        s.canvas.SetColor(kOpaqueRed);
        s.canvas.SetStrokeColor(kOpaqueBlue);
        s.canvas.SetLineWidth(2);
        s.canvas.MoveTo(2, 2);
        s.canvas.LineTo(28, 2);
        s.canvas.LineTo(28, 28);
        s.canvas.EndPath(mode);
    };
    DrawingSurface stroked(30, 30);
    drawTriangle(stroked, PaintMode::Stroke);
    EXPECT_TRUE(stroked.Inked(15, 2));
    EXPECT_TRUE(stroked.Inked(28, 15));
    EXPECT_FALSE(stroked.Inked(15, 15));  // on the diagonal that would close the figure

    DrawingSurface filled(30, 30);
    drawTriangle(filled, PaintMode::Fill);
    EXPECT_EQ(filled.At(24, 8), kRed);
    EXPECT_EQ(filled.At(5, 24), kNone);
}

TEST(CanvasShapeTest, MiterLimitIsTheTipDistanceOverHalfTheLineWidth)
{
    // A 60-degree corner of a 4-pixel line: the miter tip lies 4 pixels beyond the vertex, twice half the width (and
    // the whole tip-to-inner-corner length twice the width), so limit 2 is the turning point; a bevel stays within
    // 1 pixel of the vertex.
    struct Case {
        // Each leg goes 15 across and 30 * sqrt(3) / 2 down, so it is 30 long and the corner
        // measures 60 degrees. The vertex is at y = 8.
        LineJoin join;
        float limit;
        bool tip;
    };
    // A limit of 2.5 lets the tip of ratio 2 through and 1.5 does not. Past the limit both miter
    // joins must end at the same top row as the bevel, for which the generous limit of 10 changes
    // nothing.
    const Case cases[] = {{LineJoin::Miter, 2.5f, true},
                          {LineJoin::Miter, 1.5f, false},
                          {LineJoin::MiterOrBevel, 2.5f, true},
                          {LineJoin::MiterOrBevel, 1.5f, false},
                          {LineJoin::Bevel, 10, false}};
    for (const Case& c : cases) {
        DrawingSurface s(40, 40);
        s.canvas.SetStrokeColor(kOpaqueBlue);
        s.canvas.SetLineWidth(4);
        s.canvas.SetLineJoin(c.join);
        s.canvas.SetMiterLimit(c.limit);
        s.canvas.MoveTo(5, 8 + 30 * std::sqrt(3.0f) / 2);
        s.canvas.LineTo(20, 8);
        s.canvas.LineTo(35, 8 + 30 * std::sqrt(3.0f) / 2);
        s.canvas.EndPath(PaintMode::Stroke);
        // The vertex at x = 20 lies on the border between columns 19 and 20, so either may hold
        // the tip's ink in row 5.
        EXPECT_EQ(s.Inked(20, 5) || s.Inked(19, 5), c.tip) << static_cast<int>(c.join) << " " << c.limit;
        // With the tip, the ink begins 2 / sin(30) = 4 pixels above the vertex, at y = 4. The
        // bevel is cut 2 * sin(30) = 1 pixel above it, at y = 7.
        EXPECT_EQ(s.Ink().top, c.tip ? 4 : 7) << static_cast<int>(c.join) << " " << c.limit;
    }
}

TEST(CanvasShapeTest, PathHoldsSeveralFiguresOpenAndClosed)
{
    DrawingSurface s(40, 20);
    s.canvas.SetStrokeColor(kOpaqueBlue);
    s.canvas.SetLineWidth(2);
    s.canvas.SetLineCap(LineCap::Flat);
    s.canvas.MoveTo(0, 5);
    s.canvas.LineTo(15, 5);  // open
    s.canvas.MoveTo(20, 2);  // ends the first figure open, starts another
    s.canvas.LineTo(38, 2);
    s.canvas.LineTo(38, 18);
    s.canvas.ClosePath();
    s.canvas.EndPath(PaintMode::Stroke);
    EXPECT_TRUE(s.Inked(7, 5));
    EXPECT_FALSE(s.Inked(17, 5));  // no segment joins the figures
    // The closing segment runs from (38, 18) to (20, 2), and (29, 10) is its midpoint.
    EXPECT_TRUE(s.Inked(29, 10));  // the closing diagonal of the second figure
}

TEST(CanvasShapeTest, TwoMoveTosLeaveAOnePointFigureThatStrokesADot)
{
    DrawingSurface s(20, 20);
    s.canvas.SetStrokeColor(kOpaqueBlue);
    s.canvas.SetLineWidth(4);  // round caps by default
    // The second MoveTo ends the figure begun here with its single point. The point is kept, not
    // dropped: the round caps of the 4-pixel line make a dot of radius 2 about (4, 4).
    s.canvas.MoveTo(4, 4);
    s.canvas.MoveTo(10, 14);
    s.canvas.LineTo(16, 14);
    s.canvas.EndPath(PaintMode::Stroke);
    EXPECT_EQ(s.At(4, 4), kBlue);
    EXPECT_FALSE(s.Inked(8, 9));  // nothing joins the dot to the second figure
    EXPECT_EQ(s.At(13, 14), kBlue);
}

TEST(CanvasShapeTest, SegmentsWithoutAPathAndAnEndPathWithoutOneDoNothing)
{
    DrawingSurface s(10, 10);
    // Without a MoveTo there is no current point, so LineTo and ClosePath must not start a path by
    // themselves. EndPath is called twice to show that the first call leaves nothing behind for
    // the second.
    s.canvas.LineTo(5, 5);
    s.canvas.ClosePath();
    s.canvas.EndPath(PaintMode::FillStroke);
    s.canvas.EndPath(PaintMode::FillStroke);
    EXPECT_EQ(s.Ink(), (RectI{}));
}

TEST(CanvasShapeTest, ArcSweepsClockwiseOrCounterClockwiseOnTheScreen)
{
    struct Case {
        bool counterClockwise;
        int inkedY;
        int emptyY;
    };
    for (const Case& c : {Case{false, 3, 17}, Case{true, 17, 3}}) {
        DrawingSurface s(20, 20);
        s.canvas.SetColor(kOpaqueRed);
        s.canvas.MoveTo(0, 10);
        // The ends are 20 apart and the radius is 10, so the arc is exactly a half circle.
        // Clockwise from the left end goes over the top and fills (10, 3); counter-clockwise goes
        // underneath and fills (10, 17).
        s.canvas.ArcTo(20, 10, 10, 10, false, c.counterClockwise);
        s.canvas.ClosePath();
        s.canvas.EndPath(PaintMode::Fill);
        EXPECT_EQ(s.At(10, c.inkedY), kRed) << c.counterClockwise;
        EXPECT_EQ(s.At(10, c.emptyY), kNone) << c.counterClockwise;
    }
}

TEST(CanvasShapeTest, ArcRadiusTooSmallIsScaledUpAndTheArcSizeFlagPicksTheArc)
{
    DrawingSurface small(20, 20);
    small.canvas.SetColor(kOpaqueRed);
    small.canvas.MoveTo(0, 10);
    small.canvas.ArcTo(20, 10, 1, 1, false, false);  // scaled up to a radius of 10: a half disc
    small.canvas.ClosePath();
    small.canvas.EndPath(PaintMode::Fill);
    EXPECT_EQ(small.Ink(), (RectI{0, 0, 20, 10}));

    // A chord of 20 under a circle of radius 14: the centres lie 9.8 above or below it.
    struct Case {
        bool largeArc;
        RectI ink;
    };
    // The small arc rises 14 - 9.8 = 4.2 above the chord, to y = 15.8, so its first inked row is
    // 15. The large arc is centred at (20, 10.2) and spans columns 6 to 33; it would rise to y =
    // -3.8, and the image's edge cuts it at 0.
    for (const Case& c : {Case{false, RectI{10, 15, 30, 20}}, Case{true, RectI{6, 0, 34, 20}}}) {
        DrawingSurface s(40, 40);
        s.canvas.SetColor(kOpaqueRed);
        s.canvas.MoveTo(10, 20);
        s.canvas.ArcTo(30, 20, 14, 14, c.largeArc, false);
        s.canvas.ClosePath();
        s.canvas.EndPath(PaintMode::Fill);
        EXPECT_EQ(s.Ink(), c.ink) << c.largeArc;
    }
}

TEST(CanvasShapeTest, QuadraticAndCubicCurvesBendTowardsTheirControls)
{
    DrawingSurface s(40, 40);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.MoveTo(0, 30);
    // Halfway along, y is (30 + 2 * -10 + 30) / 4 = 10: the curve goes only half the way to its
    // control point.
    s.canvas.QuadraticBezierTo(20, -10, 40, 30);  // peak at y = 10
    s.canvas.ClosePath();
    s.canvas.EndPath(PaintMode::Fill);
    const RectI ink = s.Ink();
    EXPECT_EQ(ink.top, 10);
    EXPECT_EQ(ink.bottom, 30);

    DrawingSurface c(40, 40);
    c.canvas.SetColor(kOpaqueRed);
    c.canvas.MoveTo(0, 30);
    // Halfway along, y is (30 + 3 * 0 + 3 * 0 + 30) / 8 = 7.5, so row 7 is partly covered and
    // counts as ink.
    c.canvas.BezierTo(0, 0, 40, 0, 40, 30);  // peak at y = 7.5
    c.canvas.ClosePath();
    c.canvas.EndPath(PaintMode::Fill);
    EXPECT_EQ(c.Ink().top, 7);
}

TEST(CanvasShapeTest, RoundedRectangleCutsItsCorners)
{
    DrawingSurface s(20, 20);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.DrawRoundedRect(0, 0, 20, 20, 6, 6, PaintMode::Fill);
    // The corner's circle is centred at (6, 6). Even the nearest corner of this pixel, (1, 1), is
    // 7.07 away from it, more than the radius of 6, so the pixel holds no trace of antialiasing.
    // (10, 0) lies on the straight stretch between the corners.
    EXPECT_EQ(s.At(0, 0), kNone);
    EXPECT_EQ(s.At(19, 19), kNone);
    EXPECT_EQ(s.At(10, 0), kRed);
    EXPECT_EQ(s.At(0, 10), kRed);
    EXPECT_EQ(s.Ink(), (RectI{0, 0, 20, 20}));
}

TEST(CanvasShapeTest, EllipseIsInscribedInItsRectangle)
{
    DrawingSurface s(30, 20);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.DrawEllipse(5, 4, 25, 16, PaintMode::Fill);
    EXPECT_EQ(s.Ink(), (RectI{5, 4, 25, 16}));
    EXPECT_EQ(s.At(15, 10), kRed);
    // The centre is (15, 10) and the radii are 10 and 6. The pixel's nearest corner (7, 6) gives
    // 0.64 + 0.44 = 1.08, more than 1, so the whole pixel is outside the ellipse.
    EXPECT_EQ(s.At(6, 5), kNone);
}

TEST(CanvasShapeTest, ImageBrushWithAnOffsetTiles)
{
    Image tile;
    ASSERT_TRUE(tile.Create(4, 4));
    {
        // Only one pixel of the tile is painted, so the repeats can be told apart; the others are
        // expected to be transparent as Create leaves them. The canvas lives in its own block and
        // has let go of the tile before it serves as a brush.
        Canvas tileCanvas;
        ASSERT_TRUE(tileCanvas.BeginImage(tile));
        tileCanvas.BeginDraw();
        tileCanvas.SetColor(kOpaqueRed);
        tileCanvas.FillRect(0, 0, 1, 1);
        tileCanvas.EndDraw();
    }
    DrawingSurface s(16, 16);
    s.canvas.SetImageBrush(tile, Matrix2x3::Translation(1, 2));
    s.canvas.FillRect(0, 0, 16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool expected = x % 4 == 1 && y % 4 == 2;
            // An assertion that stops at the first wrong pixel, so that a shifted pattern does not
            // report dozens of them.
            ASSERT_EQ(s.At(x, y), expected ? kRed : kNone) << x << "," << y;
        }
    }
}

TEST(CanvasShapeTest, ImageBrushLiesInTheUserSpaceOfTheFill)
{
    const Image tile = TestSupport::SolidImage(2, 2, kOpaqueRed);
    ASSERT_TRUE(tile.HasBitmap());

    DrawingSurface s(10, 10);
    s.canvas.Translate(3, 3);
    s.canvas.SetImageBrush(tile);
    s.canvas.FillRect(0, 0, 2, 2);
    EXPECT_EQ(s.Ink(), (RectI{3, 3, 5, 5}));
    EXPECT_EQ(s.At(3, 3), kRed);
}

TEST(CanvasShapeTest, SetColorRemovesAnImageFillEvenWithTheSameColour)
{
    const Image tile = TestSupport::SolidImage(2, 2, kOpaqueBlue);
    ASSERT_TRUE(tile.HasBitmap());

    DrawingSurface s(4, 4);
    // The colour is set before the image so that the later SetColor brings no new colour. A
    // shortcut for an unchanged colour must still drop the image and put its matrix back to
    // identity, or the right half would come out blue.
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.SetImageBrush(tile);
    EXPECT_TRUE(s.canvas.HasImageFill());
    s.canvas.FillRect(0, 0, 2, 4);
    s.canvas.SetColor(kOpaqueRed);
    EXPECT_FALSE(s.canvas.HasImageFill());
    EXPECT_EQ(s.canvas.State().fillImageMatrix, Matrix2x3::Identity());
    s.canvas.FillRect(2, 0, 4, 4);
    EXPECT_EQ(s.At(0, 0), kBlue);
    EXPECT_EQ(s.At(3, 0), kRed);
}

TEST(CanvasShapeTest, RestoreBringsBackTheSavedFillSource)
{
    const Image tile = TestSupport::SolidImage(2, 2, kOpaqueBlue);
    ASSERT_TRUE(tile.HasBitmap());

    DrawingSurface s(6, 2);
    // The fill source goes from image to red to shifted image, with a Save before each change.
    // Each Restore steps back one level, and the pair of columns filled after it shows which
    // source is in force; columns 4 and 5 are never filled.
    s.canvas.SetImageBrush(tile);
    s.canvas.Save();
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.Save();
    s.canvas.SetImageBrush(tile, Matrix2x3::Translation(1, 0));
    s.canvas.Restore();  // back to red
    s.canvas.FillRect(0, 0, 2, 2);
    s.canvas.Restore();  // back to the image
    EXPECT_TRUE(s.canvas.HasImageFill());
    s.canvas.FillRect(2, 0, 4, 2);
    s.canvas.Restore();  // empty stack: nothing happens
    EXPECT_EQ(s.At(0, 0), kRed);
    EXPECT_EQ(s.At(3, 0), kBlue);
    EXPECT_EQ(s.At(5, 0), kNone);
}

TEST(CanvasShapeTest, StateOperationsWorkUnboundButTransformsClipsAndStackDoNot)
{
    // The canvas has no target. Colours and widths are plain state and are kept, whereas the
    // transform, the clip and the stack stay as they were, and no brush or stroke style can be
    // made.
    Canvas canvas;
    canvas.SetColor(kOpaqueRed);
    canvas.SetLineWidth(3);
    EXPECT_EQ(canvas.State().fillColor, kOpaqueRed);
    EXPECT_EQ(canvas.State().lineWidth, 3);
    canvas.Translate(5, 5);
    canvas.ClipRect(0, 0, 1, 1);
    canvas.Save();
    EXPECT_EQ(canvas.State().transform, Matrix2x3::Identity());
    EXPECT_EQ(canvas.State().clipCount, 0);
    EXPECT_EQ(canvas.SavedStateCount(), 0);
    EXPECT_FALSE(canvas.EnsureBrush());
    EXPECT_FALSE(canvas.EnsureStrokeStyle());
    canvas.DrawRect(0, 0, 1, 1, PaintMode::Fill);  // nothing to draw on; must not crash
}

TEST(CanvasShapeTest, ResetStateOnABoundCanvasDrawsWithTheDefaultState)
{
    DrawingSurface s(10, 10);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.FillRect(0, 0, 1, 1);  // the red brush is made and cached
    s.canvas.Translate(5, 5);
    s.canvas.ClipRect(0, 0, 2, 2);
    // Leftovers of each kind would show at (2, 2): a stale brush would paint it red, the old move
    // would shift the fill to 7, and the old clip, pixels 5 and 6, would shut it out.
    s.canvas.ResetState();
    EXPECT_EQ(s.canvas.State().clipCount, 0);
    EXPECT_EQ(s.canvas.State().transform, Matrix2x3::Identity());
    // Default grey, no transform and no clip.
    s.canvas.FillRect(2, 2, 4, 4);
    EXPECT_EQ(s.At(2, 2), (Pixel{0x80, 0x80, 0x80, 255}));
    EXPECT_EQ(s.At(6, 6), kNone);
}

TEST(CanvasShapeTest, BrushesAreCachedUntilTheirStateChanges)
{
    DrawingSurface s(4, 4);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.FillRect(0, 0, 1, 1);
    s.canvas.FillRect(1, 1, 2, 2);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.FillRect(2, 2, 3, 3);
    // The counters tell how many objects were made, not how many are held. Setting the same red
    // again makes none.
    EXPECT_EQ(s.canvas.CacheStats().fillBrushes, 1);
    s.canvas.SetColor(kOpaqueBlue);
    s.canvas.FillRect(0, 0, 1, 1);
    EXPECT_EQ(s.canvas.CacheStats().fillBrushes, 2);

    s.canvas.DrawLine(0, 0, 4, 4);
    s.canvas.SetLineWidth(2);  // no drawing object depends on the width
    s.canvas.DrawLine(0, 0, 4, 4);
    s.canvas.SetLineCap(LineCap::Flat);
    s.canvas.DrawLine(0, 0, 4, 4);
    // Three lines were drawn: the first made a style, the new width needed none and the flat cap
    // made the second. The stroke colour did not change, so one brush served them all.
    EXPECT_EQ(s.canvas.CacheStats().strokeStyles, 2);
    EXPECT_EQ(s.canvas.CacheStats().strokeBrushes, 1);

    // The image brush: kept for the same image and matrix (also across Save and Restore), made again otherwise.
    const Image tile = TestSupport::SolidImage(2, 2, kOpaqueBlue);
    ASSERT_TRUE(tile.HasBitmap());
    s.canvas.SetImageBrush(tile);
    s.canvas.FillRect(0, 0, 1, 1);
    s.canvas.SetImageBrush(tile);
    s.canvas.Save();
    s.canvas.Restore();
    s.canvas.FillRect(0, 0, 1, 1);
    EXPECT_EQ(s.canvas.CacheStats().imageBrushes, 1);
    s.canvas.SetImageBrush(tile, Matrix2x3::Translation(1, 0));
    s.canvas.FillRect(0, 0, 1, 1);
    EXPECT_EQ(s.canvas.CacheStats().imageBrushes, 2);
    s.canvas.Save();
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.FillRect(0, 0, 1, 1);
    s.canvas.Restore();  // the saved image fill comes back and its brush is made again
    EXPECT_TRUE(s.canvas.HasImageFill());
    s.canvas.FillRect(0, 0, 1, 1);
    EXPECT_EQ(s.canvas.CacheStats().imageBrushes, 3);
    // Red, blue and red again: the first red brush was not kept once blue had replaced it.
    EXPECT_EQ(s.canvas.CacheStats().fillBrushes, 3);
}

TEST(CanvasShapeTest, SingularTransformDrawsNothingAndRestoreRecovers)
{
    DrawingSurface s(10, 10);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.Save();
    // A scale of zero has no inverse and squeezes the fill to a point. It is set inside a Save so
    // that Restore brings back a usable transform, and the target must have outlived the attempt.
    s.canvas.Scale(0, 0);
    s.canvas.FillRect(0, 0, 10, 10);
    s.canvas.Restore();
    EXPECT_EQ(s.Ink(), (RectI{}));
    s.canvas.FillRect(0, 0, 2, 2);
    EXPECT_EQ(s.Ink(), (RectI{0, 0, 2, 2}));
    EXPECT_TRUE(s.canvas.HasTarget());
}

TEST(CanvasShapeTest, UndefinedNumbersDrawNothingAndLeaveTheCanvasWorking)
{
    const float nan = std::nanf("");
    DrawingSurface s(20, 20);
    s.canvas.SetColor(kOpaqueRed);
    s.canvas.DrawLine(nan, 0, 10, 10);
    s.canvas.DrawRect(0, 0, nan, 5, PaintMode::FillStroke);
    // Finite, but far beyond any surface.
    s.canvas.DrawEllipse(0, 0, 1e30f, 5, PaintMode::FillStroke);
    s.canvas.MoveTo(nan, nan);
    s.canvas.ArcTo(5, 5, nan, 3, true, true);
    s.canvas.EndPath(PaintMode::FillStroke);
    s.canvas.DrawTextInRect(0, 0, nan, nan, L"abc def");
    s.canvas.DrawImage(Image{}, RectF{nan, nan, nan, nan});
    // Infinite extents and end points must not put the drawing context into an error state either.
    const float inf = std::numeric_limits<float>::infinity();
    Image tile;
    // A real image, so that in the next two calls only the rectangle is at fault; the empty image
    // above could be turned away for its own sake.
    ASSERT_TRUE(tile.Create(2, 2));
    s.canvas.DrawImage(tile, RectF{0, 0, inf, 4});
    s.canvas.DrawImage(tile, RectF{-inf, 0, 0, 4});
    s.canvas.DrawEllipse(0, 0, inf, 5, PaintMode::FillStroke);
    s.canvas.DrawEllipse(0, 0, nan, 5, PaintMode::FillStroke);
    s.canvas.DrawRoundedRect(0, 0, inf, 5, inf, 2, PaintMode::FillStroke);
    s.canvas.MoveTo(0, 0);
    s.canvas.ArcTo(nan, nan, 3, 3, false, false);
    s.canvas.MoveTo(0, 0);
    s.canvas.ArcTo(inf, 5, 3, 3, true, false);
    // One EndPath ends the path holding both figures begun above, each with an arc whose end point
    // is not finite.
    s.canvas.EndPath(PaintMode::FillStroke);
    // The undefined move must not outlast this block, or the final fill could not land at its
    // place.
    s.canvas.Save();
    s.canvas.Translate(nan, 0);
    s.canvas.ClipRect(0, 0, nan, 5);
    s.canvas.FillRect(0, 0, 20, 20);
    s.canvas.Restore();
    s.canvas.EndDraw();
    ASSERT_TRUE(s.canvas.HasTarget());
    // Takes away whatever the calls above may have painted, so that the ink measured below comes
    // from the last fill alone.
    s.canvas.Clear(kTransparent);
    s.canvas.FillRect(2, 2, 4, 4);
    EXPECT_EQ(s.Ink(), (RectI{2, 2, 4, 4}));
}

TEST(CanvasShapeTest, WindowTargetDrawsIntoAnImageOfTheWindowSize)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.BeginWindow(12, 8));
    EXPECT_EQ(canvas.TargetKind(), CanvasTarget::Window);
    ASSERT_NE(canvas.WindowImage(), nullptr);
    EXPECT_EQ(canvas.WindowImage()->Width(), 12);
    EXPECT_EQ(canvas.WindowImage()->Height(), 8);
    canvas.BeginDraw();
    canvas.Clear(kOpaqueRed);
    canvas.EndDraw();
    Image copy;
    ASSERT_TRUE(copy.Create(12, 8));
    Canvas reader;
    ASSERT_TRUE(reader.BeginImage(copy));
    // The window's image is checked by drawing it into an ordinary image. With an empty rectangle
    // it is drawn at its own size from the origin, so its last pixel lands at (11, 7).
    reader.DrawImage(*canvas.WindowImage(), RectF{});
    reader.EndDraw();
    EXPECT_EQ(TestSupport::ReadPixel(copy, 11, 7), kRed);

    // A width of zero is refused, and the refusal also lets go of the window bound before: neither
    // its target nor its image stays available.
    EXPECT_FALSE(canvas.BeginWindow(0, 8));
    EXPECT_FALSE(canvas.HasTarget());
    EXPECT_EQ(canvas.WindowImage(), nullptr);
}

TEST(CanvasShapeTest, BindingStartsFromTheDefaultState)
{
    Image image;
    ASSERT_TRUE(image.Create(4, 4));
    Canvas canvas;
    // Set before there is a target. Binding throws it away and starts from the default grey, so
    // state has to be set after BeginImage.
    canvas.SetColor(kOpaqueRed);
    ASSERT_TRUE(canvas.BeginImage(image));
    EXPECT_EQ(canvas.State().fillColor, (Color{0x80, 0x80, 0x80, 255}));
    EXPECT_EQ(canvas.TargetKind(), CanvasTarget::Image);
    Image empty;
    // An image without a bitmap cannot be bound. The canvas ends up with no target, not with the
    // earlier image still bound.
    EXPECT_FALSE(canvas.BeginImage(empty));
    EXPECT_EQ(canvas.TargetKind(), CanvasTarget::None);
}

}  // namespace
}  // namespace Velkor
