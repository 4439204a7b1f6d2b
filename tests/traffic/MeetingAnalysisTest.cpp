// The meeting analysis on its own state: junctions, the own ship's place, target encounters, zone speed limits,
// the conflict flag, the published summary, and one cycle over the target table and the own-ship state.
#include "traffic/MeetingAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/MercatorProjection.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {
namespace {

using TestSupport::RouteFromLegs;
using TestSupport::RouteOfLengths;
using TestSupport::ShipFix;
using TestSupport::ShipOnLeg;

constexpr double kUnknown = kNotProjected;
// MeetingRad 0.5 nautical miles.
constexpr double kRadius = 926.0;

// Straight east along 31 N: WP0, WP1 at 5 km, WP2 at 10 km.
RouteSnapshot EastRoute()
{
    return RouteFromLegs("east", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}});
}

// North to south through WP1 of the east route: WP0 5 km north of it, WP1 on it, WP2 5 km south.
RouteSnapshot CrossingRoute(const RouteSnapshot& east)
{
    const RouteSnapshotPoint& junction = east.waypoints[1];
    const RouteSnapshot start = RouteFromLegs("cross", junction.latitude, junction.longitude, {{0.0, 5000.0}});
    return RouteFromLegs("cross", start.waypoints[1].latitude, start.waypoints[1].longitude,
                         {{180.0, 5000.0}, {180.0, 5000.0}});
}

ZoneSpeedLimit Limit(double value)
{
    return {SpeedLimitCode::Limit, value};
}

constexpr ZoneSpeedLimit kNotSet{SpeedLimitCode::NotSet, 0.0};
constexpr ZoneSpeedLimit kClear{SpeedLimitCode::Clear, 0.0};

TEST(TestRouteJunction, JoiningAndCrossingRoutes)
{
    struct Case {
        const char* what;
        double ownIn, ownOut, otherIn, otherOut;
        bool ok;
        uint8_t side;
    };
    const Case cases[] = {
        {"crossing northwards", 90.0, 90.0, 0.0, 0.0, true, 1},
        {"crossing southwards", 90.0, 90.0, 180.0, 180.0, true, 0},
        {"coinciding routes", 90.0, 90.0, 90.0, 90.0, false, 0},
        {"reciprocal routes", 90.0, 90.0, 270.0, 270.0, false, 0},
        {"other route starts here", 90.0, 90.0, kUnknown, 0.0, true, 1},
        {"other route ends here", 90.0, 90.0, 0.0, kUnknown, true, 1},
        {"both routes start here the same way", kUnknown, 90.0, kUnknown, 90.0, false, 0},
        {"no own leg", kUnknown, kUnknown, 0.0, 0.0, false, 0},
        {"no other leg", 90.0, 90.0, kUnknown, kUnknown, false, 0},
        {"joins from the south-west", 90.0, 90.0, 45.0, 90.0, true, 1},
        {"leaves northwards after a shared leg", 90.0, 90.0, 90.0, 0.0, true, 0},
        {"nearly shared incoming leg", 90.0, 90.0, 100.0, 0.0, true, 0},
    };
    for (const Case& c : cases) {
        uint8_t side = 7;
        EXPECT_EQ(TestRouteJunction(c.ownIn, c.ownOut, c.otherIn, c.otherOut, side), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(side, c.side) << c.what;
        }
    }
}

TEST(ZoneSpeedLimits, TableRows)
{
    // One straight route: the zone is 4000 to 6000 m along (R = 1000 either side of WP1 at 5000 m).
    const RouteSnapshot route = RouteOfLengths({5000.0, 5000.0});
    auto at = [](double along) { return RoutePosition{0, along}; };
    struct Case {
        const char* what;
        double own;
        double target;
        double va;
        ZoneSpeedLimit slow;
        ZoneSpeedLimit fast;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"own past the zone", 6500.0, 2000.0, 4.0, kClear, kClear},
        {"own past the zone, target inside", 6000.0, 5000.0, 0.0, kClear, kClear},
        {"own inside, target before, coming", 5000.0, 2000.0, 4.0, kNotSet, Limit(2.0)},
        {"own inside, target before, going away", 5000.0, 2000.0, -4.0, kClear, kClear},
        {"own inside, target before, still", 5000.0, 2000.0, 0.0, kClear, kClear},
        {"own inside, target past, coming back", 5000.0, 7000.0, -2.0, kNotSet, Limit(2.0)},
        {"own inside, target past, going away", 5000.0, 7000.0, 2.0, kClear, kClear},
        {"both inside", 5000.0, 4500.0, 3.0, kNotSet, kNotSet},
        {"both before, target coming", 3000.0, 2000.0, 4.0, Limit(1.0), Limit(6.0)},
        {"both before, target going away", 3000.0, 2000.0, -4.0, kClear, kClear},
        {"own before, target inside, still", 3000.0, 5000.0, 0.0, Limit(0.0), kNotSet},
        {"own before, target inside, onwards", 3000.0, 5000.0, 2.0, Limit(2.0), kNotSet},
        {"own before, target inside, backwards", 3000.0, 5000.0, -2.0, Limit(2.0), kNotSet},
        {"own before, target past, coming back", 3000.0, 7000.0, -2.0, Limit(2.0 / 3.0), Limit(6.0)},
        {"own before, target past, going away", 3000.0, 7000.0, 2.0, kClear, kClear},
        // A target on the zone's edge needs no time to enter it: no own speed leaves the zone first.
        {"own inside, target at the zone's start", 5000.0, 4000.0, 4.0, kNotSet, Limit(inf)},
        {"own before, target at the zone's start", 3000.0, 4000.0, 4.0, Limit(1.0 / 0.5), Limit(inf)},
    };
    for (const Case& c : cases) {
        uint8_t side = 0;
        ZoneSpeedLimit slow{SpeedLimitCode::Limit, -1.0};
        ZoneSpeedLimit fast{SpeedLimitCode::Limit, -1.0};
        ASSERT_TRUE(ZoneSpeedLimits(1000.0, route, 1, at(c.own), route, 1, at(c.target), c.va, side, slow, fast))
            << c.what;
        EXPECT_EQ(slow.code, c.slow.code) << c.what;
        EXPECT_EQ(fast.code, c.fast.code) << c.what;
        if (c.slow.code == SpeedLimitCode::Limit) {
            EXPECT_NEAR(slow.value, c.slow.value, 1e-9) << c.what;
        }
        if (c.fast.code == SpeedLimitCode::Limit) {
            if (std::isinf(c.fast.value)) {
                EXPECT_EQ(fast.value, c.fast.value) << c.what;
            } else {
                EXPECT_NEAR(fast.value, c.fast.value, 1e-9) << c.what;
            }
        }
        EXPECT_EQ(side, c.va < 0.0 ? 1 : 0) << c.what;  // inverted for a target running its route backwards
    }
    uint8_t side = 0;
    ZoneSpeedLimit slow;
    ZoneSpeedLimit fast;
    EXPECT_FALSE(ZoneSpeedLimits(1000.0, route, 3, at(0.0), route, 1, at(0.0), 1.0, side, slow, fast));
    EXPECT_FALSE(ZoneSpeedLimits(1000.0, route, 1, at(0.0), route, 1, {5, 0.0}, 1.0, side, slow, fast));
}

