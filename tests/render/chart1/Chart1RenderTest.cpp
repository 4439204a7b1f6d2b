// The compiled ECDIS Chart 1 cells rendered through the chart engine, render thread included, and painted by the main
// chart view's paint, 0.25 mm per pixel: pixels whose colour is known are checked in the day, dusk and night
// palettes, so that a fault in any layer (cell reading, portrayal, painters, passes, tiles, cache, composition,
// paint) shows here. The views are those of `chart1_renders` (tools/chart-render), whose pictures show where the
// points lie: the depths cell AA5C1HIO and the general cell AA4C1XMS, each centred at its compilation scale.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/MercatorProjection.h"
#include "base/PixelSize.h"
#include "chart/ChartPainter.h"
#include "chart/ChartSet.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/MainChartViewPaint.h"
#include "render/RenderThread.h"
#include "render/ViewRenderState.h"
#include "tests/support/TempDir.h"
#include "tools/support/RenderSupport.h"

namespace Velkor {
namespace {

class Chart1RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPixelSize_ = PixelSizeMm();
        StorePixelSizeMm(0.25f);
        const std::string working = temp_.MakeDir("Velkor.Pilot");
        ASSERT_EQ(::symlink(HELMWARD_CHART1_DIR, (working + "/data").c_str()), 0);
        ASSERT_TRUE(StartChartEngine("Velkor.Pilot", temp_.Path(), L""));
        bool loaded = false;
        ApplySettingChange([&] { loaded = ChartSet::Instance().LoadCatalogFile(); });
        ASSERT_TRUE(loaded) << "the engine's chart set is made once per process over its first working folder";
        // No render thread yet: the record may be written directly. Many Chart 1 features carry dates long past.
        CurrentPortrayalSettings().ShowAllDates = true;
    }
    void TearDown() override
    {
        StopRenderThread();
        MainChartView().EnableViewRendering(false);
        StopChartEngine();
        InitPortrayalSettings(CurrentPortrayalSettings());
        StorePixelSizeMm(savedPixelSize_);
    }

    // The main view centred on the cell at its compilation scale, of the size the render tool gives it.
    void Show(const char* cell, int width, int height)
    {
        const CatalogCell* entry = ChartSet::Instance().FindCell(cell);
        ASSERT_NE(entry, nullptr) << cell;
        width_ = width;
        height_ = height;
        SetMainViewSize(width, height);
        SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
        CenterViewOn(MainChartView(), (entry->Extent.x1 + entry->Extent.x2) / 2.0,
                     (entry->Extent.y1 + entry->Extent.y2) / 2.0);
        SetMainViewDisplayScale(entry->CompilationScale);
    }

    // The main view painted into an image as the window would show it.
    bool Paint()
    {
        if (!ToolSupport::WaitForMainViewRender(std::chrono::seconds(120))) {
            return false;
        }
        Canvas canvas;
        if (!picture_.Create(width_, height_) || !canvas.BeginImage(picture_)) {
            return false;
        }
        canvas.BeginDraw();
        PaintMainChartView(&canvas);
        canvas.EndDraw();
        canvas.Reset();
        return true;
    }

    // True when a pixel of the box (x ± r, y ± r) has the token's colour in the palette in use or, with an
    // underlay token, the token's colour at half opacity over the underlay's (within 2 per channel).
    ::testing::AssertionResult HasToken(const char* token, int x, int y, int r = 3, const char* underlay = nullptr)
    {
        const ChartPainter* painter = TheChartPainter();
        if (painter == nullptr) {
            return ::testing::AssertionFailure() << "no chart painter";
        }
        Color colour(painter->TokenColour(token));
        if (underlay != nullptr) {
            const Color below(painter->TokenColour(underlay));
            const auto half = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) / 2); };
            colour = Color(half(colour.r, below.r), half(colour.g, below.g), half(colour.b, below.b), 255);
        }
        const int tolerance = underlay != nullptr ? 2 : 0;
        const auto near = [&](uint8_t a, uint8_t b) { return a - tolerance <= b && b <= a + tolerance; };
        ImagePixelLock lock;
        if (!lock.Lock(picture_)) {
            return ::testing::AssertionFailure() << "no picture";
        }
        Color seen;
        for (int py = y - r; py <= y + r; ++py) {
            for (int px = x - r; px <= x + r; ++px) {
                if (px < 0 || py < 0 || px >= picture_.Width() || py >= picture_.Height()) {
                    continue;
                }
                const uint8_t* p = lock.PixelAt(px, py);
                if (near(colour.r, p[2]) && near(colour.g, p[1]) && near(colour.b, p[0]) && p[3] == 255) {
                    return ::testing::AssertionSuccess();
                }
                if (px == x && py == y) {
                    seen = Color(p[2], p[1], p[0], p[3]);
                }
            }
        }
        return ::testing::AssertionFailure()
               << token << " (" << int{colour.r} << "," << int{colour.g} << "," << int{colour.b} << ") not near " << x
               << "," << y << ", which is (" << int{seen.r} << "," << int{seen.g} << "," << int{seen.b} << ","
               << int{seen.a} << ")";
    }

    TestSupport::TempDir temp_;
    Image picture_;
    int width_ = 0;
    int height_ = 0;
    float savedPixelSize_ = 0.2f;
};

TEST_F(Chart1RenderTest, DepthShadesAndLightFlaresHaveTheirColoursInEachPalette)
{
    Show("AA5C1HIO", 938, 935);
    MainChartView().EnableViewRendering(true);
    ASSERT_TRUE(StartRenderThread());
    for (const uint8_t palette : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(palette);
        ApplySettingChange(SettingChange::Palette(palette));
        Show("AA5C1HIO", 938, 935);
        ASSERT_TRUE(Paint());
        // The four-shade depth areas of the right-hand panel, from the drying line down past the deep contour.
        EXPECT_TRUE(HasToken("DEPIT", 440, 575));
        EXPECT_TRUE(HasToken("DEPVS", 440, 640));
        EXPECT_TRUE(HasToken("DEPMS", 440, 705));
        EXPECT_TRUE(HasToken("DEPMD", 440, 775));
        EXPECT_TRUE(HasToken("DEPDW", 440, 845));
        // The sounding-free deep water between the panels.
        EXPECT_TRUE(HasToken("DEPDW", 300, 280));

        // The general cell: the half transparent flares of the red and the yellow light in the aids panel, over
        // deep water.
        Show("AA4C1XMS", 988, 982);
        ASSERT_TRUE(Paint());
        EXPECT_TRUE(HasToken("LITRD", 72, 547, 6, "DEPDW"));
        EXPECT_TRUE(HasToken("LITYW", 131, 550, 6, "DEPDW"));
        EXPECT_TRUE(HasToken("DEPDW", 300, 150));
    }
}

}  // namespace
}  // namespace Velkor
