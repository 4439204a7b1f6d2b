// Draws the active routes: the active route of the shared store (SharedRoutes), then that of the local store
// (LocalRoutes), each with the leg and the per-waypoint times of its own store (overlays/RouteStore.h). A raster
// layer: drawn into the chart image on the render thread, after the chart (overlays/OverlayRules.h), through the
// process-wide chart painter and chart text painter.
//
// Per route: the S-52 line style "PLNRTE03" along all its waypoints on the screen (those off the view included),
// the point symbol "WAYPNT11" on the waypoint being steered to and "WAYPNT01" on the others, and, at display scales
// larger than 1:50,000, a label right of each visible waypoint: "i#(name)", the leg's course and distance (not on
// the last waypoint) and the estimated time of arrival ("---" where it has none; the last waypoint's is the route
// block's arrival time). While the waypoint table editor is open (RouteEditorOpen) each leg also gets its course and
// distance at its middle, on a light grey box. The labels are in the library's red ("CHRED") with a halo by day; in a
// palette where that red does not read on all open water (dusk, night) in its white ("CHWHT"), and the leg boxes
// there are black (overlays/ChartLabelColours.h).
//
// The times stand only while the own ship's motion they were worked from does (RouteTimesStandNow,
// traffic/RouteProgressLink.h): once her GPS's course or speed has lapsed every label's time reads "---".
//
// Locks: the own-ship mutex to judge the times, then each store's mutex only to copy its active route, leg and times
// (RouteStore::CopyActiveRoute), one at a time; the drawing works on the copies. The layer polls
// RenderAbortRequested() before each waypoint and then stops without the line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "overlays/RouteStore.h"
#include "render/TrackingLayer.h"

namespace Velkor {

class Canvas;
struct ViewTransform;

// Set while the waypoint table editor is open: the route layer then draws the leg labels. The editor sets and
// clears it.
std::atomic<bool>& RouteEditorOpen();

// The waypoint label of waypoint index (0-based) of a route: "<index + 1>#(<name>)", then, unless it is the last
// waypoint, "<course with 2 decimals>°,<FormatDistanceNm(distance)>" (courses 0 to under 360, never 360), then the
// arrival time at the waypoint (WaypointArrival, traffic/RouteProgressLink.h: now + the waypoint time truncated to
// whole seconds) as "%m-%d %H:%M:%S" in local time; the lines joined by "\r\n". The time line reads "---" where the
// waypoint has no time (kNoWaypointTime: passed, not being closed, no time to go), as the route block's time to go
// does, and is empty when the arrival makes no local time.
std::wstring WaypointLabelText(size_t index, const RouteWaypoint& waypoint, bool last, double waypointTime,
                               int64_t now);
// The leg label: the course as a whole number when its one-decimal rounding ends in .0, else with 2 decimals (0 to
// under 360: a course that rounds to 360 reads 0), then "°," and FormatDistanceNm(distance).
std::wstring LegLabelText(double course, double distance);
// The time the label of waypoint index shows: that of the copy, kNoWaypointTime where the copy holds none for it and
// while its leg is -1 (the progress was reset: no fresh own fix, or the route changed; what times it still holds are
// stale).
double LabelledWaypointTime(const ActiveRouteCopy& route, size_t index);

class RouteLayer : public TrackingLayer {
public:
    void Draw(Canvas& canvas, ChartView& view, const ViewTransform& transform) override;

    // Draws one copied route; the waypoint whose index is route.leg is the one steered to, and waypoint i arrives
    // at now + LabelledWaypointTime(route, i).
    static void DrawRoute(const ActiveRouteCopy& route, Canvas& canvas, const ViewTransform& transform);
};

}  // namespace Velkor