TEST(MeetingConflict, OwnSpeedAgainstTheLimits)
{
    struct Case {
        ZoneSpeedLimit slow;
        ZoneSpeedLimit fast;
        double v;
        uint8_t conflict;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {kNotSet, kNotSet, 3.0, 1},        {kNotSet, Limit(5.0), 4.0, 1},    {kNotSet, Limit(5.0), 6.0, 0},
        {kNotSet, Limit(5.0), 5.0, 0},     {Limit(2.0), kNotSet, 3.0, 1},    {Limit(2.0), kNotSet, 1.0, 0},
        {Limit(2.0), Limit(5.0), 3.0, 1},  {Limit(2.0), Limit(5.0), 1.0, 0}, {Limit(2.0), Limit(5.0), 6.0, 0},
        {Limit(2.0), Limit(inf), 30.0, 1}, {kClear, kNotSet, 3.0, 0},        {kNotSet, kClear, 3.0, 0},
        {kClear, kClear, 3.0, 0},          {Limit(2.0), kClear, 3.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingConflict(c.v, c.slow, c.fast), c.conflict)
            << static_cast<int>(c.slow.code) << " " << c.slow.value << " " << static_cast<int>(c.fast.code) << " "
            << c.fast.value << " v " << c.v;
    }
}

TEST(MeetingDisplayName, NameElseCallSignElseMmsiInGbk)
{
    struct Case {
        const char* name;
        const char* callSign;
        uint32_t mmsi;
        std::string expected;
    };
    const Case cases[] = {
        {"EVER GIVEN", "H3RC", 353136000, "EVER GIVEN"},
        {"", "BPAB", 412000001,
         "\xBA\xF4\xBA\xC5\xA3\xBA"
         "BPAB"},  // "呼号：" in code page 936
        {"", "", 413000123, "MMSI:413000123"},
        {"\xE9\x95\xBF\xE6\xB1\x9F", "", 1, "\xB3\xA4\xBD\xAD"},  // a UTF-8 name comes out in code page 936
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingDisplayName(c.name, c.callSign, c.mmsi), c.expected) << c.mmsi;
    }
}

TEST(FindRouteJunctions, KeepsTheRoutesThatJoinAndNumbersThem)
{
    const RouteSnapshot east = EastRoute();
    const RouteSnapshot cross = CrossingRoute(east);
    const RouteSnapshot far = RouteFromLegs("far", 32.0, 122.0, {{0.0, 5000.0}});
    MeetingState state;
    ASSERT_TRUE(state.FindRouteJunctions(east, {far, cross}));
    const std::map<int32_t, RouteJunction> junctions = state.Junctions();
    ASSERT_EQ(junctions.size(), 1u);
    ASSERT_EQ(junctions.count(1), 1u);
    EXPECT_EQ(junctions.at(1).routeIndex, 0);  // the first kept route, though listed second
    EXPECT_EQ(junctions.at(1).waypointIndex, 1);
    EXPECT_EQ(junctions.at(1).side, 0);  // crossing southwards
    const std::vector<RouteSnapshot> kept = state.KeptRoutes();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "cross");
    EXPECT_EQ(state.OwnRoute().name, "east");
}

TEST(FindRouteJunctions, WaypointsCloserThan100MetresOnTheGround)
{
    const RouteSnapshot east = EastRoute();
    for (const auto& [apart, joins] : {std::pair{99.0, true}, std::pair{101.0, false}}) {
        // The crossing route moved east so that its middle waypoint lies `apart` metres from WP1.
        const ShipFix shifted = ShipOnLeg(east, 1, apart);
        RouteSnapshot start = RouteFromLegs("cross", shifted.latitude, shifted.longitude, {{0.0, 5000.0}});
        const RouteSnapshot cross = RouteFromLegs("cross", start.waypoints[1].latitude, start.waypoints[1].longitude,
                                                  {{180.0, 5000.0}, {180.0, 5000.0}});
        MeetingState state;
        ASSERT_TRUE(state.FindRouteJunctions(east, {cross}));
        EXPECT_EQ(state.Junctions().size(), joins ? 1u : 0u) << apart;
        EXPECT_EQ(state.KeptRoutes().size(), joins ? 1u : 0u) << apart;
    }
}

TEST(FindRouteJunctions, ShortLegsLeaveThePreviousStateInPlace)
{
    const RouteSnapshot east = EastRoute();
    const RouteSnapshot cross = CrossingRoute(east);
    MeetingState state;
    ASSERT_TRUE(state.FindRouteJunctions(east, {cross}));
    ASSERT_TRUE(state.SelectMeeting(2));

    RouteSnapshot shortActive = east;
    shortActive.name = "short";
    shortActive.waypoints[0].legLength = 100.0;  // exactly 100 m
    EXPECT_FALSE(state.FindRouteJunctions(shortActive, {}));
    RouteSnapshot shortOther = cross;
    shortOther.waypoints[1].legLength = 50.0;
    EXPECT_FALSE(state.FindRouteJunctions(east, {shortOther}));
    EXPECT_FALSE(state.FindRouteJunctions(RouteSnapshot{}, {}));

    EXPECT_EQ(state.OwnRoute().name, "east");
    EXPECT_EQ(state.Junctions().size(), 1u);
    EXPECT_EQ(state.OwnPlace().selection, 2);
}

// A state on the east route with the crossing route, the own ship 1000 m along at 4 m/s.
struct Placed {
    RouteSnapshot east = EastRoute();
    RouteSnapshot cross = CrossingRoute(east);
    MeetingState state;

    explicit Placed(double ownAlong = 1000.0, double ownSpeed = 4.0, double ownCourse = 90.0)
    {
        EXPECT_TRUE(state.FindRouteJunctions(east, {cross}));
        PlaceOwn(ownAlong, ownSpeed, ownCourse);
    }
    bool PlaceOwn(double along, double speed, double course)
    {
        const ShipFix fix = TestSupport::ShipAlong(east, along);
        return state.UpdateOwnOnRoute(kRadius, fix.latitude, fix.x, fix.y, speed, course);
    }
    bool Target(uint32_t mmsi, const ShipFix& fix, double course, double speed)
    {
        return state.AnalyseTargetEncounter(mmsi, "T" + std::to_string(mmsi), 180.0, 30.0, fix.latitude, fix.x, fix.y,
                                            course, speed);
    }
    const MeetingEntry* Entry(uint32_t mmsi) const
    {
        for (const MeetingEntry& entry : table) {
            if (entry.mmsi == mmsi) {
                return &entry;
            }
        }
        return nullptr;
    }
    void Snapshot() { table = state.Table(); }
    std::vector<MeetingEntry> table;
};

