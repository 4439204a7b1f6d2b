/*
 * Gives traffic code access to the route stores through atomic pointers it does not own, and
 * judges whether progress times can be shown as clock times.
 */
#include "traffic/RouteProgressLink.h"

#include <cmath>
#include <mutex>

#include "traffic/OwnShipState.h"
#include "traffic/ShipUnits.h"

namespace Velkor {

namespace {

std::atomic<RouteProgressStore*> g_shared{nullptr};
std::atomic<RouteProgressStore*> g_local{nullptr};
constinit std::atomic<uint8_t> g_localActive{0};

}  // namespace

void SetRouteProgressStores(RouteProgressStore* shared, RouteProgressStore* local)
{
    g_shared.store(shared);
    g_local.store(local);
}

RouteProgressStore* SharedRouteProgress()
{
    return g_shared.load();
}

RouteProgressStore* LocalRouteProgress()
{
    return g_local.load();
}

bool RouteTimesStandNow()
{
    OwnShipState& own = OwnShipState::Instance();
    std::lock_guard lock(own.Mutex());
    const ShipRecord& ship = own.ShipNow();
    return IsMotionKnown(ship.sog, ship.cog);
}

std::optional<int64_t> WaypointArrival(int64_t now, double waypointTime)
{
    // Tested before the cast, because converting a NaN or an out-of-range double to an integer is
    // undefined. With now at 1000, a time of 90.7 gives 1090, and -1 gives none.
    if (!std::isfinite(waypointTime) || waypointTime < 0.0 || waypointTime > kLongestWaypointTime) {
        return std::nullopt;
    }
    return now + static_cast<int64_t>(waypointTime);
}

std::atomic<uint8_t>& LocalRouteActive()
{
    return g_localActive;
}

}  // namespace Velkor
