// The symbol rasteriser: symbol units to screen pixels, measured extents, rendered bitmaps, pens, arcs, ellipses
// and symbol calls, including calls that go nowhere or round in a circle.
#include "render/SymbolRasteriser.h"

#include <cmath>

#include <gtest/gtest.h>

#include "chart/Symbols.h"
#include "render/CanvasRecorder.h"
#include "tests/render/DrawingSurface.h"
#include "tests/render/PainterFixture.h"

namespace Velkor {
namespace {

using namespace TestSupport;

TEST(SymbolRasteriser, MapsSymbolUnitsToScreenPixels)
{
    // A symbol unit is 0.01 mm here: 100 units right of the pivot at scale 1 are 1 mm, which at
    // 0.2 mm a pixel makes 5 pixels, so x goes from 100 to 105. Doubling the scale and halving the
    // pixel size both give 10 pixels.
    struct Case {
        const char* name;
        int16_t x, y;
        float scale, pixelSize;
        int degrees;
        float expectX, expectY;
    };
    // Pivot (50, 50), origin (100, 200).
    const Case cases[] = {
        {"right of the pivot", 150, 50, 1.0f, 0.2f, 0, 105, 200},
        {"below the pivot", 50, 150, 1.0f, 0.2f, 0, 100, 205},
        {"twice the scale", 150, 50, 2.0f, 0.2f, 0, 110, 200},
        {"half the pixel size", 150, 50, 1.0f, 0.1f, 0, 110, 200},
        {"quarter turn counter-clockwise: right goes up", 150, 50, 1.0f, 0.2f, 90, 100, 195},
        {"quarter turn counter-clockwise: down goes right", 50, 150, 1.0f, 0.2f, 90, 105, 200},
        {"half turn", 150, 50, 1.0f, 0.2f, 180, 95, 200},
    };
    for (const Case& c : cases) {
        float sine = 0;
        float cosine = 0;
        // Screen y grows downwards, so a counter-clockwise turn takes an offset (x, y) to (x cos +
        // y sin, y cos - x sin). At 90 degrees the sine is 1 and the cosine 0: (5, 0) becomes (0,
        // -5), above the origin, and (0, 5) becomes (5, 0).
        RotationSineCosine(c.degrees, sine, cosine);
        const int16_t point[2] = {c.x, c.y};
        float out[2];
        SymbolToScreen(50, 50, point, 1, out, 100, 200, c.scale, c.pixelSize, sine, cosine);
        EXPECT_NEAR(out[0], c.expectX, 1e-4) << c.name;
        EXPECT_NEAR(out[1], c.expectY, 1e-4) << c.name;
        SymbolPointToScreen(50, 50, c.x, c.y, out, 100, 200, c.scale, c.pixelSize, sine, cosine);
        EXPECT_NEAR(out[0], c.expectX, 1e-4) << c.name;
        EXPECT_NEAR(out[1], c.expectY, 1e-4) << c.name;
    }
    // The starting values are the reverse of the result wanted for 0 degrees, so a call that
    // leaves its outputs alone fails.
    float sine = 1;
    float cosine = 0;
    RotationSineCosine(0, sine, cosine);
    EXPECT_EQ(sine, 0.0f);
    EXPECT_EQ(cosine, 1.0f);
    // 450 degrees is one full turn and 90 more. The comparison is exact: a float cosine computed
    // from an approximate half pi is tiny but not zero, so quarter turns must come out as exactly
    // 0 and 1.
    RotationSineCosine(450, sine, cosine);
    EXPECT_EQ(sine, 1.0f);
    EXPECT_EQ(cosine, 0.0f);
}

TEST(SymbolRasteriser, FiveMillimetreSquareIsMeasuredRenderedAndBlittedAroundItsPivot)
{
    FixturePainter f;
    const uint16_t square = SymbolIndex(*f.library, "SQUARE01");
    // A 1 mm square, 5 pixels at 0.2 mm, centred on its pivot: edges at ±2.5 pixels, so the antialiased edge pixels
    // reach 3 pixels out on every side.
    PixelExtent extent;
    ASSERT_TRUE(f.painter.SymbolExtent(square, 0, extent, true));
    EXPECT_EQ(extent, (PixelExtent{-3, -3, 3, 3}));

    DrawingSurface surface(20, 20);
    f.painter.AttachCanvas(&surface.canvas);
    const CachedBitmap* entry = f.painter.DrawSymbol(square, 10, 10, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bitmap.Width(), 6);
    EXPECT_EQ(entry->bitmap.Height(), 6);
    // The measured extent moved to (10, 10): 10 - 3 = 7 and 10 + 3 = 13. Right and bottom are
    // exclusive, so the last painted column and row are 12.
    EXPECT_EQ(surface.Ink(), (RectI{7, 7, 13, 13}));
    // The square's centre is the point: the pixels either side of it are fully painted and equally so.
    EXPECT_EQ(surface.At(9, 9), kRed);
    EXPECT_EQ(surface.At(10, 10), kRed);
    EXPECT_EQ(surface.At(7, 10), surface.At(12, 10));
    EXPECT_EQ(surface.At(10, 7), surface.At(10, 12));
    EXPECT_NE(surface.At(7, 10), kRed);
}

TEST(SymbolRasteriser, QuarterTurnTransposesTheExtent)
{
    FixturePainter f;
    const uint16_t rect = SymbolIndex(*f.library, "RECT0001");
    PixelExtent upright;
    PixelExtent turned;
    ASSERT_TRUE(f.painter.SymbolExtent(rect, 0, upright, false));
    ASSERT_TRUE(f.painter.SymbolExtent(rect, 90, turned, false));
    EXPECT_EQ(upright, (PixelExtent{-5, -3, 5, 3}));  // 10 × 5 pixels, the long sides on pixel edges
    // The half sizes are 5 and 2.5 pixels, and 2.5 goes outwards to 3; the turn swaps them.
    // Keeping the 5 depends on an exact quarter turn, as a slight error could push a long side
    // into a sixth pixel.
    EXPECT_EQ(turned, (PixelExtent{-3, -5, 3, 5}));
}

TEST(SymbolRasteriser, ThinPensArcsAndEllipsesHaveHalfAPixelAtLeast)
{
    FixturePainter f;
    RecordingCanvas rc(50, 50);
    auto draw = [&](const char* name, int degrees) {
        const Symbol* symbol = f.library->symbols.Find(name);
        // The lambda returns a value, so the fatal ASSERT form, which returns void, would not
        // compile here.
        EXPECT_NE(symbol, nullptr) << name;
        float sine = 0;
        float cosine = 1;
        RotationSineCosine(degrees, sine, cosine);
        std::vector<const Stroke*> strokes = StrokesOf(*symbol);
        rc.Log().Clear();
        DrawSymbolStrokes(f.library.get(), symbol->pivotX, symbol->pivotY, &rc.Canvas(), strokes,
                          f.painter.CurrentColorTable(), 20, 20, 1.0f, 0.2f, sine, cosine, symbol);
        return rc.Log().Lines();
    };
    EXPECT_EQ(draw("THINPEN1", 0), std::vector<std::string>{"Path M 20 20 L 25 20 mode=1 stroke=ff000000 width=0.5"});
    // The recorded radii are the half-pixel floor although the ends lie 5 pixels apart: they are
    // passed on as they are, not widened to the 2.5 that would span the ends.
    EXPECT_EQ(draw("ARCZERO1", 0),
              std::vector<std::string>{"Path M 20 20 A 25 20 0.5 0.5 small cw mode=1 stroke=ff000000 width=1"});
    // The ellipse's box spans 5 to 15 pixels right of the pivot and 0 to 5 below it: its axes stay on the screen's
    // whatever the rotation, only its centre turns with the symbol.
    EXPECT_EQ(draw("ELLIPS01", 0),
              std::vector<std::string>{
                  "Path M 25 22.5 A 35 22.5 5 2.5 small cw A 25 22.5 5 2.5 small cw Z mode=1 stroke=ff000000 width=1"});
    // The centre's offset (10, 2.5) turns to (2.5, -10), which puts it at (22.5, 10). The radii
    // stay 5 across and 2.5 down, so the path starts at x = 17.5.
    EXPECT_EQ(draw("ELLIPS01", 90),
              std::vector<std::string>{
                  "Path M 17.5 10 A 27.5 10 5 2.5 small cw A 17.5 10 5 2.5 small cw Z mode=1 stroke=ff000000 width=1"});
}

TEST(SymbolRasteriser, CalledSymbolsDrawAtTheirPointAndMissingOnesDrawNothing)
{
    FixturePainter f;
    RecordingCanvas rc(50, 50);
    f.painter.AttachCanvas(&rc.Canvas());
    PixelExtent extent;
    // BOX10PX1 called at (5, 5) pixels from the caller's pivot.
    ASSERT_TRUE(f.painter.SymbolExtent(SymbolIndex(*f.library, "CALLBOX1"), 0, extent, false));
    EXPECT_EQ(extent, (PixelExtent{5, 5, 15, 15}));

    const uint16_t missing = SymbolIndex(*f.library, "CALLMISS");
    EXPECT_FALSE(f.painter.SymbolExtent(missing, 0, extent, true));
    // The variable held the called box's extent until now, so this shows that a failed measure
    // resets it and does not leave the old value.
    EXPECT_EQ(extent, PixelExtent{});
    EXPECT_EQ(f.painter.DrawSymbol(missing, 10, 10, 0), nullptr);
    EXPECT_TRUE(rc.Log().Records().empty());
    // Nothing painted is never cached: each request measures again.
    const uint64_t measures = f.painter.Stats().measures;
    EXPECT_FALSE(f.painter.SymbolExtent(missing, 0, extent, true));
    EXPECT_EQ(f.painter.Stats().measures, measures + 1);
}

TEST(SymbolRasteriser, SymbolsCallingThemselvesDrawEachDrawingOnce)
{
    FixturePainter f;
    RecordingCanvas rc(50, 50);
    auto pathCount = [&](const char* name) {
        const Symbol* symbol = f.library->symbols.Find(name);
        std::vector<const Stroke*> strokes = StrokesOf(*symbol);
        rc.Log().Clear();
        DrawSymbolStrokes(f.library.get(), symbol->pivotX, symbol->pivotY, &rc.Canvas(), strokes,
                          f.painter.CurrentColorTable(), 10, 10, 1.0f, 0.2f, 0.0f, 1.0f, symbol);
        return rc.Log().Records().size();
    };
    EXPECT_EQ(pathCount("LOOPSELF"), 1u);
    EXPECT_EQ(pathCount("LOOPA001"), 2u);  // A, then B; B's call back to A draws nothing
    PixelExtent extent;
    // Measuring has to follow the calls as drawing does, so the same circle must end here as well.
    EXPECT_TRUE(f.painter.SymbolExtent(SymbolIndex(*f.library, "LOOPA001"), 0, extent, true));
    EXPECT_EQ(extent, (PixelExtent{0, 0, 15, 5}));
}

TEST(SymbolRasteriser, NothingIsDrawnWithoutACanvasOrColourTable)
{
    FixturePainter f;
    RecordingCanvas rc(50, 50);
    const Symbol* symbol = f.library->symbols.Find("SQUARE01");
    std::vector<const Stroke*> strokes = StrokesOf(*symbol);
    DrawSymbolStrokes(f.library.get(), 50, 50, &rc.Canvas(), strokes, nullptr, 10, 10, 1.0f, 0.2f, 0.0f, 1.0f);
    // Without a canvas there is nothing to record on, so this call passes by returning; the empty
    // log below speaks for the call without a colour table.
    DrawSymbolStrokes(f.library.get(), 50, 50, nullptr, strokes, f.painter.CurrentColorTable(), 10, 10, 1.0f, 0.2f,
                      0.0f, 1.0f);
    EXPECT_TRUE(rc.Log().Records().empty());

    // With this palette selected the painter has no colours to draw with, so a symbol that
    // otherwise measures well must fail, and a direct measure must give the empty extent.
    f.painter.SelectPalette(255);
    PixelExtent extent;
    EXPECT_FALSE(f.painter.SymbolExtent(SymbolIndex(*f.library, "SQUARE01"), 0, extent, false));
    EXPECT_EQ(f.painter.MeasureSymbol(50, 50, 0, 0, strokes, 0, 1), PixelExtent{});
}

}  // namespace
}  // namespace Velkor