void ExpectAt(double x, double y, const ShipFix& expected, double tolerance, const char* what)
{
    EXPECT_NEAR(x, expected.x, tolerance) << what;
    EXPECT_NEAR(y, expected.y, tolerance) << what;
}

TEST(UpdateOwnOnRoute, PlacesTheOwnShipAndClearsTheLastPlaceOnFailure)
{
    Placed placed;
    OwnOnRoute own = placed.state.OwnPlace();
    ASSERT_EQ(own.valid, 1);
    EXPECT_EQ(own.position.index, 1);
    EXPECT_NEAR(own.position.offset, -4000.0, 0.01);
    EXPECT_DOUBLE_EQ(own.speed, 4.0);
    EXPECT_NEAR(own.alongSpeed, 4.0, 1e-12);
    EXPECT_DOUBLE_EQ(own.scale,
                     DefaultProjection().ParallelRadius(TestSupport::ShipAlong(placed.east, 1000.0).latitude) /
                         DefaultProjection().a);
    EXPECT_DOUBLE_EQ(placed.state.Radius(), kRadius);

    // Too slow, against the route, off the route, no latitude: each clears the last place (the chosen waypoint
    // stays), and a target 800 m behind her, who would meet her 1600 m beyond it, is not analysed against it.
    struct Case {
        const char* name;
        double speed;
        double course;
        bool latitudeKnown;
    };
    const Case cases[] = {
        {"too slow", 0.4, 90.0, true},
        {"against the route", 4.0, 270.0, true},
        {"off the route's way", 4.0, 130.0, true},
        {"latitude beyond the pole", 4.0, 90.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(placed.PlaceOwn(1000.0, 4.0, 90.0));
        ASSERT_TRUE(placed.state.SelectMeeting(2));
        const ShipFix fix = TestSupport::ShipAlong(placed.east, 3000.0);
        EXPECT_FALSE(placed.state.UpdateOwnOnRoute(kRadius, c.latitudeKnown ? fix.latitude : 95.0, fix.x, fix.y,
                                                   c.speed, c.course));
        own = placed.state.OwnPlace();
        EXPECT_EQ(own.valid, 0);
        EXPECT_EQ(own.position.index, 0);
        EXPECT_EQ(own.position.offset, 0.0);
        EXPECT_EQ(own.alongSpeed, 0.0);
        EXPECT_EQ(own.selection, 2);
        EXPECT_FALSE(placed.Target(1, TestSupport::ShipAlong(placed.east, 200.0), 90.0, 6.0));
        EXPECT_TRUE(placed.state.Table().empty());
        placed.state.BuildMeetingResults();
        MeetingSummary summary;
        placed.state.GetMeetingSummary(summary);
        EXPECT_EQ(summary.valid, 0);
        EXPECT_TRUE(summary.items.empty());
        EXPECT_EQ(summary.waypointName, "WP2");
        ASSERT_TRUE(placed.state.SelectMeeting(-1));
    }
}

TEST(UpdateOwnOnRoute, OwnShipAtWalkingPaceIsNeverPlaced)
{
    Placed placed(1000.0, 0.4);
    EXPECT_EQ(placed.state.OwnPlace().valid, 0);
    EXPECT_FALSE(placed.Target(1, TestSupport::ShipAlong(placed.east, 200.0), 90.0, 6.0));
    placed.state.BuildMeetingResults();
    MeetingSummary summary;
    placed.state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 0);
    EXPECT_TRUE(summary.items.empty());
    EXPECT_TRUE(placed.state.Table().empty());
}

TEST(AnalyseTargetEncounter, SameDirectionCatchUp)
{
    Placed placed;
    ASSERT_TRUE(placed.Target(7, TestSupport::ShipAlong(placed.east, 200.0), 90.0, 6.0));
    placed.Snapshot();
    const MeetingEntry* entry = placed.Entry(7);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "T7");
    EXPECT_EQ(entry->length, 180.0);
    EXPECT_EQ(entry->beam, 30.0);
    EXPECT_EQ(entry->onOwnRoute, 1);
    EXPECT_EQ(entry->kind, MeetingKind::SameDirection);
    EXPECT_NEAR(entry->targetAlongSpeed, 6.0, 1e-12);
    EXPECT_EQ(entry->targetPosition.index, 1);
    EXPECT_NEAR(entry->targetPosition.offset, -4800.0, 0.01);
    // 800 m closed at 2 m/s: 400 s, 1600 m on from the own ship.
    ASSERT_EQ(entry->meetFound, 1);
    ExpectAt(entry->meetX, entry->meetY, TestSupport::ShipAlong(placed.east, 2600.0), 0.05, "meeting");
    // The target reaches WP1 first (800 s against 1000 s); the own ship is then 3200 m on, at 4200 m.
    EXPECT_EQ(entry->arrivalKind, ArrivalKind::TargetFirst);
    ExpectAt(entry->arrivalX, entry->arrivalY, TestSupport::ShipAlong(placed.east, 4200.0), 0.05, "arrival");
    // Zone 4074..5926 m: both before it.
    ASSERT_EQ(entry->fastLimit.code, SpeedLimitCode::Limit);
    ASSERT_EQ(entry->slowLimit.code, SpeedLimitCode::Limit);
    EXPECT_NEAR(entry->fastLimit.value, 4926.0 / (3874.0 / 6.0), 1e-4);
    EXPECT_NEAR(entry->slowLimit.value, 3074.0 / (5726.0 / 6.0), 1e-4);
    const ShipFix own = TestSupport::ShipAlong(placed.east, 1000.0);
    const ShipFix target = TestSupport::ShipAlong(placed.east, 200.0);
    EXPECT_DOUBLE_EQ(entry->distance, std::hypot(target.x - own.x, target.y - own.y));
}

TEST(AnalyseTargetEncounter, HeadingOffTheLeg)
{
    struct Case {
        const char* what;
        double course;
        bool entry;
        MeetingKind kind;
    };
    const Case cases[] = {
        {"30 degrees off: not on the route", 120.0, false, MeetingKind::None},
        {"160 degrees off: opposite direction", 250.0, true, MeetingKind::OppositeDirection},
        {"20 degrees off: same direction", 70.0, true, MeetingKind::SameDirection},
    };
    for (const Case& c : cases) {
        Placed placed;
        EXPECT_EQ(placed.Target(9, TestSupport::ShipAlong(placed.east, 8000.0), c.course, 5.0), c.entry) << c.what;
        placed.Snapshot();
        ASSERT_EQ(placed.table.size(), c.entry ? 1u : 0u) << c.what;
        if (c.entry) {
            EXPECT_EQ(placed.table[0].kind, c.kind) << c.what;
        }
    }
    // Head-on: 7000 m closed at 4 + 5 cos 20 m/s.
    Placed placed;
    ASSERT_TRUE(placed.Target(9, TestSupport::ShipAlong(placed.east, 8000.0), 250.0, 5.0));
    placed.Snapshot();
    const double va = 5.0 * std::cos(160.0 * kDegreesToRadians);
    EXPECT_NEAR(placed.table[0].targetAlongSpeed, va, 1e-9);
    ASSERT_EQ(placed.table[0].meetFound, 1);
    ExpectAt(placed.table[0].meetX, placed.table[0].meetY,
             TestSupport::ShipAlong(placed.east, 1000.0 + 4.0 * 7000.0 / (4.0 - va)), 0.05, "head-on");
}

