/*
 * Works out where the own ship meets other ships along her route, and which own speeds would put
 * her and a target in the zone around a waypoint together. FindRouteJunctions stores the routes
 * and the waypoints they share; a cycle then copies the ships, places the own ship with
 * UpdateOwnOnRoute, collects table entries for the targets and lets BuildMeetingResults publish
 * the summary. The stored state is guarded by mutex_, while the geometry runs on copies outside
 * it; generation_ tells a calculation that its copies have been replaced. A worker thread repeats
 * the cycle until stopped.
 */
#include "traffic/MeetingAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include "base/Clock.h"
#include "base/Text.h"
#include "traffic/MeetingRoutes.h"
#include "traffic/OwnShipState.h"
#include "traffic/ProgramTime.h"
#include "traffic/ShipUnits.h"
#include "traffic/TargetLoss.h"
#include "traffic/TargetTable.h"
#include "traffic/TrafficMonitor.h"

namespace Velkor {

namespace {

// Serves as a speed in metres per second and as a distance in metres: within it a ship counts as
// still, two speeds as equal and two places on a route as one.
constexpr double kEpsilon = 1e-6;
constexpr double kKnot = 1852.0 / 3600.0;  // metres per second
constexpr double kNauticalMile = 1852.0;

// A course at or above kNotProjected stands for a leg that does not exist, such as the one into a
// route's first waypoint.
bool Unknown(double course)
{
    return course >= kNotProjected;
}

bool SameWay(double a, double b)
{
    return std::fabs(AngleDifference180(a - b)) < kSameWayDegrees;
}

// Only the two ends count: with five waypoints, index 0 with offset -10 lies before the route and
// index 4 with offset 10 beyond it, while indexes 1 to 3 are inside whatever the offset.
bool OutsideRoute(const RouteSnapshot& route, const RoutePosition& position)
{
    return (position.index == 0 && position.offset < 0.0) ||
           (position.index == route.WaypointCount() - 1 && position.offset > 0.0);
}

// The speed that covers distanceToGo in time; a target that needs no time leaves no finite speed.
ZoneSpeedLimit SpeedLimit(double distanceToGo, double time)
{
    // 1000 m in 200 s gives 5 m/s. With a time of 0 the limit is infinite, and MeetingConflict
    // then finds every finite speed below it.
    return {SpeedLimitCode::Limit, time > 0.0 ? distanceToGo / time : std::numeric_limits<double>::infinity()};
}

// The own ship's values the cycle needs, copied under the own-ship mutex.
struct OwnFix {
    bool valid = false;
    double latitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    double speed = 0.0;  // metres per second
    double course = 0.0;
};

// A target's values, copied under the table mutex.
struct TargetFix {
    uint32_t mmsi = 0;
    std::string name;
    double length = 0.0;
    double beam = 0.0;
    double latitude = 0.0;
    double x = 0.0;
    double y = 0.0;
    double course = 0.0;
    double speed = 0.0;
};

double SpeedOverGround(const ShipRecord& ship)
{
    // The record holds thousandths of a metre per second: 5140 gives 5.14. An invalid value
    // becomes 0 and reads the same as a ship at rest.
    return IsValidSog(ship.sog) ? ship.sog / 1000.0 : 0.0;
}

double CourseOverGround(const ShipRecord& ship)
{
    // The record holds hundredths of a degree. An invalid value becomes 0, which reads as due
    // north, so Cycle tests targets with IsMotionKnown before it uses this.
    return IsValidCog(ship.cog) ? ship.cog / 100.0 : 0.0;
}

std::string_view FieldText(const char* field, size_t size)
{
    // A full field has no terminating zero, so the search is bounded by the field's size. The view
    // points into the record and must not outlive the table lock.
    return {field, strnlen(field, size)};
}

}  // namespace

void MeetingSummary::Clear()
{
    *this = MeetingSummary{};
}

bool TestRouteJunction(double ownIn, double ownOut, double otherIn, double otherOut, uint8_t& side)
{
    // Each route's reference arm: the reversed incoming leg, or the outgoing leg at the route's first waypoint.
    auto arms = [](double in, double out, double& reference, double& alternative, bool& reversed) {
        // Both arms point away from the waypoint, so the leg sailed into it is turned round: an
        // incoming course of 90 becomes the arm 270. A route with neither leg leaves nothing to
        // compare.
        if (Unknown(in)) {
            if (Unknown(out)) {
                return false;
            }
            reference = out;
            alternative = kNotProjected;
            reversed = false;
        } else {
            reference = Angle360(in + 180.0);
            alternative = out;
            reversed = true;
        }
        return true;
    };
    double ownRef = 0.0;
    double ownAlt = 0.0;
    double otherRef = 0.0;
    double otherAlt = 0.0;
    bool ownReversed = false;
    bool otherReversed = false;
    if (!arms(ownIn, ownOut, ownRef, ownAlt, ownReversed) ||
        !arms(otherIn, otherOut, otherRef, otherAlt, otherReversed)) {
        return false;
    }
    // Whether both references are of the same kind. If only one of them is a reversed leg, the
    // sign of the angle below means the opposite side.
    const bool flag = ownReversed == otherReversed;

    // A shared reference arm is still a junction when both routes have a second arm and these
    // differ: the routes run together on one side of the waypoint and part here.
    if (SameWay(otherRef, ownRef)) {
        if (Unknown(ownAlt) || Unknown(otherAlt) || SameWay(otherAlt, ownAlt)) {
            return false;  // the routes coincide here
        }
    }
    if (!Unknown(otherAlt) && SameWay(otherAlt, ownRef)) {
        if (Unknown(ownAlt) || SameWay(otherRef, ownAlt)) {
            return false;  // the routes run reciprocally here
        }
    }
    // Between identical references the angle would be 0 and tell no side, so the other route's
    // second arm is compared instead.
    if (ownRef == otherRef) {
        if (Unknown(otherAlt) || otherAlt == ownRef) {
            return false;
        }
        otherRef = otherAlt;
    }
    // An own route running 0 through the waypoint and another crossing it on 90 have the arms 180
    // and 270: k is 90 and side is 0. Crossing on 270 gives the arm 90, k = -90 and side 1.
    const double k = AngleDifference180(otherRef - ownRef);
    side = ((k >= 0.0) != flag) ? 1 : 0;
    return true;
}

bool ZoneSpeedLimits(double radius, const RouteSnapshot& routeA, int32_t waypointA, const RoutePosition& positionA,
                     const RouteSnapshot& routeB, int32_t waypointB, const RoutePosition& positionB, double targetSpeed,
                     uint8_t& side, ZoneSpeedLimit& slowLimit, ZoneSpeedLimit& fastLimit)
{
    // Signed distances past the zone's start (c, d) and end (f, e), own (A) and target (B).
    double c = 0.0;
    double f = 0.0;
    double d = 0.0;
    double e = 0.0;
    // If one of the four distances cannot be measured, side and both limits stay untouched and the
    // caller has to fill in its own values.
    if (!routeA.DistanceAlong({waypointA, -radius}, positionA, c) ||
        !routeA.DistanceAlong({waypointA, radius}, positionA, f) ||
        !routeB.DistanceAlong({waypointB, -radius}, positionB, d) ||
        !routeB.DistanceAlong({waypointB, radius}, positionB, e)) {
        return false;
    }
    ZoneSpeedLimit slow;
    ZoneSpeedLimit fast;
    const double va = targetSpeed;
    // 1 is past the zone, -1 before it and 0 inside. Exactly on the start still counts as before,
    // exactly on the end as past.
    const int own = f >= 0.0 ? 1 : (c <= 0.0 ? -1 : 0);
    const int target = e >= 0.0 ? 1 : (d <= 0.0 ? -1 : 0);
    const bool still = std::fabs(va) <= kEpsilon;
    const ZoneSpeedLimit clear{SpeedLimitCode::Clear, 0.0};
    bool clearBoth = false;
    // Times are -distance / va: how long the target needs to reach the zone edge it moves towards.
    if (own == 1) {
        clearBoth = true;
    } else if (own == 0) {
        if (target == -1) {
            // A target before the zone that lies still or runs backwards never enters it. One
            // moving on enters through the start, and the own ship has to be out through the end
            // by then.
            clearBoth = va < 0.0 || still;
            if (!clearBoth) {
                fast = SpeedLimit(-f, -d / va);
            }
        } else if (target == 1) {
            // Beyond the zone the directions swap: only a target running back, with va below 0,
            // enters, and she does so through the end. With both ships inside, neither limit is
            // assigned.
            clearBoth = va > 0.0 || still;
            if (!clearBoth) {
                fast = SpeedLimit(-f, -e / va);
            }
        }
    } else {
        if (target == -1) {
            clearBoth = va < 0.0 || still;
            if (!clearBoth) {
                // Take radius 500, the own ship 3000 m and the target 2000 m before the waypoint,
                // and va 5: c = -2500, f = -3500, d = -1500, e = -2500. The target enters after
                // 300 s and leaves after 500 s. The own ship is out before her above 3500 / 300 =
                // 11.7 m/s, and arrives after her below 2500 / 500 = 5 m/s.
                fast = SpeedLimit(-f, -d / va);
                slow = SpeedLimit(-c, -e / va);
            }
        } else if (target == 0) {
            if (still) {
                // A target lying still inside never leaves, so the limit 0 turns any forward speed
                // into a conflict.
                slow = {SpeedLimitCode::Limit, 0.0};
            } else if (va > 0.0) {
                // She is already inside, so the own ship cannot pass first and only the slow limit
                // applies. She leaves through the end when va is positive and through the start
                // when it is negative.
                slow = SpeedLimit(-c, -e / va);
            } else {
                slow = SpeedLimit(-c, -d / va);
            }
        } else {
            clearBoth = va > 0.0 || still;
            if (!clearBoth) {
                // She enters through the end and leaves through the start, so e and d trade places
                // compared with a target before the zone.
                fast = SpeedLimit(-f, -e / va);
                slow = SpeedLimit(-c, -d / va);
            }
        }
    }
    if (clearBoth) {
        slow = clear;
        fast = clear;
    }
    slowLimit = slow;
    fastLimit = fast;
    // side describes a target that follows her route in waypoint order; one running against it
    // gets the other value.
    if (va < 0.0) {
        side = side != 0 ? 0 : 1;
    }
    return true;
}

// Judges whether the own ship's speed along the route falls in the range between the two limits.
// The speed and the limits must be of the same kind, all measured along the route.
uint8_t MeetingConflict(double ownAlongSpeed, const ZoneSpeedLimit& slowLimit, const ZoneSpeedLimit& fastLimit)
{
    const double v = ownAlongSpeed;
    const SpeedLimitCode slow = slowLimit.code;
    const SpeedLimitCode fast = fastLimit.code;
    // With no limit at either end, as when both ships are already in the zone, no speed avoids the
    // conflict.
    if (slow == SpeedLimitCode::NotSet && fast == SpeedLimitCode::NotSet) {
        return 1;
    }
    if (slow == SpeedLimitCode::NotSet && fast == SpeedLimitCode::Limit) {
        return v < fastLimit.value ? 1 : 0;
    }
    if (slow == SpeedLimitCode::Limit && fast == SpeedLimitCode::NotSet) {
        return v > slowLimit.value ? 1 : 0;
    }
    if (slow == SpeedLimitCode::Limit && fast == SpeedLimitCode::Limit) {
        // With limits 5 and 11.7 a speed of 8 is a conflict, while 5 itself is not: both bounds
        // are exclusive. A Clear code on either side falls through to 0.
        return slowLimit.value < v && v < fastLimit.value ? 1 : 0;
    }
    return 0;
}

std::string MeetingDisplayName(std::string_view name, std::string_view callSign, uint32_t mmsi)
{
    // An empty name falls back to the call sign and an empty call sign to the number, so a ship
    // without any text can still be told apart.
    std::string text;
    if (!name.empty()) {
        text = name;
    } else if (!callSign.empty()) {
        text = "呼号：";
        text += callSign;
    } else {
        text = "MMSI:" + std::to_string(mmsi);
    }
    // Converted last, so that the prefixes and the ship's own text pass through the same code
    // page.
    return WideToUtf8(Utf8ToWide(text), kCodePageGbk);
}

std::atomic<double>& TrialSpeed()
{
    // In knots. A value above 0 replaces the own ship's measured speed in Cycle; 0 leaves the
    // measured speed in force.
    static std::atomic<double> knots{0.0};
    return knots;
}

std::atomic<bool>& MeetingEnabled()
{
    static std::atomic<bool> on{false};
    return on;
}

std::atomic<bool>& TrialManoeuvre()
{
    static std::atomic<bool> on{false};
    return on;
}

std::atomic<double>& MeetingRadiusSetting()
{
    // Cycle reads this afresh each time it has an own fix, so a change needs no restart; 0.5
    // becomes a radius of 926 m.
    static std::atomic<double> nauticalMiles{0.5};
    return nauticalMiles;
}

MeetingState::~MeetingState()
{
    // The thread works on this object's members, so it has to end before they are destroyed.
    StopThread();
}

MeetingState& MeetingState::Instance()
{
    static MeetingState state;
    return state;
}

// Compares every waypoint of the other routes with every waypoint of the active one and records
// the points where two routes really join or cross. Only routes with such a point are kept.
bool MeetingState::FindRouteJunctions(const RouteSnapshot& active, const std::vector<RouteSnapshot>& others)
{
    if (!active.HasUsableLegs()) {
        return false;
    }
    for (const RouteSnapshot& other : others) {
        // One unusable route rejects the whole call before anything stored has changed, so the
        // earlier junctions stay in force.
        if (!other.HasUsableLegs()) {
            return false;
        }
    }
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    std::map<int32_t, RouteJunction> junctions;
    std::vector<RouteSnapshot> kept;
    for (const RouteSnapshot& other : others) {
        bool joins = false;
        for (int32_t i = 0; i < other.WaypointCount(); ++i) {
            const RouteSnapshotPoint& theirs = other.waypoints[static_cast<size_t>(i)];
            for (int32_t j = 0; j < active.WaypointCount(); ++j) {
                // The first route to claim an own waypoint keeps it; a later route through the
                // same point gets no junction there.
                if (junctions.count(j) != 0) {
                    continue;
                }
                const RouteSnapshotPoint& ours = active.waypoints[static_cast<size_t>(j)];
                const double distance =
                    std::hypot(theirs.x - ours.x, theirs.y - ours.y) * geometry.Scale(ours.latitude);
                uint8_t side = 0;
                if (distance < kShortestLeg && TestRouteJunction(active.CourseInto(j), active.CourseOutOf(j),
                                                                 other.CourseInto(i), other.CourseOutOf(i), side)) {
                    // kept.size() is the index this route receives when it is pushed after the
                    // loops, and setting joins is what guarantees that push. The break ties one
                    // waypoint of theirs to a single own waypoint.
                    junctions[j] = {static_cast<int32_t>(kept.size()), i, side};
                    joins = true;
                    break;
                }
            }
        }
        if (joins) {
            kept.push_back(other);
        }
    }

    // The search ran without the lock. Routes and junctions are replaced together because a
    // junction holds an index into keptRoutes_. The new generation makes a cycle in progress drop
    // its results, and own_ is reset with its selection, whose index belonged to the old route.
    std::lock_guard lock(mutex_);
    ownRoute_ = active;
    keptRoutes_ = std::move(kept);
    junctions_ = std::move(junctions);
    own_ = OwnOnRoute{};
    table_.clear();
    ++generation_;
    return true;
}

bool MeetingState::UpdateOwnOnRoute(double radius, double latitude, double x, double y, double speed, double course)
{
    RouteSnapshot route;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        route = ownRoute_;
        generation = generation_;
        // Emptied here so that the table holds only what AnalyseTargetEncounter adds after this
        // point.
        table_.clear();
    }
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    // Not on the route: a latitude that is none, a route without usable legs, a ship off it, too slow for it, or
    // running against it.
    ShipOnRoute placed;
    const bool onRoute = latitude >= -90.0 && latitude <= 90.0 && route.HasUsableLegs() &&
                         route.ProjectShip(geometry, latitude, x, y, speed, course, placed) && placed.alongSpeed >= 0.0;

