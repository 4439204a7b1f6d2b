/*
 * Does the arithmetic of places and meetings along a planned route. AlongDistance reduces a
 * waypoint and offset to one number of metres, and Advance turns such a number back into a
 * waypoint and offset; PositionAt and JoinMeeting are built on these. ProjectShip goes the other
 * way, from plane coordinates to a leg and an offset. The waypoints' lengths, courses and plane
 * coordinates must be filled in beforehand, and nothing here changes them.
 */
#include "traffic/RouteSnapshot.h"

#include <cmath>
#include <cstddef>

#include "traffic/NavigationGeometry.h"
#include "traffic/ShipUnits.h"
#include "traffic/TrafficProjection.h"

namespace Velkor {

namespace {

constexpr double kEpsilon = 1e-6;

// Where a point lies against one leg: the leg's code, signed distance and foot point (PointToSegmentDistance).
struct LegFoot {
    // ProjectShip reads 0 as alongside the leg, a negative code as before its start and a positive
    // one as past its end.
    int code = -1;
    double distance = 0.0;
    double footX = 0.0;
    double footY = 0.0;
};

LegFoot PointToLeg(double px, double py, double ax, double ay, double bx, double by)
{
    LegFoot result;
    PlanePoint foot;
    result.code = PointToSegmentDistance({px, py}, {ax, ay}, {bx, by}, result.distance, foot);
    result.footX = foot.x;
    result.footY = foot.y;
    return result;
}

}  // namespace

double MeetingGeometry::Scale(double latitude) const
{
    return projection.ParallelRadius(latitude) / projection.referenceRadius;
}

MeetingGeometry CurrentMeetingGeometry()
{
    MeetingGeometry geometry;
    geometry.projection = CurrentTrafficProjection();
    geometry.ellipsoid = DefaultEllipsoid();
    return geometry;
}

double AngleDifference180(double degrees)
{
    // fmod keeps the sign of its argument and stays within 360 either way, so one correction is
    // enough: 340 becomes -20, and 180 becomes -180.
    double result = std::fmod(degrees, 360.0);
    if (result < -180.0) {
        result += 360.0;
    } else if (result >= 180.0) {
        result -= 360.0;
    }
    return result;
}

double Angle360(double degrees)
{
    double result = std::fmod(degrees, 360.0);
    if (result < 0.0) {
        result += 360.0;
    }
    // A tiny negative remainder such as -1e-20 rounds to exactly 360 when 360 is added, which
    // would fall outside the half-open range.
    return result >= 360.0 ? 0.0 : result;
}

bool RouteSnapshot::HasUsableLegs() const
{
    if (waypoints.size() < 2) {
        return false;
    }
    for (size_t k = 0; k + 1 < waypoints.size(); ++k) {
        if (!(waypoints[k].legLength > kShortestLeg)) {
            return false;
        }
    }
    return true;
}

double RouteSnapshot::CourseInto(int32_t waypoint) const
{
    if (waypoint < 1 || waypoint >= WaypointCount()) {
        return kNotProjected;
    }
    return waypoints[static_cast<size_t>(waypoint - 1)].legCourse;
}

double RouteSnapshot::CourseOutOf(int32_t waypoint) const
{
    if (waypoint < 0 || waypoint + 1 >= WaypointCount()) {
        return kNotProjected;
    }
    return waypoints[static_cast<size_t>(waypoint)].legCourse;
}

bool RouteSnapshot::AlongDistance(const RoutePosition& position, double& distance) const
{
    if (position.index < 0 || position.index >= WaypointCount()) {
        return false;
    }
    double total = 0.0;
    for (int32_t k = 0; k < position.index; ++k) {
        total += waypoints[static_cast<size_t>(k)].legLength;
    }
    distance = total + position.offset;
    return true;
}

bool RouteSnapshot::DistanceAlong(const RoutePosition& from, const RoutePosition& to, double& distance) const
{
    double start = 0.0;
    double end = 0.0;
    if (!AlongDistance(from, start) || !AlongDistance(to, end)) {
        return false;
    }
    distance = end - start;
    return true;
}

// Example with legs of 1000 and 2000 m: from {0, 500}, 700 m further is 1200 along, which gives
// {1, 200}; 2600 m further is 3100 along, past the end, which gives {2, 100}.
bool RouteSnapshot::Advance(const RoutePosition& from, double distance, RoutePosition& result) const
{
    double along = 0.0;
    if (!AlongDistance(from, along)) {
        return false;
    }
    along += distance;
    const int32_t n = WaypointCount();
    // A single waypoint must leave here: the loop below ends on leg n - 2, which such a route does
    // not have.
    if (along <= 0.0 || n < 2) {
        result = {0, along};
        return true;
    }
    double total = 0.0;
    int32_t k = 0;
    for (;; ++k) {
        total += waypoints[static_cast<size_t>(k)].legLength;
        if (along <= total || k == n - 2) {
            break;
        }
    }
    if (along < total) {
        result = {k, along - (total - waypoints[static_cast<size_t>(k)].legLength)};
    } else {
        result = {k + 1, along - total};
    }
    return true;
}

bool RouteSnapshot::PositionAt(const RoutePosition& position, const MeetingGeometry& geometry, double& longitude,
                               double& latitude, double& x, double& y) const
{
    RoutePosition placed;
    // Advancing by zero brings the position to its standard form, so a negative offset is left
    // only before waypoint 0 and the right leg's course is used.
    if (!Advance(position, 0.0, placed)) {
        return false;
    }
    const int32_t i = placed.index;
    double course = waypoints[static_cast<size_t>(i)].legCourse;
    // The last waypoint starts no leg, so the line is carried on along the leg into it.
    if (i > 0 && i == WaypointCount() - 1) {
        course = waypoints[static_cast<size_t>(i - 1)].legCourse;
    }
    double offset = placed.offset;
    if (offset < 0.0) {
        course = Angle360(course + 180.0);
        offset = -offset;
    }
    const RouteSnapshotPoint& from = waypoints[static_cast<size_t>(i)];
    double lat = 0.0;
    double lon = 0.0;
    if (!geometry.ellipsoid.RhumbDirect(from.latitude, from.longitude, course, offset, lat, lon)) {
        return false;
    }
    geometry.projection.Forward(lon, lat, x, y);
    longitude = lon;
    latitude = lat;
    return true;
}

bool RouteSnapshot::ProjectShip(const MeetingGeometry& geometry, double latitude, double x, double y, double speed,
                                double course, ShipOnRoute& result) const
{
    result = ShipOnRoute{};
    if (!(latitude >= -90.0 && latitude <= 90.0) || !(speed >= kSlowestPlacedSpeed)) {
        return false;
    }
    const int32_t n = WaypointCount();
    if (n < 2) {
        return false;
    }
    double total = 0.0;
    double longest = 0.0;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const double length = waypoints[static_cast<size_t>(k)].legLength;
        total += length;
        longest = std::fmax(longest, length);
    }