TEST(AnalyseTargetEncounter, TargetsBeyond50NauticalMilesAreDropped)
{
    // A long route east along 31 N, so that both targets lie on it.
    const RouteSnapshot route = RouteFromLegs("long", 31.0, 122.0, {{90.0, 60000.0}, {90.0, 60000.0}});
    struct Case {
        double apart;
        bool entry;
    };
    for (const Case c : {Case{92599.99, true}, Case{92600.01, false}}) {
        MeetingState state;
        ASSERT_TRUE(state.FindRouteJunctions(route, {}));
        const ShipFix own = TestSupport::ShipAlong(route, 1000.0);
        ASSERT_TRUE(state.UpdateOwnOnRoute(kRadius, own.latitude, own.x, own.y, 4.0, 90.0));
        const ShipFix target = TestSupport::ShipAlong(route, 1000.0 + c.apart);
        EXPECT_EQ(state.AnalyseTargetEncounter(5, "T", 0.0, 0.0, target.latitude, target.x, target.y, 270.0, 5.0),
                  c.entry)
            << c.apart;
    }
}

TEST(AnalyseTargetEncounter, MeetingOutsideTheRouteIsNoMeeting)
{
    Placed placed;
    // Ahead and faster: never caught. Behind and slower: never catches up. Both still listed, without a meeting.
    ASSERT_TRUE(placed.Target(1, TestSupport::ShipAlong(placed.east, 3000.0), 90.0, 6.0));
    ASSERT_TRUE(placed.Target(2, TestSupport::ShipAlong(placed.east, 200.0), 90.0, 3.0));
    // Behind and faster, but catching up only past the route's end (9800 m behind at 4.5 against 4 m/s).
    Placed nearEnd(9800.0, 4.0);
    ASSERT_TRUE(nearEnd.Target(3, TestSupport::ShipAlong(nearEnd.east, 9000.0), 90.0, 4.5));
    placed.Snapshot();
    nearEnd.Snapshot();
    EXPECT_EQ(placed.Entry(1)->meetFound, 0);
    EXPECT_EQ(placed.Entry(2)->meetFound, 0);
    EXPECT_EQ(nearEnd.Entry(3)->meetFound, 0);
    // Equal along-route speeds never close.
    Placed equal;
    ASSERT_TRUE(equal.Target(4, TestSupport::ShipAlong(equal.east, 200.0), 90.0, 4.0));
    equal.Snapshot();
    EXPECT_EQ(equal.Entry(4)->meetFound, 0);
}

TEST(AnalyseTargetEncounter, TargetsOnAJoiningRoute)
{
    struct Case {
        const char* what;
        double along;  // on the crossing route, from its first waypoint 5 km north of the junction
        double course;
        double speed;
        ArrivalKind arrival;
        double arrivalAlong;  // on the own route (target first) or the crossing route (own ship first)
        bool met;
        double meetingAlong;  // own route
        MeetingKind kind;
        ZoneSpeedLimit slow;
        ZoneSpeedLimit fast;
    };
    const Case cases[] = {
        // 3000 m to go at 5 m/s: at the junction after 600 s, the own ship then 1600 m short of it; the target,
        // continuing towards the own ship, meets it 1600 / 9 x 4 m on.
        {"target first", 2000.0, 180.0, 5.0, ArrivalKind::TargetFirst, 3400.0, true, 3400.0 + 1600.0 * 4.0 / 9.0,
         MeetingKind::OppositeDirection, Limit(3074.0 / (3926.0 / 5.0)), Limit(4926.0 / (2074.0 / 5.0))},
        // At 2 m/s it needs 1500 s: the own ship passes first and the target, 1000 m behind then, never catches up.
        {"own ship first, slower target", 2000.0, 180.0, 2.0, ArrivalKind::OwnFirst, 4000.0, false, 0.0,
         MeetingKind::JoiningSideClear, Limit(3074.0 / (3926.0 / 2.0)), Limit(4926.0 / (2074.0 / 2.0))},
        // Sailing the crossing route backwards from 2000 m south of the junction at 1 m/s: the side flag turns.
        {"backwards, own ship first", 7000.0, 0.0, 1.0, ArrivalKind::OwnFirst, 6000.0, false, 0.0,
         MeetingKind::JoiningSideSet, Limit(3074.0 / (2926.0 / 1.0)), Limit(4926.0 / (1074.0 / 1.0))},
        {"backwards, target first", 7000.0, 0.0, 5.0, ArrivalKind::TargetFirst, 2600.0, true,
         2600.0 + 2400.0 * 4.0 / 9.0, MeetingKind::OppositeDirection, Limit(3074.0 / (2926.0 / 5.0)),
         Limit(4926.0 / (1074.0 / 5.0))},
    };
    for (const Case& c : cases) {
        Placed placed;
        ASSERT_TRUE(placed.Target(3, TestSupport::ShipAlong(placed.cross, c.along), c.course, c.speed)) << c.what;
        placed.Snapshot();
        const MeetingEntry* entry = placed.Entry(3);
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->onOwnRoute, 0) << c.what;
        EXPECT_EQ(entry->routeIndex, 0) << c.what;
        EXPECT_EQ(entry->arrivalKind, c.arrival) << c.what;
        const RouteSnapshot& arrivalRoute = c.arrival == ArrivalKind::TargetFirst ? placed.east : placed.cross;
        ExpectAt(entry->arrivalX, entry->arrivalY, TestSupport::ShipAlong(arrivalRoute, c.arrivalAlong), 0.05, c.what);
        EXPECT_EQ(entry->meetFound, c.met ? 1 : 0) << c.what;
        if (c.met) {
            ExpectAt(entry->meetX, entry->meetY, TestSupport::ShipAlong(placed.east, c.meetingAlong), 0.05, c.what);
        }
        EXPECT_EQ(entry->kind, c.kind) << c.what;
        EXPECT_EQ(entry->slowLimit.code, c.slow.code) << c.what;
        EXPECT_NEAR(entry->slowLimit.value, c.slow.value, 1e-4) << c.what;
        EXPECT_EQ(entry->fastLimit.code, c.fast.code) << c.what;
        EXPECT_NEAR(entry->fastLimit.value, c.fast.value, 1e-4) << c.what;
    }
}

TEST(AnalyseTargetEncounter, NoEntryOffEveryRoute)
{
    Placed placed;
    // Near the crossing route but steering across it.
    EXPECT_FALSE(placed.Target(1, TestSupport::ShipAlong(placed.cross, 2000.0), 90.0, 5.0));
    // On the crossing route while the waypoint of interest (WP2) has no junction.
    ASSERT_TRUE(placed.state.SelectMeeting(2));
    EXPECT_FALSE(placed.Target(2, TestSupport::ShipAlong(placed.cross, 2000.0), 180.0, 5.0));
    // On no route at all.
    EXPECT_FALSE(placed.Target(3, TestSupport::FixAt(30.0, 121.0), 90.0, 5.0));
    EXPECT_TRUE(placed.state.Table().empty());
}

