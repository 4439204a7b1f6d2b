// The web-map layer in the per-view render, with stub passes and a fetch service that only records: chart tiles
// drawn over the map leave it visible where they hold nothing, missing tiles are asked for once, and a redraw
// request during the draw leaves the layer untouched and asks for nothing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "render/Canvas.h"
#include "render/ChartEngine.h"
#include "render/ChartView.h"
#include "render/OffscreenLayer.h"
#include "render/RasterCache.h"
#include "render/RenderView.h"
#include "render/ViewRenderState.h"
#include "render/WebMapTiles.h"
#include "tests/render/DrawingSurface.h"

namespace Velkor {
namespace {

using TestSupport::Pixel;
using TestSupport::ReadPixel;

constexpr int32_t kTile = 32;
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

// Each chart tile holds a red left half and nothing on the right.
class HalfTilePasses : public RenderPasses {
public:
    void DrawViewPass(const ChartPassView&, Canvas&) override {}
    bool DrawTilePass(const ViewTransform&, Canvas& canvas, int32_t, int32_t, uint32_t background, int32_t m) override
    {
        canvas.Clear(Color(background));
        canvas.SetColor(Color(255, 0, 0, 255));
        canvas.FillRect(0.0f, 0.0f, static_cast<float>(m) / 2.0f, static_cast<float>(m));
        return true;
    }
};

class RecordingFetches : public WebMapFetchService {
public:
    void Submit(const std::shared_ptr<WebMapSource>&, const WebMapTileKey& tile) override { submitted.push_back(tile); }
    void Cancel(WebMapSource&, const WebMapTileKey& tile) override { cancelled.push_back(tile); }
    bool HasPendingFetch(const WebMapSource&) override { return false; }

    std::vector<WebMapTileKey> submitted;
    std::vector<WebMapTileKey> cancelled;
};

std::string BluePng()
{
    OffscreenLayer layer(256, 256);
    layer.Canvas().BeginDraw();
    layer.Canvas().Clear(Color(0, 0, 255, 255));
    layer.Canvas().EndDraw();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(layer.Image().EncodePng(bytes));
    return std::string(bytes.begin(), bytes.end());
}

// A view of 3 × 2 chart tiles of 32 pixels on the default transform (the world 512 pixels wide: web-map zoom 1).
class WebMapRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallChartEngineServices();
        ApplySettingChange(SettingChange::RasterTileSize(kTile));
        InstallWebMapFetchService(&fetches);
        WebMapTileCache::Instance().below = {source};
        source->host = "127.0.0.1";
        source->pathPattern = "/%z/%x/%y.png";
        {
            std::lock_guard<std::mutex> guard(ViewMutex());
            view.transform.width = 3 * kTile;
            view.transform.height = 2 * kTile;
            view.transform.KeepInsideWorldLimits();
        }
        view.showWebMaps = true;
        view.EnableViewRendering(true);
        ASSERT_NE(view.RenderState(), nullptr);
    }
    void TearDown() override
    {
        RedrawRequestedFlag().store(false);
        RenderThreadedMode().store(0);
        view.EnableViewRendering(false);
        WebMapTileCache::Instance().below.clear();
        InstallWebMapFetchService(nullptr);
        ApplySettingChange(SettingChange::RasterTileSize(256));
    }

    void StoreEveryTile()
    {
        const std::string png = BluePng();
        const int64_t fresh = CurrentClock().CalendarSeconds() + 3600;
        for (uint32_t column = 0; column < 2; ++column) {
            for (uint32_t row = 0; row < 2; ++row) {
                ASSERT_TRUE(StoreWebMapTile(*source, {1, column, row}, WebMapTileRecord{fresh, -1, "", png}, false));
            }
        }
    }

    bool Render() { return RenderView(*view.RenderState(), work, passes, cache); }

    ChartView view;
    RenderWork work;
    HalfTilePasses passes;
    RasterCache cache;
    RecordingFetches fetches;
    std::shared_ptr<WebMapSource> source = std::make_shared<WebMapSource>();
};

TEST_F(WebMapRenderTest, TheMapShowsWhereTheChartTilesHoldNothing)
{
    StoreEveryTile();
    EXPECT_TRUE(Render());
    Image& front = view.RenderState()->front->Image();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(ReadPixel(front, column * kTile + 8, row * kTile + 16), kRed) << column << "," << row;
            EXPECT_EQ(ReadPixel(front, column * kTile + 24, row * kTile + 16), kBlue) << column << "," << row;
        }
    }
    EXPECT_TRUE(fetches.submitted.empty());

    // A render from the cache composes the same picture.
    RequestWebMapRedraw(&view, &view);
    EXPECT_FALSE(view.RenderState()->layersCurrent.load());
    EXPECT_TRUE(Render());
    EXPECT_EQ(ReadPixel(front, 24, 16), kBlue);
    EXPECT_EQ(ReadPixel(front, 8, 16), kRed);
}

TEST_F(WebMapRenderTest, MissingTilesAreAskedForOnceAndNotWhileARedrawIsRequested)
{
    EXPECT_TRUE(Render());
    ASSERT_FALSE(fetches.submitted.empty());
    const std::set<WebMapTileKey> unique(fetches.submitted.begin(), fetches.submitted.end());
    EXPECT_EQ(unique.size(), fetches.submitted.size());
    for (const WebMapTileKey& tile : fetches.submitted) {
        EXPECT_EQ(tile.zoom, 1);
    }
    const size_t asked = fetches.submitted.size();
    // Still waiting: another full render asks for nothing new and cancels nothing.
    RequestWebMapRedraw(&view, &view);
    EXPECT_TRUE(Render());
    EXPECT_EQ(fetches.submitted.size(), asked);
    EXPECT_TRUE(fetches.cancelled.empty());

    // A redraw request during the draw: nothing is drawn and nothing asked for.
    StoreEveryTile();
    auto other = std::make_shared<WebMapSource>();
    other->host = "127.0.0.1";
    other->pathPattern = "/%z/%x/%y.png";
    OffscreenLayer layer(3 * kTile, 2 * kTile);
    layer.Canvas().BeginDraw();
    layer.Canvas().Clear(Color(0, 0, 0, 0));
    RenderThreadedMode().store(1);
    RedrawRequestedFlag().store(true);
    DrawWebMapTiles(source, layer.Canvas(), WebMapRequester{1, &layer}, view.transform, true);
    DrawWebMapTiles(other, layer.Canvas(), WebMapRequester{1, &layer}, view.transform, true);
    RedrawRequestedFlag().store(false);
    RenderThreadedMode().store(0);
    layer.Canvas().EndDraw();
    EXPECT_EQ(ReadPixel(layer.Image(), 24, 16), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(fetches.submitted.size(), asked);
}

}  // namespace
}  // namespace Velkor
