// Along-route arithmetic, chart positions of route positions, placing ships on a route and the junction meeting.
#include "traffic/RouteSnapshot.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "tests/traffic/MeetingFixtures.h"

namespace Velkor {
namespace {

using TestSupport::Leg;
using TestSupport::RouteFromLegs;
using TestSupport::RouteOfLengths;
using TestSupport::ShipFix;
using TestSupport::ShipOnLeg;

TEST(RouteSnapshot, AdvanceWalksTheLegs)
{
    const RouteSnapshot route = RouteOfLengths({1000.0, 2000.0});
    struct Case {
        RoutePosition from;
        double distance;
        RoutePosition expected;
    };
    const Case cases[] = {
        {{0, 0.0}, -50.0, {0, -50.0}},  // before the first waypoint
        {{0, 0.0}, 0.0, {0, 0.0}},          {{0, 0.0}, 500.0, {0, 500.0}},
        {{0, 0.0}, 1000.0, {1, 0.0}},  // exactly at a waypoint: the waypoint itself
        {{0, 0.0}, 1500.0, {1, 500.0}},     {{0, 0.0}, 3000.0, {2, 0.0}},
        {{0, 0.0}, 3500.0, {2, 500.0}},   // past the end, from the last waypoint
        {{2, -2500.0}, 0.0, {0, 500.0}},  // a position given from a later waypoint is normalised
        {{1, 200.0}, -1700.0, {0, -500.0}},
    };
    for (const Case& c : cases) {
        RoutePosition result{-9, -9.0};
        ASSERT_TRUE(route.Advance(c.from, c.distance, result)) << c.from.index << " " << c.distance;
        EXPECT_EQ(result.index, c.expected.index) << c.from.index << " " << c.distance;
        EXPECT_DOUBLE_EQ(result.offset, c.expected.offset) << c.from.index << " " << c.distance;
    }
    RoutePosition result;
    EXPECT_FALSE(route.Advance({3, 0.0}, 0.0, result));
    EXPECT_FALSE(route.Advance({-1, 0.0}, 0.0, result));
}

TEST(RouteSnapshot, DistanceAlongIsTheDifferenceOfAlongDistances)
{
    const RouteSnapshot route = RouteOfLengths({1000.0, 2000.0});
    double distance = 0.0;
    ASSERT_TRUE(route.DistanceAlong({0, 500.0}, {2, -100.0}, distance));
    EXPECT_DOUBLE_EQ(distance, 2400.0);
    ASSERT_TRUE(route.DistanceAlong({2, 0.0}, {0, -10.0}, distance));
    EXPECT_DOUBLE_EQ(distance, -3010.0);
    EXPECT_FALSE(route.DistanceAlong({0, 0.0}, {3, 0.0}, distance));
    EXPECT_FALSE(route.DistanceAlong({-1, 0.0}, {0, 0.0}, distance));
}

TEST(RouteSnapshot, UsableLegsAreLongerThan100Metres)
{
    EXPECT_TRUE(RouteOfLengths({100.001, 5000.0}).HasUsableLegs());
    EXPECT_FALSE(RouteOfLengths({100.0, 5000.0}).HasUsableLegs());
    EXPECT_FALSE(RouteOfLengths({5000.0, 99.0}).HasUsableLegs());
    EXPECT_FALSE(RouteOfLengths({}).HasUsableLegs());  // one waypoint
    EXPECT_FALSE(RouteSnapshot{}.HasUsableLegs());
}

TEST(RouteSnapshot, PositionAtFollowsTheRhumbLineOfItsLeg)
{
    const RouteSnapshot route = RouteFromLegs("r", 31.0, 122.0, {{60.0, 3000.0}, {150.0, 4000.0}});
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    struct Case {
        RoutePosition position;
        int fromWaypoint;
        double course;
        double distance;
    };
    const Case cases[] = {
        {{1, 1000.0}, 1, 150.0, 1000.0},
        {{0, -500.0}, 0, 240.0, 500.0},    // before the start: backwards along the first leg
        {{2, 700.0}, 2, 150.0, 700.0},     // past the end: onwards along the last leg
        {{2, -1000.0}, 1, 150.0, 3000.0},  // given from the last waypoint, lying on the last leg
        {{0, 4000.0}, 1, 150.0, 1000.0},   // given from the first waypoint, lying on the second leg
    };
    for (const Case& c : cases) {
        const RouteSnapshotPoint& from = route.waypoints[static_cast<size_t>(c.fromWaypoint)];
        double expectedLatitude = 0.0;
        double expectedLongitude = 0.0;
        ASSERT_TRUE(DefaultEllipsoid().RhumbDirect(from.latitude, from.longitude, c.course, c.distance,
                                                   expectedLatitude, expectedLongitude));
        double expectedX = 0.0;
        double expectedY = 0.0;
        DefaultProjection().Forward(expectedLongitude, expectedLatitude, expectedX, expectedY);
        double longitude = 0.0;
        double latitude = 0.0;
        double x = 0.0;
        double y = 0.0;
        ASSERT_TRUE(route.PositionAt(c.position, geometry, longitude, latitude, x, y));
        // The leg courses come back from RhumbInverse; a course off by 1e-9 degrees moves 4 km by under a micrometre.
        EXPECT_NEAR(x, expectedX, 1e-3) << c.position.index << " " << c.position.offset;
        EXPECT_NEAR(y, expectedY, 1e-3) << c.position.index << " " << c.position.offset;
        EXPECT_NEAR(latitude, expectedLatitude, 1e-9);
        EXPECT_NEAR(longitude, expectedLongitude, 1e-9);
    }
    double longitude = 0.0;
    double latitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    EXPECT_FALSE(route.PositionAt({3, 0.0}, geometry, longitude, latitude, x, y));
}

TEST(RouteSnapshot, PositionAtRefusesARhumbLineOverThePole)
{
    const RouteSnapshot route = RouteFromLegs("polar", 89.8, 10.0, {{0.0, 10000.0}});
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    double longitude = 0.0;
    double latitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    EXPECT_TRUE(route.PositionAt({1, 0.0}, geometry, longitude, latitude, x, y));
    EXPECT_FALSE(route.PositionAt({1, 50000.0}, geometry, longitude, latitude, x, y));
}

// A route east, then north-east, then east again, 5 km each leg.
RouteSnapshot BentRoute()
{
    return RouteFromLegs("bent", 31.0, 122.0, {{90.0, 5000.0}, {45.0, 5000.0}, {90.0, 5000.0}});
}

TEST(RouteSnapshot, ProjectShipPlacesShipsAlongTheRoute)
{
    const RouteSnapshot route = BentRoute();
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    struct Case {
        const char* what;
        int leg;
        double offset;
        double abeam;
        double speed;
        double course;
        bool placed;
        RoutePosition position;  // when placed
        double relativeCourse;   // set whenever the leg was found
    };
    const Case cases[] = {
        {"on the first leg", 0, 2000.0, 100.0, 5.0, 90.0, true, {1, -3000.0}, 0.0},
        {"port of the first leg", 0, 2000.0, -800.0, 5.0, 95.0, true, {1, -3000.0}, 5.0},
        {"24 degrees off", 0, 2000.0, 0.0, 5.0, 114.0, true, {1, -3000.0}, 24.0},
        {"30 degrees off", 0, 2000.0, 0.0, 5.0, 120.0, false, {}, 30.0},
        {"160 degrees off", 0, 2000.0, 0.0, 5.0, 250.0, true, {1, -3000.0}, 160.0},
        {"154 degrees off", 0, 2000.0, 0.0, 5.0, 244.0, false, {}, 154.0},
        {"0.4 m/s", 0, 2000.0, 0.0, 0.4, 90.0, false, {}, 0.0},
        {"1800 m abeam", 0, 2000.0, 1800.0, 5.0, 90.0, true, {1, -3000.0}, 0.0},
        {"1900 m abeam", 0, 2000.0, 1900.0, 5.0, 90.0, false, {}, 0.0},
        {"before the start", 0, -1000.0, 50.0, 5.0, 90.0, true, {0, -1000.0}, 0.0},
        {"on the bend's leg", 1, 2500.0, 0.0, 5.0, 45.0, true, {2, -2500.0}, 0.0},
        {"near the end", 2, 4900.0, 0.0, 5.0, 90.0, true, {3, -100.0}, 0.0},
        {"past the end", 2, 6000.0, 0.0, 5.0, 90.0, false, {}, 0.0},
    };
    for (const Case& c : cases) {
        const ShipFix fix = ShipOnLeg(route, c.leg, c.offset, c.abeam);
        ShipOnRoute result;
        const bool placed = route.ProjectShip(geometry, fix.latitude, fix.x, fix.y, c.speed, c.course, result);
        EXPECT_EQ(placed, c.placed) << c.what;
        EXPECT_NEAR(result.relativeCourse, c.relativeCourse, 1e-6) << c.what;
        if (placed && c.placed) {
            EXPECT_EQ(result.position.index, c.position.index) << c.what;
            // The foot lies on the leg's rhumb line; abeam offsets of up to 1.8 km move it by millimetres.
            EXPECT_NEAR(result.position.offset, c.position.offset, 0.05) << c.what;
            EXPECT_NEAR(result.alongSpeed, std::cos(c.relativeCourse * kDegreesToRadians) * c.speed, 1e-9) << c.what;
        }
    }
}

TEST(RouteSnapshot, ProjectShipRefusesBadInput)
{
    const RouteSnapshot route = BentRoute();
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    const ShipFix fix = ShipOnLeg(route, 0, 2000.0);
    ShipOnRoute result;
    EXPECT_FALSE(route.ProjectShip(geometry, 91.0, fix.x, fix.y, 5.0, 90.0, result));
    EXPECT_FALSE(route.ProjectShip(geometry, fix.latitude, fix.x, fix.y, std::nan(""), 90.0, result));
    EXPECT_FALSE(RouteOfLengths({}).ProjectShip(geometry, fix.latitude, fix.x, fix.y, 5.0, 90.0, result));
    // Far beyond the whole route from its first waypoint.
    const ShipFix far = ShipOnLeg(route, 0, 2000.0, 40000.0);
    EXPECT_FALSE(route.ProjectShip(geometry, far.latitude, far.x, far.y, 5.0, 90.0, result));
}

// Ground distances are projected distances times the parallel's radius over the radius of the parallel of true
// scale, so a chart set with a reference latitude keeps the 1852 m corridor on the ground.
TEST(RouteSnapshot, ProjectShipMeasuresOnTheGroundWithAReferenceLatitude)
{
    MeetingGeometry geometry;
    geometry.projection.SetReferenceLatitude(30.0);
    geometry.ellipsoid = DefaultEllipsoid();
    const RouteSnapshot route = RouteFromLegs("r", 31.0, 122.0, {{90.0, 5000.0}, {90.0, 5000.0}}, geometry.projection);
    struct Case {
        double abeam;
        bool placed;
    };
    for (const Case c : {Case{1800.0, true}, Case{1900.0, false}}) {
        const ShipFix fix = ShipOnLeg(route, 0, 2000.0, c.abeam, geometry.projection);
        ShipOnRoute result;
        EXPECT_EQ(route.ProjectShip(geometry, fix.latitude, fix.x, fix.y, 5.0, 90.0, result), c.placed) << c.abeam;
    }
    EXPECT_NEAR(geometry.Scale(31.0) * geometry.projection.referenceRadius, geometry.projection.ParallelRadius(31.0),
                1e-6);
}

TEST(JoinMeeting, TreatsTheTargetAsIfItContinuedAlongTheOwnRoute)
{
    const RouteSnapshot own = RouteOfLengths({5000.0, 5000.0});
    const RouteSnapshot other = RouteOfLengths({4000.0, 4000.0});
    struct Case {
        const char* what;
        ArrivalKind arrival;
        double ownSpeed;
        double targetSpeed;
        RoutePosition position;
        bool met;
        uint8_t sameDirection;
        double meetingAlong;  // own route
    };
    const Case cases[] = {
        // Own ship at the junction first; the target 1000 m behind on its route catches up from behind.
        {"faster target follows", ArrivalKind::OwnFirst, 4.0, 6.0, {1, -1000.0}, true, 1, 7000.0},
        {"target backwards on its route", ArrivalKind::OwnFirst, 4.0, -6.0, {1, 1000.0}, true, 1, 7000.0},
        {"slower target never catches up", ArrivalKind::OwnFirst, 4.0, 3.0, {1, -1000.0}, false, 1, 0.0},
        {"catches up beyond the end", ArrivalKind::OwnFirst, 4.0, 5.0, {0, -2000.0}, false, 1, 0.0},
        // Target at the junction first; the own ship at 2000 m along meets it coming the other way.
        {"target comes towards the own ship", ArrivalKind::TargetFirst, 4.0, 2.0, {0, 2000.0}, true, 0, 4000.0},
        {"own ship at the junction", ArrivalKind::TargetFirst, 4.0, 2.0, {1, 0.0}, true, 0, 5000.0},
        {"no arrival", ArrivalKind::None, 4.0, 2.0, {0, 2000.0}, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        uint8_t sameDirection = 9;
        RoutePosition meeting{-1, 0.0};
        const bool met =
            JoinMeeting(own, 1, c.ownSpeed, other, 1, c.targetSpeed, c.arrival, c.position, sameDirection, meeting);
        EXPECT_EQ(met, c.met) << c.what;
        if (met && c.met) {
            EXPECT_EQ(sameDirection, c.sameDirection) << c.what;
            double along = 0.0;
            ASSERT_TRUE(own.AlongDistance(meeting, along));
            EXPECT_NEAR(along, c.meetingAlong, 1e-9) << c.what;
        }
    }
}

TEST(RouteAngles, BringAnglesIntoTheirRanges)
{
    const double cases[][3] = {
        // angle, into [-180, 180), into [0, 360)
        {0.0, 0.0, 0.0},        {180.0, -180.0, 180.0}, {-180.0, -180.0, 180.0}, {190.0, -170.0, 190.0},
        {-190.0, 170.0, 170.0}, {540.0, -180.0, 180.0}, {-720.0, 0.0, 0.0},      {359.5, -0.5, 359.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(AngleDifference180(c[0]), c[1]) << c[0];
        EXPECT_DOUBLE_EQ(Angle360(c[0]), c[2]) << c[0];
    }
}

}  // namespace
}  // namespace Velkor
