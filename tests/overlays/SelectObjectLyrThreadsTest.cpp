// The selection frames between the UI thread and the render thread: the render thread draws the selected-object layer
// while the UI thread publishes new selections, shows and hides a tool and deletes marks. The layer reads only the
// published record and the marks, which the store changes with the render thread paused (ThreadSanitizer checks it).
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/ChartEditState.h"
#include "app/SettingsRecord.h"
#include "base/PixelSize.h"
#include "chart/EngineServices.h"
#include "overlays/SelectObjectLyr.h"
#include "overlays/SelectedMarks.h"
#include "overlays/UserMarkListStore.h"
#include "render/Canvas.h"
#include "render/ChartView.h"
#include "tests/support/TempDir.h"

namespace Velkor {
namespace {

// The layer, counting its passes on the render thread and those that found a selection to frame.
class CountingSelectLayer : public PPU::SelectObjectLyr {
public:
    CountingSelectLayer(std::atomic<int>& passes, std::atomic<int>& selected) : passes_(passes), selected_(selected) {}
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override
    {
        const SelectedMarks record = CopySelectedMarks();
        if (!record.toolShown && !record.ids.empty()) {
            ++selected_;
        }
        PPU::SelectObjectLyr::Draw(canvas, view, transform);
        ++passes_;
    }

private:
    std::atomic<int>& passes_;
    std::atomic<int>& selected_;
};

bool RedrawAndPaintFrames(AppCoreShell& core)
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

TEST(SelectObjectLyrThreadsTest, TheRenderThreadFramesMarksWhileTheUiThreadChangesTheSelection)
{
    TestSupport::TempDir temp;
    const std::string path = temp.MakeDir("marks") + "/usermark.lst";
    UserMarkListStore store([path] { return path; });
    ASSERT_TRUE(store.OpenFile(true));
    ASSERT_TRUE(store.OpenFile(true));
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 40; ++i) {
        UserMark mark;
        mark.prim = 1 + i % 4;
        mark.rad = 5000.0;
        mark.points = {{i * 1000, i * 500}, {i * 1000 + 3000, i * 500 - 2000}, {i * 1000 - 1000, i * 500 + 900}};
        const int32_t id = store.AddMark(mark, "实线");
        ASSERT_GT(id, 0);
        ids.push_back(id);
    }
    InstallUserMarkStore(&store);
    PublishSelectedMarkIds({});
    PublishToolShown(false);

    CurrentSettings() = SettingsRecord{};
    StorePixelSizeMm(kDefaultPixelSizeMm);
    AppCore::SetScreenPixels(1920, 1080);
    std::atomic<int> passes{0};
    std::atomic<int> selected{0};
    AppCoreHooks hooks;
    hooks.overlays.addViewLayers = [&](ChartView& view) {
        AddViewOverlay(view.rasterLayers, std::make_shared<CountingSelectLayer>(passes, selected));
    };
    SetAppCoreHooks(hooks);
    AppCoreShell core(temp.Path());
    ASSERT_TRUE(core.Startup());

    int failures = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int32_t step = 0; step < 120 && std::chrono::steady_clock::now() < deadline; ++step) {
        switch (step % 4) {
        case 0: {
            std::vector<int32_t> pick;
            for (size_t i = static_cast<size_t>(step) % 3; i < ids.size(); i += 3) {
                pick.push_back(ids[i]);
            }
            PublishSelectedMarkIds(std::move(pick));
            break;
        }
        case 1: {
            // The UI thread's own state changes too; the layer never reads it.
            ChartEditState& edit = CurrentChartEditState();
            edit.toolShown = !edit.toolShown;
            PublishToolShown(edit.toolShown);
            break;
        }
        case 2:
            if (step % 12 == 2 && store.Marks().size() > 4) {
                failures += store.DeleteMarks({store.Marks()[1]->id}) ? 0 : 1;
            }
            break;
        default: PublishSelectedMarkIds(ids); break;
        }
        ASSERT_TRUE(RedrawAndPaintFrames(core));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The render thread goes on until one of its passes has found a selection to frame.
    PublishToolShown(false);
    PublishSelectedMarkIds(ids);
    while (selected.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(RedrawAndPaintFrames(core));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    core.Shutdown();
    SetAppCoreHooks({});
    InstallUserMarkStore(nullptr);
    PublishSelectedMarkIds({});
    PublishToolShown(false);
    CurrentChartEditState() = ChartEditState{};
    CurrentSettings() = SettingsRecord{};

    EXPECT_EQ(failures, 0);
    EXPECT_GT(passes.load(), 0) << "the render thread never drew the layer";
    EXPECT_GT(selected.load(), 0) << "the render thread never saw a selection";
    EXPECT_EQ(store.Marks().size(), 40u - 10u);
}

}  // namespace
}  // namespace Velkor
