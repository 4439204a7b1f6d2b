// Polygons of whole-pixel corners painted through the coverage kept from the first of their shape
// (Canvas::DrawPixelPolygon), against the same polygons painted as paths (Canvas::DrawPath): the same pixels, the
// same log, and a coverage made once per shape that comes again and pen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/Canvas.h"
#include "render/CanvasRecorder.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::DrawingSurface;

// CoveragePixels copies exactly this many columns and rows, so a surface handed to it must be at
// least this large. CoveragePolygons scatters its shapes over the same area, with a few pixels
// beyond each edge.
constexpr int kCoverageWidth = 160;
constexpr int kCoverageHeight = 120;

// Stripes of opaque and translucent colours, so that every blend of the polygons shows.
void PaintCoverageBackdrop(Canvas& canvas)
{
    // The colour is opaque, so a second call on the same surface covers what was painted before
    // and starts from the same picture again.
    canvas.Clear(Color(212, 228, 238, 255));
    const Color stripes[] = {Color(20, 40, 200, 255), Color(200, 30, 30, 90), Color(0, 0, 0, 160),
                             Color(250, 250, 250, 200), Color(10, 160, 40, 30)};
    // Upright stripes 4 pixels wide come every 7 pixels, level ones 2 pixels high every 5, leaving
    // bare gaps between them. Both are painted in one loop, so where two cross the one with the
    // larger i lies on top, and for equal i the level one does.
    for (int i = 0; i < 24; ++i) {
        // This leaves the canvas with a stripe's fill colour, so the colours of a test have to be
        // set after the backdrop, not before.
        canvas.SetColor(stripes[i % 5]);
        const float x = static_cast<float>(i * 7);
        canvas.DrawRect(x, 0.0f, x + 4.0f, static_cast<float>(kCoverageHeight), PaintMode::Fill);
        const float y = static_cast<float>(i * 5);
        canvas.DrawRect(0.0f, y, static_cast<float>(kCoverageWidth), y + 2.0f, PaintMode::Fill);
    }
}

// Needs at least one corner, since the first is read unchecked. A last corner that repeats the
// first still gets its own LineTo before the path is closed, which the logging test relies on.
CanvasPath ClosedPath(const std::vector<IntPoint>& corners)
{
    CanvasPath path;
    path.MoveTo(static_cast<float>(corners[0].x), static_cast<float>(corners[0].y));
    for (size_t i = 1; i < corners.size(); ++i) {
        path.LineTo(static_cast<float>(corners[i].x), static_cast<float>(corners[i].y));
    }
    path.ClosePath();
    return path;
}

// The surface's pixels, rows of premultiplied bytes, after its drawing pass.
std::vector<uint8_t> CoveragePixels(DrawingSurface& s)
{
    // The pass is ended before the image is locked and is not begun again, so reading the pixels
    // is the last thing a test does with a surface.
    s.canvas.EndDraw();
    std::vector<uint8_t> pixels;
    ImagePixelLock lock;
    if (!lock.Lock(s.image)) {
        // The failure has to be reported here: if both pictures came back empty, ComparePixels
        // would find them equal and the test would pass.
        ADD_FAILURE() << "pixels";
        return pixels;
    }
    for (int y = 0; y < kCoverageHeight; ++y) {
        // Rows are fetched one by one, so the copy holds 640 bytes a row without padding whatever
        // the distance between rows in the image: 76,800 bytes in all.
        const uint8_t* row = lock.PixelAt(0, y);
        pixels.insert(pixels.end(), row, row + 4 * kCoverageWidth);
    }
    return pixels;
}

// Pixels that differ between two pictures, and the largest difference of a channel.
struct CoverageDifference {
    int pixels = 0;
    int largest = 0;
};

CoverageDifference ComparePixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    CoverageDifference out;
    if (a.size() != b.size()) {
        // Pictures of different sizes give -1, which fails the tests' comparison with 0 just as a
        // differing pixel does.
        out.pixels = -1;
        return out;
    }
    // Four bytes make a pixel, and d is the largest difference among them. For example (10, 20,
    // 30, 255) against (10, 22, 29, 255) gives d = 2 and counts as one differing pixel, not two.
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        int d = 0;
        for (size_t c = 0; c < 4; ++c) {
            d = std::max(d, std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c])));
        }
        out.pixels += d != 0 ? 1 : 0;
        out.largest = std::max(out.largest, d);
    }
    return out;
}

CoverageDifference CompareCoverageSurfaces(DrawingSurface& a, DrawingSurface& b)
{
    return ComparePixels(CoveragePixels(a), CoveragePixels(b));
}