    std::lock_guard lock(mutex_);
    if (generation_ != generation) {
        return false;  // the route or the table changed meanwhile; the next cycle places the ship afresh
    }
    if (!onRoute) {
        // Her last place is no longer hers: nothing is analysed against it, as for a ship never placed.
        ClearOwnPlace();
        return false;
    }
    // Stored together with the place, so the targets of a cycle are measured against one zone size
    // even if the setting changes meanwhile.
    radius_ = radius;
    own_.valid = 1;
    own_.x = x;
    own_.y = y;
    own_.scale = geometry.Scale(latitude);
    own_.speed = speed;
    own_.relativeCourse = placed.relativeCourse;
    own_.alongSpeed = placed.alongSpeed;
    own_.position = placed.position;
    // The selection stays as it is now: the user may have chosen a waypoint meanwhile.
    return true;
}

// Describes one target against the stored own place: first as a ship on the own route, otherwise
// as one on the route that joins at the waypoint under analysis. A false result means that no
// entry was added.
bool MeetingState::AnalyseTargetEncounter(uint32_t mmsi, const std::string& name, double length, double beam,
                                          double latitude, double x, double y, double course, double speed)
{
    RouteSnapshot route;
    std::vector<RouteSnapshot> kept;
    std::map<int32_t, RouteJunction> junctions;
    OwnOnRoute own;
    double radius = 0.0;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Without a placed own ship there is nothing to measure against. The values below are
        // copied under one lock so that they belong together.
        if (own_.valid == 0) {
            return false;
        }
        route = ownRoute_;
        kept = keptRoutes_;
        junctions = junctions_;
        own = own_;
        radius = radius_;
        generation = generation_;
    }

    const double distance = std::hypot(x - own.x, y - own.y);
    // The negated comparison also refuses a distance that is NaN.
    if (!(own.scale * distance < kFarthestMeetingTarget)) {
        return false;
    }
    const MeetingGeometry geometry = CurrentMeetingGeometry();
    // The selected waypoint or, with a negative selection, the one her position is counted from.
    // BuildMeetingResults follows the same rule, and the two must stay alike or the summary names
    // another waypoint than the one analysed.
    const int32_t m = own.selection >= 0 ? own.selection : own.position.index;
    const double vo = own.alongSpeed;
    const RoutePosition po = own.position;

    MeetingEntry entry;
    entry.mmsi = mmsi;
    entry.name = name;
    entry.length = length;
    entry.beam = beam;
    double longitude = 0.0;
    double placedLatitude = 0.0;

    ShipOnRoute target;
    if (route.ProjectShip(geometry, latitude, x, y, speed, course, target)) {
        const double va = target.alongSpeed;
        const RoutePosition pt = target.position;
        entry.onOwnRoute = 1;
        entry.targetAlongSpeed = va;
        entry.targetPosition = pt;

        // Where the two meet along the own route.
        double gap = 0.0;
        RoutePosition meeting;
        bool found = false;
        if (route.DistanceAlong(po, pt, gap)) {
            if (std::fabs(gap) <= kEpsilon) {
                meeting = po;
                found = true;
            } else {
                // A target 1000 m ahead at 3 m/s is reached at 8 m/s after 200 s, 1600 m further
                // on; one coming at -2 m/s after 100 s and 800 m. A target astern has a negative
                // gap and is met only if she is faster. At equal speeds the gap never closes, and
                // the test keeps the division away from 0.
                const double closing = vo - va;
                if (std::fabs(closing) > kEpsilon) {
                    const double time = gap / closing;
                    // A negative time is a meeting that lies in the past; a point beyond either
                    // end of the route is dropped as well.
                    found = time >= 0.0 && route.Advance(po, time * vo, meeting) && !OutsideRoute(route, meeting);
                }
            }
        }
        if (found && route.PositionAt(meeting, geometry, longitude, placedLatitude, entry.meetX, entry.meetY)) {
            entry.meetFound = 1;
        }
        // UpdateOwnOnRoute accepts no negative own speed, so the sign of va decides; a speed of 0
        // counts as the same direction.
        entry.kind = vo * va >= 0.0 ? MeetingKind::SameDirection : MeetingKind::OppositeDirection;

        // Where the later one is when the first reaches the waypoint.
        if (std::fabs(vo) > kEpsilon && std::fabs(va) > kEpsilon) {
            double ownToGo = 0.0;
            double targetToGo = 0.0;
            if (route.DistanceAlong(po, {m, 0.0}, ownToGo) && route.DistanceAlong(pt, {m, 0.0}, targetToGo)) {
                const double t1 = ownToGo / vo;
                const double t2 = targetToGo / va;
                // A negative time means that the ship is moving away from the waypoint, and then
                // no arrival is recorded.
                if (t1 >= 0.0 && t2 >= 0.0) {
                    const bool ownFirst = t2 >= t1;
                    // An own ship 1000 m off at 5 m/s needs 200 s and a target 1800 m off at 6 m/s
                    // needs 300 s. The own ship is first, and the target is moved on by 200 x 6 =
                    // 1200 m. Equal times count as the own ship first.
                    const RoutePosition later = ownFirst ? RoutePosition{pt.index, pt.offset + t1 * va}
                                                         : RoutePosition{po.index, po.offset + t2 * vo};
                    double ax = 0.0;
                    double ay = 0.0;
                    if (route.PositionAt(later, geometry, longitude, placedLatitude, ax, ay)) {
                        entry.arrivalKind = ownFirst ? ArrivalKind::OwnFirst : ArrivalKind::TargetFirst;
                        entry.arrivalX = ax;
                        entry.arrivalY = ay;
                    }
                }
            }
        }

        // Needed only as an argument: on the own route the kind comes from the directions of
        // travel.
        uint8_t side = 0;
        if (!ZoneSpeedLimits(radius, route, m, po, route, m, pt, va, side, entry.slowLimit, entry.fastLimit)) {
            // Limits that cannot be worked out count as Clear, so only a meeting point can still
            // bring this target into the summary.
            entry.slowLimit = {SpeedLimitCode::Clear, 0.0};
            entry.fastLimit = {SpeedLimitCode::Clear, 0.0};
        }
    } else {
        // A target off the own route is considered only at waypoint m, and only on the one route
        // stored for it; junctions at other waypoints are not searched.
        const auto junction = junctions.find(m);
        if (junction == junctions.end() || junction->second.routeIndex < 0 ||
            junction->second.routeIndex >= static_cast<int32_t>(kept.size())) {
            return false;
        }
        // Refers to the local copy in kept, so it stays valid without the lock. The shared point
        // has a number on each route: m on the own one, mB on this one.
        const RouteSnapshot& other = kept[static_cast<size_t>(junction->second.routeIndex)];
        const int32_t mB = junction->second.waypointIndex;
        if (!other.ProjectShip(geometry, latitude, x, y, speed, course, target)) {
            return false;
        }
        const double va = target.alongSpeed;
        const RoutePosition pt = target.position;
        entry.onOwnRoute = 0;
        entry.routeIndex = junction->second.routeIndex;
        entry.targetAlongSpeed = va;
        entry.targetPosition = pt;
        uint8_t side = junction->second.side;

        if (std::fabs(vo) > kEpsilon && std::fabs(va) > kEpsilon) {
            double ownToGo = 0.0;
            double targetToGo = 0.0;
            if (route.DistanceAlong(po, {m, 0.0}, ownToGo) && other.DistanceAlong(pt, {mB, 0.0}, targetToGo)) {
                const double tOwn = ownToGo / vo;
                const double tTarget = targetToGo / va;
                if (tOwn >= 0.0 && tTarget >= 0.0) {
                    const bool ownFirst = tTarget >= tOwn;
                    const RouteSnapshot& laterRoute = ownFirst ? other : route;
                    const RoutePosition later = ownFirst ? RoutePosition{pt.index, pt.offset + va * tOwn}
                                                         : RoutePosition{po.index, po.offset + vo * tTarget};
                    double ax = 0.0;
                    double ay = 0.0;
                    if (laterRoute.PositionAt(later, geometry, longitude, placedLatitude, ax, ay)) {
                        entry.arrivalKind = ownFirst ? ArrivalKind::OwnFirst : ArrivalKind::TargetFirst;
                        entry.arrivalX = ax;
                        entry.arrivalY = ay;
                        uint8_t sameDirection = 0;
                        RoutePosition meeting;
                        // JoinMeeting works from the later ship's place, so it runs only once
                        // PositionAt has accepted that place. The kind is set here only if the
                        // meeting point can be placed too; otherwise side decides it below.
                        if (JoinMeeting(route, m, vo, other, mB, va, entry.arrivalKind, later, sameDirection,
                                        meeting) &&
                            route.PositionAt(meeting, geometry, longitude, placedLatitude, entry.meetX, entry.meetY)) {
                            entry.meetFound = 1;
                            entry.kind = sameDirection != 0 ? MeetingKind::SameDirection
                                                            : MeetingKind::OppositeDirection;
                        }
                    }
                }
            }
        }

        if (!ZoneSpeedLimits(radius, route, m, po, other, mB, pt, va, side, entry.slowLimit, entry.fastLimit)) {
            entry.slowLimit = {SpeedLimitCode::Clear, 0.0};
            entry.fastLimit = {SpeedLimitCode::Clear, 0.0};
        }
        // Has to follow ZoneSpeedLimits, which may have turned side over for a target running
        // against her route.
        if (entry.meetFound == 0) {
            entry.kind = side != 0 ? MeetingKind::JoiningSideSet : MeetingKind::JoiningSideClear;
        }
    }
    // Not multiplied by the scale: the factor at the own ship is the same for all targets of a
    // cycle and would not change their order.
    entry.distance = distance;

    std::lock_guard lock(mutex_);
    if (generation_ != generation) {
        return false;  // worked out against a route or a place that has been replaced
    }
    table_.push_back(std::move(entry));
    return true;
}