TEST(BuildMeetingResults, PublishesTheNearestFirstWithTheirConflicts)
{
    // The own ship steers 10 degrees off the leg: its along-route speed is 4 cos 10.
    Placed placed(1000.0, 4.0, 100.0);
    ASSERT_TRUE(placed.Target(30, TestSupport::ShipAlong(placed.east, 8000.0), 250.0, 5.0));   // head-on, far
    ASSERT_TRUE(placed.Target(20, TestSupport::ShipAlong(placed.east, 200.0), 90.0, 6.0));     // catch-up, near
    ASSERT_TRUE(placed.Target(40, TestSupport::ShipAlong(placed.cross, 2000.0), 180.0, 5.0));  // joining
    placed.state.BuildMeetingResults();
    MeetingSummary summary;
    placed.state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 1);
    EXPECT_GT(summary.time, 0);
    EXPECT_EQ(summary.waypointName, "WP1");
    EXPECT_DOUBLE_EQ(summary.waypointX, placed.east.waypoints[1].x);
    EXPECT_DOUBLE_EQ(summary.waypointY, placed.east.waypoints[1].y);
    EXPECT_EQ(summary.junction, 1);
    ASSERT_EQ(summary.routes.size(), 1u);
    EXPECT_EQ(summary.routes[0].name, "cross");
    EXPECT_DOUBLE_EQ(summary.radius, kRadius);
    EXPECT_DOUBLE_EQ(summary.ownSpeed, 4.0);
    ASSERT_EQ(summary.items.size(), 3u);
    EXPECT_EQ(summary.items[0].mmsi, 20u);
    EXPECT_EQ(summary.items[1].mmsi, 40u);
    EXPECT_EQ(summary.items[2].mmsi, 30u);

    placed.Snapshot();
    const double toGround = std::cos(10.0 * kDegreesToRadians);
    for (const ShipMeeting::ShipInfo& item : summary.items) {
        const MeetingEntry* entry = placed.Entry(item.mmsi);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(item.name, entry->name);
        EXPECT_EQ(item.kind, entry->kind);
        EXPECT_EQ(item.meetFound, entry->meetFound);
        EXPECT_EQ(item.meetX, entry->meetX);
        EXPECT_EQ(item.arrivalKind, entry->arrivalKind);
        EXPECT_EQ(item.arrivalY, entry->arrivalY);
        EXPECT_EQ(item.conflict, MeetingConflict(4.0 * toGround, entry->slowLimit, entry->fastLimit)) << item.mmsi;
        for (const auto& [shown, worked] :
             {std::pair{item.slowLimit, entry->slowLimit}, std::pair{item.fastLimit, entry->fastLimit}}) {
            EXPECT_EQ(shown.code, worked.code);
            if (worked.code == SpeedLimitCode::Limit) {
                EXPECT_NEAR(shown.value, worked.value / toGround, 1e-9) << item.mmsi;
            }
        }
    }
    // The catch-up: limits 3.221 and 7.629 m/s along the route around the own 3.94: a conflict.
    EXPECT_EQ(summary.items[0].conflict, 1);
}

TEST(BuildMeetingResults, LeavesOutEntriesWithoutMeetingOrLimits)
{
    Placed placed(6500.0, 4.0);
    ASSERT_TRUE(placed.state.SelectMeeting(1));  // the zone around WP1 lies behind the own ship
    ASSERT_TRUE(placed.Target(1, TestSupport::ShipAlong(placed.east, 8000.0), 90.0, 6.0));  // ahead, faster
    ASSERT_TRUE(placed.Target(2, TestSupport::ShipAlong(placed.east, 6000.0), 90.0, 6.0));  // behind, faster
    placed.Snapshot();
    ASSERT_EQ(placed.table.size(), 2u);
    EXPECT_EQ(placed.Entry(1)->meetFound, 0);
    EXPECT_EQ(placed.Entry(1)->slowLimit.code, SpeedLimitCode::Clear);
    EXPECT_EQ(placed.Entry(1)->fastLimit.code, SpeedLimitCode::Clear);
    placed.state.BuildMeetingResults();
    MeetingSummary summary;
    placed.state.GetMeetingSummary(summary);
    ASSERT_EQ(summary.items.size(), 1u);
    EXPECT_EQ(summary.items[0].mmsi, 2u);
    EXPECT_EQ(summary.items[0].conflict, 0);  // the own ship is past the zone
    EXPECT_EQ(summary.waypointName, "WP1");
    EXPECT_EQ(summary.junction, 1);
}

TEST(MeetingState, SelectionResetAndSummaryClear)
{
    Placed placed;
    EXPECT_TRUE(placed.state.SelectMeeting(-1));
    EXPECT_TRUE(placed.state.SelectMeeting(2));
    EXPECT_FALSE(placed.state.SelectMeeting(3));  // the number of waypoints
    EXPECT_FALSE(placed.state.SelectMeeting(-2));
    EXPECT_EQ(placed.state.OwnPlace().selection, 2);

    // The selection survives the own ship's placement, and names the waypoint of the summary.
    ASSERT_TRUE(placed.PlaceOwn(1200.0, 4.0, 90.0));
    EXPECT_EQ(placed.state.OwnPlace().selection, 2);
    placed.state.BuildMeetingResults();
    MeetingSummary summary;
    placed.state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.waypointName, "WP2");
    EXPECT_EQ(summary.junction, 0);
    EXPECT_TRUE(summary.routes.empty());

    ASSERT_TRUE(placed.Target(20, TestSupport::ShipAlong(placed.east, 200.0), 90.0, 6.0));
    placed.state.ResetMeetingTable();
    EXPECT_EQ(placed.state.OwnPlace().valid, 0);
    EXPECT_EQ(placed.state.OwnPlace().selection, -1);
    EXPECT_TRUE(placed.state.Table().empty());
    placed.state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 0);
    EXPECT_EQ(summary.waypointX, 1.7e308);
    EXPECT_EQ(summary.radius, 1852.0);
    EXPECT_EQ(placed.state.Junctions().size(), 1u);  // the snapshots and junctions stay
    EXPECT_EQ(placed.state.OwnRoute().name, "east");

    // A new junction search resets the place and the table but leaves the published summary.
    ASSERT_TRUE(placed.PlaceOwn(1000.0, 4.0, 90.0));
    placed.state.BuildMeetingResults();
    ASSERT_TRUE(placed.state.FindRouteJunctions(placed.east, {}));
    placed.state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 1);
    EXPECT_EQ(placed.state.OwnPlace().valid, 0);

    MeetingSummary cleared;
    cleared.items.emplace_back();
    cleared.waypointName = "x";
    cleared.Clear();
    EXPECT_TRUE(cleared.items.empty());
    EXPECT_TRUE(cleared.waypointName.empty());
    EXPECT_EQ(cleared.waypointY, 1.7e308);
}

