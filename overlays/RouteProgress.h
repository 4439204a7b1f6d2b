// The leg data of a route and where the own ship stands on it: which waypoint it steers to, how far off the track it
// is, how far and how long to the next waypoint, how far to the route's end, and an estimated time to each waypoint.
//
// Units: positions in degrees and Mercator metres of the chart projection; distances in metres along rhumb lines;
// courses and bearings in degrees true; speeds in millimetres per second; times in seconds.
//
// Pure computations on values: no lock, any thread. The route store (overlays/RouteStore.h) runs them on its copy
// of the active route.
#pragma once

#include <vector>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "overlays/RouteFile.h"
#include "traffic/RouteProgressLink.h"

namespace Velkor {

// The projection and the ellipsoid in force: the chart set's, or the defaults without one.
struct RouteGeometry {
    MercatorProjection projection;
    Ellipsoid ellipsoid;
};
RouteGeometry CurrentRouteGeometry();

// Fills x, y, course and distance of every waypoint: x and y by the projection (longitude clamped to +-180,
// latitude to +-85.08405905), course and distance by the rhumb line to the next waypoint (0 on the last one, and
// where the rhumb line cannot be computed).
void ComputeRouteLegs(std::vector<RouteWaypoint>& waypoints, const RouteGeometry& geometry);

// Seconds to cover a distance (metres) at the speed (mm/s) made good along a direction (degrees) by a ship steering
// a course: 0 for a distance that is not positive; kNoTimeToGo for no speed, for a ship not closing (speed made
// good not positive) and above 30 days (2592000 s); otherwise rounded half away from zero.
int32_t RouteTimeToGo(double distance, double speed, double direction, double course);

// The progress of an own ship at (longitude, latitude), Mercator (x, y), with speed (mm/s) and course over ground
// (degrees) along the waypoints. With fewer than two waypoints: leg -1, distances 0, time to go 0, no name and no
// times. Otherwise:
//   - leg: the waypoint being steered to (0 before the first waypoint, n - 1 past the last), chosen from the
//     nearest waypoint and the legs whose perpendicular foot lies on them (ties go to the later one);
//   - crossTrack: the rhumb distance to the foot on the leg, negative when the ship lies left of the leg's
//     direction;
//   - distanceToNext: foot to the next waypoint; distanceToEnd: that plus the legs after it;
//   - timeToNext: RouteTimeToGo of distanceToNext along the leg's course; past the route's last waypoint (the
//     foot beyond it) the waypoint lies astern, so the course towards it is the reciprocal of the leg's;
//   - waypointTimes, one per waypoint, whole seconds: kNoWaypointTime for the waypoints before the next one (passed);
//     timeToNext for the next one; for each one after it the time before plus the leg's length at the speed, rounded.
//     All kNoWaypointTime when timeToNext is one the route block does not show (TimeToGoShown: kNoTimeToGo, or a day
//     or more), and those after the next one without speed. So the times never decrease from the next waypoint on,
//     and the last one (the route block's arrival time) is never before the next one's;
//   - nextName: the name of the next waypoint.
RouteProgress ComputeRouteProgress(const std::vector<RouteWaypoint>& waypoints, double longitude, double latitude,
                                   double x, double y, double speed, double course, const RouteGeometry& geometry);

}  // namespace Velkor
