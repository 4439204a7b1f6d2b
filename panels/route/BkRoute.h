// The route navigation block (panel 2 of the information shelf, kind 2, 54.5 layout units): while the ship follows
// her route it shows which route, which waypoint is next, the cross-track indicator (panels/route/BkXTD.h) in an
// inner shelf, the distance and time to go to the next waypoint ("DTG", "TTG"), the distance to the route's end
// ("距终点") and the arrival time there ("ETA").
//
// The block keeps no copy of the navigation data and has no timer: every readout view wraps the standard text view
// drawing in a handler that first computes its text from the providers, each readout asking both of them itself
// (the own-ship status and the route-progress texts, traffic/TrafficInterface.h; the route names of the two route
// stores, overlays/RouteStore.h). The providers take and release their own locks; the block holds none. "Now" of
// the arrival time is the program time (the playback clock during a history playback, traffic/ProgramTime.h), shown
// in local time.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panels/main/InfoBlock.h"
#include "panels/route/RouteReadings.h"

namespace UI {

class BkXTD;
class TextView;

// The views of the block.
enum RouteBlockView : Velkor::uiViewId {
    kRouteCrossTrackShelf = 10,
    kRouteNameLabel = 11,
    kRouteName = 12,
    kRouteDistanceLabel = 13,
    kRouteDistanceValue = 14,
    kRouteTimeLabel = 15,
    kRouteTimeValue = 16,
    kRouteEndLabel = 17,
    kRouteEndValue = 18,
    kRouteArrivalLabel = 19,
    kRouteArrivalValue = 20,
    kRouteNameRule = 21,
    kRouteCrossTrackRule = 22,
    kRouteWaypointLabel = 23,
    kRouteWaypointRule = 24,
    kRouteTimeRule = 30,
    kRouteNextWaypoint = 40,
};

// One readout's texts: its label, the value and the unit (UTF-8; the unit may be empty).
struct RouteReadoutText {
    std::wstring label;
    std::string value;
    std::string unit;
};

// The readouts from one reading of the providers. Distances: "-.-" without a valid fix or without the progress texts
// (no route being steered), else the metres of the progress text by FormatDistanceNmBare. Time to go: "---" without
// a fix, without the progress texts, for a time that is not known (negative) and from a day on; else hours and
// minutes, or minutes and seconds ("0s" for 0).
// Arrival: "---" without a fix, without the progress texts or where the last waypoint has no time (negative: the
// time to go reads "---", or no speed); else its arrival, now plus the time to the end as the route layer's last
// label has it (WaypointArrival, traffic/RouteProgressLink.h), as local "%m-%d %H:%M" (empty when local time fails).
RouteReadoutText RouteDistanceToGo(const RouteReadings& readings);
RouteReadoutText RouteDistanceToEnd(const RouteReadings& readings);
RouteReadoutText RouteTimeToGo(const RouteReadings& readings);
RouteReadoutText RouteArrival(const RouteReadings& readings, int64_t nowSeconds);
// The active route of the shared store, else that of the local store, else "---".
std::wstring CurrentRouteNameText();
// The next waypoint's name of the progress texts, "---" without one.
std::wstring NextWaypointText(const RouteReadings& readings);

class BkRoute : public InfoBlock {
public:
    // Installs the background and builds the views.
    BkRoute();

    // The readout texts, each from its own reading of both providers (the arrival at the program time now).
    static void DistanceToGoText(std::wstring& label, std::string& value, std::string& unit);
    static void TimeToGoText(std::wstring& label, std::string& value, std::string& unit);
    static void DistanceToEndText(std::wstring& label, std::string& value, std::string& unit);
    static void EtaText(std::wstring& label, std::string& value, std::string& unit);

    TextView* RouteNameView() const { return routeName_; }
    BkXTD* CrossTrack() const { return crossTrack_; }

private:
    // Fills the root group's frame less the fixed bottom strip.
    static void DrawBackground(Velkor::uiView* view, Velkor::Canvas* canvas);
    // The value (bold, 0.8 of the height) centred when it has at most 5 characters, else left-aligned, with the unit
    // (0.6 of the height) half a unit after it and 0.6 units low.
    static void DrawDistanceValue(TextView* view, Velkor::Canvas* canvas, const RouteReadoutText& text,
                                  const Velkor::uiDrawHandler& wrapped);
    void BuildViews();
    // Makes the cross-track indicator, its texts refreshed at each paint, in the inner shelf.
    void AddCrossTrackBlock(Velkor::uiShelf* inner);

    TextView* routeName_ = nullptr;
    BkXTD* crossTrack_ = nullptr;
};

}  // namespace UI
