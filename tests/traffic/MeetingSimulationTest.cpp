// An independent check of the meeting analysis: both ships are moved along their routes' legs in one-second steps
// (positions straight from the rhumb lines of the legs), and where and when they actually meet, where the later one
// is when the first reaches the waypoint, and whether they share the zone around it at a given own speed, are read
// off the simulation and compared with what the analysis worked out in closed form. Agreement is required within
// one step: a second in time, the distance a ship covers in a second in position.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "tests/traffic/MeetingFixtures.h"
#include "traffic/MeetingAnalysis.h"

namespace Velkor {
namespace {

using TestSupport::ShipAlong;
using TestSupport::ShipFix;

constexpr double kRadius = 926.0;
constexpr int kSteps = 6000;  // one hour and forty minutes, longer than every scenario needs

// Three legs with two bends: 8 km at 070, 6 km at 110, 9 km at 060.
RouteSnapshot OwnRoute()
{
    return TestSupport::RouteFromLegs("own", 31.0, 122.0, {{70.0, 8000.0}, {110.0, 6000.0}, {60.0, 9000.0}});
}

double RouteLength(const RouteSnapshot& route)
{
    double total = 0.0;
    for (size_t k = 0; k + 1 < route.waypoints.size(); ++k) {
        total += route.waypoints[k].legLength;
    }
    return total;
}

double AlongOfWaypoint(const RouteSnapshot& route, int waypoint)
{
    double along = 0.0;
    for (int k = 0; k < waypoint; ++k) {
        along += route.waypoints[static_cast<size_t>(k)].legLength;
    }
    return along;
}

// The course of the leg a ship at this along-route distance sails.
double LegCourseAt(const RouteSnapshot& route, double along)
{
    size_t leg = 0;
    while (leg + 2 < route.waypoints.size() && along > route.waypoints[leg].legLength) {
        along -= route.waypoints[leg].legLength;
        ++leg;
    }
    return route.waypoints[leg].legCourse;
}

double GroundDistance(const ShipFix& a, const ShipFix& b)
{
    double course = 0.0;
    double distance = 0.0;
    DefaultEllipsoid().RhumbInverse(a.latitude, a.longitude, b.latitude, b.longitude, course, distance);
    return distance;
}

// A ship that follows a route at a constant along-route speed (negative: backwards), optionally handing over at a
// junction to a second route, which it then follows from the junction at its own pace in a given direction.
struct Walker {
    const RouteSnapshot* route = nullptr;
    double along = 0.0;
    double speed = 0.0;
    // The hand-over: on reaching junctionAlong of the first route, continue on next from nextAlong with nextSpeed.
    const RouteSnapshot* next = nullptr;
    double junctionAlong = 0.0;
    double nextAlong = 0.0;
    double nextSpeed = 0.0;

