// Route legs and the own ship's progress along a route, checked against GeographicLib's exact rhumb lines: the
// route and the own positions are laid out with GeographicLib, and the expected distances come from it. Our rhumb
// lines agree with it to well under a millimetre over these few kilometres (tests/base/EllipsoidTest.cpp), so the
// distances are checked to 1 mm. The waypoint times are worked from the same reference: the time to go to the next
// waypoint at the speed made good along its leg, then the reference's leg lengths at the speed, to the second.
#include "overlays/RouteProgress.h"

#include <cmath>
#include <string>
#include <vector>

#include <GeographicLib/Rhumb.hpp>
#include <gtest/gtest.h>

#include "traffic/NavigationGeometry.h"

namespace Velkor {
namespace {

constexpr double kMillimetre = 1e-3;
constexpr double kStartLatitude = 30.0;
constexpr double kStartLongitude = 122.0;
constexpr double kTrack = 45.0;
constexpr double kLeg = 2000.0;
constexpr double kSpeed = 5144.0;  // mm/s, 10 knots

const GeographicLib::Rhumb& Reference()
{
    static const GeographicLib::Rhumb rhumb(kWgs84SemiMajorAxis, kWgs84Flattening, true);
    return rhumb;
}

struct Position {
    double latitude = 0.0;
    double longitude = 0.0;
};

Position Along(const Position& from, double course, double distance)
{
    Position to;
    Reference().Direct(from.latitude, from.longitude, course, distance, to.latitude, to.longitude);
    return to;
}

double ReferenceDistance(const Position& a, const Position& b)
{
    double distance = 0.0;
    double course = 0.0;
    Reference().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, distance, course);
    return distance;
}

const Position kStart{kStartLatitude, kStartLongitude};

// Waypoints W0 to W4 every 2000 m along the 45 degree rhumb line from the start.
std::vector<RouteWaypoint> StraightRoute()
{
    std::vector<RouteWaypoint> waypoints(5);
    for (size_t k = 0; k < waypoints.size(); ++k) {
        const Position p = Along(kStart, kTrack, kLeg * static_cast<double>(k));
        waypoints[k].latitude = p.latitude;
        waypoints[k].longitude = p.longitude;
        waypoints[k].name = "W" + std::to_string(k);
    }
    ComputeRouteLegs(waypoints, CurrentRouteGeometry());
    return waypoints;
}

RouteProgress ProgressAt(const std::vector<RouteWaypoint>& waypoints, const Position& own, double speed, double course)
{
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(own.longitude, own.latitude, x, y);
    return ComputeRouteProgress(waypoints, own.longitude, own.latitude, x, y, speed, course, CurrentRouteGeometry());
}

// The waypoint times a progress should hold, the reported time to go being right (each table checks it against
// its own working first): none before the next waypoint; at it the time to go; after it each leg of the reference
// at the speed, the sum rounded to the second. None at all when there is no time to go under a day (86400 s).
void ExpectRouteTimeline(const RouteProgress& progress, const std::vector<RouteWaypoint>& route, size_t next,
                         double speed)
{
    ASSERT_EQ(progress.waypointTimes.size(), route.size());
    const bool timed = progress.timeToNext >= 0 && progress.timeToNext < 86400;
    double expected = progress.timeToNext;
    for (size_t j = 0; j < route.size(); ++j) {
        const double time = progress.waypointTimes[j];
        if (!timed || j < next) {
            EXPECT_EQ(time, kNoWaypointTime) << "waypoint " << j;
            continue;
        }
        if (j > next) {
            expected += ReferenceDistance({route[j - 1].latitude, route[j - 1].longitude},
                                          {route[j].latitude, route[j].longitude}) /
                        (speed / 1000.0);
        }
        EXPECT_NEAR(time, expected, 0.5 + 1e-6) << "waypoint " << j;
        EXPECT_EQ(time, std::round(time)) << "waypoint " << j;
        if (j > next) {
            EXPECT_GE(time, progress.waypointTimes[j - 1]) << "waypoint " << j;
        }
    }
}

TEST(RouteLegsTest, LegsFollowTheRhumbLineAndTheLastWaypointHasNone)
{
    const std::vector<RouteWaypoint> route = StraightRoute();
    for (size_t k = 0; k + 1 < route.size(); ++k) {
        EXPECT_NEAR(route[k].course, kTrack, 1e-9) << k;
        EXPECT_NEAR(route[k].distance, kLeg, kMillimetre) << k;
    }
    EXPECT_EQ(route.back().course, 0.0);
    EXPECT_EQ(route.back().distance, 0.0);
    double x = 0.0;
    double y = 0.0;
    DefaultProjection().Forward(route[2].longitude, route[2].latitude, x, y);
    EXPECT_EQ(route[2].x, x);
    EXPECT_EQ(route[2].y, y);
}

TEST(RouteProgressTest, FewerThanTwoWaypointsGiveNoProgress)
{
    std::vector<RouteWaypoint> route = StraightRoute();
    for (size_t count : {size_t{0}, size_t{1}}) {
        route.resize(count);
        const RouteProgress progress = ProgressAt(route, kStart, kSpeed, kTrack);
        EXPECT_EQ(progress.leg, -1);
        EXPECT_EQ(progress.crossTrack, 0.0);
        EXPECT_EQ(progress.distanceToNext, 0.0);
        EXPECT_EQ(progress.timeToNext, 0);
        EXPECT_EQ(progress.distanceToEnd, 0.0);
        EXPECT_EQ(progress.nextName, "");
        EXPECT_TRUE(progress.waypointTimes.empty());
    }
}

TEST(RouteProgressTest, WhereTheShipStandsOnAStraightRoute)
{
    struct Case {
        const char* what;
        double along;   // metres from W0 along the track (negative: before it)
        double offset;  // metres off the track, negative to the left
        double course;
        int32_t leg;
        double toNext;     // expected distance from the foot to the next waypoint
        double remaining;  // and to the route's end
        int32_t timeToGo;
    };
    const Case cases[] = {
        {"on the leg from W2 to W3", 5000.0, 0.0, kTrack, 3, 1000.0, 3000.0, 194},  // 1000 m / 5.144 m/s
        {"100 m left of that leg", 5000.0, -100.0, kTrack, 3, 1000.0, 3000.0, 194},
        {"100 m right of that leg", 5000.0, 100.0, kTrack, 3, 1000.0, 3000.0, 194},
        {"before W0, off the first leg's line", -500.0, -200.0, kTrack, 0, 500.0, 8500.0, 97},
        {"past W4, sailing away", 8500.0, 0.0, kTrack, 4, 500.0, 500.0, kNoTimeToGo},
        {"past W4, sailing back", 8500.0, 0.0, kTrack + 180.0, 4, 500.0, 500.0, 97},
        {"on the leg, steering across it", 5000.0, 0.0, kTrack + 90.0, 3, 1000.0, 3000.0, kNoTimeToGo},
    };
    const std::vector<RouteWaypoint> route = StraightRoute();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Position onTrack = c.along >= 0.0 ? Along(kStart, kTrack, c.along)
                                                : Along(kStart, kTrack + 180.0, -c.along);
        const Position own = c.offset == 0.0
                                 ? onTrack
                                 : Along(onTrack, c.offset > 0.0 ? kTrack + 90.0 : kTrack - 90.0, std::fabs(c.offset));
        const RouteProgress progress = ProgressAt(route, own, kSpeed, c.course);
        EXPECT_EQ(progress.leg, c.leg);
        EXPECT_EQ(progress.nextName, route[static_cast<size_t>(c.leg)].name);
        EXPECT_NEAR(progress.crossTrack, c.offset, kMillimetre);
        EXPECT_NEAR(progress.distanceToNext, c.toNext, kMillimetre);
        EXPECT_NEAR(progress.distanceToEnd, c.remaining, kMillimetre);
        EXPECT_EQ(progress.timeToNext, c.timeToGo);
        // No time for the waypoints passed; from the next one on the time to go, then the legs at the speed.
        ExpectRouteTimeline(progress, route, static_cast<size_t>(c.leg), kSpeed);
    }
    // The remaining distance on the leg is the foot's rhumb distance to W3 plus the last leg, as GeographicLib has it.
    const Position own = Along(kStart, kTrack, 5000.0);
    EXPECT_NEAR(ProgressAt(route, own, kSpeed, kTrack).distanceToEnd,
                ReferenceDistance(own, {route[3].latitude, route[3].longitude}) +
                    ReferenceDistance({route[3].latitude, route[3].longitude}, {route[4].latitude, route[4].longitude}),
                kMillimetre);
}

