// The own GPS of the tests of the route's times when her speed lapses: a receiver steaming due east along the
// parallel of 31 N at 10 knots (RMC and VTG each second), on a route of three waypoints on that parallel, and the
// ways its fixes stop: every sentence stopped, and a receiver that says it has lost its fix while its VTG goes on.
// With the expected times worked on the WGS-84 ellipsoid apart from the program's geodesy.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/AisWriter.h"
#include "tests/traffic/TrafficState.h"

namespace Velkor::TestSupport {

constexpr double kRouteTimesLatitude = 31.0;
// The route "East": W0, W1 and W2 on the parallel, west to east.
constexpr double kRouteTimesWaypoints[] = {122.0, 122.2, 122.3};
// Where she is before her fixes stop, and where her first fix after them puts her: both between W0 and W1.
constexpr double kRouteTimesBefore = 122.05;
constexpr double kRouteTimesAfter = 122.1;
// 10 knots as her sentences give it, in millimetres per second: 10 * 1852 / 3.6 = 5144.4, whole millimetres.
constexpr double kRouteTimesSpeed = 5144.0;

inline std::vector<std::pair<double, double>> RouteTimesPoints()
{
    std::vector<std::pair<double, double>> points;
    for (const double longitude : kRouteTimesWaypoints) {
        points.emplace_back(kRouteTimesLatitude, longitude);
    }
    return points;
}

// Metres along the parallel from one longitude to another east of it. A rhumb line along a parallel is the parallel:
// its length is N cos(phi) times the difference of longitude, N the radius of curvature in the prime vertical of the
// WGS-84 ellipsoid (a = 6378137 m, f = 1 / 298.257223563).
inline double MetresAlongRouteTimesParallel(double fromLongitude, double toLongitude)
{
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257223563;
    constexpr double e2 = f * (2.0 - f);
    const double phi = kRouteTimesLatitude * std::numbers::pi / 180.0;
    const double n = a / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
    return n * std::cos(phi) * (toLongitude - fromLongitude) * std::numbers::pi / 180.0;
}

// Seconds at 10 knots from a longitude on the route to the next waypoint (W1) and to the end (W2).
inline double SecondsToRouteTimesNext(double longitude)
{
    return MetresAlongRouteTimesParallel(longitude, kRouteTimesWaypoints[1]) * 1000.0 / kRouteTimesSpeed;
}
inline double SecondsToRouteTimesEnd(double longitude)
{
    return MetresAlongRouteTimesParallel(longitude, kRouteTimesWaypoints[2]) * 1000.0 / kRouteTimesSpeed;
}

// The sentences of one second of her fix at a longitude: RMC and VTG, 090 at 10 knots.
inline std::vector<std::string> RouteTimesFix(double longitude)
{
    return {Rmc(kRouteTimesLatitude, longitude, 'A', "010.0", "090.0"), Vtg("090.0", "010.0")};
}

// How her fixes stop: the sentences of each second from then on.
struct RouteTimesOutage {
    const char* what;
    std::vector<std::string> eachSecond;
};

inline std::vector<RouteTimesOutage> RouteTimesOutages()
{
    // A GGA of fix quality 0, its position fields empty, as a receiver without a fix sends it.
    const std::string noFixGga = NmeaSentence("GPGGA,120000,,,,,0,00,99.9,,M,,M,,");
    return {
        {"every sentence stopped", {}},
        {"RMC 'V' with the VTG going on",
         {Rmc(kRouteTimesLatitude, kRouteTimesBefore, 'V', "010.0", "090.0"), Vtg("090.0", "010.0")}},
        {"GGA of quality 0 with the VTG going on", {noFixGga, Vtg("090.0", "010.0")}},
    };
}

}  // namespace Velkor::TestSupport