// Rebuilds the published summary from the own place and the table under one lock, so a reader gets
// either the previous summary or the complete new one.
void MeetingState::BuildMeetingResults()
{
    std::lock_guard lock(mutex_);
    summary_.Clear();
    summary_.time = CurrentClock().CalendarSeconds() * 1000;
    summary_.valid = own_.valid;
    const int32_t b = own_.selection >= 0 ? own_.selection : own_.position.index;
    const auto junction = junctions_.find(b);
    // With an empty route, or an index outside it, the summary carries no waypoint and no joining
    // route.
    if (b >= 0 && b < ownRoute_.WaypointCount()) {
        const RouteSnapshotPoint& point = ownRoute_.waypoints[static_cast<size_t>(b)];
        summary_.waypointName = point.name;
        summary_.waypointX = point.x;
        summary_.waypointY = point.y;
        if (junction != junctions_.end() && junction->second.routeIndex >= 0 &&
            junction->second.routeIndex < static_cast<int32_t>(keptRoutes_.size())) {
            summary_.routes.push_back(keptRoutes_[static_cast<size_t>(junction->second.routeIndex)]);
        }
    }
    summary_.junction = junction != junctions_.end() ? 1 : 0;
    summary_.radius = radius_;
    summary_.ownSpeed = own_.speed;

    std::stable_sort(table_.begin(), table_.end(),
                     [](const MeetingEntry& a, const MeetingEntry& b2) { return a.distance < b2.distance; });
    // The limits are speeds along the route, and dividing by this cosine turns them into speeds
    // over ground. With 60 degrees between course and leg, 4 m/s along the route takes 8 m/s over
    // ground.
    const double toGround = std::cos(own_.relativeCourse * kDegreesToRadians);
    for (const MeetingEntry& entry : table_) {
        // A target with no meeting point that is clear at every speed is left out of the list but
        // stays in the table.
        if (entry.meetFound == 0 && entry.slowLimit.code == SpeedLimitCode::Clear &&
            entry.fastLimit.code == SpeedLimitCode::Clear) {
            continue;
        }
        ShipMeeting::ShipInfo item;
        item.mmsi = entry.mmsi;
        item.name = entry.name;
        item.length = entry.length;
        item.beam = entry.beam;
        item.meetFound = entry.meetFound;
        item.meetX = entry.meetX;
        item.meetY = entry.meetY;
        item.arrivalKind = entry.arrivalKind;
        item.arrivalX = entry.arrivalX;
        item.arrivalY = entry.arrivalY;
        // Judged with the limits as stored, because alongSpeed is measured along the route too;
        // the converted ones would not be comparable.
        item.conflict = MeetingConflict(own_.alongSpeed, entry.slowLimit, entry.fastLimit);
        item.slowLimit = entry.slowLimit;
        item.fastLimit = entry.fastLimit;
        for (ZoneSpeedLimit* limit : {&item.slowLimit, &item.fastLimit}) {
            // Only the code Limit comes with a speed to convert.
            if (limit->code == SpeedLimitCode::Limit) {
                limit->value /= toGround;
            }
        }
        item.kind = entry.kind;
        summary_.items.push_back(std::move(item));
    }
}

