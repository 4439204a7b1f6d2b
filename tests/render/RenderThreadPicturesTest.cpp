// The render thread draws the main view with the per-view render (passes that fill each tile with a colour made of
// its column and row) while the UI thread pans the view, asks for redraws and paints it as the main window does:
// every paint that reports the finished chart of the transform it was painted for shows each tile's colour where
// that transform puts the tile, and the stand-ins painted while the chart is drawn never pass for it. Between the
// inputs the thread draws tiles ahead. Threaded (also under ThreadSanitizer): the picture made in the back layer, the
// swap that hands it over, the tiles ahead and the paint meet here.
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/MainChartViewPaint.h"
#include "render/RasterCache.h"
#include "render/RenderThread.h"
#include "render/RenderView.h"
#include "render/ViewRenderState.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::Pixel;
using TestSupport::ReadPixel;

constexpr int32_t kPictureTile = 32;

Pixel ColourOfTile(int32_t column, int32_t row)
{
    return Pixel{(100 + 10 * column) & 0xFF, (100 + 10 * row) & 0xFF, 200, 255};
}

// Each tile in its own colour; the view pass draws nothing.
class TileColourPasses : public RenderPasses {
public:
    void DrawViewPass(const ChartPassView&, Canvas&) override {}
    bool DrawTilePass(const ViewTransform&, Canvas& canvas, int32_t column, int32_t row, uint32_t, int32_t) override
    {
        const Pixel p = ColourOfTile(column, row);
        canvas.Clear(Color(static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b), 255));
        return true;
    }
};

// The per-view render with those passes and a cache of its own, on the render thread.
class TileColourRenderer : public ViewRenderer {
public:
    bool RenderView(ViewRenderState& state) override { return Velkor::RenderView(state, work_, passes_, cache_); }
    // The tiles ahead of the main view, drawn while nothing is due, as the engine's renderer draws them.
    bool WorkAhead() override
    {
        ChartView& view = MainChartView();
        return view.Enabled() && view.RenderState() != nullptr &&
               DrawTileAhead(*view.RenderState(), work_, passes_, cache_);
    }
    void ThreadEnding() override
    {
        work_.scratch.Resize(0, 0);
        work_.kept.Clear();
    }

private:
    RenderWork work_;
    TileColourPasses passes_;
    RasterCache cache_;
};

class RenderThreadPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallChartEngineServices();
        CurrentPortrayalSettings().NoDataColor = ColorRef::FromColor(0xFF305070u);
        ApplySettingChange(SettingChange::RasterTileSize(kPictureTile));
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            savedTransform_ = view.transform;
            view.transform = ViewTransform{};
            view.transform.width = 3 * kPictureTile;
            view.transform.height = 2 * kPictureTile;
            view.transform.KeepInsideWorldLimits();
        }
        SetViewRenderer(&renderer_);
        view.EnableViewRendering(true);
        ASSERT_TRUE(StartRenderThread());
    }
    void TearDown() override
    {
        StopRenderThread();
        SetViewRenderer(nullptr);
        ChartView& view = MainChartView();
        view.EnableViewRendering(false);
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform = savedTransform_;
        }
        view.dirty.store(false);
        view.repaint.store(false);
        ApplySettingChange(SettingChange::RasterTileSize(256));
        CurrentPortrayalSettings().NoDataColor = savedNoData_;
    }

    // Paints the main view as the main window does; true when the paint showed the finished chart, which is then
    // checked at the middle of every tile the painted transform shows.
    bool PaintAndCheck()
    {
        Image picture;
        Canvas canvas;
        EXPECT_TRUE(picture.Create(3 * kPictureTile, 2 * kPictureTile));
        EXPECT_TRUE(canvas.BeginImage(picture));
        canvas.BeginDraw();
        PaintMainChartView(&canvas);
        canvas.EndDraw();
        const MainChartPaintReport& report = LastMainChartPaint();
        if (!report.painted || !report.finished) {
            return false;
        }
        RasterTileList tiles;
        const ViewTransform& t = report.transform;
        ListVisibleRasterTiles(tiles, {t.x, t.y, t.x + t.width, t.y + t.height}, t, kPictureTile);
        int checked = 0;
        for (const uint64_t key : tiles.tiles) {
            const IntRect square = tiles.TileSquare(key, kPictureTile);
            const int x = (square.x1 + square.x2) / 2;
            const int y = (square.y1 + square.y2) / 2;
            if (x < 0 || y < 0 || x >= t.width || y >= t.height) {
                continue;
            }
            ++checked;
            EXPECT_EQ(ReadPixel(picture, x, y), ColourOfTile(RasterTileColumn(key), RasterTileRow(key)))
                << "tile " << RasterTileColumn(key) << "," << RasterTileRow(key);
        }
        EXPECT_GT(checked, 0);
        return true;
    }

    TileColourRenderer renderer_;
    ViewTransform savedTransform_;
    ColorRef savedNoData_ = CurrentPortrayalSettings().NoDataColor;
};

TEST_F(RenderThreadPictures, EveryFinishedPictureThePaintShowsIsTheChartOfItsTransform)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int finished = 0;
    int standIns = 0;
    for (int step = 0; step < 40 && std::chrono::steady_clock::now() < limit; ++step) {
        // Pans of whole and partly new tiles, some back over tiles just drawn, zooms now and then, a redraw that
        // leaves the picture standing.
        switch (step % 5) {
        case 0: PanMainView(-13.0, 7.0); break;
        case 1: PanMainView(40.0, -3.0); break;
        case 2: ZoomMainViewAt(step % 10 == 2 ? 2.0 : 0.5, 48.0, 32.0, true); break;
        case 3: RequestViewRedraw({}, &MainChartView()); break;
        default: PanMainView(-27.0, -30.0); break;
        }
        // Painted over and over, as the window does while it waits, until the finished chart is there.
        while (!PaintAndCheck() && std::chrono::steady_clock::now() < limit) {
            ++standIns;
            std::this_thread::yield();
        }
        ++finished;
        // Now and then time for the tiles ahead before the next input.
        if (step % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ(finished, 40);
    // The stand-ins were painted too (their number depends on the timing; they were checked not to pass for the
    // chart).
    RecordProperty("standIns", standIns);
}

}  // namespace
}  // namespace Velkor
