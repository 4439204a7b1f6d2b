// helmward_meeting_route OUTPUT: writes the route list "localRoute.lst" of the meeting block's screenshots
// (tools/screenshot/meeting-shots.sh): one route, "北行会遇航线", straight north along 5°04.02'W through three
// waypoints (MeetingRoute.h), for the program's user folder, where the settings make it current.
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RouteShapes.h"
#include "tests/support/writers/RouteListWriter.h"
#include "tools/nmea-replay/MeetingRoute.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: helmward_meeting_route OUTPUT\n");
        return 1;
    }
    using namespace Velkor;
    std::vector<std::pair<double, double>> positions;
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(MeetingRoute::kWaypointLatitudes); ++i) {
        positions.emplace_back(MeetingRoute::kWaypointLatitudes[i], MeetingRoute::kLongitude);
        names.emplace_back(MeetingRoute::kWaypointNames[i]);
    }
    std::string error;
    if (!Writers::WriteRouteList(
            argv[1],
            {{1, MeetingRoute::kName, Writers::PackRouteGeometry(TestSupport::RouteCentimetres(positions)),
              Writers::RouteDocumentOfNames(names)}},
            &error)) {
        std::fprintf(stderr, "helmward_meeting_route: cannot write %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    return 0;
}
