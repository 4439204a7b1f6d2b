// A private copy of one planned route and the along-route arithmetic of the meeting analysis: a position on the
// route is a waypoint and a signed offset from it, a ship is placed on the route from its chart position, course
// and speed, and along-route positions are turned back into chart positions along the legs' rhumb lines.
//
// Units: latitudes and longitudes in degrees; x and y in Mercator metres of the chart projection; leg lengths,
// offsets and along-route distances in metres on the ground; speeds in metres per second; courses in degrees
// clockwise from north. Leg k runs from waypoint k to waypoint k + 1; the leg fields of the last waypoint are not
// used.
//
// Everything here is a pure computation on values: no lock, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"

namespace Velkor {

// The projection and ellipsoid the route geometry works with.
struct MeetingGeometry {
    MercatorProjection projection;
    Ellipsoid ellipsoid;

    // Ground metres per Mercator metre at a latitude: the radius of that parallel over the radius of the parallel
    // of true scale.
    double Scale(double latitude) const;
};

// The chart set's projection and ellipsoid (the defaults while there is no chart set).
MeetingGeometry CurrentMeetingGeometry();

// A leg or a ship steering within this many degrees of a course goes the same way.
constexpr double kSameWayDegrees = 25.0;
// A leg of this length or shorter stops the analysis of its route, metres.
constexpr double kShortestLeg = 100.0;
// A ship farther than this from the route is not on it, metres.
constexpr double kRouteCorridor = 1852.0;
// A ship slower than this is never placed on a route, metres per second.
constexpr double kSlowestPlacedSpeed = 0.5;

struct RouteSnapshotPoint {
    std::string name;
    double latitude = 0.0;
    double longitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    double legCourse = 0.0;  // rhumb course of the leg to the next waypoint
    double legLength = 0.0;  // rhumb length of that leg
};

// A waypoint index and an offset from it: negative before the waypoint, positive after it.
struct RoutePosition {
    int32_t index = 0;
    double offset = 0.0;
};

// Where a ship stands on a route and how it moves along it.
struct ShipOnRoute {
    double relativeCourse = 0.0;  // the ship's course minus the course of its leg, in [-180, 180)
    RoutePosition position;
    double alongSpeed = 0.0;  // cos(relativeCourse) x speed; negative when the ship sails the route backwards
};

struct RouteSnapshot {
    std::string name;
    std::vector<RouteSnapshotPoint> waypoints;

    int32_t WaypointCount() const { return static_cast<int32_t>(waypoints.size()); }
    // At least two waypoints and every leg longer than 100 m: the only routes the analysis works on.
    bool HasUsableLegs() const;
    // Course of the leg into or out of a waypoint; kNotProjected (unknown) where there is no such leg.
    double CourseInto(int32_t waypoint) const;
    double CourseOutOf(int32_t waypoint) const;

    // Along-route distance of a position: the lengths of the legs before its waypoint plus its offset. False when
    // the index lies outside the waypoints.
    bool AlongDistance(const RoutePosition& position, double& distance) const;
    // Along-route distance of to minus that of from.
    bool DistanceAlong(const RoutePosition& from, const RoutePosition& to, double& distance) const;
    // The position a distance further along (backwards for a negative distance): before waypoint 0 it is an offset
    // from waypoint 0, past the last waypoint an offset from the last one, otherwise an offset into the leg it lies
    // on (the next waypoint with offset 0 when it lies exactly there).
    bool Advance(const RoutePosition& from, double distance, RoutePosition& result) const;
    // The chart position of a route position: along the rhumb line of its leg from the waypoint (before waypoint 0
    // backwards along the first leg, past the last waypoint onwards along the last leg). False when the index is
    // out of range or the rhumb line cannot be followed (across a pole).
    bool PositionAt(const RoutePosition& position, const MeetingGeometry& geometry, double& longitude, double& latitude,
                    double& x, double& y) const;

    // Places a ship (latitude, Mercator x and y, speed, course) on the route. It is on the route when it moves at
    // 0.5 m/s or more, lies within 1852 m of a leg (or of the route's ends) and steers within 25 degrees of that
    // leg's course or of its reverse. relativeCourse is set as soon as the leg is known, even when the course then
    // refuses the placement.
    bool ProjectShip(const MeetingGeometry& geometry, double latitude, double x, double y, double speed, double course,
                     ShipOnRoute& result) const;
};

// Who reaches the waypoint of interest first.
enum class ArrivalKind : uint8_t {
    None = 0,
    OwnFirst = 1,
    TargetFirst = 2,
};

// Where a target that reaches a junction waypoint of another route meets the own ship, the target treated as if it
// continued along the own route from the junction (waypoint ownWaypoint of the own route). With OwnFirst (the own
// ship reaches the junction first) position is the target's on the other route when the own ship is there: the
// target follows the own ship through the junction (sameDirection 1). With TargetFirst (the target is there first)
// position is the own ship's on the own route then: the target comes down the own route towards it
// (sameDirection 0). False when the two never meet, when the meeting lies outside the own route, or for None.
bool JoinMeeting(const RouteSnapshot& ownRoute, int32_t ownWaypoint, double ownSpeed, const RouteSnapshot& otherRoute,
                 int32_t otherWaypoint, double targetSpeed, ArrivalKind arrival, const RoutePosition& position,
                 uint8_t& sameDirection, RoutePosition& meeting);

// An angle in degrees brought into [-180, 180), and into [0, 360).
double AngleDifference180(double degrees);
double Angle360(double degrees);

}  // namespace Velkor