    const double scale = geometry.Scale(latitude);
    const double toFirst = std::hypot(x - waypoints[0].x, y - waypoints[0].y);
    // A ship within the corridor cannot be farther from waypoint 0 than the whole route plus the
    // corridor: on a 10000 m route, 11852 m or more is refused.
    if (!(scale * toFirst < total + kRouteCorridor)) {
        return false;
    }

    // The nearest waypoint; the later one wins a tie.
    int32_t nearest = 0;
    double best = toFirst;
    for (int32_t k = 1; k < n; ++k) {
        const RouteSnapshotPoint& point = waypoints[static_cast<size_t>(k)];
        const double distance = std::hypot(x - point.x, y - point.y);
        if (distance <= best) {
            best = distance;
            nearest = k;
        }
    }
    // A point on a leg is within half its length of one of its ends, so a ship in the corridor has
    // some waypoint near enough to pass this test.
    if (!(scale * best < 0.5 * longest + kRouteCorridor)) {
        return false;
    }

    // The nearest leg the ship lies alongside, if it is no farther than the nearest waypoint; the later leg wins a
    // tie. m is the waypoint the ship steers to.
    std::vector<LegFoot> legs(static_cast<size_t>(n - 1));
    int32_t m = -1;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const RouteSnapshotPoint& a = waypoints[static_cast<size_t>(k)];
        const RouteSnapshotPoint& b = waypoints[static_cast<size_t>(k + 1)];
        LegFoot& leg = legs[static_cast<size_t>(k)];
        leg = PointToLeg(x, y, a.x, a.y, b.x, b.y);
        // best still holds the nearest waypoint's distance at first, so a leg must match or beat
        // it to be taken.
        if (leg.code == 0 && std::fabs(leg.distance) <= best) {
            best = std::fabs(leg.distance);
            m = k + 1;
        }
    }
    if (!(scale * best < kRouteCorridor)) {
        return false;
    }

    auto leg = [&legs](int32_t k) -> const LegFoot& { return legs[static_cast<size_t>(k)]; };
    if (m < 1) {
        // Alongside no leg: near a waypoint, outside a bend, or off one end of the route.
        int32_t k = nearest;
        bool search = true;
        if (nearest == 0) {
            if (leg(0).code < 0) {
                m = 0;
                search = false;
            } else if (leg(0).code == 0) {
                m = 1;
                search = false;
            } else {
                k = 2;
            }
        }
        if (search) {
            bool found = false;
            // Each step looks at the leg into waypoint k. Outside the bend at waypoint 2 the ship
            // is past the end of leg 1 but before the start of leg 2, so m becomes 3.
            for (; k < n - 1; ++k) {
                const LegFoot& before = leg(k - 1);
                if (before.code < 0) {
                    m = k;
                    found = true;
                    break;
                }
                // Alongside but not taken above, because this leg is farther away than the nearest
                // waypoint.
                if (before.code == 0) {
                    if (leg(k).code != 0) {
                        m = k;
                    } else {
                        m = std::fabs(before.distance) >= std::fabs(leg(k).distance) ? k + 1 : k;
                    }
                    found = true;
                    break;
                }
            }
            // The loop also reads leg k, so it stops short of the last waypoint, whose incoming
            // leg is judged here.
            if (!found) {
                if (leg(n - 2).code > 0) {
                    return false;  // past the end of the route
                }
                m = n - 1;
            }
        }
    }

    const int32_t reference = m >= 1 ? m - 1 : 0;
    const LegFoot& referenceLeg = leg(reference);
    // The search may have settled on a leg other than the nearest, so this leg's own distance is
    // tested too.
    if (!(std::fabs(referenceLeg.distance) * scale < kRouteCorridor)) {
        return false;
    }
    const double legCourse = waypoints[static_cast<size_t>(reference)].legCourse;
    result.relativeCourse = AngleDifference180(course - legCourse);
    const double turn = std::fabs(result.relativeCourse);
    // Sailing the route backwards is accepted: course 190 on a leg of course 20 gives 170, which
    // is above 155.
    if (!(turn < kSameWayDegrees || turn > 180.0 - kSameWayDegrees)) {
        return false;
    }

    double footLongitude = 0.0;
    double footLatitude = 0.0;
    geometry.projection.Inverse(referenceLeg.footX, referenceLeg.footY, footLongitude, footLatitude);
    const RouteSnapshotPoint& target = waypoints[static_cast<size_t>(m)];
    double bearing = 0.0;
    double length = 0.0;
    if (!geometry.ellipsoid.RhumbInverse(footLatitude, footLongitude, target.latitude, target.longitude, bearing,
                                         length)) {
        return false;
    }
    // From the foot point, the bearing to the waypoint agrees with the leg course while the
    // waypoint lies ahead and not once it is passed; 500 m short of waypoint 2 is {2, -500}.
    const bool beforeWaypoint = std::fabs(AngleDifference180(bearing - legCourse)) < 1.0;
    result.position = {m, beforeWaypoint ? -length : length};
    result.alongSpeed = std::cos(result.relativeCourse * kDegreesToRadians) * speed;
    return true;
}

