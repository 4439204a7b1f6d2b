// The route layer's scenes, each by day and by night, at 1:20,000 over the Chart 1 cell:
//   - "route-shared-*": an active shared route of five named waypoints; the own ship on its third leg, so waypoint 3
//     is the one steered to ("WAYPNT11") and every label carries its arrival time;
//   - "route-editor-*": the same route while the waypoint table editor is open: the leg labels at the legs' middles
//     on their grey boxes;
//   - "route-local-*": an active local route, which gets no progress: no waypoint steered to, no arrival times.
// The route files are written by the test writer into a temporary folder and loaded by the stores.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/FileSystem.h"
#include "base/MercatorProjection.h"
#include "base/Text.h"
#include "base/ViewTransform.h"
#include "chart/EngineServices.h"
#include "chart/PortrayalSettings.h"
#include "overlays/RouteLayer.h"
#include "overlays/RouteStore.h"
#include "render/ChartView.h"
#include "tests/overlays/scenes/OverlayScenes.h"
#include "tests/support/writers/RouteListWriter.h"
#include "traffic/OwnShipState.h"

namespace Velkor {

namespace {

constexpr double kSceneScale = 20000.0;
constexpr uint8_t kDayPalette = 0;

std::string& SceneFolder()
{
    static std::string folder;
    return folder;
}

// The route's waypoints at fractions of the view (x right, y down), as chart centimetres.
std::vector<std::pair<int32_t, int32_t>> RoutePoints(const ViewTransform& transform)
{
    const double fractions[][2] = {{0.12, 0.78}, {0.30, 0.55}, {0.52, 0.62}, {0.70, 0.35}, {0.86, 0.18}};
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const auto& f : fractions) {
        double x = 0.0;
        double y = 0.0;
        transform.ScreenToWorld(transform.x + transform.width * f[0], transform.y + transform.height * f[1], x, y);
        auto& point = points.emplace_back();
        MetresToCentimetres(x, y, point.first, point.second);
    }
    return points;
}

// Writes the route file and loads the store from it with the route active; false when any step fails.
bool LoadRoute(ChartView& view, RouteStore& store, const char* fileName, const char* routeName, bool progress)
{
    SetMainViewDisplayScale(kSceneScale);
    ViewTransform transform;
    {
        std::lock_guard<std::mutex> guard(ViewMutex());
        transform = view.transform;
    }
    std::string folder = "/tmp/helmward-route-scene-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return false;
    }
    SceneFolder() = folder;
    const std::string path = folder + "/" + fileName;
    const auto points = RoutePoints(transform);
    const std::string document = Writers::RouteDocumentOfNames({"锚地", "North Gate", "转向点", "Ω Bend", "泊位"});
    if (!Writers::WriteRouteList(path, {{1, routeName, Writers::PackRouteGeometry(points), document}})) {
        return false;
    }
    store.LoadFile(path);
    if (!store.SetActiveRoute(routeName)) {
        return false;
    }
    if (progress) {
        // The own ship a little right of the third leg, heading along it at 10 knots.
        const Route* route = store.FindRoute(routeName);
        const RouteWaypoint& from = route->waypoints[2];
        const RouteWaypoint& to = route->waypoints[3];
        const double x = from.x + (to.x - from.x) * 0.4 + 60.0;
        const double y = from.y + (to.y - from.y) * 0.4 - 60.0;
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(x, y, longitude, latitude);
        store.UpdateProgress(longitude, latitude, x, y, 5144.0, from.course);
        // Her motion (10 knots along the leg) in the own ship: the labels show their times while it stands.
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.ownShip.sog = 5144;
        own.ownShip.cog = static_cast<uint16_t>(std::lround(from.course * 100.0) % 36000);
    }
    AddViewOverlay(view.rasterLayers, std::make_shared<RouteLayer>());
    return view.rasterLayers.items.size() == 1;
}

void TearDownRoutes()
{
    {
        OwnShipState& own = OwnShipState::Instance();
        std::lock_guard lock(own.Mutex());
        own.Reset();
    }
    RouteEditorOpen().store(false);
    SharedRoutes().Clear();
    LocalRoutes().Clear();
    ApplySettingChange(SettingChange::Palette(kDayPalette));
    if (!SceneFolder().empty()) {
        DeletePath(Utf8ToWide(SceneFolder()));
        SceneFolder().clear();
    }
}

}  // namespace

void AddRouteScenes(std::vector<OverlayScene>& scenes)
{
    AddDayAndNightScenes(
        scenes, "route-shared",
        [](ChartView& view) { return LoadRoute(view, SharedRoutes(), "route.lst", "Harbour approach", true); },
        &TearDownRoutes);
    AddDayAndNightScenes(
        scenes, "route-editor",
        [](ChartView& view) {
            RouteEditorOpen().store(true);
            return LoadRoute(view, SharedRoutes(), "route.lst", "Harbour approach", true);
        },
        &TearDownRoutes);
    AddDayAndNightScenes(
        scenes, "route-local",
        [](ChartView& view) { return LoadRoute(view, LocalRoutes(), "localRoute.lst", "My route", false); },
        &TearDownRoutes);
}

}  // namespace Velkor
