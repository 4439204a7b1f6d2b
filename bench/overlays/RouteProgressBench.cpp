// What one progress update of the active route costs the traffic monitor: RouteStore::UpdateProgress on a route of
// 200 waypoints (a zigzag of 1 km legs), the own ship on leg 120, 40 m off the track: the copy under the mutex, the
// leg choice, the rhumb lines and the per-waypoint times, and the store of the results.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "overlays/RouteProgress.h"
#include "overlays/RouteStore.h"

namespace Velkor {
namespace {

std::vector<RouteWaypoint> Zigzag(size_t count)
{
    std::vector<RouteWaypoint> waypoints(count);
    double latitude = 30.0;
    double longitude = 122.0;
    for (size_t k = 0; k < count; ++k) {
        waypoints[k].latitude = latitude;
        waypoints[k].longitude = longitude;
        waypoints[k].name = "W" + std::to_string(k);
        DefaultEllipsoid().RhumbDirect(latitude, longitude, k % 2 == 0 ? 30.0 : 60.0, 1000.0, latitude, longitude);
    }
    ComputeRouteLegs(waypoints, CurrentRouteGeometry());
    return waypoints;
}

struct OwnShip {
    double latitude = 0.0;
    double longitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    double course = 0.0;
};

// 40 m right of the leg from waypoint 119 to 120, 500 m along it, steering its course.
OwnShip OwnShipOnLeg120(const std::vector<RouteWaypoint>& route)
{
    const RouteWaypoint& from = route[119];
    OwnShip own;
    own.course = from.course;
    DefaultEllipsoid().RhumbDirect(from.latitude, from.longitude, from.course + 90.0, 40.0, own.latitude,
                                   own.longitude);
    DefaultEllipsoid().RhumbDirect(own.latitude, own.longitude, from.course, 500.0, own.latitude, own.longitude);
    DefaultProjection().Forward(own.longitude, own.latitude, own.x, own.y);
    return own;
}

void BM_RouteComputeProgress200(benchmark::State& state)
{
    const std::vector<RouteWaypoint> route = Zigzag(200);
    const OwnShip own = OwnShipOnLeg120(route);
    const RouteGeometry geometry = CurrentRouteGeometry();
    for (auto _ : state) {
        RouteProgress progress =
            ComputeRouteProgress(route, own.longitude, own.latitude, own.x, own.y, 5144.0, own.course, geometry);
        benchmark::DoNotOptimize(progress);
        if (progress.leg != 120) {
            state.SkipWithError("the ship is not on leg 120");
            break;
        }
    }
}
BENCHMARK(BM_RouteComputeProgress200);

void BM_RouteStoreUpdateProgress200(benchmark::State& state)
{
    std::string folder = "/tmp/helmward-route-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/localRoute.lst";
    const std::vector<RouteWaypoint> route = Zigzag(200);
    std::vector<RoutePoint> points;
    for (const RouteWaypoint& waypoint : route) {
        RoutePoint& point = points.emplace_back();
        MetresToCentimetres(waypoint.x, waypoint.y, point.first, point.second);
    }
    RouteStore store;
    if (!store.LoadLocalRoutes(path) || store.CreateRoute("bench") <= 0 || !store.SaveRoute("bench", points, nullptr) ||
        !store.SetActiveRoute("bench")) {
        state.SkipWithError("the route could not be stored");
    } else {
        const OwnShip own = OwnShipOnLeg120(route);
        for (auto _ : state) {
            store.UpdateProgress(own.longitude, own.latitude, own.x, own.y, 5144.0, own.course);
        }
        std::lock_guard lock(store.Mutex());
        if (store.Progress().leg != 120) {
            state.SkipWithError("the ship is not on leg 120");
        }
    }
    store.Clear();
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
}
BENCHMARK(BM_RouteStoreUpdateProgress200);

}  // namespace
}  // namespace Velkor