void MeetingState::ClearOwnPlace()
{
    // The caller must hold mutex_. The selection survives, so the user's waypoint is still chosen
    // when the ship is placed again.
    const int32_t selection = own_.selection;
    own_ = OwnOnRoute{};
    own_.selection = selection;
    table_.clear();
}

void MeetingState::ResetMeetingTable()
{
    std::lock_guard lock(mutex_);
    // Unlike ClearOwnPlace this drops the selection too, while routes and junctions stay. The new
    // generation keeps a cycle in progress from adding targets it analysed against the old place.
    own_ = OwnOnRoute{};
    table_.clear();
    summary_.Clear();
    ++generation_;
}

void MeetingState::ForgetTargets(const std::vector<uint32_t>& mmsis)
{
    const auto gone = [&mmsis](uint32_t mmsi) { return std::find(mmsis.begin(), mmsis.end(), mmsi) != mmsis.end(); };
    std::lock_guard lock(mutex_);
    // Both lists are cleaned: the summary is what readers receive now, the table is what
    // BuildMeetingResults would publish next.
    std::erase_if(table_, [&gone](const MeetingEntry& entry) { return gone(entry.mmsi); });
    std::erase_if(summary_.items, [&gone](const ShipMeeting::ShipInfo& entry) { return gone(entry.mmsi); });
}