// Small polygons of many shapes: symbol triangles turned every way, hull outlines, a bow tie that crosses itself, a
// sliver, a polygon of one point; each also moved by whole pixels, so that later ones meet the shapes of earlier.
std::vector<std::vector<IntPoint>> CoveragePolygons()
{
    // The fixed seed gives the same polygons on each call with a given standard library, so a
    // failure can be repeated. Another library may spread the numbers differently, which does no
    // harm, as both surfaces of a test are painted from one list.
    std::mt19937 random(17);
    // Places run from -6 to 166 across, and scaled by 120/160 from -4 to 124 down, so some
    // polygons stick out over the image's edges or lie beyond them.
    std::uniform_int_distribution<int32_t> place(-6, kCoverageWidth + 6);
    std::uniform_int_distribution<int32_t> offset(-9, 9);
    std::vector<std::vector<IntPoint>> shapes = {
        {{0, 0}, {12, 4}, {2, 9}, {0, 0}},
        {{0, 0}, {18, 0}, {22, 3}, {18, 6}, {0, 6}, {0, 0}},
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
        {{0, 0}, {20, 1}, {0, 1}},
        {{3, 3}, {3, 3}, {3, 3}},
    };
    for (int i = 0; i < 12; ++i) {
        // The calls stand in braced lists, which are evaluated from left to right, so the random
        // numbers go to the corners in a fixed order.
        shapes.push_back(
            {{offset(random), offset(random)}, {offset(random), offset(random)}, {offset(random), offset(random)}});
    }
    std::vector<std::vector<IntPoint>> polygons;
    // The 17 shapes come three times, giving 51 polygons. A shape is painted as a path when first
    // met and gets its coverage the second time, so the third copy is the one that reuses a
    // coverage already made. With fewer copies that reuse would go untested.
    for (int copy = 0; copy < 3; ++copy) {
        for (const std::vector<IntPoint>& shape : shapes) {
            const int32_t dx = place(random);
            const int32_t dy = place(random) * kCoverageHeight / kCoverageWidth;
            std::vector<IntPoint> moved;
            for (const IntPoint& p : shape) {
                moved.push_back({p.x + dx, p.y + dy});
            }
            polygons.push_back(std::move(moved));
        }
    }
    return polygons;
}

struct CoverageCase {
    const char* name;
    PaintMode mode;
    Color fill;
    Color outline;
    float pen;
    bool antialias;
    LineCap cap;
    LineJoin join;
    bool kept;  // painted through kept coverage (else as a path)
};

// Sets the drawing state alone. The name, the mode and the expectation in kept are not used here,
// so tests that need just the state pass an empty name.
void UseCoverageCase(Canvas& canvas, const CoverageCase& c)
{
    canvas.SetColor(c.fill);
    canvas.SetStrokeColor(c.outline);
    canvas.SetLineWidth(c.pen);
    canvas.SetStrokeAntialias(c.antialias);
    canvas.SetLineCap(c.cap);
    canvas.SetLineJoin(c.join);
}

// The alpha values matter: an opaque fill is expected to be painted as a path, so a test that
// counts the coverages of fills needs a translucent colour such as this one.
const Color kSymbolFill(35, 111, 179, 160);
const Color kSymbolOutline(35, 111, 179, 255);
const Color kGlassOutline(200, 20, 20, 120);

