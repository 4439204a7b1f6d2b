// The painters on the built-in presentation library: created by the library's load, and a few S-52 symbols measured
// and checked pixel by pixel against the sizes and colours the S-52 library gives them.
#include <gtest/gtest.h>

#include "chart/ChartPainter.h"
#include "chart/ColorTable.h"
#include "chart/PresentationLibrary.h"
#include "chart/PresentationLibraryLoader.h"
#include "render/ChartPainterSetup.h"
#include "render/RasterChartPainter.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using namespace TestSupport;

class BuiltInPainters : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeChartPainters();
        FreePresentationLibraryGlobals();
        StorePainterSettings(PainterSettings{});
    }

    void TearDown() override
    {
        FreeChartPainters();
        FreePresentationLibraryGlobals();
        StorePainterSettings(PainterSettings{});
    }

    static PresentationLibraryHooks Hooks(int* freed)
    {
        PresentationLibraryHooks hooks;
        hooks.freeChartEngineGlobals = [freed]() { ++*freed; };
        AddChartPainterHooks(hooks);
        return hooks;
    }
};

TEST_F(BuiltInPainters, LoadingTheLibraryCreatesBothPaintersOnTheDayPalette)
{
    int freed = 0;
    LoadPresentationLibrary(Hooks(&freed));
    ASSERT_TRUE(PresentationLibraryLoaded());
    ChartPainter* painter = TheChartPainter();
    ASSERT_NE(painter, nullptr);
    ASSERT_NE(TheChartTextPainter(), nullptr);
    EXPECT_EQ(painter->Library(), CurrentPresentationLibrary());
    ASSERT_NE(painter->CurrentColorTable(), nullptr);
    EXPECT_EQ(painter->CurrentColorTable()->key, 0);
    EXPECT_EQ(freed, 0);
    FreeChartPainters();
    EXPECT_EQ(TheChartPainter(), nullptr);
    EXPECT_EQ(TheChartTextPainter(), nullptr);
}

TEST_F(BuiltInPainters, APaletteWithoutATableUndoesTheLoad)
{
    StorePainterSettings(PainterSettings{1.0f, 255});
    int freed = 0;
    LoadPresentationLibrary(Hooks(&freed));
    EXPECT_FALSE(PresentationLibraryLoaded());
    EXPECT_EQ(CurrentPresentationLibrary(), nullptr);
    EXPECT_EQ(TheChartPainter(), nullptr);
    EXPECT_EQ(TheChartTextPainter(), nullptr);
    EXPECT_EQ(freed, 1);
}

TEST_F(BuiltInPainters, SymbolsHaveTheirS52SizesAndColours)
{
    LoadPresentationLibrary();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    ASSERT_NE(library, nullptr);
    RasterChartPainter painter;
    ASSERT_TRUE(painter.SyncPresentationLibrary(library, 0.2f, 1.0f, 0));
    const ColorTable& day = *library->colorTokens.Palette(0);
    auto colour = [&](const char* token) {
        Color c(day.ColorAt(library->colorTokens.IndexOf(token)));
        return Pixel{c.r, c.g, c.b, 255};
    };
    struct Case {
        const char* name;
        double widthMm, heightMm;  // the drawing's box in the S-52 library
        int probeX, probeY;        // a pixel inside a filled part, relative to the pivot
        const char* token;
    };
    const Case cases[] = {
        {"CHKSYM01", 5.01, 5.00, 0, 0, "CHBLK"},  // the library's own check: "should measure 5mm by 5mm"
        {"BOYLAT13", 4.33, 4.39, 2, 3, "CHGRN"},  // conical buoy, green
        {"BOYLAT14", 4.33, 4.39, 2, 3, "CHRED"},  // conical buoy, red
        {"DANGER01", 8.00, 6.32, 0, 0, "DEPVS"},  // underwater hazard on very shallow water
    };
    for (const Case& c : cases) {
        const int32_t index = library->symbols.IndexOf(c.name);
        ASSERT_GE(index, 0) << c.name;
        PixelExtent extent;
        ASSERT_TRUE(painter.SymbolExtent(static_cast<uint16_t>(index), 0, extent, true)) << c.name;
        // 0.2 mm pixels: the box in pixels, plus at most the pen's width and an antialiased pixel on each side.
        const double width = c.widthMm / 0.2;
        const double height = c.heightMm / 0.2;
        EXPECT_GE(extent.x2 - extent.x1, width - 1) << c.name;
        EXPECT_LE(extent.x2 - extent.x1, width + 4) << c.name;
        EXPECT_GE(extent.y2 - extent.y1, height - 1) << c.name;
        EXPECT_LE(extent.y2 - extent.y1, height + 4) << c.name;

        DrawingSurface surface(80, 80);
        painter.AttachCanvas(&surface.canvas);
        ASSERT_NE(painter.DrawSymbol(static_cast<uint16_t>(index), 40, 40, 0), nullptr);
        EXPECT_EQ(surface.Ink(), (RectI{40 + extent.x1, 40 + extent.y1, 40 + extent.x2, 40 + extent.y2})) << c.name;
        EXPECT_EQ(surface.At(40 + c.probeX, 40 + c.probeY), colour(c.token)) << c.name;
        painter.DetachCanvas();
    }
}

