// The canvas's operations for thin figures in great numbers, against what the drawing library paints for the same
// figures one by one: whole-pixel strokes, copies of a figure filled at offsets, each figure of a path filled on its
// own; under a transform that turns, the operations go through the library itself.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;
using TestSupport::Pixel;

struct FigurePoints {
    std::vector<PointF> points;
    bool closed = false;
};

CanvasPath FiguresPath(const std::vector<FigurePoints>& figures)
{
    CanvasPath path;
    for (const FigurePoints& figure : figures) {
        path.MoveTo(figure.points[0].x, figure.points[0].y);
        for (size_t i = 1; i < figure.points.size(); ++i) {
            path.LineTo(figure.points[i].x, figure.points[i].y);
        }
        if (figure.closed) {
            path.ClosePath();
        }
    }
    return path;
}

void ThinPen(Canvas& canvas, const Color& colour)
{
    canvas.SetStrokeAntialias(false);
    canvas.SetLineCap(LineCap::Flat);
    canvas.SetLineJoin(LineJoin::Bevel);
    canvas.SetLineWidth(1.0f);
    canvas.SetStrokeColor(colour);
    canvas.SetColor(colour);
}

// Pixels that differ between two surfaces of one size, and the largest difference of a channel.
struct FiguresDifference {
    int pixels = 0;
    int largest = 0;
    int inkedEither = 0;
};

FiguresDifference CompareSurfaces(DrawingSurface& a, DrawingSurface& b, int width, int height)
{
    FiguresDifference out;
    a.canvas.EndDraw();
    b.canvas.EndDraw();
    {
        ImagePixelLock lockA;
        ImagePixelLock lockB;
        if (lockA.Lock(a.image) && lockB.Lock(b.image)) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = lockA.PixelAt(x, y);
                    const uint8_t* q = lockB.PixelAt(x, y);
                    int d = 0;
                    for (int c = 0; c < 4; ++c) {
                        d = std::max(d, std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c])));
                    }
                    out.pixels += d != 0 ? 1 : 0;
                    out.largest = std::max(out.largest, d);
                    out.inkedEither += p[3] != 0 || q[3] != 0 ? 1 : 0;
                }
            }
        }
    }
    a.canvas.BeginDraw();
    b.canvas.BeginDraw();
    return out;
}