TEST(CanvasCoverageTest, PolygonsPaintWhatTheirPathsPaintPixelForPixel)
{
    // The last case expects coverages although its outline goes as a path: its mode also fills,
    // and the translucent fill alone brings the count above 0.
    const CoverageCase cases[] = {
        {"translucent fill, whole-pixel outline", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, false,
         LineCap::Flat, LineJoin::Bevel, true},
        {"translucent fill", PaintMode::Fill, Color(200, 100, 0, 7), kSymbolOutline, 1.0f, false, LineCap::Flat,
         LineJoin::Bevel, true},
        {"opaque fill (as a path)", PaintMode::Fill, kSymbolOutline, kSymbolOutline, 1.0f, false, LineCap::Flat,
         LineJoin::Bevel, false},
        {"whole-pixel outline of two pixels, mitred", PaintMode::Stroke, kSymbolFill, kSymbolOutline, 2.0f, false,
         LineCap::Flat, LineJoin::Miter, true},
        {"whole-pixel outline of three pixels, round", PaintMode::Stroke, kSymbolFill, kSymbolOutline, 3.0f, false,
         LineCap::Round, LineJoin::Round, true},
        {"translucent antialiased outline", PaintMode::Stroke, kSymbolFill, kGlassOutline, 1.5f, true, LineCap::Square,
         LineJoin::Bevel, true},
        {"opaque antialiased outline (as a path)", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, true,
         LineCap::Flat, LineJoin::Bevel, true},
    };
    const std::vector<std::vector<IntPoint>> polygons = CoveragePolygons();
    for (const CoverageCase& c : cases) {
        // New surfaces for each case, so that the count of coverages starts at 0 and no shape has
        // been met before.
        DrawingSurface asPaths(kCoverageWidth, kCoverageHeight);
        DrawingSurface asPolygons(kCoverageWidth, kCoverageHeight);
        for (DrawingSurface* s : {&asPaths, &asPolygons}) {
            PaintCoverageBackdrop(s->canvas);
            UseCoverageCase(s->canvas, c);
        }
        // Both surfaces get the polygons in the same order. Translucent polygons overlap, and
        // another order would blend to other pixels.
        for (const std::vector<IntPoint>& polygon : polygons) {
            asPaths.canvas.DrawPath(ClosedPath(polygon), c.mode);
            asPolygons.canvas.DrawPixelPolygon(polygon, c.mode);
        }
        const int made = asPolygons.canvas.CacheStats().polygonCoverages;
        const CoverageDifference difference = CompareCoverageSurfaces(asPaths, asPolygons);
        EXPECT_EQ(difference.pixels, 0) << c.name << ": largest difference " << difference.largest;
        if (c.kept) {
            // Each shape's coverage made once though every shape is painted three times.
            EXPECT_GT(made, 0) << c.name;
            // The list holds three copies of each shape, so 51 / 3 = 17 shapes. Filling and
            // stroking may make two coverages a shape, 34 in all, and a single mode 17. A change
            // to the number of copies in CoveragePolygons has to be made here too.
            EXPECT_LE(made, static_cast<int>(polygons.size() / 3 * (c.mode == PaintMode::FillStroke ? 2 : 1)))
                << c.name;
        } else {
            EXPECT_EQ(made, 0) << c.name;
        }
    }
}

TEST(CanvasCoverageTest, MovedByWholePixelsInsideWholePixelClipsTheCoverageIsKeptOtherwiseThePathIsPainted)
{
    struct Placement {
        const char* name;
        Matrix2x3 transform;
        // An empty rectangle stands for no clip.
        RectF clip;
        bool kept;
    };
    const Placement placements[] = {
        {"moved by whole pixels", Matrix2x3::Translation(7.0f, -3.0f), RectF{0, 0, 0, 0}, true},
        {"clipped on whole pixels", Matrix2x3::Identity(), RectF{10, 12, 90, 70}, true},
        {"moved by half a pixel", Matrix2x3::Translation(0.5f, 0.0f), RectF{0, 0, 0, 0}, false},
        {"clipped between pixels", Matrix2x3::Identity(), RectF{10.5f, 12, 90, 70}, false},
        {"scaled", Matrix2x3::Scaling(1.5f, 1.5f), RectF{0, 0, 0, 0}, false},
    };
    const std::vector<std::vector<IntPoint>> polygons = CoveragePolygons();
    for (const Placement& placement : placements) {
        DrawingSurface asPaths(kCoverageWidth, kCoverageHeight);
        DrawingSurface asPolygons(kCoverageWidth, kCoverageHeight);
        for (DrawingSurface* s : {&asPaths, &asPolygons}) {
            PaintCoverageBackdrop(s->canvas);
            UseCoverageCase(s->canvas, {"", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, false,
                                        LineCap::Flat, LineJoin::Bevel, true});
            // Transform and clip are set after the backdrop, which therefore covers the whole
            // image unmoved in each placement.
            s->canvas.Transform(placement.transform);
            if (placement.clip.right > placement.clip.left) {
                s->canvas.ClipRect(placement.clip.left, placement.clip.top, placement.clip.right,
                                   placement.clip.bottom);
            }
        }
        for (const std::vector<IntPoint>& polygon : polygons) {
            asPaths.canvas.DrawPath(ClosedPath(polygon), PaintMode::FillStroke);
            asPolygons.canvas.DrawPixelPolygon(polygon, PaintMode::FillStroke);
        }
        const int made = asPolygons.canvas.CacheStats().polygonCoverages;
        const CoverageDifference difference = CompareCoverageSurfaces(asPaths, asPolygons);
        EXPECT_EQ(difference.pixels, 0) << placement.name << ": largest difference " << difference.largest;
        // The pixels have to match in either case; the count tells which way they were painted.
        // Where a coverage cannot be used, none may be made, even for shapes that come again.
        EXPECT_EQ(made > 0, placement.kept) << placement.name;
    }
}