bool MeetingState::SelectMeeting(int32_t index)
{
    std::lock_guard lock(mutex_);
    // -1 hands the choice back to the own ship's position; any other index must exist on the
    // stored route.
    if (index != -1 && (index < 0 || index >= ownRoute_.WaypointCount())) {
        return false;
    }
    own_.selection = index;
    return true;
}

void MeetingState::GetMeetingSummary(MeetingSummary& summary) const
{
    std::lock_guard lock(mutex_);
    // This and the readers below hand out copies made under the lock, so a caller can go on using
    // them while cycles change the originals.
    summary = summary_;
}

OwnOnRoute MeetingState::OwnPlace() const
{
    std::lock_guard lock(mutex_);
    return own_;
}

double MeetingState::Radius() const
{
    std::lock_guard lock(mutex_);
    return radius_;
}

std::vector<MeetingEntry> MeetingState::Table() const
{
    std::lock_guard lock(mutex_);
    return table_;
}

std::map<int32_t, RouteJunction> MeetingState::Junctions() const
{
    std::lock_guard lock(mutex_);
    return junctions_;
}

std::vector<RouteSnapshot> MeetingState::KeptRoutes() const
{
    std::lock_guard lock(mutex_);
    return keptRoutes_;
}

RouteSnapshot MeetingState::OwnRoute() const
{
    std::lock_guard lock(mutex_);
    return ownRoute_;
}

