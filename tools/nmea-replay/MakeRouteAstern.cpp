// helmward_route_astern OUTPUT: writes the local route list file ("localRoute.lst") of the screenshots of a route
// with a waypoint astern (tools/screenshot/route-shots.sh), for the own ship of "overlays.nmea" (her GPS steaming
// north at 10 kn on the meridian of the middle of the Chart 1 panels, 5°04.02'W 15°04.50'N, from 1,200 m south of
// it). Two routes over the same four waypoints (north and east of the middle, metres):
// - "北行航线": W0 "起点" (-2000, 0), 800 m astern of her first fix; W1 "一号点" (-400, 0), ahead of her on her
//   meridian; W2 "二号点" (300, 600), a turn to the north-east; W3 "终点" (900, 600). She sails along the first leg.
// - "南行航线": the same waypoints in reverse order. She steers north on a leg that runs south: she closes no
//   waypoint of it.
// The file is made whole by the list-file writer of the tests (tests/support/writers/RouteListWriter.h), which
// shares nothing with the program's reader.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RouteShapes.h"
#include "tests/support/writers/RouteListWriter.h"

namespace {

constexpr double kMiddleLongitude = -5.067;
constexpr double kMiddleLatitude = 15.075;
constexpr double kMetresPerMinute = 1852.0;

struct Waypoint {
    const char* name;
    double north;  // metres north of the middle
    double east;   // metres east of the middle
};
constexpr Waypoint kWaypoints[] = {
    {"起点", -2000.0, 0.0},
    {"一号点", -400.0, 0.0},
    {"二号点", 300.0, 600.0},
    {"终点", 900.0, 600.0},
};

Velkor::Writers::RouteListRow RouteRow(int32_t order, const std::string& name, bool reversed)
{
    const double cosine = std::cos(kMiddleLatitude * M_PI / 180.0);
    std::vector<std::pair<double, double>> positions;
    std::vector<std::string> names;
    for (const Waypoint& waypoint : kWaypoints) {
        positions.emplace_back(kMiddleLatitude + waypoint.north / kMetresPerMinute / 60.0,
                               kMiddleLongitude + waypoint.east / (kMetresPerMinute * cosine) / 60.0);
        names.emplace_back(waypoint.name);
    }
    if (reversed) {
        std::reverse(positions.begin(), positions.end());
        std::reverse(names.begin(), names.end());
    }
    return {order, name, Velkor::Writers::PackRouteGeometry(Velkor::TestSupport::RouteCentimetres(positions)),
            Velkor::Writers::RouteDocumentOfNames(names)};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: helmward_route_astern OUTPUT\n");
        return 1;
    }
    std::string error;
    if (!Velkor::Writers::WriteRouteList(argv[1], {RouteRow(1, "北行航线", false), RouteRow(2, "南行航线", true)},
                                         &error)) {
        std::fprintf(stderr, "helmward_route_astern: cannot write %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    return 0;
}