// One cycle over a target table and an own-ship state of its own.
class MeetingCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrialSpeed().store(0.0);
        MeetingRadiusSetting().store(0.5);
        ASSERT_TRUE(state.FindRouteJunctions(east, {}));
        SetOwn(1000.0, 4000, 9000);
    }
    void TearDown() override
    {
        TrialSpeed().store(0.0);
        MeetingRadiusSetting().store(0.5);
    }
    void SetOwn(double along, uint16_t sog, uint16_t cog)
    {
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(east, along), sog, cog);
    }
    void AddTarget(uint32_t mmsi, double along, uint16_t sog, uint16_t cog, const char* name, const char* callSign)
    {
        std::lock_guard lock(targets.Mutex());
        ShipRecord* record = targets.FindOrAdd(mmsi);
        TestSupport::PlaceShipAt(*record, TestSupport::ShipAlong(east, along), sog, cog);
        record->length = 1805;
        record->beam = 302;
        std::strncpy(record->name, name, sizeof record->name - 1);
        std::strncpy(record->callSign, callSign, sizeof record->callSign - 1);
    }

    RouteSnapshot east = EastRoute();
    MeetingState state;
    OwnShipState own;
    TargetTable targets;
};

TEST_F(MeetingCycle, AnalysesEveryTargetOutsideTheSkipSet)
{
    AddTarget(11, 200.0, 6000, 9000, "", "");
    AddTarget(12, 8000.0, 5000, 27000, "", "BXYZ");
    AddTarget(13, 400.0, 6000, 9000, "SKIPPED", "");
    AddTarget(14, 600.0, 6000, 9000, "NO FIX", "");
    {
        std::lock_guard lock(targets.Mutex());
        targets.skipSet.insert(13);
        targets.Find(14)->latitude = kNoPosition;
    }
    state.RunCycle(own, targets);
    MeetingSummary summary;
    state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 1);
    EXPECT_DOUBLE_EQ(summary.radius, 926.0);
    EXPECT_DOUBLE_EQ(summary.ownSpeed, 4.0);
    ASSERT_EQ(summary.items.size(), 2u);
    EXPECT_EQ(summary.items[0].mmsi, 11u);
    EXPECT_EQ(summary.items[0].name, "MMSI:11");
    EXPECT_DOUBLE_EQ(summary.items[0].length, 180.5);
    EXPECT_DOUBLE_EQ(summary.items[0].beam, 30.2);
    EXPECT_EQ(summary.items[0].kind, MeetingKind::SameDirection);
    EXPECT_EQ(summary.items[1].mmsi, 12u);
    EXPECT_EQ(summary.items[1].name, "\xBA\xF4\xBA\xC5\xA3\xBA"
                                     "BXYZ");
    EXPECT_EQ(summary.items[1].kind, MeetingKind::OppositeDirection);
}

TEST_F(MeetingCycle, TrialSpeedInKnotsReplacesTheSpeedOverGround)
{
    AddTarget(11, 200.0, 6000, 9000, "A", "");
    TrialSpeed().store(10.0);
    MeetingRadiusSetting().store(1.0);
    state.RunCycle(own, targets);
    MeetingSummary summary;
    state.GetMeetingSummary(summary);
    EXPECT_DOUBLE_EQ(summary.ownSpeed, 10.0 * 1852.0 / 3600.0);
    EXPECT_DOUBLE_EQ(summary.radius, 1852.0);
    // 5.14 m/s against the target's 6: the meeting moves on accordingly.
    ASSERT_EQ(summary.items.size(), 1u);
    const double vo = 10.0 * 1852.0 / 3600.0;
    const ShipFix expected = TestSupport::ShipAlong(east, 1000.0 + vo * 800.0 / (6.0 - vo));
    EXPECT_NEAR(summary.items[0].meetX, expected.x, 0.1);
    EXPECT_NEAR(summary.items[0].meetY, expected.y, 0.1);
}

// The route running north of the cycles below: three legs of 5 km from 31°N 122°E.
RouteSnapshot NorthRoute()
{
    return RouteFromLegs("north", 31.0, 122.0, {{0.0, 5000.0}, {0.0, 5000.0}, {0.0, 5000.0}});
}

TEST_F(MeetingCycle, WithoutASpeedTheOwnShipIsNotPlacedAndWithoutACourseATargetIsLeftOut)
{
    AddTarget(11, 200.0, 6000, 9000, "A", "");
    SetOwn(1000.0, kSogLimit, 9000);  // no speed: never placed
    state.RunCycle(own, targets);
    MeetingSummary summary;
    state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 0);
    EXPECT_TRUE(summary.items.empty());

    // On a route running north, 2 km ahead of the own ship and under way at 6 m/s: steering 000 she is listed (the
    // control), without a course she is left out.
    const RouteSnapshot north = NorthRoute();
    ASSERT_TRUE(state.FindRouteJunctions(north, {}));
    {
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(north, 1000.0), 4000, 0);
    }
    for (const uint16_t cog : {uint16_t{0}, kCogLimit}) {
        SCOPED_TRACE(cog);
        {
            std::lock_guard lock(targets.Mutex());
            TestSupport::PlaceShipAt(*targets.FindOrAdd(11), TestSupport::ShipAlong(north, 3000.0), 6000, cog);
        }
        state.RunCycle(own, targets);
        state.GetMeetingSummary(summary);
        EXPECT_EQ(summary.valid, 1);
        EXPECT_EQ(summary.items.size(), cog == 0 ? 1u : 0u);
    }
}

// The own ship under way on a route running north, a ship 2 km ahead of her steering 000 at 6 m/s. With the own
// course 000 she is placed and the ship is listed; with an own speed and no course (an own GPS may give one without
// the other) she is not placed, whatever the trial speed, and nothing is listed: as steering 000 she would be placed
// running up this route.
TEST_F(MeetingCycle, UnderWayWithoutACourseTheOwnShipIsNotPlaced)
{
    const RouteSnapshot north = NorthRoute();
    ASSERT_TRUE(state.FindRouteJunctions(north, {}));
    {
        std::lock_guard lock(targets.Mutex());
        TestSupport::PlaceShipAt(*targets.FindOrAdd(11), TestSupport::ShipAlong(north, 3000.0), 6000, 0);
    }
    struct Case {
        const char* name;
        uint16_t cog;
        double trialKnots;
        bool placed;
    };
    const Case cases[] = {
        {"own course 000", 0, 0.0, true},
        {"own course not available", kCogLimit, 0.0, false},
        {"own course not available, a trial speed", kCogLimit, 12.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingState fresh;
        ASSERT_TRUE(fresh.FindRouteJunctions(north, {}));
        TrialSpeed().store(c.trialKnots);
        {
            std::lock_guard lock(own.Mutex());
            TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(north, 1000.0), 4000, c.cog);
        }
        fresh.RunCycle(own, targets);
        MeetingSummary summary;
        fresh.GetMeetingSummary(summary);
        EXPECT_EQ(fresh.OwnPlace().valid, c.placed ? 1 : 0);
        EXPECT_EQ(summary.valid, c.placed ? 1 : 0);
        EXPECT_EQ(summary.items.size(), c.placed ? 1u : 0u);
    }
}

