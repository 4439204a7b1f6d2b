// Route snapshots taken from the two route stores (fakes here), and the junction search on the program's state.
#include "traffic/MeetingRoutes.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"

namespace Velkor {
namespace {

// A route store: routes in store order, an active route by name, and a name index that may miss a route.
class FakeRouteStore : public RouteSnapshotSource {
public:
    void RouteNames(std::vector<std::string>& names) override
    {
        names.clear();
        for (const RouteSnapshot& route : routes) {
            names.push_back(route.name);
        }
    }
    bool CopyActiveRoute(RouteSnapshot& route) override { return CopyRoute(active, route) && !active.empty(); }
    bool CopyRoute(std::string_view name, RouteSnapshot& route) override
    {
        for (const RouteSnapshot& candidate : routes) {
            if (candidate.name == name && unindexed.count(candidate.name) == 0) {
                route = candidate;
                return true;
            }
        }
        return false;
    }

    std::vector<RouteSnapshot> routes;
    std::string active;
    std::map<std::string, int> unindexed;
};

RouteSnapshot Named(const std::string& name, double latitude)
{
    return TestSupport::RouteFromLegs(name, latitude, 122.0, {{90.0, 3000.0}});
}

std::vector<std::string> Names(const std::vector<RouteSnapshot>& routes)
{
    std::vector<std::string> names;
    for (const RouteSnapshot& route : routes) {
        names.push_back(route.name);
    }
    return names;
}

class MeetingRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        local.routes = {Named("L1", 30.0), Named("L2", 30.1)};
        shared.routes = {Named("S1", 31.0), Named("L1", 31.1), Named("S2", 31.2)};
        SetMeetingRouteStores(&local, &shared);
    }
    void TearDown() override { SetMeetingRouteStores(nullptr, nullptr); }

    FakeRouteStore local;
    FakeRouteStore shared;
};

TEST_F(MeetingRoutes, TheLocalActiveRouteComesFirst)
{
    RouteSnapshot active;
    SnapshotActiveRoute(active);
    EXPECT_TRUE(active.name.empty());
    EXPECT_TRUE(active.waypoints.empty());
    std::vector<RouteSnapshot> others{Named("stale", 0.0)};
    SnapshotOtherRoutes(others);
    EXPECT_TRUE(others.empty());  // no active route: no others

    shared.active = "S2";
    SnapshotActiveRoute(active);
    EXPECT_EQ(active.name, "S2");
    EXPECT_EQ(active.waypoints.size(), 2u);
    local.active = "L2";
    SnapshotActiveRoute(active);
    EXPECT_EQ(active.name, "L2");
    EXPECT_DOUBLE_EQ(active.waypoints[0].latitude, 30.1);
}

TEST_F(MeetingRoutes, OtherRoutesAreTheLocalThenTheSharedOnesByName)
{
    local.active = "L1";
    std::vector<RouteSnapshot> others;
    SnapshotOtherRoutes(others);
    // Every route named like the active one is left out, in either store.
    EXPECT_EQ(Names(others), (std::vector<std::string>{"L2", "S1", "S2"}));

    // A name the store then cannot find gives a snapshot of that name without waypoints.
    shared.unindexed["S1"] = 1;
    std::vector<RouteSnapshot> appended;
    AppendStoreRoutes("L1", shared, appended);
    ASSERT_EQ(Names(appended), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_TRUE(appended[0].waypoints.empty());
    EXPECT_EQ(appended[1].waypoints.size(), 2u);

    SetMeetingRouteStores(nullptr, &shared);
    shared.active = "S2";
    SnapshotOtherRoutes(others);
    EXPECT_EQ(Names(others), (std::vector<std::string>{"S1", "L1"}));
}

TEST_F(MeetingRoutes, CheckRouteMeetingsFindsTheJunctionsOfTheActiveRoute)
{
    // The active route crosses a shared route at its middle waypoint.
    const RouteSnapshot east = TestSupport::RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}});
    const RouteSnapshotPoint& middle = east.waypoints[1];
    const RouteSnapshot north = TestSupport::RouteFromLegs("up", middle.latitude, middle.longitude, {{0.0, 4000.0}});
    const RouteSnapshot cross = TestSupport::RouteFromLegs(
        "cross", north.waypoints[1].latitude, north.waypoints[1].longitude, {{180.0, 4000.0}, {180.0, 4000.0}});
    local.routes = {east};
    local.active = "east";
    shared.routes = {cross};
    ASSERT_TRUE(CheckRouteMeetings());
    MeetingState& state = MeetingState::Instance();
    EXPECT_EQ(state.OwnRoute().name, "east");
    ASSERT_EQ(state.KeptRoutes().size(), 1u);
    EXPECT_EQ(state.KeptRoutes()[0].name, "cross");
    ASSERT_EQ(state.Junctions().count(1), 1u);

    // A route with too short a leg refuses the whole search and leaves the junctions as they were.
    RouteSnapshot shortLeg = Named("short", 20.0);
    shortLeg.waypoints[0].legLength = 90.0;
    shared.routes.push_back(shortLeg);
    EXPECT_FALSE(CheckRouteMeetings());
    EXPECT_EQ(state.Junctions().count(1), 1u);
    EXPECT_FALSE(SelectMeeting(3));
    EXPECT_TRUE(SelectMeeting(2));
    EXPECT_TRUE(SelectMeeting(-1));
}

}  // namespace
}  // namespace Velkor