TEST(CanvasFiguresTest, WholePixelStrokesPaintWhatTheUnantialiasedStrokeOfEachFigurePaints)
{
    // Bands on whole and half pixels, bevels and a row's one-pixel gap closed within a figure give the library's
    // pixels; a slanted band may take or leave a pixel whose centre lies within a hair of its edge.
    struct Case {
        const char* name;
        std::vector<FigurePoints> figures;
        int differing;  // at most
    };
    const Case cases[] = {
        {"horizontal on whole pixels", {{{{3, 10}, {30, 10}}}}, 0},
        {"vertical on whole pixels", {{{{12, 2}, {12, 30}}}}, 0},
        {"diagonal, whole-pixel ends", {{{{3, 3}, {20, 6}}}}, 0},
        {"diagonal, fractional ends", {{{{2.3f, 4.7f}, {27.9f, 19.2f}}}}, 0},
        {"steep, fractional ends", {{{{20.6f, 1.4f}, {16.2f, 30.8f}}}}, 1},
        {"polyline with a right angle", {{{{4, 4}, {24, 4}, {24, 26}}}}, 0},
        {"polyline with gentle turns", {{{{2, 20}, {10, 17}, {19, 15}, {29, 14}}}}, 0},
        {"polyline folding back (one-pixel gaps closed)", {{{{3, 20}, {15, 12}, {27, 20}}}}, 0},
        {"closed square", {{{{5, 5}, {25, 5}, {25, 25}, {5, 25}}, true}}, 0},
        {"closed triangle", {{{{16, 3}, {28, 26}, {4, 26}}, true}}, 0},
        {"two steep figures in one path", {{{{2, 2}, {12, 28}}}, {{{20, 2}, {28, 28}}}}, 2},
        {"a point and a segment of no length", {{{{9, 9}}}, {{{14, 14}, {14, 14}}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingSurface fast(32, 32);
        DrawingSurface library(32, 32);
        const CanvasPath path = FiguresPath(c.figures);
        ThinPen(fast.canvas, TestSupport::kOpaqueRed);
        fast.canvas.StrokeWholePixels(path);
        ThinPen(library.canvas, TestSupport::kOpaqueRed);
        for (const FigurePoints& figure : c.figures) {
            library.canvas.DrawPath(FiguresPath({figure}), PaintMode::Stroke);
        }
        const FiguresDifference difference = CompareSurfaces(fast, library, 32, 32);
        EXPECT_LE(difference.pixels, c.differing);
        EXPECT_TRUE(difference.largest == 0 || difference.largest == 255);
    }
}

TEST(CanvasFiguresTest, WholePixelStrokesOfManyPolylinesAgreeWithTheLibraryOnAllButAFewEdgePixels)
{
    // Random polylines of up to six segments of 2 to 20 pixels at fractional and at whole-pixel points: the pixels
    // chosen differ only where a pixel's centre lies within a hair of a band's edge.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> place(20.0f, 180.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> step(2.0f, 20.0f);
    std::vector<FigurePoints> figures;
    for (int i = 0; i < 300; ++i) {
        FigurePoints figure;
        PointF at{place(random), place(random)};
        const int points = 2 + i % 6;
        for (int k = 0; k < points; ++k) {
            figure.points.push_back(i % 2 == 0 ? at : PointF{std::round(at.x), std::round(at.y)});
            const float angle = turn(random);
            const float length = step(random);
            at = {std::clamp(at.x + length * std::cos(angle), 2.0f, 198.0f),
                  std::clamp(at.y + length * std::sin(angle), 2.0f, 198.0f)};
        }
        figure.closed = i % 7 == 3;
        figures.push_back(figure);
    }
    int differing = 0;
    int inked = 0;
    DrawingSurface fast(200, 200);
    DrawingSurface library(200, 200);
    for (const FigurePoints& figure : figures) {
        fast.canvas.Clear(TestSupport::kTransparent);
        library.canvas.Clear(TestSupport::kTransparent);
        ThinPen(fast.canvas, TestSupport::kOpaqueBlue);
        fast.canvas.StrokeWholePixels(FiguresPath({figure}));
        ThinPen(library.canvas, TestSupport::kOpaqueBlue);
        library.canvas.DrawPath(FiguresPath({figure}), PaintMode::Stroke);
        const FiguresDifference difference = CompareSurfaces(fast, library, 200, 200);
        differing += difference.pixels;
        inked += difference.inkedEither;
    }
    EXPECT_GT(inked, 10000);
    EXPECT_LT(differing, inked / 100) << differing << " of " << inked;
}

TEST(CanvasFiguresTest, UnderATurnAndAtNonFlatEndsTheStrokesGoThroughTheLibrary)
{
    const std::vector<FigurePoints> figures = {{{{4, 4}, {24, 9}, {20, 28}}}, {{{6, 26}, {28, 20}}}};
    struct Case {
        const char* name;
        float degrees;
        LineCap cap;
    };
    for (const Case& c : {Case{"turned", 17.0f, LineCap::Flat}, Case{"round ends", 0.0f, LineCap::Round}}) {
        SCOPED_TRACE(c.name);
        DrawingSurface fast(32, 32);
        DrawingSurface library(32, 32);
        for (DrawingSurface* s : {&fast, &library}) {
            ThinPen(s->canvas, TestSupport::kOpaqueRed);
            s->canvas.SetLineCap(c.cap);
            s->canvas.Translate(16, 16);
            s->canvas.Rotate(c.degrees);
            s->canvas.Translate(-16, -16);
        }
        fast.canvas.StrokeWholePixels(FiguresPath(figures));
        for (const FigurePoints& figure : figures) {
            library.canvas.DrawPath(FiguresPath({figure}), PaintMode::Stroke);
        }
        EXPECT_EQ(CompareSurfaces(fast, library, 32, 32).pixels, 0);
        EXPECT_NE(fast.Ink().right, 0);
    }
}

TEST(CanvasFiguresTest, WholePixelStrokesKeepToTheClip)
{
    DrawingSurface s(32, 32);
    ThinPen(s.canvas, TestSupport::kOpaqueRed);
    s.canvas.ClipRect(8, 8, 20, 20);
    s.canvas.StrokeWholePixels(FiguresPath({{{{0, 14}, {31, 14}}}, {{{14, 0}, {14, 31}}}}));
    const RectI ink = s.Ink();
    EXPECT_EQ(ink.left, 8);
    EXPECT_EQ(ink.top, 8);
    EXPECT_EQ(ink.right, 20);
    EXPECT_EQ(ink.bottom, 20);
    // The band of the line at x = 14 holds the centres of the pixels of column 13.
    EXPECT_EQ(s.At(13, 10), TestSupport::kRed);
    EXPECT_EQ(s.At(10, 13), TestSupport::kRed);
}

// A regular octagon of radius r about the origin.
CanvasPath FiguresDot(float r)
{
    constexpr float kCos = 0.92387953f;
    constexpr float kSin = 0.38268343f;
    const float a = r * kCos;
    const float b = r * kSin;
    CanvasPath dot;
    dot.MoveTo(a, b);
    dot.LineTo(b, a);
    dot.LineTo(-b, a);
    dot.LineTo(-a, b);
    dot.LineTo(-a, -b);
    dot.LineTo(-b, -a);
    dot.LineTo(b, -a);
    dot.LineTo(a, -b);
    dot.ClosePath();
    return dot;
}

CanvasPath FiguresMoved(const CanvasPath& figure, PointF offset)
{
    CanvasPath moved;
    for (const PathElement& e : figure.Elements()) {
        if (e.op == PathOp::Move) {
            moved.MoveTo(e.v[0] + offset.x, e.v[1] + offset.y);
        } else if (e.op == PathOp::Line) {
            moved.LineTo(e.v[0] + offset.x, e.v[1] + offset.y);
        } else if (e.op == PathOp::Close) {
            moved.ClosePath();
        }
    }
    return moved;
}

TEST(CanvasFiguresTest, CopiesOfAFigureFillAsEachCopyFilledOnItsOwn)
{
    // Dots at whole pixels (one of them twice, two overlapping), at halves and thirds of a pixel, crossing the
    // image's edges. An opaque colour paints the library's pixels; a translucent one may differ by one level where
    // copies overlap (the library's rounding of two blends).
    const std::vector<PointF> offsets = {{5, 5},     {5, 5},   {6, 6},        {12.5f, 7.5f}, {20.333f, 9.25f},
                                         {0.5f, 14}, {31, 31}, {25.1f, 3.9f}, {14, 24},      {15, 24}};
    struct Case {
        Color colour;
        int largest;
    };
    for (const Case& c : {Case{TestSupport::kOpaqueRed, 0}, Case{Color(35, 111, 179, 160), 1}}) {
        SCOPED_TRACE(static_cast<int>(c.colour.a));
        for (const float radius : {1.0f, 1.9f, 3.3f}) {
            DrawingSurface fast(32, 32);
            DrawingSurface library(32, 32);
            const CanvasPath dot = FiguresDot(radius);
            fast.canvas.SetColor(c.colour);
            fast.canvas.FillFigureAt(dot, offsets);
            library.canvas.SetColor(c.colour);
            for (const PointF& offset : offsets) {
                library.canvas.DrawPath(FiguresMoved(dot, offset), PaintMode::Fill);
            }
            const FiguresDifference difference = CompareSurfaces(fast, library, 32, 32);
            EXPECT_LE(difference.largest, c.largest) << radius;
            EXPECT_GT(difference.inkedEither, 30) << radius;
        }
    }
}

TEST(CanvasFiguresTest, EachFigureFillsAsTheLibraryFillsItToWithinAFewLevels)
{
    // Target-like shapes, translucent and overlapping: each fills on its own (the overlap blends twice), with
    // coverage by area, which the library's antialiasing approximates.
    const std::vector<FigurePoints> figures = {
        {{{16, 3}, {23, 18}, {9, 18}}, true},
        {{{20, 10}, {27, 25}, {13, 25}}, true},
        {{{3.4f, 28.2f}, {11.7f, 20.9f}, {14.1f, 23.6f}, {6.3f, 30.8f}}, true},
        {{{26, 2}, {30, 2}, {30, 6}}, true},
    };
    const Color colour(35, 111, 179, 160);
    DrawingSurface fast(32, 32);
    DrawingSurface library(32, 32);
    fast.canvas.SetColor(colour);
    fast.canvas.FillEachFigure(FiguresPath(figures));
    library.canvas.SetColor(colour);
    for (const FigurePoints& figure : figures) {
        library.canvas.DrawPath(FiguresPath({figure}), PaintMode::Fill);
    }
    const FiguresDifference difference = CompareSurfaces(fast, library, 32, 32);
    EXPECT_LE(difference.largest, 6);
    EXPECT_GT(difference.inkedEither, 200);
    // Inside both triangles the fill blended twice; inside one, once.
    const Pixel twice = fast.At(18, 16);
    const Pixel once = fast.At(16, 8);
    EXPECT_EQ(twice, library.At(18, 16));
    EXPECT_EQ(once, library.At(16, 8));
    EXPECT_GT(twice.a, once.a);
}

TEST(CanvasFiguresTest, AFigureTooLargeForTheFillerFillsThroughTheLibraryBetweenSmallOnes)
{
    // A sliver 1,100 pixels long between two small triangles: the small ones fill by area, the long one as the
    // library fills it, each in turn.
    const std::vector<FigurePoints> figures = {
        {{{4, 2}, {12, 14}, {2, 14}}, true},
        {{{1.5f, 6.2f}, {1101.5f, 9.7f}, {1101.5f, 12.1f}, {1.5f, 8.4f}}, true},
        {{{1090, 2}, {1098, 14}, {1088, 14}}, true},
    };
    const Color colour(35, 111, 179, 160);
    DrawingSurface fast(1104, 16);
    DrawingSurface library(1104, 16);
    fast.canvas.SetColor(colour);
    fast.canvas.FillEachFigure(FiguresPath(figures));
    library.canvas.SetColor(colour);
    library.canvas.DrawPath(FiguresPath({figures[1]}), PaintMode::Fill);
    // Along the sliver, away from the triangles, every pixel is the library's.
    int differing = 0;
    for (int x = 20; x < 1080; ++x) {
        for (int y = 0; y < 16; ++y) {
            differing += fast.At(x, y) == library.At(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_NE(fast.At(600, 9).a, 0);
    EXPECT_NE(fast.At(7, 12).a, 0);
    EXPECT_NE(fast.At(1094, 12).a, 0);
}

TEST(CanvasFiguresTest, TheLogHoldsEachOperationWithItsFiguresAndPaint)
{
    DrawingSurface s(32, 32);
    CanvasRecorder log;
    s.canvas.SetRecorder(&log);
    ThinPen(s.canvas, Color(0, 0, 255, 255));
    s.canvas.StrokeWholePixels(FiguresPath({{{{1, 2}, {3, 4}}}}));
    s.canvas.SetColor(Color(255, 0, 0, 128));
    s.canvas.FillEachFigure(FiguresPath({{{{1, 1}, {5, 1}, {5, 5}}, true}}));
    const std::vector<PointF> offsets = {{10, 10}, {20.5f, 10}};
    s.canvas.FillFigureAt(FiguresPath({{{{0, 0}, {1, 0}, {1, 1}}, true}}), offsets);
    s.canvas.SetRecorder(nullptr);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "WholePixelStrokes M 1 2 L 3 4 mode=1 stroke=ffff0000 width=1");
    EXPECT_EQ(lines[1], "FigureFills M 1 1 L 5 1 L 5 5 Z mode=0 fill=800000ff");
    EXPECT_EQ(lines[2], "FigureCopies 10 10 20.5 10 M 0 0 L 1 0 L 1 1 Z mode=0 fill=800000ff");
}

}  // namespace
}  // namespace Velkor
