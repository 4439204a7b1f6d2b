// Helpers of the route block tests, pictures and benchmark: the information block bench with the route stores'
// progress scripted through fakes (what GetRouteProgressTexts reads) and the two process-wide route stores loaded
// with routes from temporary route list files (what the route names and the next waypoint's bearing read).
#pragma once

#include <string>
#include <vector>

#include "overlays/RouteStore.h"
#include "tests/panels/main/InfoBlockBench.h"
#include "tests/support/TempDir.h"
#include "tests/traffic/TrafficLinkFakes.h"

namespace UI {
class BkRoute;
class TextView;
}  // namespace UI

namespace Velkor::TestSupport {

// A route for a route list file: its name and waypoints (latitude, longitude in degrees) with their names.
struct RouteBlockRoute {
    std::string name;
    std::vector<std::pair<double, double>> points;
    std::vector<std::string> waypointNames;
};

// Progress on the active route as the traffic monitor leaves it in a store.
RouteProgress RouteBlockProgress(double crossTrack, double toNext, int32_t timeToNext, const std::string& nextName,
                                 double toEnd, double timeToEnd);

class RouteBlockScene {
public:
    // The bench on its fake clock, the progress fakes installed (the shared one current), the stores empty.
    RouteBlockScene();
    ~RouteBlockScene();
    RouteBlockScene(const RouteBlockScene&) = delete;
    RouteBlockScene& operator=(const RouteBlockScene&) = delete;

    // An own ship at (latitude, longitude) with a fix of the age, or none (fixAge -1).
    void ScriptFix(int64_t fixAge, double latitude = 31.0, double longitude = 122.0);
    // The progress the current route's store reports; a leg of -1 gives no progress texts.
    void SetProgress(const RouteProgress& progress);
    // Fills the shared and the local store from route list files and makes the named routes active (empty: none).
    void LoadRoutes(const std::vector<RouteBlockRoute>& shared, const std::vector<RouteBlockRoute>& local,
                    const std::string& activeShared, const std::string& activeLocal);
    // Sets the deviation alarm flag of the own-ship state.
    static void SetDeviationAlarm(bool on);

    // Appends a route block to the bench's shelf.
    UI::BkRoute* AddBlock();
    std::vector<CanvasRecord> Paint() { return bench.Paint(); }
    // The text a view of the block holds after the last paint.
    static std::wstring ViewText(UI::BkRoute* block, uiViewId id);
    static UI::TextView* View(UI::BkRoute* block, uiViewId id);

    BlockBench bench;
    FakeRouteStore sharedProgress;
    FakeRouteStore localProgress;
    InstalledRouteStores installed{&sharedProgress, &localProgress};
    TempDir temp;
};

}  // namespace Velkor::TestSupport