TEST_F(BuiltInPainters, PatternCellsHaveTheirS52Size)
{
    LoadPresentationLibrary();
    const PresentationLibrary* library = CurrentPresentationLibrary();
    ASSERT_NE(library, nullptr);
    struct Case {
        const char* name;
        double cellWidthMm, cellHeightMm;  // box plus spacing in the S-52 library
        int repeat;                        // 2 for staggered patterns, whose tile holds 2 × 2 cells
    };
    const Case cases[] = {
        // Vertical lines every 9 mm. Their 4 mm strokes with round caps 0.4 mm wide paint 4.4 mm, more than the
        // 4 mm box: the cells stack at the painted height, so the lines still run on unbroken.
        {"OVERSC01", 9.00, 4.40, 1},
        {"NODATA03", 7.02, 4.96, 2},  // a 2 mm dash in a 6.02 × 3.96 mm box, 1 mm apart
    };
    for (float pixelSize : {0.2f, 0.25f, 0.3f}) {
        RasterChartPainter painter;
        ASSERT_TRUE(painter.SyncPresentationLibrary(library, pixelSize, 1.0f, 0));
        DrawingSurface surface(8, 8);
        painter.AttachCanvas(&surface.canvas);
        for (const Case& c : cases) {
            const int32_t index = library->patterns.IndexOf(c.name);
            ASSERT_GE(index, 0) << c.name;
            ASSERT_TRUE(painter.PreparePatternBrush(static_cast<uint16_t>(index), IntRect{0, 0, 1000, 1000}));
            const PatternBrushMemo* memo = painter.BrushMemo();
            ASSERT_NE(memo, nullptr);
            // The painter measures the painted drawing to the last antialiased pixel: within 2 pixels of the
            // S-52 cell, and never smaller.
            const double width = memo->tileWidth / c.repeat * static_cast<double>(pixelSize);
            const double height = memo->tileHeight / c.repeat * static_cast<double>(pixelSize);
            const double tolerance = 1e-6;
            EXPECT_GE(width, c.cellWidthMm - pixelSize - tolerance) << c.name << " at " << pixelSize;
            EXPECT_LE(width, c.cellWidthMm + 2 * pixelSize + tolerance) << c.name << " at " << pixelSize;
            EXPECT_GE(height, c.cellHeightMm - pixelSize - tolerance) << c.name << " at " << pixelSize;
            EXPECT_LE(height, c.cellHeightMm + 2 * pixelSize + tolerance) << c.name << " at " << pixelSize;
        }
        painter.DetachCanvas();
    }
}

}  // namespace
}  // namespace Velkor
