// The notice and correction stores under two threads: the render thread draws both layers (recording painters) while
// the UI thread hides and shows the notices and does what the core does on the space's reports, through the
// overlays' hooks: a change clears a store and loads it again, a removal only clears it. Clean under ThreadSanitizer.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCoreHooks.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/EngineServices.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/CORLyr.h"
#include "overlays/CorrectionStore.h"
#include "overlays/NoticeLayer.h"
#include "overlays/NoticeStore.h"
#include "overlays/OverlayServices.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/support/TempDir.h"
#include "tests/support/portrayal/RecordingLibrary.h"
#include "tests/support/portrayal/RecordingPainters.h"
#include "tests/support/writers/RouteListWriter.h"
#include "ui/CompositeStyles.h"

namespace Velkor {
namespace {

Writers::RouteListRow Row(int32_t prim, std::vector<std::pair<int32_t, int32_t>> points, std::string style)
{
    Writers::RouteListRow row;
    row.prim = prim;
    row.name = std::move(style);
    row.geometry = Writers::PackRouteGeometry(points);
    row.reserved2 = Writers::PackCorrectionText("Text", 10.0f, false, true, 1, 2, 0, 0);
    return row;
}

// The stores, the mark styles, the library, the pixel size and the working folder are process-wide: each test
// starts from empty stores and gives everything back as it was.
class NoticeStoreThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::ClearOverlayListStores(); }
    void TearDown() override
    {
        TestSupport::ClearOverlayListStores();
        FreeCompositeStyles(PointMarkStyles());
        FreeCompositeStyles(LineMarkStyles());
        FreeCompositeStyles(AreaMarkStyles());
        library_.reset();
        StorePixelSizeMm(kDefaultPixelSizeMm);
        SetWorkingFolder({});
    }

    std::optional<TestSupport::ScopedRecordingLibrary> library_;
};

TEST_F(NoticeStoreThreadsTest, RenderDrawsBothLayersWhileTheSpaceReportsChangesAndRemovals)
{
    TestSupport::TempDir dir;
    dir.MakeDir("data");
    std::vector<Writers::RouteListRow> rows;
    for (int32_t k = 0; k < 30; ++k) {
        const int32_t x = 1000 * k;
        rows.push_back(Row(1 + k % 3, {{x, 0}, {x + 500, 800}, {x, 1600}}, "S"));
    }
    ASSERT_TRUE(Writers::WriteRouteList(dir.Join("data/announce.lst"), rows));
    ASSERT_TRUE(Writers::WriteRouteList(dir.Join("data/correct.lst"), rows));
    SetWorkingFolder(dir.Path());
    ChartSetTesting::FakeTasks tasks;
    ChartSetTesting::FakeSpace space(tasks);
    space.List("announce.lst", 1);
    space.List("correct.lst", 1);

    StorePixelSizeMm(0.25f);
    library_.emplace(0.25f);
    const std::shared_ptr<TestSupport::PainterCallLog> log = library_->Log();
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(ParseCompositeStyles(PointMarkStyles(), R"json([{"name":"S","inst":"SY(BOYLAT13)"}])json"));
    ASSERT_TRUE(ParseCompositeStyles(LineMarkStyles(), R"json([{"name":"S","inst":"LS(SOLD,1,CHBLK)"}])json"));
    ASSERT_TRUE(ParseCompositeStyles(AreaMarkStyles(), R"json([{"name":"S","inst":"AC(CHYLW,64)"}])json"));

    AppCoreHooks hooks;
    AddOverlayHooks(hooks);
    ASSERT_TRUE(hooks.overlays.loadNotices());
    ASSERT_TRUE(hooks.overlays.loadCorrections());

    std::atomic<bool> stop{false};
    std::atomic<int> draws{0};
    std::thread render([&] {
        ViewTransform view;
        view.width = 400;
        view.height = 300;
        view.snapToWorldWidth = false;
        view.scale = 1.0;
        view.SetCenter(150.0, 8.0);
        RecordingCanvas canvas(400, 300);
        NoticeLayer notices;
        CORLyr corrections;
        while (!stop.load()) {
            corrections.Draw(canvas.Canvas(), MainChartView(), view);
            notices.Draw(canvas.Canvas(), MainChartView(), view);
            log->Clear();
            canvas.Log().Clear();
            draws.fetch_add(1);
        }
    });

    for (int i = 0; i < 40 || draws.load() < 20; ++i) {
        TheNoticeStore().SetHidden(i % 2 == 1);
        // A change report: clear and load again.
        hooks.overlays.clearNotices();
        EXPECT_TRUE(hooks.overlays.loadNotices());
        hooks.overlays.clearCorrections();
        EXPECT_TRUE(hooks.overlays.loadCorrections());
        TheNoticeStore().SetCurrentIndex(i % 30);
        if (i % 3 == 0) {
            // A removal report: clear only.
            hooks.overlays.clearNotices();
            hooks.overlays.clearCorrections();
            EXPECT_TRUE(hooks.overlays.loadNotices());
            EXPECT_TRUE(hooks.overlays.loadCorrections());
        }
    }
    stop.store(true);
    render.join();

    EXPECT_FALSE(hooks.overlays.loadNotices());  // loaded already
    {
        std::scoped_lock lock(TheNoticeStore().Mutex(), TheCorrectionStore().Mutex());
        EXPECT_EQ(TheNoticeStore().CountLocked(), rows.size());
        EXPECT_EQ(TheCorrectionStore().CountLocked(), rows.size());
    }
}

}  // namespace
}  // namespace Velkor