TEST(RouteProgressTest, TimeToGoLimits)
{
    struct Case {
        double distance;
        double speed;
        double direction;
        double course;
        int32_t expected;
    };
    const Case cases[] = {
        {2592000.0, 1000.0, 10.0, 10.0, 2592000},      // exactly 30 days
        {2592000.4, 1000.0, 10.0, 10.0, kNoTimeToGo},  // above, though it would round down
        {2591999.5, 1000.0, 10.0, 10.0, 2592000},      // rounded half away from zero
        {1852.0, 5144.0, 0.0, 0.0, 360},               // a mile at 10 knots
        {1852.0, 0.0, 0.0, 0.0, kNoTimeToGo},          // no speed
        {1852.0, -5144.0, 0.0, 0.0, kNoTimeToGo},      // no speed
        {0.0, 5144.0, 0.0, 0.0, 0},                    // there already
        {0.0, 0.0, 0.0, 0.0, 0},                       // whatever the speed
        {1852.0, 5144.0, 0.0, 90.0, kNoTimeToGo},      // steering across: the cosine is all but 0
        {1852.0, 5144.0, 0.0, 180.0, kNoTimeToGo},     // steering away
        {1852.0, 5144.0, 350.0, 50.0, 720},            // 60 degrees off: half the speed made good
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RouteTimeToGo(c.distance, c.speed, c.direction, c.course), c.expected)
            << c.distance << " m at " << c.speed << " mm/s, " << c.direction << " / " << c.course;
    }
}