void MeetingState::RunCycle(OwnShipState& ownShip, TargetTable& targets)
{
    // Runs in the calling thread. Without a stop flag it is not cut short, and it does not count
    // towards CompletedCycles.
    Cycle(ownShip, targets, nullptr);
}

void MeetingState::Cycle(OwnShipState& ownShip, TargetTable& targets, const std::atomic<uint8_t>* stop)
{
    auto stopped = [stop] { return stop != nullptr && stop->load() != 0; };
    // Taken once, so the own fix and the targets are aged against the same moment.
    const int64_t now = ProgramNowSeconds();
    OwnFix fix;
    {
        std::lock_guard lock(ownShip.Mutex());
        const ShipRecord& record = ownShip.ShipNow();
        // A fix as old as the monitor calls stale (kFreshFixSeconds) says where she was, not where she is: she is not
        // placed from it.
        if (record.HasValidPosition() && now - record.time < kFreshFixSeconds) {
            fix.valid = true;
            fix.latitude = record.latitude / 1e6;
            fix.x = record.x;
            fix.y = record.y;
            // Her speed along the route is made good along her course: without one she is not placed, as without a
            // speed, whatever the trial speed, rather than placed as steering 000.
            const double trial = TrialSpeed().load();
            // A trial speed of 10 knots becomes 5.14 m/s and takes the place of the measured
            // speed.
            fix.speed = SpeedMadeGoodAlongCourse(trial > 0.0 ? trial * kKnot : SpeedOverGround(record), record.cog);
            fix.course = CourseOverGround(record);
        }
    }
    if (!fix.valid) {
        // Without an own position, or with a stale one, her last place and what was published from it go: nothing is
        // listed.
        std::lock_guard lock(mutex_);
        ClearOwnPlace();
        summary_.Clear();
        return;
    }
    if (!UpdateOwnOnRoute(MeetingRadiusSetting().load() * kNauticalMile, fix.latitude, fix.x, fix.y, fix.speed,
                          fix.course)) {
        BuildMeetingResults();  // not on the route: no targets, as for a ship never placed
        return;
    }

    std::vector<TargetFix> fixes;
    uint64_t listChanges = 0;
    {
        std::lock_guard lock(targets.Mutex());
        // Read under the same lock as the copies, so that the comparison before publishing covers
        // every change made after them.
        listChanges = targets.ShipListChanges();
        fixes.reserve(targets.Targets().size());
        for (const auto& target : targets.Targets()) {
            if (stopped()) {
                // Leaving on a stop request publishes nothing; the previous summary stays.
                return;
            }
            // Where she goes must be known: a ship under way without a course would be analysed as steering 000.
            // (A ship of unknown speed, or at rest, would be left out by ProjectShip, which wants 0.5 m/s.) So must
            // where she is: a lost ship (TargetLoss.h) would be met from a place she may have left long since.
            if (targets.IsInSkipSet(target->mmsi) || !target->HasValidPosition() ||
                !IsMotionKnown(target->sog, target->cog) || IsTargetLost(*target, now)) {
                continue;
            }
            TargetFix copy;
            copy.mmsi = target->mmsi;
            // Builds a string of its own, so nothing in fixes points into the table once the lock
            // is released.
            copy.name = MeetingDisplayName(FieldText(target->name, sizeof target->name),
                                           FieldText(target->callSign, sizeof target->callSign), target->mmsi);
            copy.length = target->length / 10.0;
            copy.beam = target->beam / 10.0;
            copy.latitude = target->latitude / 1e6;
            copy.x = target->x;
            copy.y = target->y;
            copy.course = CourseOverGround(*target);
            copy.speed = SpeedOverGround(*target);
            fixes.push_back(std::move(copy));
        }
    }
    for (const TargetFix& target : fixes) {
        if (stopped()) {
            return;
        }
        // The result can be ignored: false only means that this target adds nothing to the table.
        AnalyseTargetEncounter(target.mmsi, target.name, target.length, target.beam, target.latitude, target.x,
                               target.y, target.course, target.speed);
    }
    {
        // Ships that left the table together since the copy (ForgetTargets took them out of what is published) are
        // not published again from it.
        std::lock_guard lock(targets.Mutex());
        if (targets.ShipListChanges() != listChanges) {
            // The whole cycle is given up rather than sorted out ship by ship; the next one copies
            // the targets afresh.
            return;
        }
    }
    BuildMeetingResults();
}

