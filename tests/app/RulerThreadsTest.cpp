// Ruler points clicked while another thread moves the main chart view and a third copies the ruler: every point lies
// under the pixel in one of the two views, the ruler stops at 129 points, and no copy sees more (run under
// ThreadSanitizer with the threaded tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/RulerStore.h"
#include "base/ViewTransform.h"
#include "render/ChartView.h"

namespace Velkor {
namespace {

ViewTransform ViewCentredOn(double wx, double wy)
{
    ViewTransform t;
    t.snapToWorldWidth = false;
    t.width = 800;
    t.height = 600;
    t.scale = 0.01;
    t.SetCenter(wx, wy);
    return t;
}

TEST(RulerThreads, PointsClickedWhileTheViewMovesLieUnderThePointerInOneOfTheViews)
{
    const double west = 13.4e6;
    const double east = 13.6e6;
    const double y = 3.6e6;
    ViewTransform saved;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        saved = MainChartView().transform;
        MainChartView().transform = ViewCentredOn(west, y);
    }
    RulerStore::Instance().Clear();

    std::atomic<bool> done{false};
    std::thread mover([&] {
        for (int i = 0; !done.load(); ++i) {
            const ViewTransform next = ViewCentredOn(i % 2 == 0 ? east : west, y);
            std::lock_guard<std::mutex> guard(ViewMutex());
            MainChartView().transform = next;
        }
    });
    std::atomic<size_t> largest{0};
    std::thread reader([&] {
        while (!done.load()) {
            const size_t size = RulerStore::Instance().Copy().points.size();
            largest.store(std::max(largest.load(), size));
        }
    });
    int added = 0;
    for (int i = 0; i < 140; ++i) {
        added += AddRulerPoint(400, 300) ? 1 : 0;
    }
    done.store(true);
    mover.join();
    reader.join();

    const RulerCopy ruler = RulerStore::Instance().Copy();
    EXPECT_EQ(added, 129);
    ASSERT_EQ(ruler.points.size(), 129u);
    EXPECT_LE(largest.load(), 129u);
    for (const RulerPoint& point : ruler.points) {
        EXPECT_TRUE(std::fabs(point.x - west) < 1e-6 || std::fabs(point.x - east) < 1e-6) << point.x;
        EXPECT_NEAR(point.y, y, 1e-6);
    }
    RulerStore::Instance().Clear();
    std::lock_guard<std::mutex> guard(ViewMutex());
    MainChartView().transform = saved;
}

}  // namespace
}  // namespace Velkor
