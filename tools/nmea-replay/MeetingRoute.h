// The own route of the meeting block's screenshots (tools/screenshot/meeting-shots.sh) on the Chart 1 cells: three
// waypoints straight north along 5°04.02'W, 5.5 km apart, and where the own ship of meeting.nmea starts on it. Shared
// by the route list's writer (MakeMeetingRoute.cpp) and the recording's (MakeMeeting.cpp).
#pragma once

namespace Velkor::MeetingRoute {

constexpr const char* kName = "北行会遇航线";
constexpr double kLongitude = -5.067;
// South to north, degrees; the waypoints' names in the same order.
constexpr double kWaypointLatitudes[] = {15.04, 15.09, 15.14};
constexpr const char* kWaypointNames[] = {"南口", "中点", "北口"};
// The own ship's first fix, degrees: 1.1 km along the first leg.
constexpr double kOwnStartLatitude = 15.05;

}  // namespace Velkor::MeetingRoute