    ShipFix Position() const { return ShipAlong(*route, along); }
    void Step()
    {
        const double before = along;
        along += speed;
        if (next != nullptr && (before - junctionAlong) * (along - junctionAlong) <= 0.0 && before != junctionAlong) {
            const double beyond = std::fabs(along - junctionAlong);
            route = next;
            along = nextAlong + (nextSpeed >= 0.0 ? beyond : -beyond);
            speed = nextSpeed;
            next = nullptr;
        }
    }
};

struct Tracks {
    std::vector<ShipFix> own;
    std::vector<ShipFix> target;
};

// Both ships step by step.
Tracks Simulate(Walker own, Walker target)
{
    Tracks run;
    for (int step = 0; step < kSteps; ++step) {
        run.own.push_back(own.Position());
        run.target.push_back(target.Position());
        own.Step();
        target.Step();
    }
    return run;
}

// The step where the ships are closest, when they come within one step's travel of each other; -1 otherwise.
int MeetingStep(const Tracks& run, double stepTravel, double end, const std::vector<double>& ownAlongs)
{
    int best = -1;
    double closest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < run.own.size(); ++i) {
        if (ownAlongs[i] < 0.0 || ownAlongs[i] > end) {
            continue;  // the own ship is off its route
        }
        const double distance = GroundDistance(run.own[i], run.target[i]);
        if (distance < closest) {
            closest = distance;
            best = static_cast<int>(i);
        }
    }
    return closest <= stepTravel ? best : -1;
}

// The step nearest to a chart point along a track, and how near.
int NearestStep(const std::vector<ShipFix>& track, double x, double y, double& distance)
{
    int best = -1;
    distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < track.size(); ++i) {
        const double d = std::hypot(track[i].x - x, track[i].y - y);
        if (d < distance) {
            distance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Whether both ships are inside their zones (radius either side of the zone centres, along their routes) at one of
// the steps.
bool ShareZone(double ownAlong, double ownSpeed, double ownCentre, double targetAlong, double targetSpeed,
               double targetCentre)
{
    for (int step = 0; step < 200000; ++step) {
        const double o = ownAlong + ownSpeed * step;
        const double t = targetAlong + targetSpeed * step;
        if (o >= ownCentre + kRadius) {
            return false;  // the own ship has left its zone for good
        }
        if (std::fabs(o - ownCentre) < kRadius && std::fabs(t - targetCentre) < kRadius) {
            return true;
        }
    }
    return false;
}

struct Scenario {
    const char* what;
    double ownAlong;
    double ownSpeed;
    double targetAlong;
    double targetSpeed;  // negative: sailing the route backwards
};

// The analysis' entry for one target, with the own ship placed and nothing selected.
MeetingEntry Analyse(MeetingState& state, const RouteSnapshot& route, const Scenario& s,
                     const RouteSnapshot& targetRoute)
{
    const ShipFix own = ShipAlong(route, s.ownAlong);
    EXPECT_TRUE(state.UpdateOwnOnRoute(kRadius, own.latitude, own.x, own.y, s.ownSpeed, LegCourseAt(route, s.ownAlong)))
        << s.what;
    const ShipFix target = ShipAlong(targetRoute, s.targetAlong);
    const double course =
        std::fmod(LegCourseAt(targetRoute, s.targetAlong) + (s.targetSpeed < 0.0 ? 180.0 : 0.0), 360.0);
    EXPECT_TRUE(state.AnalyseTargetEncounter(1, "T", 0.0, 0.0, target.latitude, target.x, target.y, course,
                                             std::fabs(s.targetSpeed)))
        << s.what;
    const std::vector<MeetingEntry> table = state.Table();
    return table.empty() ? MeetingEntry{} : table.back();
}

std::vector<double> OwnAlongs(const Scenario& s, size_t steps)
{
    std::vector<double> alongs;
    for (size_t i = 0; i < steps; ++i) {
        alongs.push_back(s.ownAlong + s.ownSpeed * static_cast<double>(i));
    }
    return alongs;
}

// Own speeds from 0.5 to 15 m/s, leaving out those within 5 % of a limit, where one-second steps cannot decide.
void ExpectZoneSharingAgrees(const MeetingEntry& entry, const Scenario& s, double ownCentre, double targetCentre)
{
    int checked = 0;
    for (double v = 0.5; v <= 15.0; v += 0.25) {
        bool nearLimit = false;
        for (const ZoneSpeedLimit& limit : {entry.slowLimit, entry.fastLimit}) {
            if (limit.code == SpeedLimitCode::Limit && std::fabs(v - limit.value) <= 0.05 * limit.value) {
                nearLimit = true;
            }
        }
        if (nearLimit) {
            continue;
        }
        const bool shared = ShareZone(s.ownAlong, v, ownCentre, s.targetAlong, s.targetSpeed, targetCentre);
        EXPECT_EQ(shared, MeetingConflict(v, entry.slowLimit, entry.fastLimit) == 1) << s.what << " at " << v;
        ++checked;
    }
    EXPECT_GT(checked, 40) << s.what;
}

TEST(MeetingSimulation, TargetsAlongTheOwnRoute)
{
    const RouteSnapshot route = OwnRoute();
    const Scenario scenarios[] = {
        {"catch-up from behind", 1000.0, 4.0, 100.0, 7.0},
        {"head-on", 500.0, 5.0, 15000.0, -6.0},
        {"own ship overtakes", 200.0, 8.0, 3000.0, 3.0},
        {"head-on past a bend", 2000.0, 6.0, 20000.0, -4.0},
        {"catch-up past two bends", 7000.0, 3.0, 100.0, 9.0},
        {"target ahead and faster", 1000.0, 4.0, 3000.0, 6.0},
        {"catch-up beyond the route's end", 15000.0, 5.0, 1000.0, 5.5},
        {"target behind going away", 8800.0, 5.0, 8300.0, -4.0},
        {"head-on on the last leg", 15500.0, 7.0, 22500.0, -7.5},
    };
    for (const Scenario& s : scenarios) {
        MeetingState state;
        ASSERT_TRUE(state.FindRouteJunctions(route, {}));
        const MeetingEntry entry = Analyse(state, route, s, route);
        ASSERT_EQ(entry.mmsi, 1u) << s.what;

        Walker own{&route, s.ownAlong, s.ownSpeed};
        Walker target{&route, s.targetAlong, s.targetSpeed};
        const Tracks run = Simulate(own, target);
        const std::vector<double> ownAlongs = OwnAlongs(s, run.own.size());
        const double stepTravel = std::fabs(s.ownSpeed) + std::fabs(s.targetSpeed);
        const int met = MeetingStep(run, stepTravel, RouteLength(route), ownAlongs);

        // The meeting point and its time.
        EXPECT_EQ(entry.meetFound == 1, met >= 0) << s.what;
        if (entry.meetFound == 1 && met >= 0) {
            double off = 0.0;
            const int atPoint = NearestStep(run.own, entry.meetX, entry.meetY, off);
            EXPECT_LE(std::abs(atPoint - met), 1) << s.what << ": analysis " << atPoint << " s, simulation " << met;
            const double scale =
                DefaultProjection().ParallelRadius(run.own[static_cast<size_t>(met)].latitude) / DefaultProjection().a;
            const double apart = std::hypot(run.own[static_cast<size_t>(met)].x - entry.meetX,
                                            run.own[static_cast<size_t>(met)].y - entry.meetY) *
                                 scale;
            EXPECT_LE(apart, s.ownSpeed + 0.01) << s.what;
        }

        // Who reaches the own ship's next waypoint first, and where the other one is then.
        const OwnOnRoute place = state.OwnPlace();
        const RouteSnapshotPoint& waypoint = route.waypoints[static_cast<size_t>(place.position.index)];
        const ShipFix waypointFix = TestSupport::FixAt(waypoint.latitude, waypoint.longitude);
        double ownMiss = 0.0;
        double targetMiss = 0.0;
        const int ownThere = NearestStep(run.own, waypointFix.x, waypointFix.y, ownMiss);
        const int targetThere = NearestStep(run.target, waypointFix.x, waypointFix.y, targetMiss);
        const double scale = DefaultProjection().ParallelRadius(waypoint.latitude) / DefaultProjection().a;
        const bool ownReaches = ownMiss * scale <= s.ownSpeed && ownThere > 0;
        const bool targetReaches = targetMiss * scale <= std::fabs(s.targetSpeed) && targetThere > 0;
        EXPECT_EQ(entry.arrivalKind != ArrivalKind::None, ownReaches && targetReaches) << s.what;
        if (entry.arrivalKind != ArrivalKind::None && ownReaches && targetReaches) {
            const bool ownFirst = ownThere <= targetThere;
            EXPECT_EQ(entry.arrivalKind, ownFirst ? ArrivalKind::OwnFirst : ArrivalKind::TargetFirst) << s.what;
            const ShipFix& later = ownFirst ? run.target[static_cast<size_t>(ownThere)]
                                            : run.own[static_cast<size_t>(targetThere)];
            const double laterSpeed = ownFirst ? std::fabs(s.targetSpeed) : s.ownSpeed;
            EXPECT_LE(std::hypot(later.x - entry.arrivalX, later.y - entry.arrivalY) * scale, laterSpeed + 0.01)
                << s.what;
        }

        // Sharing the zone around that waypoint, against the conflict flag over a sweep of own speeds.
        const double centre = AlongOfWaypoint(route, place.position.index);
        ExpectZoneSharingAgrees(entry, s, centre, centre);
    }
}

TEST(MeetingSimulation, TargetsJoiningAtAWaypoint)
{
    const RouteSnapshot route = OwnRoute();
    // A route from the north-west through the own route's WP1 to the south-east, 6 km either side.
    const RouteSnapshotPoint& junction = route.waypoints[1];
    const RouteSnapshot approach =
        TestSupport::RouteFromLegs("approach", junction.latitude, junction.longitude, {{340.0, 6000.0}});
    const RouteSnapshot other = TestSupport::RouteFromLegs(
        "other", approach.waypoints[1].latitude, approach.waypoints[1].longitude, {{160.0, 6000.0}, {160.0, 6000.0}});
    const double ownJunction = AlongOfWaypoint(route, 1);
    const double otherJunction = AlongOfWaypoint(other, 1);

    const Scenario scenarios[] = {
        // At the junction after 1000 s, the own ship after 1750 s: the target then comes down the own route.
        {"target first", 1000.0, 4.0, 1000.0, 5.0},
        // At the junction after 1200 s, the own ship after 1000 s: the target, as fast, stays 1000 m behind.
        {"own ship first, same speed: never met", 3000.0, 5.0, 0.0, 5.0},
        // The own ship passes after 600 s, the target (7 m/s) 1800 m behind then; it catches up 900 s later.
        {"own ship first, target catches up", 5000.0, 5.0, 0.0, 7.0},
        {"target first, sailing its route backwards", 1500.0, 6.0, 9000.0, -5.0},
    };
    for (const Scenario& s : scenarios) {
        MeetingState state;
        ASSERT_TRUE(state.FindRouteJunctions(route, {other}));
        ASSERT_EQ(state.Junctions().count(1), 1u);
        const MeetingEntry entry = Analyse(state, route, s, other);
        ASSERT_EQ(entry.mmsi, 1u) << s.what;
        EXPECT_EQ(entry.onOwnRoute, 0) << s.what;

        // The target follows its route to the junction, then the own route: towards the own ship when it is there
        // first, after it otherwise.
        const double targetTime = (otherJunction - s.targetAlong) / s.targetSpeed;
        const double ownTime = (ownJunction - s.ownAlong) / s.ownSpeed;
        const bool ownFirst = targetTime >= ownTime;
        EXPECT_EQ(entry.arrivalKind, ownFirst ? ArrivalKind::OwnFirst : ArrivalKind::TargetFirst) << s.what;
        Walker own{&route, s.ownAlong, s.ownSpeed};
        Walker target{&other,
                      s.targetAlong,
                      s.targetSpeed,
                      &route,
                      otherJunction,
                      ownJunction,
                      ownFirst ? std::fabs(s.targetSpeed) : -std::fabs(s.targetSpeed)};
        const Tracks run = Simulate(own, target);
        const std::vector<double> ownAlongs = OwnAlongs(s, run.own.size());
        const int met = MeetingStep(run, s.ownSpeed + std::fabs(s.targetSpeed), RouteLength(route), ownAlongs);

        EXPECT_EQ(entry.meetFound == 1, met >= 0) << s.what;
        if (entry.meetFound == 1 && met >= 0) {
            double off = 0.0;
            const int atPoint = NearestStep(run.own, entry.meetX, entry.meetY, off);
            EXPECT_LE(std::abs(atPoint - met), 1) << s.what << ": analysis " << atPoint << " s, simulation " << met;
            EXPECT_EQ(entry.kind, ownFirst ? MeetingKind::SameDirection : MeetingKind::OppositeDirection) << s.what;
        }

        // Where the later one is when the first reaches the junction.
        const int first = static_cast<int>(std::lround(std::fmin(targetTime, ownTime)));
        ASSERT_LT(static_cast<size_t>(first), run.own.size()) << s.what;
        const ShipFix& later = ownFirst ? run.target[static_cast<size_t>(first)] : run.own[static_cast<size_t>(first)];
        const double laterSpeed = ownFirst ? std::fabs(s.targetSpeed) : s.ownSpeed;
        const double scale = DefaultProjection().ParallelRadius(later.latitude) / DefaultProjection().a;
        EXPECT_LE(std::hypot(later.x - entry.arrivalX, later.y - entry.arrivalY) * scale, laterSpeed + 0.01) << s.what;

        ExpectZoneSharingAgrees(entry, s, ownJunction, otherJunction);
    }
}

}  // namespace
}  // namespace Velkor