// Both ships are put on the own route as on one line: gap is the target's place minus the own
// ship's, and the time to meet is gap over the difference of their signed speeds. meeting is
// written on success alone.
bool JoinMeeting(const RouteSnapshot& ownRoute, int32_t ownWaypoint, double ownSpeed, const RouteSnapshot& otherRoute,
                 int32_t otherWaypoint, double targetSpeed, ArrivalKind arrival, const RoutePosition& position,
                 uint8_t& sameDirection, RoutePosition& meeting)
{
    const RoutePosition junction{ownWaypoint, 0.0};
    const double targetPace = std::fabs(targetSpeed);
    RoutePosition start;
    double gap = 0.0;
    double virtualSpeed = 0.0;
    if (arrival == ArrivalKind::OwnFirst) {
        double behind = 0.0;
        if (!otherRoute.DistanceAlong(position, {otherWaypoint, 0.0}, behind)) {
            return false;
        }
        behind = std::fabs(behind);
        // The target is placed as far short of the junction as it still has to go. Own 10 m/s,
        // target 15 m/s and 1000 m behind: gap -1000, closing -5, time 200 s, meeting 2000 m past
        // the junction.
        const RoutePosition virtualTarget{ownWaypoint, ownSpeed > 0.0 ? -behind : behind};
        virtualSpeed = ownSpeed > 0.0 ? targetPace : -targetPace;
        sameDirection = 1;
        start = junction;
        if (!ownRoute.DistanceAlong(junction, virtualTarget, gap)) {
            return false;
        }
    } else if (arrival == ArrivalKind::TargetFirst) {
        // The target leaves the junction the other way. Own 10 m/s, target 5 m/s, junction 3000 m
        // ahead: closing 15, time 200 s, meeting after 2000 m.
        virtualSpeed = ownSpeed > 0.0 ? -targetPace : targetPace;
        sameDirection = 0;
        start = position;
        if (!ownRoute.DistanceAlong(position, junction, gap)) {
            return false;
        }
    } else {
        return false;
    }

    RoutePosition result = start;
    if (std::fabs(gap) > kEpsilon) {
        const double closing = ownSpeed - virtualSpeed;
        if (std::fabs(closing) <= kEpsilon) {
            return false;
        }
        const double time = gap / closing;
        // A negative time means the gap is widening, so no meeting lies ahead.
        if (time < 0.0) {
            return false;
        }
        if (!ownRoute.Advance(start, time * ownSpeed, result)) {
            return false;
        }
    } else if (!ownRoute.Advance(start, 0.0, result)) {
        return false;
    }
    const int32_t last = ownRoute.WaypointCount() - 1;
    // Advance leaves a negative offset at waypoint 0, or a positive one at the last waypoint, for
    // places beyond the route's ends.
    if ((result.index == 0 && result.offset < 0.0) || (result.index == last && result.offset > 0.0)) {
        return false;
    }
    meeting = result;
    return true;
}

}  // namespace Velkor
