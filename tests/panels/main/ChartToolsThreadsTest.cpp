// The notice button steps through the notices on the UI thread while another thread reads them under the notice
// mutex as the notice layer does, and the ruler follows the pointer while another thread copies it as the ruler
// layer does.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/RulerStore.h"
#include "app/ShellState.h"
#include "base/MercatorProjection.h"
#include "overlays/NoticeStore.h"
#include "panels/main/ToolOthers.h"
#include "render/ChartView.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"

namespace Velkor {
namespace {

// Both tests run a writer loop on the test's thread against a reader thread that polls the same
// store until an atomic flag stops it. The writer takes 300 steps, waits until the reader has
// finished at least one pass, sets the flag and joins. The outcome is then compared with what the
// steps give without a reader. The stores are shared state, so each test prepares its store first
// and clears it at the end.
constexpr int kChartToolsThreadsPresses = 300;

TEST(ChartToolsThreads, NoticeSteppingAndTheLayersReadingShareTheNoticeMutex)
{
    TestSupport::TempDir temp;
    std::vector<Writers::RouteListRow> rows;
    for (int32_t i = 0; i < 3; ++i) {
        Writers::RouteListRow row;
        row.order = i;
        row.name = "n" + std::to_string(i);
        row.geometry = Writers::PackRouteGeometry({{i * 100000, -i * 50000}});
        row.json = "{}";
        row.prim = 1;
        rows.push_back(row);
    }
    const std::string path = temp.Path() + "/announce.lst";
    std::string error;
    ASSERT_TRUE(Writers::WriteRouteList(path, rows, &error)) << error;
    NoticeStore& store = TheNoticeStore();
    store.Load(path);
    store.SetHidden(false);
    SetMainViewSize(400, 300);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread layer([&] {
        while (!done.load()) {
            // Read before the lock is taken, so a press may change the flag before the loop below
            // uses this value.
            const bool hidden = store.Hidden();
            std::lock_guard<std::mutex> lock(store.Mutex());
            const size_t count = store.CountLocked();
            for (size_t i = 0; i < count && !hidden; ++i) {
                double x = 0.0;
                double y = 0.0;
                std::string name;
                store.NoticeLocked(i, x, y, name);
            }
            reads.fetch_add(1);
        }
    });
    UI::ToolOthers others;
    // Collected here and checked after the join: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the process.
    std::vector<int32_t> seen;
    for (int press = 0; press < kChartToolsThreadsPresses; ++press) {
        store.SetHidden(press % 10 == 9);
        others.ShowNextNotice();
        seen.push_back(store.CurrentIndex());
    }
    // The presses may finish before the new thread first runs; stopping it then could end the test
    // without a single read.
    while (reads.load() == 0) {
        std::this_thread::yield();
    }
    done.store(true);
    layer.join();
    // Every tenth press finds the notices hidden and leaves the index; the others step 0, 1, 2, 0, ...
    int32_t expected = -1;
    for (int press = 0; press < kChartToolsThreadsPresses; ++press) {
        if (press % 10 != 9) {
            // Presses 0 to 8 end on index 2, press 9 leaves it at 2, and press 10 wraps to 0.
            expected = expected + 1 < 3 ? expected + 1 : 0;
        }
        ASSERT_EQ(seen[static_cast<size_t>(press)], expected) << press;
    }
    EXPECT_FALSE(MainFollowState().FollowingOwnShip);
    store.Clear();
    store.SetHidden(false);
}

TEST(ChartToolsThreads, TheRulerFollowsThePointerWhileTheLayerCopiesIt)
{
    SetMainViewSize(400, 300);
    SetMainViewWorldRect(-kHalfWorldWidth, -kHalfWorldWidth, kHalfWorldWidth, kHalfWorldWidth);
    RulerStore::Instance().Clear();
    // The tapped point, and the point under the pointer that each move replaces.
    ASSERT_TRUE(AddRulerPoint(10, 10));
    ASSERT_TRUE(AddRulerPoint(10, 10));
    std::atomic<bool> done{false};
    std::atomic<int> copies{0};
    std::thread layer([&] {
        while (!done.load()) {
            const RulerCopy copy = RulerStore::Instance().Copy();
            // A move removes and adds in two separate calls, so a copy taken between them holds
            // the tapped point alone.
            EXPECT_GE(copy.points.size(), 1u);
            EXPECT_LE(copy.points.size(), 2u);
            copies.fetch_add(1);
        }
    });
    for (int move = 0; move < kChartToolsThreadsPresses; ++move) {
        AppCore::RemoveLastToolPoint();
        AddRulerPoint(20 + move % 300, 40);
    }
    while (copies.load() == 0) {
        std::this_thread::yield();
    }
    done.store(true);
    layer.join();
    const std::vector<RulerPoint> points = RulerStore::Instance().Points();
    ASSERT_EQ(points.size(), 2u);
    double x = 0.0;
    double y = 0.0;
    // The last move is 299, so the pointer ends at x = 20 + 299 = 319, y = 40, inside the 400 by
    // 300 view.
    MainChartView().transform.ScreenToWorld(20 + (kChartToolsThreadsPresses - 1) % 300, 40, x, y);
    EXPECT_DOUBLE_EQ(points[1].x, x);
    EXPECT_DOUBLE_EQ(points[1].y, y);
    RulerStore::Instance().Clear();
}

}  // namespace
}  // namespace Velkor
