// The route stores as the traffic code sees them: the progress record of the active route, which the traffic
// monitor advances and the state interface reads for the route-progress texts, both on the store that
// LocalRouteActive names. The route stores install themselves here when they are created; until then there is no
// store and no progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "traffic/NavigationGeometry.h"

namespace Velkor {

// A waypoint time that means "no estimate": a waypoint passed or not being closed, or no time to go to the next one.
constexpr double kNoWaypointTime = -1.0;
// A time to go the route block shows, seconds: from 0 to under a day. From a day on it reads "---", and the route's
// waypoint times are none, so that its arrival time reads "---" with it.
constexpr double kTimeToGoShownBelow = 86400.0;
inline bool TimeToGoShown(double seconds)
{
    return seconds >= 0.0 && seconds < kTimeToGoShownBelow;
}
// A waypoint time beyond this many seconds (some 3,000 years) makes no calendar time.
constexpr double kLongestWaypointTime = 1e11;

// The calendar second of the arrival at a waypoint: now plus its waypoint time truncated to whole seconds. None for
// a time that is none (kNoWaypointTime or any negative time), not finite, or beyond kLongestWaypointTime. The route
// layer's labels and the route block's arrival time both come from here.
std::optional<int64_t> WaypointArrival(int64_t now, double waypointTime);

// Whether the times of the route progress (the time to go and the waypoint times) stand as of now: the own ship's
// motion they were worked from, her speed and, unless she is at rest, her course, is known by the clock as
// OwnShipState::ShipNow gives it, which is what the sailing block shows. Once a GPS's course or speed has lapsed
// (every sentence stopped, a receiver that says it has lost its fix) the progress the traffic monitor worked from her
// last fix keeps its distances, but none of its times: they read "---" with her speed, and stand again with the
// motion of her next fix. Every reader that shows a time of the progress asks here. Takes the own-ship mutex; the
// caller holds no route store's mutex (the two are never held together).
bool RouteTimesStandNow();

// Where the own ship stands on the active route.
struct RouteProgress {
    int32_t leg = -1;                   // the leg being steered (to waypoint leg); -1 = none
    double crossTrack = 0.0;            // metres, negative to the left of the leg
    double distanceToNext = 0.0;        // metres to the next waypoint
    int32_t timeToNext = kNoTimeToGo;   // seconds to the next waypoint; kNoTimeToGo = none
    double distanceToEnd = 0.0;         // metres to the route's end
    std::string nextName;               // the next waypoint's name
    std::vector<double> waypointTimes;  // whole seconds to reach each waypoint; kNoWaypointTime = none
};

class RouteProgressStore {
public:
    virtual ~RouteProgressStore() = default;
    // The store's own mutex; it guards HasActiveRoute and Progress.
    virtual std::mutex& Mutex() = 0;
    // Caller holds the mutex.
    virtual bool HasActiveRoute() const = 0;
    virtual RouteProgress& Progress() = 0;
    // Works out the progress for the own fix (degrees, Mercator metres, speed mm/s, course degrees) and stores it.
    // Takes the mutex itself; the caller holds no lock.
    virtual void UpdateProgress(double longitude, double latitude, double x, double y, double speed, double course) = 0;
};

// Installs the shared and the local route store (not owned; they must outlive their use); nullptr removes one.
void SetRouteProgressStores(RouteProgressStore* shared, RouteProgressStore* local);
RouteProgressStore* SharedRouteProgress();
RouteProgressStore* LocalRouteProgress();

// 1 while the active route is one of the local store: a copy of the application core's local-route flag, kept by
// the listener that InstallRouteStoreLinks (overlays/RouteStore.h) installs there.
std::atomic<uint8_t>& LocalRouteActive();

}  // namespace Velkor