// A ship 1.8 nm ahead on a route that runs north, at 5 kn (2572 mm/s), taken by what she sends; the own ship follows
// her at 10 kn (5144 mm/s) from 1000 m along. With her course (000) she is met where the own ship catches her up:
// 3333.6 m closed at 2.572 m/s take 1296.1 s, in which the own ship runs 6667.2 m. Under way without a course she is
// left out, as a ship at rest or one of unknown speed is: a course of 0 would put her on this route.
TEST_F(MeetingCycle, AShipUnderWayWithoutACourseIsLeftOut)
{
    const RouteSnapshot north = NorthRoute();
    ASSERT_TRUE(state.FindRouteJunctions(north, {}));
    {
        std::lock_guard lock(own.Mutex());
        TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(north, 1000.0), 5144, 0);
    }
    struct Case {
        const char* name;
        uint16_t sog;
        uint16_t cog;
        bool analysed;
    };
    const Case cases[] = {
        {"steering 000", 2572, 0, true},
        {"under way without a course", 2572, kCogLimit, false},
        {"at rest without a course", 0, kCogLimit, false},
        {"speed not available", 52628, 0, false},
    };
    const double ahead = 1.8 * 1852.0;
    const ShipFix meeting = TestSupport::ShipAlong(north, 1000.0 + 5.144 * ahead / (5.144 - 2.572));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(targets.Mutex());
            ShipRecord* record = targets.FindOrAdd(21);
            TestSupport::PlaceShipAt(*record, TestSupport::ShipAlong(north, 1000.0 + ahead), c.sog, c.cog);
            std::strncpy(record->name, "CROSSER", sizeof record->name - 1);
        }
        state.RunCycle(own, targets);
        MeetingSummary summary;
        state.GetMeetingSummary(summary);
        EXPECT_EQ(summary.valid, 1);
        ASSERT_EQ(summary.items.size(), c.analysed ? 1u : 0u);
        EXPECT_EQ(state.Table().size(), c.analysed ? 1u : 0u);
        if (c.analysed) {
            EXPECT_EQ(summary.items[0].kind, MeetingKind::SameDirection);
            EXPECT_EQ(summary.items[0].meetFound, 1);
            EXPECT_NEAR(summary.items[0].meetX, meeting.x, 1.0);
            EXPECT_NEAR(summary.items[0].meetY, meeting.y, 1.0);
        }
    }
}

// The own GPS's course and speed stand by the clock for their hold (OwnShipState::MotionHold), whether or not a
// sentence comes: the cycle, the only reader of the own ship here, places her only while both stand. The own ship at
// 10 kn (5144 mm/s) on 000 at 1000 m along a route running north, a ship 1.8 nm ahead of her on it steering 000 at
// 5 kn (2572 mm/s): met where the own ship catches her up, 3333.6 m closed at 2.572 m/s, in which the own ship runs
// 6667.2 m. At the last millisecond of the hold she is placed and the ship listed; a millisecond later, with her
// course or her speed (or both) lapsed, she is not placed and nothing is listed, as for an own ship under way without
// a course or of unknown speed. A hold that has not passed (the control) keeps her placed.
TEST_F(MeetingCycle, TheOwnShipIsNotPlacedOnceHerGpsCourseOrSpeedHasLapsed)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    clock.AdvanceMilliseconds(3600000);
    const RouteSnapshot north = NorthRoute();
    const double ahead = 1.8 * 1852.0;
    const ShipFix meeting = TestSupport::ShipAlong(north, 1000.0 + 5.144 * ahead / (5.144 - 2.572));
    struct Case {
        const char* name;
        bool courseLapses;
        bool speedLapses;
    };
    const Case cases[] = {
        {"neither lapses", false, false},
        {"her course lapses", true, false},
        {"her speed lapses", false, true},
        {"both lapse", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingState analysis;
        ASSERT_TRUE(analysis.FindRouteJunctions(north, {}));
        {
            std::lock_guard lock(targets.Mutex());
            ShipRecord* record = targets.FindOrAdd(21);
            TestSupport::PlaceShipAt(*record, TestSupport::ShipAlong(north, 1000.0 + ahead), 2572, 0);
            std::strncpy(record->name, "AHEAD", sizeof record->name - 1);
        }
        const uint64_t holdEnd = clock.TickMilliseconds() + 3000;
        {
            std::lock_guard lock(own.Mutex());
            TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(north, 1000.0), 5144, 0);
            own.motionHold.courseUntil = c.courseLapses ? holdEnd : holdEnd + 60000;
            own.motionHold.speedUntil = c.speedLapses ? holdEnd : holdEnd + 60000;
        }
        const bool placedAfter = !c.courseLapses && !c.speedLapses;
        for (const uint64_t at : {holdEnd, holdEnd + 1}) {
            SCOPED_TRACE(at - holdEnd);
            clock.AdvanceMilliseconds(at - clock.TickMilliseconds());
            analysis.RunCycle(own, targets);
            const bool placed = at == holdEnd || placedAfter;
            MeetingSummary summary;
            analysis.GetMeetingSummary(summary);
            EXPECT_EQ(analysis.OwnPlace().valid, placed ? 1 : 0);
            EXPECT_EQ(summary.valid, placed ? 1 : 0);
            EXPECT_EQ(summary.items.size(), placed ? 1u : 0u);
            EXPECT_EQ(analysis.Table().size(), placed ? 1u : 0u);
            if (placed && summary.items.size() == 1) {
                EXPECT_EQ(summary.items[0].mmsi, 21u);
                EXPECT_EQ(summary.items[0].meetFound, 1);
                EXPECT_NEAR(summary.items[0].meetX, meeting.x, 1.0);
                EXPECT_NEAR(summary.items[0].meetY, meeting.y, 1.0);
            }
        }
        std::lock_guard lock(own.Mutex());
        own.motionHold = {};
    }
}

TEST_F(MeetingCycle, WithoutAnOwnPositionNothingIsPublished)
{
    AddTarget(11, 200.0, 6000, 9000, "A", "");
    {
        std::lock_guard lock(own.Mutex());
        own.ownShip.latitude = kNoPosition;
    }
    state.RunCycle(own, targets);
    MeetingSummary summary;
    state.GetMeetingSummary(summary);
    EXPECT_EQ(summary.valid, 0);
    EXPECT_EQ(summary.time, 0);
    EXPECT_TRUE(state.Table().empty());
}

// What a test runs where the next cycle's analysis of its first target asks for the projection (the second time the
// cycle asks: its own ship's placement asks first), as another thread would run it meanwhile; then the default.
std::function<void()>& MidCycleStep()
{
    static std::function<void()> step;
    return step;
}