void MeetingThreadProc(MeetingState& state)
{
    while (state.stop_.load() == 0) {
        // Runs without wakeMutex_, so callers of ThreadRunning or WaitForCycles are not held up by
        // the analysis.
        state.Cycle(*state.ownShip_, *state.targets_, &state.stop_);
        std::unique_lock lock(state.wakeMutex_);
        ++state.cycles_;
        // One condition variable serves two purposes: this call reaches those waiting in
        // WaitForCycles, and the wait below sleeps for the period unless StopThread ends it early.
        state.wake_.notify_all();
        state.wake_.wait_for(lock, state.period_, [&state] { return state.stop_.load() != 0; });
    }
    std::lock_guard lock(state.wakeMutex_);
    // Marks the loop as left, which lets StartThread join this thread and start another one.
    state.finished_ = true;
    state.wake_.notify_all();
}

void MeetingState::StartThread(OwnShipState& ownShip, TargetTable& targets, std::chrono::milliseconds period)
{
    std::lock_guard threadLock(threadMutex_);
    if (thread_.joinable()) {
        if (!ThreadRunning()) {
            thread_.join();  // it ended on its own stop flag
        } else {
            // A thread that is still running keeps its ships, targets and period; the new
            // arguments are ignored.
            return;
        }
    }
    // The thread reads these members without a lock, so they are written before it exists and not
    // while it runs.
    ownShip_ = &ownShip;
    targets_ = &targets;
    period_ = period;
    stop_.store(0);
    {
        std::lock_guard lock(wakeMutex_);
        // Cleared before the thread starts, so ThreadRunning does not depend on how soon the
        // thread gets going.
        finished_ = false;
    }
    thread_ = std::thread(MeetingThreadProc, std::ref(*this));
}

