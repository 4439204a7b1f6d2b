// The user marks between the UI thread and the render thread: the render thread draws the marks of a file-backed
// store through the user mark layer while the UI thread adds, reshapes, deletes and reloads them. Every change is
// made with the render thread paused, so the layer never reads a list or a mark being changed (ThreadSanitizer
// checks it).
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/SettingsRecord.h"
#include "base/PixelSize.h"
#include "chart/EngineServices.h"
#include "overlays/UserMarkLayer.h"
#include "overlays/UserMarkListStore.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "render/RasterChartPainter.h"
#include "tests/support/TempDir.h"
#include "ui/CompositeStyles.h"

namespace Velkor {
namespace {

// A raster painter that counts the lines it is asked to draw (on the render thread).
class CountingPainter : public RasterChartPainter {
public:
    explicit CountingPainter(std::atomic<int>& lines) : lines_(lines) {}
    void DrawStyledPolyline(const IntPoint* points, int32_t count, uint8_t kind, float width, uint32_t colour) override
    {
        ++lines_;
        RasterChartPainter::DrawStyledPolyline(points, count, kind, width, colour);
    }

private:
    std::atomic<int>& lines_;
};

std::vector<IntPoint> Zigzag(int32_t step, int32_t count)
{
    std::vector<IntPoint> points;
    for (int32_t i = 0; i < count; ++i) {
        points.push_back({i * 5000 + step, (i % 2) * 4000 - step});
    }
    return points;
}

// Asks for a render and paints the main view once, as the UI thread does.
bool RedrawAndPaint(AppCoreShell& core)
{
    AppCore::RequestRedraw();
    Canvas canvas;
    if (!canvas.BeginWindow(320, 240)) {
        return false;
    }
    canvas.BeginDraw();
    core.PaintChart(&canvas, 320, 240, nullptr);
    canvas.EndDraw();
    return true;
}

TEST(UserMarkThreadsTest, TheRenderThreadDrawsMarksWhileTheUiThreadChangesThem)
{
    TestSupport::TempDir temp;
    const std::string path = temp.MakeDir("marks") + "/usermark.lst";
    UserMarkListStore store([path] { return path; });
    ASSERT_TRUE(store.OpenFile(true));
    ASSERT_TRUE(store.OpenFile(true));

    CurrentSettings() = SettingsRecord{};
    StorePixelSizeMm(kDefaultPixelSizeMm);
    AppCore::SetScreenPixels(1920, 1080);
    std::atomic<int> lines{0};
    AppCoreHooks hooks;
    hooks.overlays.addViewLayers = [&](ChartView& view) {
        AddViewOverlay(view.rasterLayers, std::make_shared<UserMarkLayer>(&store, [&lines] {
                           return std::unique_ptr<ChartPainter>(std::make_unique<CountingPainter>(lines));
                       }));
    };
    SetAppCoreHooks(hooks);
    AppCoreShell core(temp.Path());
    ASSERT_TRUE(core.Startup());

    {
        // The line styles, as the settings' load would give them, with the render thread paused.
        RenderPauseGuard pause;
        ASSERT_TRUE(ParseCompositeStyles(LineMarkStyles(), PresetCompositeStyles(CompositeStyleKind::Line)));
    }

    int failures = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int32_t step = 0; step < 120 && std::chrono::steady_clock::now() < deadline; ++step) {
        switch (step % 6) {
        case 0:
        case 1:
        case 2: {
            UserMark mark;
            mark.prim = step % 3 == 2 ? 4 : 2;
            mark.rad = 3000.0 + step;
            mark.points = Zigzag(step, 2 + step % 7);
            failures += store.AddMark(mark, "实线") > 0 ? 0 : 1;
            break;
        }
        case 3: failures += store.SaveMarkGeometry(store.Marks().front()->id, Zigzag(step, 9), 2500.0) ? 0 : 1; break;
        case 4: failures += store.DeleteMarks({store.Marks().front()->id}) ? 0 : 1; break;
        default: failures += store.Reload() ? 0 : 1; break;
        }
        ASSERT_TRUE(RedrawAndPaint(core));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The render thread goes on drawing the last marks until one of its passes has drawn lines.
    while (lines.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(RedrawAndPaint(core));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    core.Shutdown();
    FreeCompositeStyles(LineMarkStyles());
    SetAppCoreHooks({});
    CurrentSettings() = SettingsRecord{};

    EXPECT_EQ(failures, 0);
    EXPECT_GT(lines.load(), 0) << "the render thread never drew a mark";
    EXPECT_TRUE(store.Loaded());
    EXPECT_EQ(store.Marks().size(), 120u / 6 * 2);
}

}  // namespace
}  // namespace Velkor
