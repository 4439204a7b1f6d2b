// The active route's meetings in the program's wiring: a core started with the program's services selects the route
// named in the settings again whenever the cloud space's "route.lst" is reloaded, and that selection works out the
// junctions of the other routes with it anew in the meeting analysis; when they cannot be worked out (a route with a
// leg too short) it says "设置航线失败".
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppCore.h"
#include "app/AppCoreHooks.h"
#include "app/RouteSelection.h"
#include "app/SettingsRecord.h"
#include "app/ShellState.h"
#include "chart/SpaceServices.h"
#include "chart/UserListFile.h"
#include "net/SpaceManager.h"
#include "overlays/RouteStore.h"
#include "program/InstallServices.h"
#include "render/ChartEngine.h"
#include "tests/chart/ChartSetFakes.h"
#include "tests/support/RouteShapes.h"
#include "tests/support/TempDir.h"
#include "tests/support/writers/RouteListWriter.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/RouteProgressLink.h"
#include "ui/uiRootPack.h"

namespace Velkor {
namespace {

// A row of "route.lst" with the snapshot's waypoints.
Writers::RouteListRow RouteRow(int32_t order, const RouteSnapshot& route)
{
    std::vector<std::pair<double, double>> positions;
    std::vector<std::string> names;
    for (const RouteSnapshotPoint& point : route.waypoints) {
        positions.emplace_back(point.latitude, point.longitude);
        names.push_back(point.name);
    }
    return {order, route.name, Writers::PackRouteGeometry(TestSupport::RouteCentimetres(positions)),
            Writers::RouteDocumentOfNames(names)};
}

std::vector<std::string> KeptRouteNames()
{
    std::vector<std::string> names;
    for (const RouteSnapshot& route : MeetingState::Instance().KeptRoutes()) {
        names.push_back(route.name);
    }
    return names;
}

TEST(RouteMeetingsTest, ReloadedSharedRoutesSelectTheRouteAgainAndWorkOutItsMeetingsAnew)
{
    TestSupport::TempDir temp;
    AppCoreHooks hooks;
    InstallServices(hooks);
    SetAppCoreHooks(hooks);
    SpaceService* spaceBefore = InstalledSpaceService();
    uiRootPack root;
    std::vector<std::string> toasts;
    SetRootPack(&root);
    SetToastFunction([&](uiRootPack*, std::string_view text) { toasts.emplace_back(text); });
    // The route stores linked to the selection, the route progress and the meeting analysis, as the program builds
    // them.
    InstallRouteStoreLinks();
    {
        AppCoreShell core(temp.Path());
        ASSERT_TRUE(core.Startup());
        ChartSetTesting::FakeTasks tasks;
        ChartSetTesting::FakeSpace space(tasks);
        space.List("route.lst", 1);
        const std::string file = SpaceManager::Instance().LocalFilePath("route.lst");
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
        ASSERT_FALSE(error) << file;
        CurrentSettings().RouteName = "east";
        CurrentSettings().RouteLocation = false;
        CurrentSettings().RouteReverse = false;

        // The active route crosses "cross" at its middle waypoint; "far" meets nothing.
        const RouteSnapshot east = TestSupport::RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}});
        const RouteSnapshotPoint& middle = east.waypoints[1];
        const RouteSnapshot up = TestSupport::RouteFromLegs("up", middle.latitude, middle.longitude, {{0.0, 4000.0}});
        const RouteSnapshot cross = TestSupport::RouteFromLegs(
            "cross", up.waypoints[1].latitude, up.waypoints[1].longitude, {{180.0, 4000.0}, {180.0, 4000.0}});
        const RouteSnapshot far = TestSupport::RouteFromLegs("far", 30.5, 122.0, {{180.0, 4000.0}});
        const RouteSnapshot shortLeg = TestSupport::RouteFromLegs("short", 30.0, 122.0, {{0.0, 50.0}});

        struct Step {
            const char* name;
            std::vector<RouteSnapshot> routes;
            std::vector<std::string> kept;
            size_t junctionsAtMiddle;
            std::vector<std::string> toasts;
        };
        const Step steps[] = {
            {"crossing", {east, cross, far}, {"cross"}, 1, {}},
            // A leg of 50 m: nothing is worked out, the junctions stay as they were, and the selection says so.
            {"a leg too short", {east, far, shortLeg}, {"cross"}, 1, {"设置航线失败"}},
            {"moved apart", {east, far}, {}, 0, {}},
            {"crossing again", {far, cross, east}, {"cross"}, 1, {}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            toasts.clear();
            std::vector<Writers::RouteListRow> rows;
            for (const RouteSnapshot& route : step.routes) {
                rows.push_back(RouteRow(static_cast<int32_t>(rows.size()) + 1, route));
            }
            ASSERT_TRUE(Writers::WriteRouteList(file, rows));
            // The space reports the new copy of the file: the core reloads the shared routes and selects again.
            UserListFilesChanged({"route.lst"}, true);
            EXPECT_EQ(SharedRoutes().ActiveRouteName(), "east");
            EXPECT_EQ(MeetingState::Instance().OwnRoute().name, "east");
            EXPECT_EQ(KeptRouteNames(), step.kept);
            EXPECT_EQ(MeetingState::Instance().Junctions().count(1), step.junctionsAtMiddle);
            EXPECT_EQ(toasts, step.toasts);
        }

        // The meeting analysis left without junctions.
        ASSERT_TRUE(Writers::WriteRouteList(file, {RouteRow(1, east)}));
        UserListFilesChanged({"route.lst"}, true);
        EXPECT_TRUE(MeetingState::Instance().Junctions().empty());
        core.Shutdown();
    }
    SharedRoutes().Clear();
    InstallRouteStores(nullptr, nullptr);
    SetRouteProgressStores(nullptr, nullptr);
    SetMeetingRouteStores(nullptr, nullptr);
    SetRouteLocationListener({});
    InstallSpaceService(spaceBefore);
    SetToastFunction({});
    SetRootPack(nullptr);
    CurrentSettings() = SettingsRecord{};
    SetAppCoreHooks({});
    SetEngineHooks(DefaultEngineHooks());
    InstallTaskService(nullptr);
}

}  // namespace
}  // namespace Velkor
