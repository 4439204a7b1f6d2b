// Which route is active: the two route stores (the shared routes of the cloud space's "route.lst" and the local
// routes of "userdb/localRoute.lst") as the application core sees them, and the selection over both. Each store has
// at most one active route; the core remembers in which store it lies (the local-route flag).
//
// The stores belong to the navigation overlays, which install them here (InstallRouteStores); until then, and in
// tests that install fakes, there are none and every selection fails.
//
// UI thread only; every store access here holds that store's mutex, never two at once.
#pragma once

#include <mutex>
#include <string>

namespace Velkor {

// What the application core uses of a route store.
class RouteStoreAccess {
public:
    virtual ~RouteStoreAccess() = default;

    // The store's mutex.
    virtual std::mutex& Mutex() = 0;
    // Makes the route of the name active (taking the mutex itself); true also when it is active already, false
    // when no route has the name.
    virtual bool SetActiveRoute(const std::string& name) = 0;
    // Reverses the active route and toggles its reversed flag (taking the mutex itself); nothing without one.
    virtual void ReverseActiveRoute() = 0;
    // With the mutex held: no active route, current leg -1, both progress distances 0, no time estimate.
    virtual void ClearActiveRouteLocked() = 0;
    // With the mutex held: the reversed flag of the active route; false when there is none.
    virtual bool ActiveRouteReversedLocked() = 0;
    // With the mutex held: the store has an active route. The default: none.
    virtual bool HasActiveRouteLocked() { return false; }
    // With the mutex held: the course (degrees) of the active route's current leg, the leg course stored with
    // waypoint 0 for leg 0 and with waypoint leg - 1 otherwise; false without an active route or when the current
    // leg is negative or not below the route's number of waypoints. The default: false.
    virtual bool ActiveLegCourseLocked(double& /*degrees*/) { return false; }
    // Points the main chart view at the active route (taking the mutex itself); nothing without one. The default:
    // nothing.
    virtual void ZoomToActiveRoute() {}
};

// Installs the shared and the local store (not owned; they must outlive their use); null removes one.
void InstallRouteStores(RouteStoreAccess* shared, RouteStoreAccess* local);
RouteStoreAccess* SharedRouteStore();
RouteStoreAccess* LocalRouteStore();

// The active route lies in the local store; read by the route-progress texts.
bool ActiveRouteIsLocal();
// Sets the flag and hands it to the location listener.
void SetActiveRouteIsLocal(bool local);
// Told of every setting of the local-route flag: the traffic code, which cannot read the flag here, keeps its own
// copy for the route progress it advances and reports (InstallRouteStoreLinks, overlays/RouteStore.h, installs it).
// Null: nobody is told.
using RouteLocationListener = void (*)(bool local);
void SetRouteLocationListener(RouteLocationListener listener);

// Clears the local store's active route, then makes the named shared route active: its result.
bool ActivateSharedRoute(const std::string& name);
// Clears the shared store's active route, then makes the named local route active: its result.
bool ActivateLocalRoute(const std::string& name);
// Clears the shared store's active route, then the local store's.
void ClearActiveRoutes();
// The reversed flag of the active route of the store the local-route flag names; false when it has none.
bool GetActiveRouteFlag();
// Restores the active route from the settings record's route name, location and direction: activates it in its
// store, sets the local-route flag, and reverses it in that store when its flag differs from the stored direction.
// True when a route of that name was made active; reversed (when given) tells whether it was turned round.
bool RestoreActiveRoute(const std::string& name, bool local, bool reverse, bool* reversed = nullptr);

}  // namespace Velkor