TEST(CanvasCoverageTest, ACoverageIsMadeOncePerShapeThatComesAgainAndPenAndLetGoWithTheTarget)
{
    DrawingSurface s(kCoverageWidth, kCoverageHeight);
    UseCoverageCase(s.canvas, {"", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, false, LineCap::Flat,
                               LineJoin::Bevel, true});
    const std::vector<IntPoint> triangle = {{0, 0}, {12, 4}, {2, 9}, {0, 0}};
    const auto at = [&](int32_t dx, int32_t dy) {
        std::vector<IntPoint> moved;
        for (const IntPoint& p : triangle) {
            moved.push_back({p.x + dx, p.y + dy});
        }
        return moved;
    };
    s.canvas.DrawPixelPolygon(at(0, 0), PaintMode::FillStroke);
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 0) << "a shape met once is painted as a path";
    // The first of these 39 draws meets the shape for the second time and makes both coverages;
    // the other 38 use them. The last is moved by (117, 78) and still lies inside the image.
    for (int i = 1; i < 40; ++i) {
        s.canvas.DrawPixelPolygon(at(i * 3, i * 2), PaintMode::FillStroke);
    }
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 2) << "the fill's and the outline's";
    // The pen is part of an outline's key but not of a fill's. The next draw reuses the fill's
    // coverage and meets the outline with this pen for the first time; the one after it makes the
    // single new coverage.
    s.canvas.SetLineWidth(2.0f);
    s.canvas.DrawPixelPolygon(at(5, 5), PaintMode::FillStroke);
    s.canvas.DrawPixelPolygon(at(50, 5), PaintMode::Stroke);
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 3) << "the outline's with the wider pen";
    s.canvas.SetColor(Color(10, 20, 30, 40));
    s.canvas.DrawPixelPolygon(at(60, 60), PaintMode::Fill);
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 3) << "a fill's coverage serves every colour";
    // A polygon larger than a kept coverage is painted as a path.
    s.canvas.DrawPixelPolygon(std::vector<IntPoint>{{0, 0}, {400, 10}, {10, 300}}, PaintMode::Fill);
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 3);

    // Bound again (the target let go with its coverages), the canvas makes them anew.
    s.canvas.Reset();
    ASSERT_TRUE(s.canvas.BeginImage(s.image));
    UseCoverageCase(s.canvas, {"", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, false, LineCap::Flat,
                               LineJoin::Bevel, true});
    // The count is compared with its value from here, so the test does not depend on whether Reset
    // sets it back. Of the two fills that follow, the first meets the shape and the second makes
    // its coverage.
    const int before = s.canvas.CacheStats().polygonCoverages;
    s.canvas.DrawPixelPolygon(at(0, 0), PaintMode::Fill);
    s.canvas.DrawPixelPolygon(at(9, 0), PaintMode::Fill);
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, before + 1);
}

TEST(CanvasCoverageTest, AFullStoreKeepsTheCoveragesInUseAndLetsGoOfThoseUnusedForLong)
{
    // Triangles of 4,096 shapes fill the store (each shape painted twice, so that its coverage is made).
    DrawingSurface s(kCoverageWidth, kCoverageHeight);
    s.canvas.SetColor(kSymbolFill);
    // The three digits of i in base 16 place two of the corners, so 16 × 16 × 16 = 4,096 values
    // give as many shapes. For i = 1000 they are 8, 14 and 3, and the corners (10, 10), (19, 24)
    // and (10, 14). A corner of 1 moves the first point alone, which makes other shapes rather
    // than the same ones moved.
    const auto paint = [&](int32_t corner, int32_t first, int32_t last) {
        for (int32_t i = first; i < last; ++i) {
            const std::vector<IntPoint> triangle = {
                {10 + corner, 10}, {11 + i % 16, 10 + i / 16 % 16}, {10, 11 + i / 256}};
            s.canvas.DrawPixelPolygon(triangle, PaintMode::Fill);
        }
    };
    paint(0, 0, 4096);
    paint(0, 0, 4096);
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 4096);
    // While all of them are in use, new shapes are painted as paths: nothing is let go for them.
    for (int round = 0; round < 2; ++round) {
        // Painting the whole set again in each round keeps it in use. The 100 new shapes are
        // painted often enough to earn coverages, so only the lack of room holds them back.
        paint(0, 0, 4096);
        paint(1, 0, 100);
        paint(1, 0, 100);
    }
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 4096);
    // Once most have gone unused for long, the new shapes take their room.
    for (int round = 0; round < 200; ++round) {
        paint(0, 0, 100);
    }
    // One painting is enough now, as these shapes were met before. The count is of coverages made,
    // not of those held, so it rises by 100 to 4,196 although others were let go.
    paint(1, 0, 100);
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 4196);
    // The shapes kept in use are still kept.
    paint(0, 0, 100);
    // Had any of the first 100 been let go, painting them would have made them anew or left them
    // as paths; a count that stays shows that none was made again.
    EXPECT_EQ(s.canvas.CacheStats().polygonCoverages, 4196);
}

