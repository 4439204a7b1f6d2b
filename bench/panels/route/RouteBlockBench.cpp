// One paint of the route navigation block (its background, labels, separators, the six readouts that each ask the
// own-ship status and the route-progress texts, and the cross-track indicator with its bearing to the next
// waypoint) on a 300 x 300 image, for a ship on leg 2 of a four-waypoint local route: alone, and while a second
// thread moves the own ship and runs the traffic monitor's cycle back to back, which contends for the own-ship and
// route-store mutexes as the monitor does (far more often than its five cycles a second).
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/RouteSelection.h"
#include "base/Clock.h"
#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "overlays/RouteStore.h"
#include "panels/route/BkRoute.h"
#include "panels/route/BkXTD.h"
#include "render/Canvas.h"
#include "render/Image.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/OwnShipState.h"
#include "traffic/TrafficMonitor.h"
#include "traffic/TrafficProjection.h"
#include "ui/uiShelf.h"
#include "ui/uiWindowHost.h"

namespace Velkor {
namespace {

constexpr int kRouteBenchSide = 300;
constexpr double kRouteBenchLatitude = 31.2;

// A temporary local route file with the route "bench" active and the links installed; removed at the end.
class RouteBenchRoute {
public:
    RouteBenchRoute()
    {
        if (::mkdtemp(folder_.data()) == nullptr) {
            return;
        }
        path_ = folder_ + "/localRoute.lst";
        std::vector<RoutePoint> points;
        for (const auto& [latitude, longitude] :
             {std::pair{31.2, 121.40}, std::pair{31.2, 121.50}, std::pair{31.2, 121.60}, std::pair{31.3, 121.7}}) {
            double x = 0.0;
            double y = 0.0;
            CurrentTrafficProjection().Forward(longitude, latitude, x, y);
            RoutePoint& point = points.emplace_back();
            MetresToCentimetres(x, y, point.first, point.second);
        }
        RouteStore& store = LocalRoutes();
        ok_ = store.LoadLocalRoutes(path_) && store.CreateRoute("bench") > 0 &&
              store.SaveRoute("bench", points, nullptr) && store.SetActiveRoute("bench");
        InstallRouteStoreLinks();
        SetActiveRouteIsLocal(true);
    }
    ~RouteBenchRoute()
    {
        SetActiveRouteIsLocal(false);
        SetRouteLocationListener(nullptr);
        InstallRouteStores(nullptr, nullptr);
        SetRouteProgressStores(nullptr, nullptr);
        SetMeetingRouteStores(nullptr, nullptr);
        LocalRoutes().Clear();
        std::remove(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    RouteBenchRoute(const RouteBenchRoute&) = delete;
    RouteBenchRoute& operator=(const RouteBenchRoute&) = delete;

    bool Ok() const { return ok_; }

private:
    std::string folder_ = "/tmp/helmward-route-block-bench-XXXXXX";
    std::string path_;
    bool ok_ = false;
};

// The own ship k steps along leg 2, swinging either side of the track, with a fix of this second.
void MoveRouteBenchShip(int k)
{
    const double latitude = kRouteBenchLatitude + 0.0008 * std::sin(k * 0.3);
    const double longitude = 121.52 + 0.00001 * (k % 1000);
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.ownShip.MoveToQuiet(true, CurrentClock().CalendarSeconds() - (k % 2),
                            static_cast<int32_t>(std::lround(longitude * 1e6)),
                            static_cast<int32_t>(std::lround(latitude * 1e6)), CurrentTrafficProjection());
    own.ownShip.sog = 5144;
    own.ownShip.cog = 9000;
    own.alarms.checkDeviation = 1;
    own.alarms.maxCrossTrack = 50.0f;
}

void PaintRouteBlock(benchmark::State& state, bool contended)
{
    RouteBenchRoute route;
    if (!route.Ok()) {
        state.SkipWithError("the route could not be stored");
        return;
    }
    MoveRouteBenchShip(0);
    TrafficMonitor first;
    first.RunCycle();

    uiWindowHost host;
    host.root.displayScale = 0.2f;
    host.Resize(kRouteBenchSide, kRouteBenchSide);
    auto* shelf = new UI::TransShelf;
    shelf->id = 111;
    uiView::FillPack(shelf);
    host.root.AddToRoot(shelf);
    auto* block = new UI::BkRoute;
    shelf->Model().AddBlock(block);
    shelf->ReloadData();
    host.root.Layout();
    Image image;
    Canvas canvas;
    if (!image.Create(kRouteBenchSide, kRouteBenchSide) || !canvas.BeginImage(image)) {
        state.SkipWithError("no canvas");
        return;
    }

    // The first paint loads the fonts.
    canvas.BeginDraw();
    host.root.Draw(&canvas);
    canvas.EndDraw();

    std::atomic<bool> stop{false};
    std::atomic<int64_t> cycles{0};
    std::thread monitorThread;
    if (contended) {
        monitorThread = std::thread([&] {
            TrafficMonitor monitor;
            for (int k = 1; !stop.load(std::memory_order_relaxed); ++k) {
                MoveRouteBenchShip(k);
                monitor.RunCycle();
                cycles.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (auto _ : state) {
        canvas.BeginDraw();
        host.root.Draw(&canvas);
        canvas.EndDraw();
    }
    stop.store(true);
    if (monitorThread.joinable()) {
        monitorThread.join();
    }
    state.counters["monitor_cycles"] = static_cast<double>(cycles.load());
    if (block->CrossTrack()->bearingText == "---") {
        state.SkipWithError("no bearing to the next waypoint");
    }
}

void BM_RouteBlockPaint(benchmark::State& state)
{
    PaintRouteBlock(state, false);
}
BENCHMARK(BM_RouteBlockPaint)->Unit(benchmark::kMicrosecond);

void BM_RouteBlockPaintWhileTheMonitorRuns(benchmark::State& state)
{
    PaintRouteBlock(state, true);
}
BENCHMARK(BM_RouteBlockPaintWhileTheMonitorRuns)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace Velkor