// Waypoints at plane points (Mercator metres), their positions from the projection.
std::vector<RouteWaypoint> PlaneRoute(const std::vector<PlanePoint>& points)
{
    std::vector<RouteWaypoint> waypoints(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        DefaultProjection().Inverse(points[k].x, points[k].y, waypoints[k].longitude, waypoints[k].latitude);
        waypoints[k].name = "P" + std::to_string(k);
    }
    ComputeRouteLegs(waypoints, CurrentRouteGeometry());
    for (size_t k = 0; k < points.size(); ++k) {
        waypoints[k].x = points[k].x;
        waypoints[k].y = points[k].y;
    }
    return waypoints;
}

TEST(RouteProgressTest, TiesGoToTheLaterWaypointAndTheLaterLeg)
{
    struct Case {
        const char* what;
        std::vector<PlanePoint> route;
        PlanePoint own;
        int32_t leg;
    };
    const Case cases[] = {
        // Equally near both legs of a V, the feet on both: the later leg.
        {"two legs", {{-1000.0, 1000.0}, {0.0, 0.0}, {1000.0, 1000.0}}, {0.0, 500.0}, 2},
        // Out and back: equally near W0 and W2 (the same point), beside no leg. The later waypoint leads past the
        // route's end (leg 2); the earlier would have given leg 0.
        {"two waypoints", {{0.0, 0.0}, {1000.0, 0.0}, {0.0, 0.0}}, {-300.0, -400.0}, 2},
        // Beside no leg and nearest an inner waypoint whose next leg starts ahead: that leg.
        {"outside a corner", {{0.0, 0.0}, {1000.0, 0.0}, {1000.0, 1000.0}, {2000.0, 1000.0}}, {1200.0, -200.0}, 2},
        // Nearest W0 with the foot on the first leg but farther than W0: leg 1.
        {"near the start", {{0.0, 0.0}, {1000.0, 0.0}, {2000.0, 0.0}}, {10.0, 600.0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RouteWaypoint> route = PlaneRoute(c.route);
        double longitude = 0.0;
        double latitude = 0.0;
        DefaultProjection().Inverse(c.own.x, c.own.y, longitude, latitude);
        const RouteProgress progress =
            ComputeRouteProgress(route, longitude, latitude, c.own.x, c.own.y, kSpeed, 0.0, CurrentRouteGeometry());
        EXPECT_EQ(progress.leg, c.leg);
    }
}

TEST(RouteProgressTest, NoSpeedOrSteeringAcrossTheRouteGivesNoTimes)
{
    const std::vector<RouteWaypoint> route = StraightRoute();
    // Own ship on W2: on W2 the ship steers to W3, 2000 m on, and without speed never gets there.
    const Position own{route[2].latitude, route[2].longitude};
    const RouteProgress stopped = ProgressAt(route, own, 0.0, kTrack);
    EXPECT_EQ(stopped.leg, 3);
    EXPECT_EQ(stopped.timeToNext, kNoTimeToGo);
    ASSERT_EQ(stopped.waypointTimes.size(), route.size());
    for (double time : stopped.waypointTimes) {
        EXPECT_EQ(time, kNoWaypointTime);
    }
    // Steering across the route she closes no waypoint ahead, and W2, under her, is passed.
    const RouteProgress across = ProgressAt(route, own, kSpeed, kTrack + 90.0);
    EXPECT_EQ(across.timeToNext, kNoTimeToGo);
    ASSERT_EQ(across.waypointTimes.size(), route.size());
    for (double time : across.waypointTimes) {
        EXPECT_EQ(time, kNoWaypointTime);
    }
}

// A route with a turn, W0 -> W1 on 097.6 degrees for 1.28 nm, W1 -> W2 on 030 for 1 nm, and the same reversed, with
// the own ship at places and on courses a pilot meets. A waypoint passed or not being closed has no time; from the
// next waypoint on the times never decrease, so the route's end is never reached before the next waypoint.
TEST(RouteProgressTest, WaypointTimesAlongARouteWithATurn)
{
    constexpr double kFirstCourse = 97.6;
    constexpr double kFirstLeg = 2370.0;
    constexpr double kSecondCourse = 30.0;
    constexpr double kSecondLeg = 1852.0;
    const Position w1 = Along(kStart, kFirstCourse, kFirstLeg);
    const Position w2 = Along(w1, kSecondCourse, kSecondLeg);
    const std::vector<Position> forward{kStart, w1, w2};
    const std::vector<Position> reversed{w2, w1, kStart};
    struct Case {
        const char* what;
        bool isReversed;
        size_t leg;     // the leg the ship is beside, from waypoint leg - 1 to waypoint leg
        double along;   // metres from waypoint leg - 1 along the leg (negative: before it, beyond the leg: past)
        double offset;  // metres off the leg, negative to the left
        double speed;   // mm/s
        double course;
        size_t next;   // the waypoint she steers to
        bool closing;  // she closes it along the leg (else no time to go)
    };
    const Case cases[] = {
        {"on the first leg, steering along it", false, 1, 1000.0, 0.0, kSpeed, kFirstCourse, 1, true},
        {"north of the first leg, steering north: not closing", false, 1, 720.0, -150.0, kSpeed, 0.0, 1, false},
        {"reversed, closing the end at a slant", true, 2, 1650.0, 150.0, kSpeed, 0.0, 2, true},
        {"45 degrees off the first leg", false, 1, 500.0, 50.0, kSpeed, kFirstCourse + 45.0, 1, true},
        {"before the first waypoint", false, 1, -300.0, 0.0, kSpeed, kFirstCourse, 0, true},
        {"past the end, sailing away", false, 2, kSecondLeg + 300.0, 0.0, kSpeed, kSecondCourse, 2, false},
        {"past the end, sailing back", false, 2, kSecondLeg + 300.0, 0.0, kSpeed, kSecondCourse + 180.0, 2, true},
        {"no speed", false, 1, 1000.0, 0.0, 0.0, kFirstCourse, 1, false},
        // 1370 m at 10 mm/s: 137000 s, more than a day.
        {"more than a day to the next waypoint", false, 1, 1000.0, 0.0, 10.0, kFirstCourse, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Position>& points = c.isReversed ? reversed : forward;
        std::vector<RouteWaypoint> route(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            route[k].latitude = points[k].latitude;
            route[k].longitude = points[k].longitude;
            route[k].name = "T" + std::to_string(k);
        }
        ComputeRouteLegs(route, CurrentRouteGeometry());
        const Position& from = points[c.leg - 1];
        double legLength = 0.0;
        double legCourse = 0.0;
        Reference().Inverse(from.latitude, from.longitude, points[c.leg].latitude, points[c.leg].longitude, legLength,
                            legCourse);
        const Position onLeg = c.along >= 0.0 ? Along(from, legCourse, c.along)
                                              : Along(from, legCourse + 180.0, -c.along);
        const Position own =
            c.offset == 0.0 ? onLeg
                            : Along(onLeg, c.offset > 0.0 ? legCourse + 90.0 : legCourse - 90.0, std::fabs(c.offset));
        const RouteProgress progress = ProgressAt(route, own, c.speed, c.course);
        ASSERT_EQ(progress.leg, static_cast<int32_t>(c.next));
        // The time to go, worked by hand: the distance from the foot to the next waypoint over the speed made good
        // towards it (along the leg, or back along it past the end).
        const double toNext = c.along < 0.0 ? -c.along : std::fabs(legLength - c.along);
        const double towards = c.along > legLength ? legCourse + 180.0 : legCourse;
        const double madeGood = c.speed / 1000.0 * std::cos((towards - c.course) * kDegreesToRadians);
        EXPECT_EQ(madeGood > 0.0, c.closing);
        if (c.closing) {
            EXPECT_NEAR(progress.timeToNext, toNext / madeGood, 0.5 + 1e-3);
        } else {
            EXPECT_EQ(progress.timeToNext, kNoTimeToGo);
        }
        ExpectRouteTimeline(progress, route, c.next, c.speed);
        if (c.closing && progress.timeToNext < 86400) {
            EXPECT_NE(progress.waypointTimes.back(), kNoWaypointTime);
        }
    }
}

}  // namespace
}  // namespace Velkor
