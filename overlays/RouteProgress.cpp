#include "overlays/RouteProgress.h"

#include <cmath>
#include <cstddef>

#include "traffic/NavigationGeometry.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

double PlaneDistance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

// One leg k (from waypoint k - 1 to waypoint k) as seen from the own ship.
struct LegView {
    int side = 0;           // -1 foot at or before the start, 1 at or after the end, 0 on the leg
    double distance = 0.0;  // signed plane distance, negative to the left
    PlanePoint foot;
};

// Steps 1 to 3 of the leg choice: the nearest waypoint, then the nearest leg whose foot lies on it, then the
// fallbacks for a ship beside no leg.
int32_t ChooseLeg(const std::vector<RouteWaypoint>& waypoints, const std::vector<LegView>& legs, double x, double y)
{
    const int32_t n = static_cast<int32_t>(waypoints.size());
    double best = PlaneDistance(x, y, waypoints[0].x, waypoints[0].y);
    int32_t nearest = 0;
    for (int32_t i = 1; i < n; ++i) {
        const double d = PlaneDistance(x, y, waypoints[static_cast<size_t>(i)].x, waypoints[static_cast<size_t>(i)].y);
        if (d <= best) {
            best = d;
            nearest = i;
        }
    }
    int32_t leg = -1;
    for (int32_t k = 1; k < n; ++k) {
        const LegView& view = legs[static_cast<size_t>(k)];
        if (view.side == 0 && std::fabs(view.distance) <= best) {
            best = std::fabs(view.distance);
            leg = k;
        }
    }
    if (leg >= 1) {
        return leg;
    }
    if (nearest == 0) {
        if (legs[1].side < 0) {
            leg = 0;
        } else if (legs[1].side == 0) {
            leg = 1;
        }
    }
    if (leg == -1) {
        int32_t j = nearest == 0 ? 2 : nearest;
        bool decided = false;
        while (j < n - 1) {
            const LegView& here = legs[static_cast<size_t>(j)];
            if (here.side < 0) {
                leg = j;
                decided = true;
                break;
            }
            if (here.side == 0) {
                const LegView& next = legs[static_cast<size_t>(j + 1)];
                if (next.side != 0) {
                    leg = j;
                } else {
                    leg = std::fabs(here.distance) >= std::fabs(next.distance) ? j + 1 : j;
                }
                decided = true;
                break;
            }
            ++j;
        }
        if (!decided && j <= n - 1 && legs[static_cast<size_t>(j)].side <= 0) {
            leg = j;
        }
    }
    if (leg == -1) {
        leg = n - 1;
    }
    return leg;
}

// The times along the route, whole seconds: none for the waypoints before the next one (passed), the time to go for
// the next one, then each leg after it at the speed. All none when the time to go is one the route block does not
// show (none, or a day or more), so that the times agree with it; after the next one also none without speed.
std::vector<double> RouteTimeline(const std::vector<RouteWaypoint>& waypoints, size_t next, int32_t timeToNext,
                                  double speed)
{
    std::vector<double> times(waypoints.size(), kNoWaypointTime);
    if (!TimeToGoShown(timeToNext)) {
        return times;
    }
    double time = timeToNext;
    times[next] = time;
    const double metresPerSecond = speed / 1000.0;
    for (size_t j = next + 1; j < waypoints.size() && metresPerSecond > 0.0; ++j) {
        time += waypoints[j - 1].distance / metresPerSecond;
        times[j] = std::round(time);
    }
    return times;
}

}  // namespace

RouteGeometry CurrentRouteGeometry()
{
    return {CurrentTrafficProjection(), CurrentTrafficEllipsoid()};
}

void ComputeRouteLegs(std::vector<RouteWaypoint>& waypoints, const RouteGeometry& geometry)
{
    for (size_t i = 0; i < waypoints.size(); ++i) {
        RouteWaypoint& waypoint = waypoints[i];
        geometry.projection.Forward(waypoint.longitude, waypoint.latitude, waypoint.x, waypoint.y);
        waypoint.course = 0.0;
        waypoint.distance = 0.0;
        if (i + 1 < waypoints.size()) {
            const RouteWaypoint& next = waypoints[i + 1];
            geometry.ellipsoid.RhumbInverse(waypoint.latitude, waypoint.longitude, next.latitude, next.longitude,
                                            waypoint.course, waypoint.distance);
        }
    }
}

int32_t RouteTimeToGo(double distance, double speed, double direction, double course)
{
    if (!(distance > 0.0)) {
        return 0;
    }
    const double madeGood = speed * std::cos((direction - course) * kDegreesToRadians);
    if (!(speed > 0.0) || !(madeGood > 0.0)) {
        return kNoTimeToGo;
    }
    const double time = distance * 1000.0 / madeGood;
    return time > kLongestTimeToGo ? kNoTimeToGo : static_cast<int32_t>(std::round(time));
}

RouteProgress ComputeRouteProgress(const std::vector<RouteWaypoint>& waypoints, double longitude, double latitude,
                                   double x, double y, double speed, double course, const RouteGeometry& geometry)
{
    RouteProgress progress;
    progress.timeToNext = 0;
    const size_t n = waypoints.size();
    if (n < 2) {
        return progress;
    }
    const PlanePoint own{x, y};
    std::vector<LegView> legs(n);
    for (size_t k = 1; k < n; ++k) {
        legs[k].side = PointToSegmentDistance(own, {waypoints[k - 1].x, waypoints[k - 1].y},
                                              {waypoints[k].x, waypoints[k].y}, legs[k].distance, legs[k].foot);
    }
    const int32_t leg = ChooseLeg(waypoints, legs, x, y);
    const size_t u = static_cast<size_t>(leg);
    const RouteWaypoint& next = waypoints[u];
    const double legCourse = u >= 1 ? waypoints[u - 1].course : waypoints[0].course;
    const LegView& view = u >= 1 ? legs[u] : legs[1];
    progress.leg = leg;
    progress.nextName = next.name;

    // The foot on the ground; the cross-track distance becomes the rhumb distance to it, signed as in the plane.
    double footLongitude = 0.0;
    double footLatitude = 0.0;
    geometry.projection.Inverse(view.foot.x, view.foot.y, footLongitude, footLatitude);
    progress.crossTrack = view.distance;
    if (view.distance != 0.0) {
        double unusedCourse = 0.0;
        double ground = std::fabs(view.distance);
        geometry.ellipsoid.RhumbInverse(latitude, longitude, footLatitude, footLongitude, unusedCourse, ground);
        progress.crossTrack = view.distance < 0.0 ? -ground : ground;
    }

    double footToNext = 0.0;
    double unusedCourse = 0.0;
    geometry.ellipsoid.RhumbInverse(footLatitude, footLongitude, next.latitude, next.longitude, unusedCourse,
                                    footToNext);
    progress.distanceToNext = footToNext;
    progress.distanceToEnd = footToNext;
    for (size_t i = u; i < n; ++i) {
        progress.distanceToEnd += waypoints[i].distance;
    }

    // Past the last waypoint the foot lies beyond it: the waypoint is astern along the leg.
    const double towardsNext = view.side > 0 ? legCourse + 180.0 : legCourse;
    progress.timeToNext = RouteTimeToGo(footToNext, speed, towardsNext, course);
    progress.waypointTimes = RouteTimeline(waypoints, u, progress.timeToNext, speed);
    return progress;
}

}  // namespace Velkor