TEST(CanvasCoverageTest, APolygonIsLoggedAsThePathThroughItsCorners)
{
    const std::vector<IntPoint> corners = {{1, 2}, {9, 2}, {5, 8}, {1, 2}};
    std::vector<std::string> logs;
    // The path is logged first, so logs[0] is the path's and logs[1] the polygon's.
    for (const bool asPolygon : {false, true}) {
        DrawingSurface s(20, 20);
        CanvasRecorder recorder;
        s.canvas.SetRecorder(&recorder);
        s.canvas.SetColor(kSymbolFill);
        s.canvas.SetStrokeColor(kSymbolOutline);
        if (asPolygon) {
            s.canvas.DrawPixelPolygon(corners, PaintMode::FillStroke);
        } else {
            s.canvas.DrawPath(ClosedPath(corners), PaintMode::FillStroke);
        }
        // The recorder is declared after the surface and so destroyed before it; the canvas must
        // not keep a pointer to it.
        s.canvas.SetRecorder(nullptr);
        ASSERT_EQ(recorder.Records().size(), 1u);
        logs.push_back(recorder.Records()[0].Describe());
    }
    EXPECT_EQ(logs[0], logs[1]);
    // The text is also checked in full, since two logs that are wrong in the same way would still
    // be equal.
    EXPECT_NE(logs[1].find("Path M 1 2 L 9 2 L 5 8 L 1 2 Z"), std::string::npos) << logs[1];
}

TEST(CanvasCoverageThreads, CanvasesOnThreadsOfTheirOwnPaintPolygonsAlike)
{
    // Each thread its own canvas and kept coverages: every picture equals the one painted with paths alone.
    const std::vector<std::vector<IntPoint>> polygons = CoveragePolygons();
    DrawingSurface reference(kCoverageWidth, kCoverageHeight);
    PaintCoverageBackdrop(reference.canvas);
    UseCoverageCase(reference.canvas, {"", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, false,
                                       LineCap::Flat, LineJoin::Bevel, true});
    for (const std::vector<IntPoint>& polygon : polygons) {
        reference.canvas.DrawPath(ClosedPath(polygon), PaintMode::FillStroke);
    }
    const std::vector<uint8_t> expected = CoveragePixels(reference);
    constexpr int kThreads = 4;
    // Sized before the threads start, so that each writes to an element of its own without a lock
    // and the vector never moves.
    std::vector<CoverageDifference> differences(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop's variable goes in by value, as it changes while the threads run. The polygons
        // and the expected pixels are shared by reference and only read.
        threads.emplace_back([&, t] {
            DrawingSurface s(kCoverageWidth, kCoverageHeight);
            UseCoverageCase(s.canvas, {"", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, false,
                                       LineCap::Flat, LineJoin::Bevel, true});
            // The later rounds paint shapes already met in the first. The backdrop covers the
            // picture before each round, so the one compared at the end is the last round's alone.
            for (int round = 0; round < 3; ++round) {
                PaintCoverageBackdrop(s.canvas);
                UseCoverageCase(s.canvas, {"", PaintMode::FillStroke, kSymbolFill, kSymbolOutline, 1.0f, false,
                                           LineCap::Flat, LineJoin::Bevel, true});
                for (const std::vector<IntPoint>& polygon : polygons) {
                    s.canvas.DrawPixelPolygon(polygon, PaintMode::FillStroke);
                }
            }
            differences[static_cast<size_t>(t)] = ComparePixels(expected, CoveragePixels(s));
        });
    }
    // The differences may be read only after the joins, which also keep the shared vectors alive
    // until the threads are done with them.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(differences[static_cast<size_t>(t)].pixels, 0) << t;
    }
}

}  // namespace
}  // namespace Velkor