void MeetingState::StopThread()
{
    std::lock_guard threadLock(threadMutex_);
    stop_.store(1);
    {
        // stop_ is set before this lock is taken. The thread holds wakeMutex_ from testing the
        // flag until it sleeps, so it either sees the flag or receives this notification.
        std::lock_guard lock(wakeMutex_);
        wake_.notify_all();
    }
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) {
        return;  // the thread itself cannot wait for its own end; it stops after this cycle
    }
    // The thread reads the stop flag before every target and wakes from its wait at once, so the join is short.
    // It is never detached: a detached thread would go on using this state after its owner destroyed it.
    thread_.join();
}

bool MeetingState::ThreadRunning() const
{
    std::lock_guard lock(wakeMutex_);
    return !finished_;
}

uint64_t MeetingState::CompletedCycles() const
{
    std::lock_guard lock(wakeMutex_);
    // A running total that StartThread does not reset; cycles that ended early count as well.
    return cycles_;
}

bool MeetingState::WaitForCycles(uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(wakeMutex_);
    // count is compared with the total, not with cycles from now on: to wait for one more, pass
    // CompletedCycles() + 1. The result is false if the timeout passes first.
    return wake_.wait_for(lock, timeout, [this, count] { return cycles_ >= count; });
}

void StartMeetingThread()
{
    MeetingState& state = MeetingState::Instance();
    if (state.ThreadRunning()) {
        return;
    }
    // Comes before the thread starts, so that the route check is done ahead of its first cycle; it
    // is skipped when the thread already runs.
    CheckRouteMeetings();
    state.StartThread(OwnShipState::Instance(), TargetTable::Instance());
}

void StopMeetingThread()
{
    MeetingState::Instance().StopThread();
}

void ResetMeetingTable()
{
    MeetingState::Instance().ResetMeetingTable();
}

bool SelectMeeting(int32_t index)
{
    return MeetingState::Instance().SelectMeeting(index);
}

void GetMeetingSummary(MeetingSummary& summary)
{
    MeetingState::Instance().GetMeetingSummary(summary);
}

}  // namespace Velkor
