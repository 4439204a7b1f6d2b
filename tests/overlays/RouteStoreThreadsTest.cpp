// The route store under its three threads at once: a monitor thread updating the progress of the active route and
// the own ship's speed (given, then lapsing by the clock), a render thread drawing the active route through the
// route layer (recording painters), which judges the labels' times by that speed, and the UI thread saving,
// reversing, deleting, re-creating and reloading routes. Every lock hand-over must be clean under ThreadSanitizer,
// and afterwards the store must agree with its file.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/PixelSize.h"
#include "base/ViewTransform.h"
#include "chart/ChartPainter.h"
#include "chart/PresentationLibraryLoader.h"
#include "overlays/RouteLayer.h"
#include "overlays/RouteStore.h"
#include "render/CanvasRecorder.h"
#include "render/ChartView.h"
#include "tests/overlays/support/OverlayListStores.h"
#include "tests/support/TempDir.h"
#include "tests/support/portrayal/RecordingLibrary.h"
#include "tests/support/portrayal/RecordingPainters.h"
#include "tests/support/writers/RouteListWriter.h"
#include "traffic/OwnShipState.h"
#include "traffic/ShipUnits.h"

namespace Velkor {
namespace {

RoutePoint PointAt(double latitude, double longitude)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(longitude, latitude, x, y);
    RoutePoint point;
    MetresToCentimetres(x, y, point.first, point.second);
    return point;
}

std::vector<RoutePoint> Points(int count, int turn)
{
    std::vector<RoutePoint> points;
    for (int k = 0; k < count; ++k) {
        points.push_back(PointAt(30.0 + 0.01 * k, 122.0 + 0.01 * ((k + turn) % 3)));
    }
    return points;
}

// The route stores, the library and the pixel size are process-wide: each test starts from empty stores and gives
// everything back as it was.
class RouteStoreThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::ClearOverlayListStores(); }
    void TearDown() override
    {
        RouteEditorOpen().store(false);
        TestSupport::ClearOverlayListStores();
        library_.reset();
        StorePixelSizeMm(kDefaultPixelSizeMm);
    }

    std::optional<TestSupport::ScopedRecordingLibrary> library_;
};

TEST_F(RouteStoreThreadsTest, MonitorRenderAndUserShareTheStore)
{
    TestSupport::TempDir dir;
    const std::string path = dir.Join("route.lst");
    ASSERT_TRUE(Writers::WriteRouteList(path, {{1, "A", Writers::PackRouteGeometry(Points(3, 0)), std::nullopt},
                                               {2, "B", Writers::PackRouteGeometry(Points(2, 1)), std::nullopt}}));
    StorePixelSizeMm(0.25f);
    library_.emplace(0.25f);
    const std::shared_ptr<TestSupport::PainterCallLog> log = library_->Log();
    ASSERT_NE(log, nullptr);

    RouteStore& store = SharedRoutes();
    ASSERT_TRUE(store.LoadLocalRoutes(path));
    ASSERT_TRUE(store.SetActiveRoute("A"));

    std::atomic<bool> stop{false};
    std::atomic<int> updates{0};
    std::atomic<int> draws{0};
    std::thread monitor([&] {
        double x = 0.0;
        double y = 0.0;
        DefaultProjection().Forward(122.005, 30.005, x, y);
        for (int k = 0; !stop.load(); ++k) {
            store.UpdateProgress(122.005, 30.005, x, y, 5144.0, 10.0);
            {
                // Every other update her GPS's speed, held until now: the layer's next read lapses it.
                OwnShipState& own = OwnShipState::Instance();
                std::lock_guard lock(own.Mutex());
                own.ownShip.cog = 1000;
                own.ownShip.sog = k % 2 == 0 ? 5144 : kSogNotAvailable;
                own.motionHold.speedUntil = CurrentClock().TickMilliseconds();
            }
            updates.fetch_add(1);
        }
    });
    std::thread render([&] {
        ViewTransform view;
        view.width = 400;
        view.height = 300;
        view.scale = 0.1;
        RecordingCanvas canvas(400, 300);
        RouteLayer layer;
        view.SetCenter(PointAt(30.01, 122.01).first / 100.0, PointAt(30.01, 122.01).second / 100.0);
        RouteEditorOpen().store(true);
        while (!stop.load()) {
            layer.Draw(canvas.Canvas(), MainChartView(), view);
            log->Clear();
            canvas.Log().Clear();
            draws.fetch_add(1);
        }
        RouteEditorOpen().store(false);
    });

    for (int i = 0; i < 40 || updates.load() < 20 || draws.load() < 20; ++i) {
        EXPECT_TRUE(store.SaveRoute("A", Points(2 + i % 4, i), nullptr));
        store.ReverseActiveRoute();
        if (i % 5 == 0) {
            EXPECT_TRUE(store.DeleteRoutes({"B"}));
            EXPECT_GT(store.CreateRoute("B"), 0);
            EXPECT_TRUE(store.SaveRoute("B", Points(3, i), nullptr));
        }
        if (i % 7 == 0) {
            store.LoadFile(path);
            EXPECT_TRUE(store.SetActiveRoute("A"));
        }
        if (i % 11 == 0) {
            EXPECT_TRUE(store.DeleteRoutes({"A"}));
            EXPECT_EQ(store.ActiveRouteName(), "");
            EXPECT_GT(store.CreateRoute("A"), 0);
            EXPECT_TRUE(store.SetActiveRoute("A"));
        }
    }
    stop.store(true);
    monitor.join();
    render.join();
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.Reset();
    }

    // What memory holds is what the file holds (the reversal is in memory only, so compare counts and names).
    std::vector<size_t> counts;
    for (const std::string& name : store.RouteNames()) {
        counts.push_back(store.FindRoute(name)->waypoints.size());
    }
    RouteStore reread;
    ASSERT_TRUE(reread.LoadLocalRoutes(path));
    std::vector<size_t> stored;
    for (const std::string& name : reread.RouteNames()) {
        stored.push_back(reread.FindRoute(name)->waypoints.size());
    }
    EXPECT_EQ(reread.RouteNames(), store.RouteNames());
    EXPECT_EQ(stored, counts);
    {
        std::lock_guard lock(store.Mutex());
        EXPECT_TRUE(store.HasActiveRoute());
    }
    reread.Clear();
}

}  // namespace
}  // namespace Velkor
