// Routes and ship positions for the meeting-analysis tests, built straight from the ellipsoid's rhumb lines and
// the projection (the way the route stores derive their legs), not through the code under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/Ellipsoid.h"
#include "base/MercatorProjection.h"
#include "traffic/ProgramTime.h"
#include "traffic/RouteSnapshot.h"
#include "traffic/ShipRecord.h"

namespace Velkor::TestSupport {

struct Leg {
    double course = 0.0;
    double length = 0.0;
};

// A route whose waypoints follow from a start and legs; the leg fields come back from RhumbInverse between the
// waypoints, as the route store computes them. Waypoints are named "WP0", "WP1", ...
inline RouteSnapshot RouteFromLegs(const std::string& name, double latitude, double longitude,
                                   std::initializer_list<Leg> legs,
                                   const MercatorProjection& projection = DefaultProjection())
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    std::vector<std::pair<double, double>> points{{latitude, longitude}};
    for (const Leg& leg : legs) {
        double nextLatitude = 0.0;
        double nextLongitude = 0.0;
        ellipsoid.RhumbDirect(points.back().first, points.back().second, leg.course, leg.length, nextLatitude,
                              nextLongitude);
        points.emplace_back(nextLatitude, nextLongitude);
    }
    RouteSnapshot route;
    route.name = name;
    for (size_t i = 0; i < points.size(); ++i) {
        RouteSnapshotPoint point;
        point.name = "WP" + std::to_string(i);
        point.latitude = points[i].first;
        point.longitude = points[i].second;
        projection.Forward(point.longitude, point.latitude, point.x, point.y);
        if (i + 1 < points.size()) {
            ellipsoid.RhumbInverse(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second,
                                   point.legCourse, point.legLength);
        }
        route.waypoints.push_back(point);
    }
    return route;
}

// A route with only leg lengths (no geometry): for the along-route arithmetic.
inline RouteSnapshot RouteOfLengths(std::initializer_list<double> lengths)
{
    RouteSnapshot route;
    for (double length : lengths) {
        RouteSnapshotPoint point;
        point.legLength = length;
        route.waypoints.push_back(point);
    }
    route.waypoints.emplace_back();
    return route;
}

struct ShipFix {
    double latitude = 0.0;
    double longitude = 0.0;
    double x = 0.0;
    double y = 0.0;
};

inline ShipFix FixAt(double latitude, double longitude, const MercatorProjection& projection = DefaultProjection())
{
    ShipFix fix{latitude, longitude, 0.0, 0.0};
    projection.Forward(longitude, latitude, fix.x, fix.y);
    return fix;
}

// The position offset metres along leg `leg` from its first waypoint (backwards for a negative offset), then abeam
// metres to starboard of the leg (to port when negative).
inline ShipFix ShipOnLeg(const RouteSnapshot& route, int leg, double offset, double abeam = 0.0,
                         const MercatorProjection& projection = DefaultProjection())
{
    const Ellipsoid& ellipsoid = DefaultEllipsoid();
    const RouteSnapshotPoint& from = route.waypoints[static_cast<size_t>(leg)];
    double latitude = from.latitude;
    double longitude = from.longitude;
    const double course = from.legCourse;
    ellipsoid.RhumbDirect(from.latitude, from.longitude, offset >= 0.0 ? course : std::fmod(course + 180.0, 360.0),
                          std::fabs(offset), latitude, longitude);
    if (abeam != 0.0) {
        const double side = std::fmod(course + (abeam > 0.0 ? 90.0 : 270.0), 360.0);
        ellipsoid.RhumbDirect(latitude, longitude, side, std::fabs(abeam), latitude, longitude);
    }
    return FixAt(latitude, longitude, projection);
}

// The position at an along-route distance from the first waypoint (before it when negative, past the end along the
// last leg).
inline ShipFix ShipAlong(const RouteSnapshot& route, double along, double abeam = 0.0)
{
    int leg = 0;
    const int legs = static_cast<int>(route.waypoints.size()) - 1;
    while (leg + 1 < legs && along > route.waypoints[static_cast<size_t>(leg)].legLength) {
        along -= route.waypoints[static_cast<size_t>(leg)].legLength;
        ++leg;
    }
    return ShipOnLeg(route, leg, along, abeam);
}

// A ship record at the fix (to a millionth of a degree, with the fix's Mercator position) with her speed (mm/s) and
// course (hundredths of a degree).
inline void PlaceShipAt(ShipRecord& record, const ShipFix& fix, uint16_t sog, uint16_t cog)
{
    record.latitude = static_cast<int32_t>(std::lround(fix.latitude * 1e6));
    record.longitude = static_cast<int32_t>(std::lround(fix.longitude * 1e6));
    record.x = fix.x;
    record.y = fix.y;
    record.sog = sog;
    record.cog = cog;
    record.time = ProgramNowSeconds();  // a fresh fix
}

}  // namespace Velkor::TestSupport