int& ProjectionAsks()
{
    static int asks = 0;
    return asks;
}

const MercatorProjection& ProjectionRunningTheMidCycleStep()
{
    if (++ProjectionAsks() == 2 && MidCycleStep()) {
        const std::function<void()> step = std::move(MidCycleStep());
        MidCycleStep() = nullptr;
        step();
    }
    return DefaultProjection();
}

// Two ships coming up from behind are published. In the next cycle, once their fixes are copied, the first is
// swept from the table as stale (as the playback thread sweeps the ships of the day before at the next listed day)
// and let go by the analysis in the same hold of the table's mutex: what is published holds only the other, and the
// cycle publishes nothing of the copy it took before; the cycle after lists her alone.
TEST_F(MeetingCycle, ShipsSweptFromTheTableWhileACycleRunsAreNotPublishedAgain)
{
    AddTarget(11, 200.0, 6000, 9000, "STALE", "");
    AddTarget(12, 400.0, 6000, 9000, "GOING ON", "");
    const auto published = [this] {
        MeetingSummary summary;
        state.GetMeetingSummary(summary);
        std::vector<uint32_t> mmsis;
        for (const ShipMeeting::ShipInfo& item : summary.items) {
            mmsis.push_back(item.mmsi);
        }
        std::sort(mmsis.begin(), mmsis.end());
        return mmsis;
    };
    state.RunCycle(own, targets);
    ASSERT_EQ(published(), (std::vector<uint32_t>{11, 12}));

    {
        std::lock_guard lock(targets.Mutex());
        targets.Find(11)->time = 1;  // a fix of long ago: stale whatever the clock says
    }
    ProjectionAsks() = 0;
    MidCycleStep() = [this] {
        std::lock_guard lock(targets.Mutex());
        const std::vector<uint32_t> gone = targets.SweepStale(ProgramNowSeconds(), 1200);
        EXPECT_EQ(gone, std::vector<uint32_t>{11});
        state.ForgetTargets(gone);
        // At once, not at the next cycle.
        MeetingSummary summary;
        state.GetMeetingSummary(summary);
        ASSERT_EQ(summary.items.size(), 1u);
        EXPECT_EQ(summary.items[0].mmsi, 12u);
    };
    SetTrafficProjectionSource(&ProjectionRunningTheMidCycleStep);
    state.RunCycle(own, targets);
    SetTrafficProjectionSource(nullptr);
    EXPECT_FALSE(MidCycleStep()) << "the step did not run";
    EXPECT_EQ(published(), std::vector<uint32_t>{12});

    state.RunCycle(own, targets);
    EXPECT_EQ(published(), std::vector<uint32_t>{12});
}

// The own ship on a route at 10 kn (5144 mm/s), 1000 m along it, a ship 1 nm ahead of her on it at 5 kn (2572 mm/s),
// both steering the route's course: she is listed, met where the own ship catches her up (1852 m closed at 2.572 m/s
// take 720.06 s, in which the own ship runs 3704.0 m). A cycle later the own ship is 929 m further on and cannot be
// placed (her course goes, she turns to sail the route backwards, or her position goes): her last place goes with
// it, and the ship is no longer listed, as for an own ship never placed there. On routes running north, 060 and 355
// (whose reverse course, 175, lies across north from it).
TEST_F(MeetingCycle, AnOwnShipThatCannotBePlacedAnyMoreListsNothing)
{
    const double ahead = 1852.0;
    struct Case {
        const char* name;
        bool courseKnown;
        double turn;  // degrees from the route's course
        bool positionKnown;
        int64_t fixAge;  // seconds
    };
    const Case cases[] = {
        {"own course not available", false, 0.0, true, 0},
        {"own ship sailing the route backwards", true, 180.0, true, 0},
        {"own position not available", true, 0.0, false, 0},
        {"own fix as old as a stale one", true, 0.0, true, 30},
        {"own fix older than that", true, 0.0, true, 600},
    };
    for (const double course : {0.0, 60.0, 355.0}) {
        SCOPED_TRACE("route on " + std::to_string(course));
        const RouteSnapshot route =
            RouteFromLegs("route", 31.0, 122.0, {{course, 5000.0}, {course, 5000.0}, {course, 5000.0}});
        const auto hundredths = [](double degrees) {
            return static_cast<uint16_t>(std::lround(std::fmod(degrees, 360.0) * 100.0));
        };
        {
            std::lock_guard lock(targets.Mutex());
            ShipRecord* record = targets.FindOrAdd(31);
            TestSupport::PlaceShipAt(*record, TestSupport::ShipAlong(route, 1000.0 + ahead), 2572, hundredths(course));
            std::strncpy(record->name, "AHEAD", sizeof record->name - 1);
        }
        const ShipFix meeting = TestSupport::ShipAlong(route, 1000.0 + 5.144 * ahead / (5.144 - 2.572));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            MeetingState placedBefore;
            ASSERT_TRUE(placedBefore.FindRouteJunctions(route, {}));
            {
                std::lock_guard lock(own.Mutex());
                TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(route, 1000.0), 5144, hundredths(course));
            }
            placedBefore.RunCycle(own, targets);
            MeetingSummary summary;
            placedBefore.GetMeetingSummary(summary);
            ASSERT_EQ(summary.valid, 1);
            ASSERT_EQ(summary.items.size(), 1u);
            EXPECT_EQ(summary.items[0].mmsi, 31u);
            EXPECT_EQ(summary.items[0].meetFound, 1);
            EXPECT_NEAR(summary.items[0].meetX, meeting.x, 1.0);
            EXPECT_NEAR(summary.items[0].meetY, meeting.y, 1.0);

            {
                std::lock_guard lock(own.Mutex());
                TestSupport::PlaceShipAt(own.ownShip, TestSupport::ShipAlong(route, 1929.0), 5144,
                                         c.courseKnown ? hundredths(course + c.turn) : kCogLimit);
                if (!c.positionKnown) {
                    own.ownShip.latitude = kNoPosition;
                }
                own.ownShip.time -= c.fixAge;
            }
            placedBefore.RunCycle(own, targets);
            placedBefore.GetMeetingSummary(summary);
            EXPECT_EQ(summary.valid, 0);
            EXPECT_TRUE(summary.items.empty());
            EXPECT_TRUE(placedBefore.Table().empty());
            EXPECT_EQ(placedBefore.OwnPlace().valid, 0);

            // What an own ship never placed on the route shows in the same cycle.
            MeetingState neverPlaced;
            ASSERT_TRUE(neverPlaced.FindRouteJunctions(route, {}));
            neverPlaced.RunCycle(own, targets);
            MeetingSummary fresh;
            neverPlaced.GetMeetingSummary(fresh);
            EXPECT_EQ(summary.valid, fresh.valid);
            EXPECT_EQ(summary.items.size(), fresh.items.size());
            EXPECT_EQ(summary.waypointName, fresh.waypointName);
        }
    }
}

}  // namespace
}  // namespace Velkor
