// The two layer passes on their threads: the render thread draws the raster list into the chart image while the UI
// thread paints the overlay list at every paint. A raster layer that asks for a redraw from its Draw ends the raster
// pass before the next layer, and the image of that abandoned render never reaches the screen.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "base/PixelSize.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/Image.h"
#include "render/TrackingLayer.h"
#include "render/ViewRenderState.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

const Color kAbandoned(255, 0, 255, 255);
const Color kFinished(0, 200, 0, 255);

// What the layers drew, in order, on any thread.
class DrawLog {
public:
    void Add(int id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ids_.push_back(id);
    }
    std::vector<int> Ids() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> ids_;
};

// Logs its id; the one that asks for a redraw does so on its first draw only, after covering the image with the
// colour of an abandoned render; the one that marks a finished render puts a square in the top left corner.
class CountingLayer : public TrackingLayer {
public:
    enum class Kind { Count, RequestRedrawOnce, MarkFinished };
    CountingLayer(DrawLog& log, int id, Kind kind) : log_(log), id_(id), kind_(kind) {}

    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override
    {
        log_.Add(id_);
        if (kind_ == Kind::RequestRedrawOnce && !requested_) {
            requested_ = true;
            canvas.SetColor(kAbandoned);
            canvas.FillRect(0, 0, static_cast<float>(transform.width), static_cast<float>(transform.height));
            RequestViewRedraw({}, &view);
        } else if (kind_ == Kind::MarkFinished) {
            canvas.SetColor(kFinished);
            canvas.FillRect(0, 0, 10, 10);
        }
    }

private:
    DrawLog& log_;
    const int id_;
    const Kind kind_;
    // The raster list is drawn on the render thread only.
    bool requested_ = false;
};

Color PixelOf(const Canvas& canvas, int x, int y)
{
    Image& image = const_cast<Image&>(*canvas.WindowImage());
    ImagePixelLock lock;
    if (!lock.Lock(image)) {
        return {};
    }
    const uint8_t* p = lock.PixelAt(x, y);
    return Color(p[2], p[1], p[0], p[3]);
}

TEST(OverlayPassThreadsTest, ARedrawAskedForByARasterLayerEndsThePassAndItsImageIsNeverShown)
{
    TestSupport::TempDir temp;
    CurrentSettings() = SettingsRecord{};
    StorePixelSizeMm(kDefaultPixelSizeMm);
    AppCore::SetScreenPixels(1920, 1080);
    DrawLog raster;
    DrawLog overlay;
    AppCoreHooks hooks;
    hooks.overlays.addViewLayers = [&](ChartView& view) {
        using Kind = CountingLayer::Kind;
        AddViewOverlay(view.rasterLayers, std::make_shared<CountingLayer>(raster, 1, Kind::Count));
        AddViewOverlay(view.rasterLayers, std::make_shared<CountingLayer>(raster, 2, Kind::RequestRedrawOnce));
        AddViewOverlay(view.rasterLayers, std::make_shared<CountingLayer>(raster, 3, Kind::MarkFinished));
        AddViewOverlay(view.overlayLayers, std::make_shared<CountingLayer>(overlay, 11, Kind::Count));
        AddViewOverlay(view.overlayLayers, std::make_shared<CountingLayer>(overlay, 12, Kind::Count));
    };
    SetAppCoreHooks(hooks);
    AppCoreShell core(temp.Path());
    ASSERT_TRUE(core.Startup());

    // The UI thread paints while the render thread renders, until a render has drawn the whole raster list and
    // its image is on the screen.
    int paints = 0;
    int abandonedShown = 0;
    bool finishedShown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finishedShown && std::chrono::steady_clock::now() < deadline) {
        Canvas canvas;
        ASSERT_TRUE(canvas.BeginWindow(200, 150));
        canvas.BeginDraw();
        core.PaintChart(&canvas, 200, 150, nullptr);
        canvas.EndDraw();
        ++paints;
        for (const auto& [x, y] : {std::pair{5, 5}, std::pair{100, 75}, std::pair{195, 145}}) {
            if (PixelOf(canvas, x, y) == kAbandoned) {
                ++abandonedShown;
            }
        }
        finishedShown = PixelOf(canvas, 5, 5) == kFinished;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    core.Shutdown();
    SetAppCoreHooks({});
    CurrentSettings() = SettingsRecord{};

    EXPECT_TRUE(finishedShown);
    EXPECT_EQ(abandonedShown, 0);
    // The layer after the one that asked for the redraw was not drawn in that render: the next draw is the first
    // layer of the next render. Every complete pass is in list order.
    const std::vector<int> ids = raster.Ids();
    size_t asked = 0;
    while (asked < ids.size() && ids[asked] != 2) {
        ++asked;
    }
    ASSERT_LT(asked + 1, ids.size());
    EXPECT_EQ(ids[asked + 1], 1);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == 3) {
            ASSERT_GE(i, 2u);
            EXPECT_EQ(ids[i - 1], 2);
            EXPECT_EQ(ids[i - 2], 1);
        }
    }
    // The overlay list is drawn at every paint, in order.
    const std::vector<int> painted = overlay.Ids();
    ASSERT_EQ(painted.size(), 2u * static_cast<size_t>(paints));
    for (size_t i = 0; i < painted.size(); i += 2) {
        EXPECT_EQ(painted[i], 11);
        EXPECT_EQ(painted[i + 1], 12);
    }
}

}  // namespace
}  // namespace Velkor
