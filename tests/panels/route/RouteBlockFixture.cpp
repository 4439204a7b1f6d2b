/*
 * Sets up what a route block shows: routes go from RouteBlockRoute values through route list files
 * into the process-wide shared and local stores, while the progress, own-ship fix and alarm flag
 * are written straight into the fakes and the own-ship state. LoadRoutes also decides which of the
 * two stores is current, and SetProgress follows that choice, so call LoadRoutes first. The stores
 * outlive a scene, so its destructor empties them for the next test.
 */
#include "tests/panels/route/RouteBlockFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "app/RouteSelection.h"
#include "base/MercatorProjection.h"
#include "panels/route/BkRoute.h"
#include "tests/support/writers/RouteListWriter.h"
#include "traffic/OwnShipState.h"
#include "traffic/TrafficProjection.h"
#include "ui/TextView.h"

namespace Velkor::TestSupport {

namespace {

Writers::RouteListRow RouteBlockRow(int32_t order, const RouteBlockRoute& route)
{
    // Points come in as latitude, longitude, but Forward takes the longitude first; swapping them
    // would put the route elsewhere without an error. The projected metres are then packed as
    // centimetres.
    std::vector<RoutePoint> points;
    for (const auto& [latitude, longitude] : route.points) {
        double x = 0.0;
        double y = 0.0;
        CurrentTrafficProjection().Forward(longitude, latitude, x, y);
        RoutePoint point;
        MetresToCentimetres(x, y, point.first, point.second);
        points.push_back(point);
    }
    return {order, route.name, Writers::PackRouteGeometry(points), Writers::RouteDocumentOfNames(route.waypointNames)};
}

void LoadRouteBlockStore(RouteStore& store, const std::string& path, const std::vector<RouteBlockRoute>& routes,
                         const std::string& active)
{
    std::vector<Writers::RouteListRow> rows;
    for (const RouteBlockRoute& route : routes) {
        // The size is read before the push, so orders run from 1: the first route gets 1, the
        // second 2.
        rows.push_back(RouteBlockRow(static_cast<int32_t>(rows.size()) + 1, route));
    }
    std::string error;
    EXPECT_TRUE(Writers::WriteRouteList(path, rows, &error)) << error;
    store.LoadFile(path);
    // An empty name leaves the store without a chosen route; a name the store does not know fails
    // the test.
    if (!active.empty()) {
        EXPECT_TRUE(store.SetActiveRoute(active)) << active;
    }
}

}  // namespace

RouteProgress RouteBlockProgress(double crossTrack, double toNext, int32_t timeToNext, const std::string& nextName,
                                 double toEnd, double timeToEnd)
{
    RouteProgress progress;
    progress.leg = 1;
    progress.crossTrack = crossTrack;
    progress.distanceToNext = toNext;
    progress.timeToNext = timeToNext;
    progress.nextName = nextName;
    progress.distanceToEnd = toEnd;
    // Two times, the start at 0 and the end last, go with leg 1.
    progress.waypointTimes = {0.0, timeToEnd};
    return progress;
}

RouteBlockScene::RouteBlockScene()
{
    sharedProgress.progress.leg = -1;
    localProgress.progress.leg = -1;
}

RouteBlockScene::~RouteBlockScene()
{
    SharedRoutes().Clear();
    LocalRoutes().Clear();
    SetActiveRouteIsLocal(false);
}

void RouteBlockScene::ScriptFix(int64_t fixAge, double latitude, double longitude)
{
    OwnShipScript script;
    script.fixAge = fixAge;
    // Degrees become whole microdegrees, rounded so that 122.01 gives 122010000 and not one less
    // through a floating-point remainder.
    script.latitude = static_cast<int32_t>(std::lround(latitude * 1e6));
    script.longitude = static_cast<int32_t>(std::lround(longitude * 1e6));
    script.sourceNibble = 2;
    script.sog = 5144;
    ScriptOwnShip(script);
}

void RouteBlockScene::SetProgress(const RouteProgress& progress)
{
    // The fake is picked at the time of the call, so progress set before LoadRoutes switches
    // stores stays with the other one.
    FakeRouteStore& store = LocalRouteActive().load() != 0 ? localProgress : sharedProgress;
    std::lock_guard lock(store.Mutex());
    store.progress = progress;
}

void RouteBlockScene::LoadRoutes(const std::vector<RouteBlockRoute>& shared, const std::vector<RouteBlockRoute>& local,
                                 const std::string& activeShared, const std::string& activeLocal)
{
    LoadRouteBlockStore(SharedRoutes(), temp.Join("route.lst"), shared, activeShared);
    LoadRouteBlockStore(LocalRoutes(), temp.Join("localRoute.lst"), local, activeLocal);
    // A shared name wins: the local route becomes current when a local name is given and the
    // shared one is empty.
    const bool isLocal = activeShared.empty() && !activeLocal.empty();
    SetActiveRouteIsLocal(isLocal);
    LocalRouteActive().store(isLocal ? 1 : 0);
}

void RouteBlockScene::SetDeviationAlarm(bool on)
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    own.deviationAlarm = on ? 1 : 0;
}

UI::BkRoute* RouteBlockScene::AddBlock()
{
    return bench.Add(new UI::BkRoute);
}

UI::TextView* RouteBlockScene::View(UI::BkRoute* block, uiViewId id)
{
    // Null both for an unknown id and for a view that is no text view.
    return dynamic_cast<UI::TextView*>(block->pack.FindView(id));
}

std::wstring RouteBlockScene::ViewText(UI::BkRoute* block, uiViewId id)
{
    UI::TextView* view = View(block, id);
    // The marker text makes a comparison fail with a readable message where a null view would
    // crash.
    return view != nullptr ? view->text : std::wstring(L"<no view>");
}

}  // namespace Velkor::TestSupport
